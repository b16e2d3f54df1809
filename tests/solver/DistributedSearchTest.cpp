// The exact search over ranks, here threads of this process (the in-process
// exchange): the same minima and moves as one process for one to four ranks
// at every depth of slices, marks and kept distances equal to a plain
// breadth-first search, stop and resume from the ranks' shares of a layer
// state, and the exchange itself delivering what was sent to whom.
#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <functional>
#include <thread>
#include <vector>

#include "ExpectReplays.h"
#include "Files.h"
#include "OnRanks.h"
#include "engine/PuzzleState.h"
#include "solver/Checkpoint.h"
#include "solver/Exchange.h"
#include "solver/HopPlanner.h"
#include "solver/LayeredSearch.h"
#include "solver/ThreePassSearch.h"
#include "solver/Solution.h"

namespace pz::solver {
namespace {


// Distances of every position of k disks from the seeds (sorted by
// distance, each starting at its own), by a plain layer-by-layer search with
// full distances.
std::vector<int> PlainDistances(int k, const std::vector<LayeredSearch::Seed>& seeds) {
    std::vector<int> dist(std::size_t{1} << (2 * k), -1);
    std::vector<Position> layer;
    std::size_t next = 0;
    auto plant = [&](int d, std::vector<Position>& into) {
        for (; next < seeds.size() && seeds[next].distance == d; ++next) {
            if (dist[seeds[next].position] >= 0) continue;
            dist[seeds[next].position] = d;
            into.push_back(seeds[next].position);
        }
    };
    int d = seeds.front().distance;
    plant(d, layer);
    while (!layer.empty() || next < seeds.size()) {
        std::vector<Position> following;
        for (const Position x : layer) {
            Position steps[3];
            const int count = SingleSteps(x, LowBits(k), steps);
            for (int i = 0; i < count; ++i) {
                if (dist[steps[i]] >= 0) continue;
                dist[steps[i]] = d + 1;
                following.push_back(steps[i]);
            }
        }
        ++d;
        plant(d, following);
        layer.swap(following);
    }
    return dist;
}

// SolveExact on every rank with these options and that rank's exchange.
std::vector<ExactSolution> SolveOnRanks(int ranks, int n, const ExactOptions& options) {
    std::vector<ExactSolution> results(static_cast<std::size_t>(ranks));
    OnRanks(ranks, [&](Exchange& exchange) {
        ExactOptions mine = options;
        mine.exchange = &exchange;
        results[static_cast<std::size_t>(exchange.rank())] = SolveExact(n, mine);
    });
    return results;
}

// Every rank's solution is the single process's, moves and all: the ranks
// walk back in lockstep and take the first neighbour one layer back, as it
// does. The cases mix rank counts that hold unequal shares (three ranks of
// 16 parts; of four parts below nine disks), threads inside the ranks, and
// slices within slices.
TEST(DistributedSearch, SameMinimumAndMovesAsOneProcessOnOneToFourRanksAtEveryDepth) {
    struct Case {
        int ranks;
        int depth;
        int threads;
        int maxN;
    };
    const Case cases[] = {{1, 0, 1, 12}, {2, 0, 1, 13}, {3, 0, 2, 12}, {4, 0, 1, 12},
                          {2, 1, 2, 12}, {3, 1, 1, 11}, {4, 1, 1, 11}, {1, 2, 1, 11},
                          {2, 2, 1, 12}, {3, 2, 2, 11}, {4, 2, 1, 11}};
    for (const Case& c : cases) {
        for (int n = 0; n <= c.maxN; ++n) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << ", " << c.ranks << " ranks, depth "
                                              << c.depth << ", " << c.threads << " threads");
            ExactOptions options;
            options.depth = c.depth;
            options.threads = c.threads;
            const ExactSolution single = SolveExact(n, options);
            const std::vector<ExactSolution> results = SolveOnRanks(c.ranks, n, options);
            for (const ExactSolution& s : results) {
                EXPECT_EQ(s.minimum, single.minimum);
                EXPECT_EQ(s.moves, single.moves);
                // The same layers, so the same positions reached, over all ranks.
                EXPECT_EQ(s.stats.positions, single.stats.positions);
            }
            ExpectReplays(n, results.front());
        }
    }
}

