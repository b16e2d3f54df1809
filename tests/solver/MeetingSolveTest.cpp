// The exact search whose second phase meets in the middle, against the
// passes before it (which search that phase whole) and the engine's rule: the
// same minima and solutions the rule replays; and the engine taken a layer
// at a time, as the meeting takes it, against the engine's own runs.
#include <gtest/gtest.h>

#include "ExpectReplays.h"
#include "PlainSearch.h"
#include "Files.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/PuzzleState.h"
#include "solver/GoalSetBounds.h"
#include "solver/HopPlanner.h"
#include "solver/LayeredSearch.h"
#include "solver/Solution.h"
#include "solver/ThreePassSearch.h"

namespace pz::solver {
namespace {

ExactOptions Bounded(int threads, std::int64_t bound, bool meet) {
    ExactOptions options;
    options.threads = threads;
    options.upperBound = bound;
    options.meet = meet;
    return options;
}

TEST(MeetingInTheSolve, EveryDiskCountGivesTheMinimumOfThePassesAndASolutionTheRuleReplays) {
    engine::PuzzleState tables;
    tables.InitTables();
    for (int n = 0; n <= 14; ++n) {
        const ExactSolution passes = SolveExact(n, Bounded(2, HopCost(n), false));
        EXPECT_FALSE(passes.stats.met);
        if (tables.m_target[n] > 0) {
            EXPECT_EQ(passes.minimum, tables.m_target[n]) << "n=" << n;
        }
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << ", " << threads << " threads");
            const ExactSolution met = SolveExact(n, Bounded(threads, HopCost(n), true));
            EXPECT_EQ(met.stats.met, n > 0);
            EXPECT_EQ(met.minimum, passes.minimum);
            ExpectReplays(n, met);
            if (n >= 2) {
                EXPECT_LE(met.stats.peakBytes, ExactSearchBytes(n, 0));
            }
            // Pass 1 goes half as deep, and the second phase's two searches
            // meet halfway: fewer positions than the passes reach.
            if (n >= 8) {
                EXPECT_LT(met.stats.positions, passes.stats.positions);
            }
        }
    }
}

TEST(MeetingInTheSolve, ABoundAtTheMinimumOrAboveItStillMeetsAtTheMinimum) {
    for (int n = 1; n <= 12; ++n) {
        const std::int64_t minimum = SolveExact(n, Bounded(1, HopCost(n), false)).minimum;
        for (const std::int64_t bound : {minimum, minimum + 1, minimum + 2, minimum + 7}) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << ", bound " << bound);
            const ExactSolution s = SolveExact(n, Bounded(2, bound, true));
            EXPECT_TRUE(s.stats.met);
            EXPECT_EQ(s.minimum, minimum);
            ExpectReplays(n, s);
        }
    }
}

TEST(MeetingInTheSolve, WithACheckpointDirectoryThePassesSearchAsBefore) {
    // The meeting's layers are not written: a solve that may stop and
    // resume takes the passes whose layers are.
    for (const int n : {6, 11}) {
        test::TempDir dir;
        ExactOptions options = Bounded(2, HopCost(n), true);
        options.checkpointDir = dir.path();
        const ExactSolution s = SolveExact(n, options);
        EXPECT_FALSE(s.stats.met) << "n=" << n;
        EXPECT_EQ(s.minimum, SolveExact(n, Bounded(2, HopCost(n), true)).minimum) << "n=" << n;
        ExpectReplays(n, s);
    }
}

TEST(MeetingInTheSolve, AStopAskedWhileTheSearchesMeetEndsTheSolveThere) {
    // Stopped at the first layer of the meeting, once pass 1 has ended.
    for (const int n : {3, 10}) {
        ExactOptions options = Bounded(2, HopCost(n), true);
        std::string where;
        bool passOneDone = false;
        options.progress = [&](const SearchProgress& p) {
            where = p.where;
            passOneDone = passOneDone || (p.finished && p.where == "pass 1");
        };
        options.stop = [&] { return passOneDone; };
        try {
            SolveExact(n, options);
            ADD_FAILURE() << "n=" << n << ": not stopped";
        } catch (const SearchStopped& stopped) {
            EXPECT_EQ(std::string(stopped.what()), "stopped in the meeting") << "n=" << n;
            EXPECT_EQ(where, "the meeting") << "n=" << n;
        }
    }
}

