// The exact search against independent searches: a plain Dijkstra over the
// game's own moves (the engine's rule, with its step, two-peg and three-peg
// costs) and a plain breadth-first search with full distances.
#include <gtest/gtest.h>

#include "Files.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "engine/Play.h"
#include "engine/PuzzleState.h"
#include "solver/Checkpoint.h"
#include "solver/HopPlanner.h"
#include "solver/LayeredSearch.h"
#include "solver/SlicedSpace.h"
#include "solver/Solution.h"
#include "solver/ThreePassSearch.h"

namespace pz::solver {
namespace {

// Minimum cost from the opening to the solved board when every move is one a
// player can make: pick up any disk (with every smaller disk on its peg) and
// put it down on any peg the move rule accepts, at the rule's cost.
std::int64_t GameDijkstra(int n, const engine::Table& best) {
    engine::PuzzleState s;
    s.InitTables();
    s.m_best = best;
    s.m_nDisks = n;
    const std::size_t states = std::size_t{1} << (2 * n);
    std::vector<std::int64_t> dist(states, -1);
    using Entry = std::pair<std::int64_t, Position>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    queue.push({0, 0});
    const Position goal = Tower(n, 3);
    while (!queue.empty()) {
        const auto [d, x] = queue.top();
        queue.pop();
        if (dist[x] >= 0) continue;
        dist[x] = d;
        if (x == goal) return d;
        for (int disk = 1; disk <= n; ++disk) {
            for (int t = 0; t < 4; ++t) {
                s.m_pos.fill(0);
                for (int j = 1; j <= n; ++j) s.m_pos[j] = PegOf(x, j);
                engine::SelectGroup(s, disk);
                const engine::MoveResult r = s.ApplyGroupMove(n, t);
                if (!r.applied) continue;
                Position y = 0;
                for (int j = 1; j <= n; ++j) y = WithPeg(y, j, s.m_pos[j]);
                if (dist[y] < 0) queue.push({d + r.cost, y});
            }
        }
    }
    return -1;
}

TEST(ExactSearch, MinimumEqualsDijkstraOverTheGamesMovesUpToNine) {
    engine::PuzzleState tables;
    tables.InitTables();
    // Three-peg jumps at the starting costs, and at the lowest costs any log
    // can bring them to (the known minima): neither undercuts single steps.
    engine::Table lowered = tables.m_best;
    for (int m = 1; m <= 16; ++m) lowered[m] = tables.m_target[m];
    for (int n = 1; n <= 9; ++n) {
        const std::int64_t exact = SolveExact(n, false).minimum;
        EXPECT_EQ(GameDijkstra(n, tables.m_best), exact) << "n=" << n << " with the starting costs";
        EXPECT_EQ(GameDijkstra(n, lowered), exact)
            << "n=" << n << " with the lowest three-peg costs";
    }
}

TEST(ExactSearch, SolutionsReplayUnderTheRuleAndMatchTheGamesTable) {
    engine::PuzzleState tables;
    tables.InitTables();
    for (int n = 1; n <= 12; ++n) {
        const ExactSolution s = SolveExact(n);
        EXPECT_EQ(s.minimum, tables.m_target[n]) << "n=" << n;
        ASSERT_EQ(static_cast<std::int64_t>(s.moves.size()), s.minimum) << "n=" << n;
        engine::PuzzleState play;
        play.InitTables();
        const Replay r = ReplayMoves(play, n, s.moves);
        EXPECT_TRUE(r.legal) << "n=" << n << ": " << r.problem;
        EXPECT_TRUE(r.solved) << "n=" << n;
        EXPECT_EQ(r.total, s.minimum) << "n=" << n;
    }
}

TEST(ExactSearch, AKnownSolutionEndsThePassesEarlyWithoutChangingTheMinimum) {
    for (int n = 2; n <= 12; ++n) {
        const ExactSolution free = SolveExact(n, false);
        // The hop plan's count (what pz-solve passes), and a looser count that
        // a solution with one wasted step of disk 1 there and back reaches.
        for (const std::int64_t bound : {HopCost(n), free.minimum + 2}) {
            const ExactSolution bounded = SolveExact(n, true, 0, bound);
            EXPECT_EQ(bounded.minimum, free.minimum) << "n=" << n << ", bound " << bound;
            engine::PuzzleState play;
            play.InitTables();
            const Replay r = ReplayMoves(play, n, bounded.moves);
            EXPECT_TRUE(r.legal && r.solved && r.total == free.minimum)
                << "n=" << n << ", bound " << bound;
        }
    }
}

TEST(ExactSearch, ZeroDisksNeedNoMove) {
    const ExactSolution s = SolveExact(0);
    EXPECT_EQ(s.minimum, 0);
    EXPECT_TRUE(s.moves.empty());
}

TEST(ExactSearch, OneThreadAndTwoFindTheSameMinimumAndMemoryStaysPlanned) {
    for (int n : {9, 11}) {
        const ExactSolution one = SolveExact(n, true, 1);
        const ExactSolution two = SolveExact(n, true, 2);
        EXPECT_EQ(one.minimum, two.minimum) << "n=" << n;
        EXPECT_LE(two.stats.peakBytes, ExactSearchBytes(n, 0)) << "n=" << n;
        // 2 bits per position of the n - 1 smaller disks, nothing per position beyond.
        EXPECT_GE(two.stats.peakBytes, (std::uint64_t{1} << (2 * (n - 1))) / 4) << "n=" << n;
    }
}

// A whole run, counting how often it asks for the stop.
struct CountedRun {
    ExactSolution solution;
    int asked = 0;
};

CountedRun RunCounting(int n, ExactOptions options) {
    CountedRun run;
    options.stop = [&run] {
        ++run.asked;
        return false;
    };
    run.solution = SolveExact(n, options);
    return run;
}

void ExpectReplays(int n, const ExactSolution& s, std::int64_t minimum) {
    EXPECT_EQ(s.minimum, minimum);
    ASSERT_EQ(static_cast<std::int64_t>(s.moves.size()), s.minimum);
    engine::PuzzleState play;
    play.InitTables();
    const Replay r = ReplayMoves(play, n, s.moves);
    EXPECT_TRUE(r.legal && r.solved) << r.problem;
    EXPECT_EQ(r.total, minimum);
}

// Runs body(n, options) for each n, depth, and one thread and two, under a
// trace that names them.
template <class Body>
void ForEachCase(const std::vector<int>& ns, const std::vector<int>& depths, Body body) {
    for (const int n : ns) {
        for (const int depth : depths) {
            for (const int threads : {1, 2}) {
                SCOPED_TRACE(::testing::Message()
                             << "n=" << n << ", depth " << depth << ", " << threads << " threads");
                ExactOptions options;
                options.threads = threads;
                options.depth = depth;
                body(n, options);
            }
        }
    }
}

std::vector<int> UpTo(int nMax) {
    std::vector<int> ns;
    for (int n = 0; n <= nMax; ++n) ns.push_back(n);
    return ns;
}

// The space cut into slices of the largest disk's peg once, twice and three
// times over, against the whole-space search: the same minimum, and a
// solution of that many single steps that the engine's rule replays, with
// one thread and with two; the search's own memory within the plan.
TEST(SearchBySlices, EveryDepthGivesTheWholeSpacesMinimumAndASolutionTheRuleReplays) {
    std::vector<std::int64_t> whole;
    for (int n = 0; n <= 14; ++n) whole.push_back(SolveExact(n, false).minimum);
    ForEachCase(UpTo(14), {1, 2, 3}, [&whole](int n, const ExactOptions& options) {
        const int depth = options.depth;
        const ExactSolution s = SolveExact(n, options);
        ExpectReplays(n, s, whole[static_cast<std::size_t>(n)]);
        EXPECT_EQ(s.stats.depth, std::min(depth, std::max(0, n - 1)));
        if (n >= 8 + depth) {  // below, one block of marks is most of it
            EXPECT_LE(s.stats.peakBytes, ExactSearchBytes(n, depth));
            // A quarter of the marks for each level of slices, not all of them.
            EXPECT_LT(s.stats.peakBytes,
                      (std::uint64_t{1} << (2 * (n - 1))) / 4 >> (2 * (depth - 1)));
        }
    });
}

// Stopped at a random layer, the way back included, and resumed from the
// checkpoint directory: it goes on from that very layer (it asks for the
// stop once more there, and then as often as the uninterrupted run did after
// it) to the same moves; at every depth, the whole space included. The seed
// is printed to repeat a failure.
TEST(SearchBySlices, StoppedAtARandomLayerAndResumedGoesOnFromThatLayer) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::printf("random seed: %u\n", seed);
    std::mt19937 random(seed);
    ForEachCase(UpTo(13), {0, 1, 2, 3}, [&random](int n, ExactOptions options) {
        const CountedRun plain = RunCounting(n, options);
        // Below four disks no search has a layer to stop after.
        if (plain.asked == 0) {
            EXPECT_LT(n, 5);
            return;
        }
        const int stopAt = std::uniform_int_distribution<int>(1, plain.asked)(random);
        SCOPED_TRACE(::testing::Message()
                     << "stopped at layer " << stopAt << " of " << plain.asked);
        test::TempDir dir;
        options.checkpointDir = dir.path();
        int asked = 0;
        options.stop = [&asked, stopAt] { return ++asked == stopAt; };
        EXPECT_THROW(SolveExact(n, options), SearchStopped);
        const CountedRun again = RunCounting(n, options);
        EXPECT_EQ(again.asked, plain.asked - stopAt + 1);
        EXPECT_EQ(again.solution.minimum, plain.solution.minimum);
        EXPECT_EQ(again.solution.moves, plain.solution.moves);
    });
}

// Stopped after a random number of layers, again and again, and resumed
// from its checkpoints each time: the same minimum and the same moves as a
// run that was never stopped. The seed is printed to repeat a failure.
TEST(SearchBySlices, StoppedAtRandomLayersAgainAndAgainGivesTheUninterruptedAnswer) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::printf("random seed: %u\n", seed);
    std::mt19937 random(seed);
    ForEachCase({5, 11}, {1, 2}, [&random](int n, const ExactOptions& plain) {
        const CountedRun whole = RunCounting(n, plain);
        ASSERT_GT(whole.asked, 0);
        test::TempDir dir;
        ExactOptions options = plain;
        options.checkpointDir = dir.path();
        int stops = 0;
        for (;;) {
            const int stopAt = std::uniform_int_distribution<int>(1, whole.asked)(random);
            int asked = 0;
            options.stop = [&asked, stopAt] { return ++asked == stopAt; };
            try {
                const ExactSolution resumed = SolveExact(n, options);
                EXPECT_EQ(resumed.minimum, whole.solution.minimum);
                EXPECT_EQ(resumed.moves, whole.solution.moves);
                break;
            } catch (const SearchStopped&) {
                ++stops;
                ASSERT_LT(stops, 400) << "no progress from one resumption to the next";
            }
        }
        EXPECT_GT(stops, 0);
    });
}