// A known solution's count ends the passes early over ranks as in one
// process: the callbacks that decide it read the kept distances of every
// rank, whole between two layers, so every rank stops after the same layer
// as one process does, having reached as many positions.
TEST(DistributedSearch, AKnownSolutionEndsThePassesAfterTheLayerOneProcessEndsThem) {
    for (int n = 1; n <= 13; ++n) {
        ExactOptions options;
        options.threads = 1;
        options.upperBound = HopCost(n);
        // Over several ranks the passes do not meet in the middle yet: the
        // one process searches as they do.
        options.meet = false;
        const ExactSolution single = SolveExact(n, options);
        for (const int ranks : {2, 3}) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << ", " << ranks << " ranks");
            for (const ExactSolution& s : SolveOnRanks(ranks, n, options)) {
                EXPECT_EQ(s.minimum, single.minimum);
                EXPECT_EQ(s.moves, single.moves);
                EXPECT_EQ(s.stats.positions, single.stats.positions);
            }
        }
    }
}

TEST(DistributedSearch, EachRankStaysWithinItsPlannedMemoryAndHoldsOnlyItsShare) {
    for (int n : {11, 13}) {
        const std::uint64_t whole = SolveExact(n, false, 1).stats.peakBytes;
        for (int ranks : {2, 3, 4}) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << ", " << ranks << " ranks");
            ExactOptions options;
            options.withMoves = false;
            options.threads = 1;
            const std::vector<ExactSolution> results = SolveOnRanks(ranks, n, options);
            // Rank 0 holds the most parts: ceil(16 / ranks) of 16.
            const std::uint64_t marks = (std::uint64_t{1} << (2 * (n - 1))) / 4;
            const std::uint64_t own = (16 + static_cast<std::uint64_t>(ranks) - 1) / ranks;
            EXPECT_GE(results[0].stats.peakBytes, marks / 16 * own);
            EXPECT_LE(results[0].stats.peakBytes, ExactSearchBytes(n, 0, ranks));
            EXPECT_LT(results[0].stats.peakBytes, whole);
        }
    }
}

TEST(DistributedSearch, MarksAndKeptDistancesEqualAPlainSearch) {
    const PegPair right{2, 3};
    const PegPair end{0, 3};
    for (const int k : {8, 9}) {
        // From the start alone, and from seeds at different distances (one
        // already reached sooner from another seed than its own distance says).
        const std::vector<std::vector<LayeredSearch::Seed>> seedLists = {
            {{0, 0}},
            {{Tower(k, 3), 2}, {Tower(k, 1), 5}, {WithPeg(Tower(k, 3), 1, 2), 9}, {1234, 40}}};
        for (const auto& seeds : seedLists) {
            const std::vector<int> plain = PlainDistances(k, seeds);
            for (const int ranks : {1, 2, 3, 4}) {
                for (const int threads : {1, 2}) {
                    SCOPED_TRACE(::testing::Message() << "k=" << k << ", " << ranks << " ranks, "
                                                      << threads << " threads, " << seeds.size()
                                                      << " seeds");
                    OnRanks(ranks, [&](Exchange& exchange) {
                        LayeredSearch search(k, threads, &exchange);
                        search.SetParallelThreshold(0);  // the threads' mail too
                        search.Run(seeds, {right, end}, {}, true);
                        std::uint64_t owned = 0;
                        for (Position x = 0; x < plain.size(); ++x) {
                            if (!search.Owns(x >> 8)) {
                                ASSERT_EQ(search.MarkOf(x), 3) << "x=" << x;
                                continue;
                            }
                            ++owned;
                            ASSERT_EQ(search.MarkOf(x), plain[x] % 3) << "x=" << x;
                        }
                        // The parts are dealt round: no rank holds all when there are several.
                        if (ranks > 1) {
                            EXPECT_LT(owned, plain.size());
                        }
                        EXPECT_EQ(search.reached(), plain.size());
                        for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << k); ++mask) {
                            ASSERT_EQ(search.TwoPegDistance(0, mask),
                                      plain[TwoPegPosition(right, mask, k)])
                                << "mask " << mask << ", rank " << exchange.rank();
                            ASSERT_EQ(search.TwoPegDistance(1, mask),
                                      plain[TwoPegPosition(end, mask, k)])
                                << "mask " << mask << ", rank " << exchange.rank();
                        }
                    });
                }
            }
        }
    }
}

TEST(DistributedSearch, OneRankSendsNothingSeveralSendLettersAfterEveryLayer) {
    const int k = 9;  // dealt by the pegs of disks 9 and 8: 16 parts
    for (const int ranks : {1, 2, 4}) {
        std::vector<ExchangeTraffic> traffic(static_cast<std::size_t>(ranks));
        OnRanks(ranks, [&](Exchange& exchange) {
            LayeredSearch search(k, 1, &exchange);
            search.Run({{0, 0}}, {}, {}, true);
            traffic[static_cast<std::size_t>(exchange.rank())] = search.traffic();
        });
        std::uint64_t sent = 0;
        for (const ExchangeTraffic& t : traffic) sent += t.bytesSent;
        if (ranks == 1) {
            EXPECT_EQ(sent, 0U);
            EXPECT_EQ(traffic[0].layers, 0U);
            continue;
        }
        // A letter is a pair of mark words and the positions to mark there
        // (16 bytes); every rank takes every layer.
        EXPECT_GT(sent, 0U) << ranks << " ranks";
        EXPECT_EQ(sent % 16, 0U);
        EXPECT_GT(traffic[0].layers, 0U);
        EXPECT_EQ(traffic[0].layers, traffic.back().layers);
    }
}

