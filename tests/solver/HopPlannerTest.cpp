// The hop plan: its solutions played by the engine's rule, its counts against
// the exact search and the game's own table, its committed table against what
// its generator computes, and its dynamic programme against trying every
// place.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "SingleSteps.h"
#include "engine/PuzzleState.h"
#include "solver/ThreePassSearch.h"
#include "solver/HopPlanner.h"
#include "solver/Solution.h"

namespace pz::solver {
namespace {

std::vector<std::int64_t> CommittedCosts() {
    std::vector<std::int64_t> cost{0};
    for (const HopPlan& row : CommittedHopPlans()) cost.push_back(row.cost);
    return cost;
}

TEST(HopPlanner, EverySolutionUpToThirtyTwoDisksReplaysAndCostsItsPlan) {
    for (int n = 1; n <= kHopMaxDisks; ++n) {
        const std::vector<Move> moves = HopMoves(n);
        engine::PuzzleState play;
        play.InitTables();
        const Replay r = ReplayMoves(play, n, moves);
        ASSERT_TRUE(r.legal) << "n=" << n << ": " << r.problem;
        EXPECT_TRUE(r.solved) << "n=" << n;
        EXPECT_EQ(r.total, HopCost(n)) << "n=" << n;
        EXPECT_EQ(r.total, static_cast<std::int64_t>(moves.size())) << "n=" << n;
    }
    // The way back, as the plans use it for their own hops: from peg 3 to 0.
    for (int n : {1, 7, 13, 20}) {
        const StepsPlayed r = PlaySingleSteps(n, Tower(n, 3), HopMoves(n, 3));
        ASSERT_TRUE(r.legal) << "n=" << n << ": " << r.why;
        EXPECT_EQ(r.end, Tower(n, 0)) << "n=" << n;
        EXPECT_EQ(r.total, HopCost(n)) << "n=" << n;
    }
}

TEST(HopPlanner, CountsAreTheProvenMinimaWhereTheyAreKnown) {
    engine::PuzzleState game;
    game.InitTables();
    for (int n = 1; n <= 16; ++n) EXPECT_EQ(HopCost(n), game.m_target[n]) << "n=" << n;
    for (int n = 1; n <= 13; ++n) EXPECT_EQ(HopCost(n), SolveExact(n, false).minimum) << "n=" << n;
}

TEST(HopPlanner, CommittedTableIsWhatItsGeneratorComputes) {
    const std::vector<HopPlan>& table = CommittedHopPlans();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kHopMaxDisks));
    // The whole search for the smaller towers.
    const std::vector<HopPlan> searched = GenerateHopPlans(11);
    for (std::size_t i = 0; i < searched.size(); ++i) {
        EXPECT_EQ(searched[i].hops, table[i].hops) << "n=" << i + 1;
        EXPECT_EQ(searched[i].at, table[i].at) << "n=" << i + 1;
        EXPECT_EQ(searched[i].cost, table[i].cost) << "n=" << i + 1;
    }
    // For every row, the places are what the programme finds for its sizes.
    const std::vector<std::int64_t> cost = CommittedCosts();
    for (const HopPlan& row : table) {
        const HopPlan again = PlanLinePhases(row.n, row.hops, cost);
        EXPECT_EQ(again.at, row.at) << "n=" << row.n;
        EXPECT_EQ(again.cost, row.cost) << "n=" << row.n;
    }
}

// Every choice of places for the four line phases, each phase's choices
// limited to what its rules allow, priced by PlanCost.
std::int64_t CheapestByTryingEveryPlace(int n, const HopSizes& hops,
                                        const std::vector<std::int64_t>& cost) {
    HopPlan plan;
    plan.n = n;
    plan.hops = hops;
    std::int64_t best = -1;
    std::function<void(int)> choose = [&](int phase) {
        if (phase == kLinePhases) {
            const std::int64_t c = PlanCost(plan, cost);
            if (c >= 0 && (best < 0 || c < best)) best = c;
            return;
        }
        Pegs& at = plan.at[static_cast<std::size_t>(phase)];
        at.assign(static_cast<std::size_t>(n), 0);
        std::function<void(int)> disk = [&](int d) {
            if (d > n) {
                choose(phase + 1);
                return;
            }
            for (int peg = 0; peg <= 3; ++peg) {
                at[static_cast<std::size_t>(d) - 1] = peg;
                disk(d + 1);
            }
        };
        disk(1);
    };
    choose(0);
    return best;
}