// A kept result that was cut short or altered is searched again, not trusted.
TEST(SearchBySlices, ADamagedResultIsSearchedAgain) {
    test::TempDir dir;
    ExactOptions options;
    options.depth = 1;
    options.checkpointDir = dir.path();
    const ExactSolution first = SolveExact(9, options);
    const std::string cut = dir / "n9-pass1-2.dist";
    const std::string altered = dir / "n9-pass2-1.dist";
    std::string bytes = test::ReadFile(cut);
    test::WriteFile(cut, bytes.substr(0, bytes.size() / 2));
    bytes = test::ReadFile(altered);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
    test::WriteFile(altered, bytes);
    // The ways back are kept too: without them the searches are run again.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".walk") std::filesystem::remove(entry.path());
    }
    const ExactSolution again = SolveExact(9, options);
    EXPECT_EQ(again.minimum, first.minimum);
    EXPECT_EQ(again.moves, first.moves);
    EXPECT_EQ(test::ReadFile(altered).size(), bytes.size());
    EXPECT_NE(test::ReadFile(altered), bytes) << "the altered result was not written again";
}

// A run lost without a word (here its stop callback throws, as if the
// machine went away) resumes from the layer state last written on time: with
// a state due after every layer, from the layer before the one it was lost in.
TEST(SearchBySlices, ALostRunResumesFromTheLayerStateLastWrittenOnTime) {
    const int n = 11;
    for (const int depth : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth);
        ExactOptions options;
        options.threads = 2;
        options.depth = depth;
        const CountedRun whole = RunCounting(n, options);
        test::TempDir dir;
        options.checkpointDir = dir.path();
        options.layerEverySeconds = 0;
        struct Lost {};
        const int lostAt = whole.asked / 2;
        int asked = 0;
        options.stop = [&asked, lostAt] {
            if (++asked == lostAt) throw Lost{};
            return false;
        };
        EXPECT_THROW(SolveExact(n, options), Lost);
        const CountedRun resumed = RunCounting(n, options);
        EXPECT_EQ(resumed.asked, whole.asked - (lostAt - 1) + 1);
        EXPECT_EQ(resumed.solution.minimum, whole.solution.minimum);
        EXPECT_EQ(resumed.solution.moves, whole.solution.moves);
        // Each search's layer state goes once the search is done; nothing
        // half written stays.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string kind = entry.path().extension().string();
            EXPECT_TRUE(kind == ".dist" || kind == ".walk") << entry.path();
        }
    }
}