// A whole run over ranks, counting on each how often it asks for the stop.
struct RanksRun {
    std::vector<ExactSolution> solutions;
    std::vector<int> asked;
};

// One rank (`stopper`) says stop when asked for the `stopAt`-th time (0:
// never); the others never do.
RanksRun RunOnRanks(int ranks, int n, const ExactOptions& options, int stopper = 0,
                    int stopAt = 0) {
    RanksRun run;
    run.solutions.resize(static_cast<std::size_t>(ranks));
    run.asked.assign(static_cast<std::size_t>(ranks), 0);
    OnRanks(ranks, [&](Exchange& exchange) {
        const auto r = static_cast<std::size_t>(exchange.rank());
        ExactOptions mine = options;
        mine.exchange = &exchange;
        mine.stop = [&run, r, stopAt, stopper] {
            return ++run.asked[r] == stopAt && static_cast<int>(r) == stopper;
        };
        run.solutions[r] = SolveExact(n, mine);
    });
    return run;
}

// Stopped at a random layer by one rank alone (every rank stops with it,
// each writing its share of that layer), and resumed with the same options:
// every rank goes on from that very layer (asked once more there, then as
// often as in the run never stopped) to the same moves; at depths 0 to 2.
// The seed is printed to repeat a failure.
TEST(DistributedSearch, StoppedByOneRankAtARandomLayerAndResumedGoesOnFromThatLayer) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::printf("random seed: %u\n", seed);
    std::mt19937 random(seed);
    for (const int n : {6, 10, 12}) {
        for (const int depth : {0, 1, 2}) {
            for (const int ranks : {2, 3}) {
                SCOPED_TRACE(::testing::Message()
                             << "n=" << n << ", depth " << depth << ", " << ranks << " ranks");
                ExactOptions options;
                options.threads = 1;
                options.depth = depth;
                const RanksRun plain = RunOnRanks(ranks, n, options);
                ASSERT_GT(plain.asked[0], 0);
                const int stopAt = std::uniform_int_distribution<int>(1, plain.asked[0])(random);
                const int stopper = std::uniform_int_distribution<int>(0, ranks - 1)(random);
                SCOPED_TRACE(::testing::Message() << "rank " << stopper << " stopped at layer "
                                                  << stopAt << " of " << plain.asked[0]);
                test::TempDir dir;
                options.checkpointDir = dir.path();
                std::vector<int> stopped(static_cast<std::size_t>(ranks), 0);
                OnRanks(ranks, [&](Exchange& exchange) {
                    const auto r = static_cast<std::size_t>(exchange.rank());
                    ExactOptions mine = options;
                    mine.exchange = &exchange;
                    int asked = 0;
                    mine.stop = [&asked, stopAt, stopper, r] {
                        return ++asked == stopAt && static_cast<int>(r) == stopper;
                    };
                    try {
                        SolveExact(n, mine);
                    } catch (const SearchStopped&) {
                        stopped[r] = 1;
                    }
                });
                EXPECT_EQ(stopped, std::vector<int>(static_cast<std::size_t>(ranks), 1));
                const RanksRun again = RunOnRanks(ranks, n, options);
                for (int r = 0; r < ranks; ++r) {
                    const auto i = static_cast<std::size_t>(r);
                    EXPECT_EQ(again.asked[i], plain.asked[i] - stopAt + 1) << "rank " << r;
                    EXPECT_EQ(again.solutions[i].minimum, plain.solutions[i].minimum);
                    EXPECT_EQ(again.solutions[i].moves, plain.solutions[i].moves);
                }
                // The results are written once, by the first rank: no share of a
                // layer state is left once the solve is done.
                for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                    EXPECT_EQ(entry.path().string().find(".layer"), std::string::npos)
                        << entry.path();
            }
        }
    }
}