TEST(HopPlanner, ThePlacesFoundAreTheCheapestOfAllForTheirHopSizes) {
    const std::vector<std::int64_t> cost = CommittedCosts();
    // clang-format off
    const std::vector<std::pair<int, HopSizes>> cases = {
        {1, {0, 0, 0, 0, 0}},
        {2, {0, 0, 0, 0, 0}},
        {2, {1, 0, 0, 0, 1}},
        {3, {0, 0, 0, 0, 0}},
        {3, {1, 0, 0, 0, 1}},
        {3, {1, 1, 0, 0, 1}},
        {3, {2, 1, 1, 1, 2}},
        {3, {0, 0, 1, 1, 2}},
        {3, {2, 0, 1, 0, 1}},
    };
    // clang-format on
    for (const auto& [n, hops] : cases) {
        EXPECT_EQ(PlanLinePhases(n, hops, cost).cost, CheapestByTryingEveryPlace(n, hops, cost))
            << "n=" << n << ", hops " << hops[0] << hops[1] << hops[2] << hops[3] << hops[4];
    }
}

// Distances within three neighbouring pegs by a plain breadth-first search.
int LineDistance(int k, Position a, Position b, int tower) {
    const Position low = LowBits(k);
    std::vector<int> dist(std::size_t{1} << (2 * k), -1);
    std::queue<Position> queue;
    dist[a] = 0;
    queue.push(a);
    while (!queue.empty()) {
        const Position x = queue.front();
        queue.pop();
        if (x == b) return dist[x];
        Position next[3];
        const int count = SingleSteps(x, low, next);
        for (int i = 0; i < count; ++i) {
            const Position y = next[i];
            bool onLine = true;
            for (int d = 1; d <= k; ++d) onLine &= PegOf(y, d) != tower;
            if (!onLine || dist[y] >= 0) continue;
            dist[y] = dist[x] + 1;
            queue.push(y);
        }
    }
    return -1;
}

TEST(HopPlanner, LineWalksAreShortestPathsOnTheThreePegs) {
    const int k = 4;
    std::vector<int> line;
    for (int d = k; d >= 1; --d) line.push_back(d);
    for (const int tower : {0, 3}) {
        std::vector<Position> onLine;
        for (Position x = 0; x < (Position{1} << (2 * k)); ++x) {
            bool ok = true;
            for (int d = 1; d <= k; ++d) ok &= PegOf(x, d) != tower;
            if (ok) onLine.push_back(x);
        }
        auto pegs = [&](Position x) {
            Pegs p;
            for (int d = 1; d <= k; ++d) p.push_back(PegOf(x, d));
            return p;
        };
        for (std::size_t i = 0; i < onLine.size(); i += 5) {
            for (std::size_t j = 0; j < onLine.size(); j += 7) {
                const Position a = onLine[i];
                const Position b = onLine[j];
                const std::vector<Move> walk = LineWalk(pegs(a), pegs(b), line, tower);
                const std::string where =
                    testing::PrintToString(pegs(a)) + " -> " + testing::PrintToString(pegs(b));
                const StepsPlayed r = PlaySingleSteps(k, a, walk);
                ASSERT_TRUE(r.legal) << where << ": " << r.why;
                EXPECT_EQ(r.end, b) << where;
                for (const Move& mv : walk) ASSERT_NE(mv.to, tower);
                EXPECT_EQ(static_cast<int>(walk.size()), LineDistance(k, a, b, tower)) << where;
            }
        }
    }
}

TEST(HopPlanner, SizesThatCannotMakeAPlanAreRefused) {
    const std::vector<std::int64_t> cost = CommittedCosts();
    // clang-format off
    const std::vector<std::pair<int, HopSizes>> cases = {
        {5, {1, 2, 0, 0, 0}},  // takes back more than it carried over
        {5, {0, 0, 0, 2, 1}},  // leaves disks on peg 0 for good
        {5, {5, 0, 0, 0, 0}},  // the whole tower
        {5, {0, -1, 0, 0, 0}},
    };
    // clang-format on
    for (const auto& [n, hops] : cases)
        EXPECT_EQ(PlanLinePhases(n, hops, cost).cost, -1) << hops[0] << hops[1] << hops[3];
    // A committed plan with one disk moved where its phase forbids it.
    HopPlan broken = CommittedHopPlans()[9];
    broken.at[1][0] = broken.at[1][0] == 0 ? 1 : 0;
    EXPECT_EQ(PlanCost(broken, cost), -1);
}

}  // namespace
}  // namespace pz::solver