// A layer state that is damaged, cut short or not the running search's is
// refused with a message that names it, and left in place; once removed,
// the search is run again from its start to the same answer.
TEST(SearchBySlices, ADamagedLayerStateIsRefusedNotUsed) {
    const int n = 9;
    ExactOptions plain;
    plain.depth = 2;
    const CountedRun whole = RunCounting(n, plain);
    struct Case {
        const char* name;
        void (*damage)(std::string& bytes);
        const char* why;
    };
    const Case cases[] = {
        {"a bit of the marks flipped",
         [](std::string& b) { b[b.size() - 100] = static_cast<char>(b[b.size() - 100] ^ 4); },
         "its checksum does not match"},
        {"a bit of its header flipped",
         [](std::string& b) {
             const std::size_t at = b.find(" search=") + 8;
             b[at] = static_cast<char>(b[at] ^ 1);
         },
         "its header is not that of"},
        {"its layer told as another",
         [](std::string& b) { b.replace(b.find(" layer="), 7, " layeR="); },
         "its header is not that of"},
        {"cut short", [](std::string& b) { b.resize(b.size() - 64); }, "bytes, its header says"},
        {"from a run of another n", [](std::string& b) { b.replace(b.find(" n=9 "), 5, " n=8 "); },
         "its header is not that of"},
        {"no header line", [](std::string& b) { b.assign(600, 'x'); }, "no header line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ExactOptions options = plain;
        options.checkpointDir = dir.path();
        int asked = 0;
        const int stopAt = whole.asked / 3;
        options.stop = [&asked, stopAt] { return ++asked == stopAt; };
        EXPECT_THROW(SolveExact(n, options), SearchStopped);
        std::string layer;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".layer") layer = entry.path().string();
        }
        ASSERT_FALSE(layer.empty()) << "no layer state written";
        std::string bytes = test::ReadFile(layer);
        c.damage(bytes);
        test::WriteFile(layer, bytes);
        options.stop = nullptr;
        try {
            SolveExact(n, options);
            ADD_FAILURE() << "the damaged layer state was used";
        } catch (const CheckpointError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(layer + " is refused: "), std::string::npos) << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
            EXPECT_NE(message.find("remove it"), std::string::npos) << message;
        }
        EXPECT_EQ(test::ReadFile(layer), bytes) << "the refused state was replaced";
        std::filesystem::remove(layer);
        const ExactSolution again = SolveExact(n, options);
        EXPECT_EQ(again.minimum, whole.solution.minimum);
        EXPECT_EQ(again.moves, whole.solution.moves);
    }
}