// A set of shares that is not one layer state of these ranks is refused on
// every rank, with a message that says why, and nothing is searched from it:
// a share missing, a set written by another count of processes, and a
// share written for another rank.
TEST(DistributedSearch, ASetOfSharesThatDoesNotMatchIsRefusedOnEveryRank) {
    const int n = 10;
    ExactOptions options;
    options.threads = 1;
    options.withMoves = false;
    auto stopTwoRanks = [&](const std::string& dir) {
        ExactOptions o = options;
        o.checkpointDir = dir;
        EXPECT_THROW(RunOnRanks(2, n, o, 1, 10), SearchStopped);
    };
    auto refusal = [&](int ranks, const std::string& dir) {
        ExactOptions o = options;
        o.checkpointDir = dir;
        std::vector<std::string> messages(static_cast<std::size_t>(ranks));
        OnRanks(ranks, [&](Exchange& exchange) {
            ExactOptions mine = o;
            mine.exchange = ranks > 1 ? &exchange : nullptr;
            try {
                SolveExact(n, mine);
            } catch (const CheckpointError& e) {
                messages[static_cast<std::size_t>(exchange.rank())] = e.what();
            }
        });
        return messages;
    };
    const std::string layer = "/n10-pass1.layer";
    {
        test::TempDir dir;
        stopTwoRanks(dir.path());
        ASSERT_TRUE(test::Exists(dir.path() + layer + ".r0of2"));
        ASSERT_TRUE(test::Exists(dir.path() + layer + ".r1of2"));
        std::filesystem::remove(dir.path() + layer + ".r1of2");
        const auto messages = refusal(2, dir.path());
        EXPECT_NE(messages[0].find("only 1 of the 2 processes hold their share"),
                  std::string::npos)
            << messages[0];
        EXPECT_NE(messages[1].find("only 1 of the 2 processes hold their share"),
                  std::string::npos)
            << messages[1];
    }
    {
        test::TempDir dir;
        stopTwoRanks(dir.path());
        for (const int ranks : {1, 3}) {
            SCOPED_TRACE(::testing::Message() << ranks << " ranks against a set of two");
            for (const std::string& m : refusal(ranks, dir.path()))
                EXPECT_NE(m.find("written by a different count of processes"), std::string::npos)
                    << m;
        }
    }
    {
        test::TempDir dir;
        stopTwoRanks(dir.path());
        // The shares swapped: each names the other rank in its header.
        std::filesystem::rename(dir.path() + layer + ".r0of2", dir.path() + "/swap");
        std::filesystem::rename(dir.path() + layer + ".r1of2", dir.path() + layer + ".r0of2");
        std::filesystem::rename(dir.path() + "/swap", dir.path() + layer + ".r1of2");
        const auto messages = refusal(2, dir.path());
        EXPECT_NE(messages[0].find("on process 0 of 2"), std::string::npos) << messages[0];
        EXPECT_NE(messages[1].find("on process 1 of 2"), std::string::npos) << messages[1];
    }
}

TEST(InProcessExchange, DeliversEachBufferToItsRankAndReducesOverAll) {
    const int ranks = 3;
    OnRanks(ranks, [&](Exchange& exchange) {
        const int me = exchange.rank();
        std::vector<Exchange::Buffer> out(ranks);
        for (int to = 0; to < ranks; ++to) {
            // Rank `me` sends `me + 1` bytes of value 10 * me + to to rank `to`.
            out[static_cast<std::size_t>(to)].assign(static_cast<std::size_t>(me + 1),
                                                     static_cast<std::byte>(10 * me + to));
        }
        const std::vector<Exchange::Buffer> in = exchange.AllToAll(std::move(out));
        ASSERT_EQ(in.size(), static_cast<std::size_t>(ranks));
        for (int from = 0; from < ranks; ++from) {
            EXPECT_EQ(in[static_cast<std::size_t>(from)],
                      Exchange::Buffer(static_cast<std::size_t>(from + 1),
                                       static_cast<std::byte>(10 * from + me)));
        }
        std::uint64_t values[2] = {static_cast<std::uint64_t>(me + 1),
                                   static_cast<std::uint64_t>(100 - me)};
        exchange.AllReduceSum(values);
        EXPECT_EQ(values[0], 6U);
        EXPECT_EQ(values[1], 297U);
        std::uint64_t least[2] = {static_cast<std::uint64_t>(7 - me), static_cast<std::uint64_t>(me)};
        exchange.AllReduceMin(least);
        EXPECT_EQ(least[0], 5U);
        EXPECT_EQ(least[1], 0U);
        // What the first rank gives, every rank gets.
        Exchange::Buffer mine(static_cast<std::size_t>(me + 2), static_cast<std::byte>(me));
        EXPECT_EQ(BroadcastFromFirst(exchange, std::move(mine)),
                  Exchange::Buffer(2, static_cast<std::byte>(0)));
        // Spans of different lengths: every rank throws, none is left waiting.
        std::vector<std::uint64_t> uneven(static_cast<std::size_t>(me + 1), 1);
        EXPECT_THROW(exchange.AllReduceSum(uneven), std::invalid_argument);
    });
}

}  // namespace
}  // namespace pz::solver