// Seeds at several distances, some entered only as their layer comes up, on
// as many threads as split even the small layers.
TEST(LayeredSearch, ARunTakenALayerAtATimeMarksAndKeepsAsARunDoes) {
    for (const int k : {0, 3, 6, 8}) {
        const std::vector<LayeredSearch::Seed> seeds = {
            {0, 0}, {Tower(k, 3), 2}, {Tower(k, 2), 5}, {Tower(k, 1), 9}};
        const std::vector<PegPair> pairs = {{2, 3}, {0, 3}};
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(::testing::Message() << "k=" << k << ", " << threads << " threads");
            LayeredSearch run(k, threads);
            run.SetParallelThreshold(1);
            run.Run(seeds, pairs, {}, true);
            LayeredSearch stepped(k, threads);
            stepped.SetParallelThreshold(1);
            stepped.Begin(pairs);
            // Far past the last layer: steps of an empty layer do nothing.
            for (int layer = 0; layer < 1000; ++layer) {
                EXPECT_EQ(stepped.Now(), layer);
                for (const LayeredSearch::Seed& s : seeds) {
                    if (s.distance == layer) stepped.SeedNow(s.position);
                }
                stepped.Step();
            }
            stepped.Finish();
            EXPECT_EQ(stepped.reached(), run.reached());
            EXPECT_EQ(stepped.reached(), std::uint64_t{1} << (2 * k));
            for (Position x = 0; x < (Position{1} << (2 * k)); ++x)
                ASSERT_EQ(stepped.MarkOf(x), run.MarkOf(x)) << "x=" << x;
            for (int pair = 0; pair < 2; ++pair)
                EXPECT_EQ(stepped.TwoPegDistances(pair), run.TwoPegDistances(pair));
        }
    }
}

// A block of 256 positions is expanded in each layer that holds one of its
// positions: every position of it at that distance or 3, 6, ... before.
TEST(LayeredSearch, ItCountsThePositionsItsBlocksExpand) {
    for (const int k : {2, 5, 7}) {
        PlainSearch<SolverSteps> plain(k, {{0, 0}});
        while (plain.Next()) {}
        const Position positions = Position{1} << (2 * k);
        int last = 0;
        for (Position x = 0; x < positions; ++x) last = std::max(last, plain[x]);
        std::uint64_t expected = 0;
        for (int d = 0; d <= last; ++d) {
            for (Position block = 0; block < positions; block += 256) {
                const Position end = std::min(positions, block + 256);
                bool listed = false;
                std::uint64_t count = 0;
                for (Position x = block; x < end; ++x) {
                    listed = listed || plain[x] == d;
                    count += plain[x] <= d && (d - plain[x]) % 3 == 0 ? 1 : 0;
                }
                if (listed) expected += count;
            }
        }
        for (const int threads : {1, 3}) {
            LayeredSearch search(k, threads);
            search.SetParallelThreshold(1);
            search.SetCountExpanded(true);
            search.Run({{0, 0}}, {}, {}, true);
            EXPECT_EQ(search.expanded(), expected) << "k=" << k << ", " << threads << " threads";
            // Not asked for, not counted.
            search.SetCountExpanded(false);
            search.Run({{0, 0}}, {}, {}, true);
            EXPECT_EQ(search.expanded(), 0U) << "k=" << k;
        }
    }
}

// Pruned by a goal-set bound, a search still reaches every A within the
// budget at its distance (each position on a shortest way to it has g + h
// within the budget), reaches none nearer than it is, and expands less.
TEST(LayeredSearch, APrunedSearchFindsEveryPositionOfTheSetWithinTheBudgetAtItsDistance) {
    const PegPair right{2, 3};
    for (const int k : {5, 7}) {
        LayeredSearch whole(k, 2);
        whole.SetCountExpanded(true);
        whole.Run({{0, 0}}, {right}, {}, true);
        const std::vector<std::int32_t> truth = whole.TwoPegDistances(0);
        const std::int32_t nearest = *std::min_element(truth.begin(), truth.end());
        for (const int widest : {2, k}) {
            const std::vector<std::uint8_t> least = GoalSetBounds(k, right, widest).BlockLeast();
            for (const std::int32_t budget : {nearest, nearest + 4, nearest + 20}) {
                SCOPED_TRACE(::testing::Message()
                             << "k=" << k << ", widest " << widest << ", budget " << budget);
                LayeredSearch pruned(k, 2);
                pruned.SetParallelThreshold(1);
                pruned.SetPrune(least, budget);
                pruned.SetCountExpanded(true);
                pruned.Run({{0, 0}}, {right}, {}, true);
                int within = 0;
                for (std::uint64_t mask = 0; mask < truth.size(); ++mask) {
                    const std::int32_t d = pruned.TwoPegDistance(0, mask);
                    if (truth[mask] <= budget) {
                        ASSERT_EQ(d, truth[mask]) << "mask " << mask;
                        ++within;
                    } else if (d >= 0) {
                        ASSERT_GE(d, truth[mask]) << "mask " << mask;
                    }
                }
                EXPECT_GT(within, 0);
                EXPECT_LT(pruned.expanded(), whole.expanded());
            }
        }
    }
}

}  // namespace
}  // namespace pz::solver