// The schedule of one level of slices: the two sweeps, the search of the
// rightmost seeded slice shared, and no slice searched that no sweep needs.
TEST(SearchBySlices, ScheduleSearchesOnlyTheSlicesASweepNeeds) {
    struct Case {
        const char* name;
        std::vector<PegPair> seedPairs;
        std::vector<unsigned> seedSlices;
        std::vector<PegPair> keep;
        std::vector<int> slices;  // searched, in order
    };
    const Case cases[] = {
        {"from the start to A", {{0, 1}}, {1}, {{2, 3}}, {0, 1, 2, 3}},
        {"from A to B", {{2, 3}}, {3}, {{0, 3}}, {2, 3, 2, 1, 0}},
        {"seeds in the rightmost slice alone", {{0, 3}}, {2}, {{1, 3}}, {3, 2, 1}},
        {"seeds right of every kept position", {{2, 3}}, {2}, {{0, 1}}, {3, 2, 1, 0}},
        {"no seed reached", {{0, 1}}, {0}, {{2, 3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> slices;
        for (const SlicedSpace::SliceSearch& run :
             SlicedSpace::Schedule(c.seedPairs, c.seedSlices, c.keep))
            slices.push_back(run.slice);
        EXPECT_EQ(slices, c.slices);
    }
}

// Full distances from the start by a plain queue, for comparison.
std::vector<int> PlainDistances(int k) {
    std::vector<int> dist(std::size_t{1} << (2 * k), -1);
    std::queue<Position> queue;
    dist[0] = 0;
    queue.push(0);
    while (!queue.empty()) {
        const Position x = queue.front();
        queue.pop();
        Position next[3];
        const int count = SingleSteps(x, LowBits(k), next);
        for (int i = 0; i < count; ++i) {
            if (dist[next[i]] < 0) {
                dist[next[i]] = dist[x] + 1;
                queue.push(next[i]);
            }
        }
    }
    return dist;
}

TEST(LayeredSearch, MarksAreTheDistancesModThreeWithEveryThreadCount) {
    const int k = 7;
    const std::vector<int> plain = PlainDistances(k);
    for (int threads : {1, 2, 3}) {
        LayeredSearch search(k, threads);
        search.SetParallelThreshold(1);  // every layer split between the threads
        search.Run({{0, 0}}, {{2, 3}}, {}, true);
        for (Position x = 0; x < plain.size(); ++x) {
            ASSERT_EQ(search.MarkOf(x), plain[x] % 3)
                << "position " << x << ", " << threads << " threads";
        }
        for (std::uint64_t mask = 0; mask < search.TwoPegCount(); ++mask) {
            ASSERT_EQ(search.TwoPegDistance(0, mask), plain[TwoPegPosition({2, 3}, mask, k)])
                << "mask " << mask;
        }
    }
}

TEST(LayeredSearch, WalkBackFindsAShortestPathOfSingleSteps) {
    const int k = 6;
    const std::vector<int> plain = PlainDistances(k);
    LayeredSearch search(k);
    search.Run({{0, 0}}, {{2, 3}});
    for (std::uint64_t mask = 0; mask < search.TwoPegCount(); mask += 7) {
        const Position a = TwoPegPosition({2, 3}, mask, k);
        const std::vector<Position> path = search.WalkBack(
            a, search.TwoPegDistance(0, mask), [](Position x, std::int32_t) { return x == 0; });
        ASSERT_EQ(static_cast<int>(path.size()) - 1, plain[a]);
        for (std::size_t i = 1; i < path.size(); ++i) {
            Position next[3];
            const int count = SingleSteps(path[i - 1], LowBits(k), next);
            EXPECT_NE(std::find(next, next + count, path[i]), next + count)
                << "not one step at " << i;
        }
    }
}

TEST(LayeredSearch, SeedsStartAtTheirOwnDistance) {
    // Two seeds: the start at 5 and the tower on peg 3 at 0. Every position
    // gets the lesser of the two offsets plus its distance.
    const int k = 5;
    const std::vector<int> fromStart = PlainDistances(k);
    LayeredSearch search(k, 1);
    const Position goal = Tower(k, 3);
    search.Run({{goal, 0}, {0, 5}}, {{0, 3}}, {}, true);
    for (Position x = 0; x < fromStart.size(); ++x) {
        // From the goal, by mirror symmetry: distance of the mirrored position from the start.
        const int expected = std::min(fromStart[x] + 5, fromStart[Mirror(x, k)]);
        ASSERT_EQ(search.MarkOf(x), expected % 3) << "position " << x;
    }
}

// Full distances from seeds that start at their own distances, by a plain
// queue per distance, for comparison.
std::vector<int> PlainFromSeeds(int k, std::vector<LayeredSearch::Seed> seeds) {
    std::sort(seeds.begin(), seeds.end(),
              [](const auto& a, const auto& b) { return a.distance < b.distance; });
    std::vector<int> dist(std::size_t{1} << (2 * k), -1);
    std::vector<Position> layer;
    std::size_t seed = 0;
    for (int d = seeds.front().distance; !layer.empty() || seed < seeds.size(); ++d) {
        for (; seed < seeds.size() && seeds[seed].distance == d; ++seed) {
            if (dist[seeds[seed].position] < 0) {
                dist[seeds[seed].position] = d;
                layer.push_back(seeds[seed].position);
            }
        }
        std::vector<Position> next;
        for (const Position x : layer) {
            Position steps[3];
            const int count = SingleSteps(x, LowBits(k), steps);
            for (int i = 0; i < count; ++i) {
                if (dist[steps[i]] < 0) {
                    dist[steps[i]] = d + 1;
                    next.push_back(steps[i]);
                }
            }
        }
        layer.swap(next);
    }
    return dist;
}

// Every disk count from none up (the smallest leave most of a block's
// positions out), every layer split between the threads, each thread marking
// only its own blocks and mailing steps into the others': marks, two-peg
// distances and the count reached all as a plain search finds them.
TEST(LayeredSearch, MarksMatchAPlainSearchForEveryDiskCountThreadCountAndSeeds) {
    struct Case {
        const char* name;
        // Pairs whose distances are kept: two that share a peg, two apart.
        std::vector<PegPair> pairs;
        // Seeds for k disks: positions and distances.
        std::vector<LayeredSearch::Seed> (*seeds)(int k);
    };
    const Case cases[] = {
        {"from the start",
         {{2, 3}},
         [](int) {
             return std::vector<LayeredSearch::Seed>{{0, 0}};
         }},
        // A gap of layers with nothing to expand before the second seed.
        {"two towers, the start 5 later",
         {{0, 3}, {2, 3}},
         [](int k) {
             return std::vector<LayeredSearch::Seed>{{Tower(k, 3), 0}, {0, 5}};
         }},
        // Seeds spread over the blocks and so over the threads' shares.
        {"every 37th position, at its index mod 4",
         {{1, 2}, {0, 3}},
         [](int k) {
             std::vector<LayeredSearch::Seed> seeds;
             for (Position x = 0; x < (Position{1} << (2 * k)); x += 37)
                 seeds.push_back({x, static_cast<std::int32_t>(x % 4)});
             std::sort(seeds.begin(), seeds.end(),
                       [](const auto& a, const auto& b) { return a.distance < b.distance; });
             return seeds;
         }},
    };
    for (const Case& c : cases) {
        // From 11 disks on, the threads share a layer by disks 9 to 11; below,
        // by the largest three that there are.
        for (int k : {0, 1, 2, 3, 4, 5, 8, 9, 11}) {
            const std::vector<LayeredSearch::Seed> seeds = c.seeds(k);
            const std::vector<int> plain = PlainFromSeeds(k, seeds);
            const auto reachable = static_cast<std::uint64_t>(
                std::count_if(plain.begin(), plain.end(), [](int d) { return d >= 0; }));
            // With 8 threads most crossings go to another thread's mail.
            for (int threads : {1, 2, 3, 8}) {
                // Large layers are expanded in address order; here every one.
                for (bool sorted : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << c.name << ", k=" << k << ", " << threads
                                                      << " threads" << (sorted ? ", sorted" : ""));
                    LayeredSearch search(k, threads);
                    search.SetParallelThreshold(1);
                    if (sorted) search.SetSortThreshold(1);
                    search.Run(seeds, c.pairs, {}, true);
                    EXPECT_EQ(search.reached(), reachable);
                    for (Position x = 0; x < plain.size(); ++x) {
                        ASSERT_EQ(search.MarkOf(x), plain[x] < 0 ? 3 : plain[x] % 3)
                            << "position " << x;
                    }
                    for (std::size_t i = 0; i < c.pairs.size(); ++i) {
                        for (std::uint64_t mask = 0; mask < search.TwoPegCount(); ++mask) {
                            ASSERT_EQ(search.TwoPegDistance(static_cast<int>(i), mask),
                                      plain[TwoPegPosition(c.pairs[i], mask, k)])
                                << "pair " << i << ", mask " << mask;
                        }
                    }
                }
            }
        }
    }
}

// A layer state holds nothing of the threads that wrote it (each count lays
// out the blocks' flags its own way): stopped at a layer on one count of
// threads and resumed on another, the search ends with the marks and kept
// distances of one never stopped.
TEST(LayeredSearch, ALayerStateWrittenOnSomeThreadsResumesOnAnyOther) {
    // The threads share a layer by disks 9 to 11; only from 12 disks on do
    // the flags of one thread's blocks lie elsewhere than in block order.
    const int k = 12;
    const std::vector<LayeredSearch::Seed> seeds{{0, 0}};
    const std::vector<PegPair> pairs{{2, 3}, {0, 1}};
    LayeredSearch whole(k, 1);
    whole.Run(seeds, pairs);
    struct Case {
        int written;
        int resumed;
    };
    for (const Case c : {Case{1, 3}, Case{3, 1}, Case{2, 8}}) {
        SCOPED_TRACE(::testing::Message() << "written on " << c.written << " threads, resumed on "
                                          << c.resumed);
        LayeredSearch first(k, c.written);
        first.SetParallelThreshold(1);
        int layers = 0;
        std::vector<char> state;
        LayeredSearch::LayerPoint at{};
        first.SetStop([&layers] { return ++layers == 60 ? 1U : 0U; },
                      [&](std::uint64_t asked) {
                          if (asked == 0) return false;
                          at = first.Here();
                          first.WriteState([&state](const void* data, std::size_t bytes) {
                              const char* from = static_cast<const char*>(data);
                              state.insert(state.end(), from, from + bytes);
                          });
                          return true;
                      });
        first.Run(seeds, pairs);
        ASSERT_TRUE(first.stopped());
        ASSERT_GT(at.blocks, 0U);
        LayeredSearch resumed(k, c.resumed);
        resumed.SetParallelThreshold(1);
        std::size_t read = 0;
        resumed.Resume(seeds, pairs, at, [&](void* data, std::size_t bytes) {
            ASSERT_LE(read + bytes, state.size());
            std::copy_n(state.data() + read, bytes, static_cast<char*>(data));
            read += bytes;
        });
        EXPECT_EQ(read, state.size());
        for (Position x = 0; x < (Position{1} << (2 * k)); ++x)
            ASSERT_EQ(resumed.MarkOf(x), whole.MarkOf(x)) << "position " << x;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(resumed.TwoPegDistances(static_cast<int>(i)),
                      whole.TwoPegDistances(static_cast<int>(i)))
                << "pair " << i;
        }
    }
}

// A second run of one search starts from clean marks and lists, also after
// a first that stopped with a layer still listed.
TEST(LayeredSearch, ASecondRunForgetsTheFirst) {
    const int k = 6;
    LayeredSearch search(k, 2);
    search.SetParallelThreshold(1);
    search.Run({{0, 0}}, {{0, 3}}, {WithPeg(0, 1, 1)});
    search.Run({{0, 0}}, {}, {}, true);
    const std::vector<int> plain = PlainDistances(k);
    for (Position x = 0; x < plain.size(); ++x)
        ASSERT_EQ(search.MarkOf(x), plain[x] % 3) << "position " << x;
    EXPECT_EQ(search.reached(), plain.size());
}

}  // namespace
}  // namespace pz::solver
