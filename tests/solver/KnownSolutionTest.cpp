// The best known solution as the game loads it, and the hint: every loaded
// history checked against the engine's move rule, every hint against a plain
// breadth-first search.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "Games.h"
#include "engine/Play.h"
#include "engine/PuzzleState.h"
#include "solver/Hint.h"
#include "solver/HopPlanner.h"
#include "solver/KnownSolution.h"
#include "solver/Position.h"
#include "solver/Solution.h"

namespace pz::solver {
namespace {

// Replays a loaded history under the move rule: each position must follow
// from the one before by picking up, as a player does, the largest disk that
// changed (with every smaller disk on its peg) and putting it down where that
// disk went. Returns "" or what went wrong.
std::string ReplayUnderTheRule(const engine::LoadedGame& game) {
    engine::PuzzleState s;
    s.InitTables();
    s.m_nDisks = game.n;
    s.ResetGame();
    if (game.history.empty() || game.history.front() != s.m_history.front())
        return "the history does not begin at the opening";
    for (std::size_t i = 1; i < game.history.size(); ++i) {
        const engine::Snapshot& next = game.history[i];
        int largest = 0;
        for (int d = 1; d <= game.n; ++d) {
            if (s.m_pos[d] != next[d]) largest = d;
        }
        if (largest == 0) return "position " + std::to_string(i) + " repeats the one before";
        engine::SelectGroup(s, largest);
        const engine::MoveResult r = s.ApplyGroupMove(game.n, next[largest]);
        s.m_mark.fill(0);
        if (!r.applied) return "the rule refuses the move to position " + std::to_string(i);
        for (int d = 0; d <= game.n; ++d) {
            if (s.m_pos[d] != next[d])
                return "position " + std::to_string(i) +
                       " differs from the move's result at entry " + std::to_string(d);
        }
    }
    return s.IsSolved(game.n) ? "" : "the last position is not solved";
}

TEST(KnownSolutionGame, EveryHistoryReplaysUnderTheRuleToTheSolvedBoardAtTheSolversCount) {
    engine::PuzzleState tables;
    tables.InitTables();
    for (int n = 0; n <= 32; ++n) {
        const engine::LoadedGame game = KnownSolutionGame(n);
        ASSERT_EQ(game.n, n);
        ASSERT_FALSE(game.history.empty()) << "n=" << n;
        EXPECT_EQ(ReplayUnderTheRule(game), "") << "n=" << n;
        EXPECT_EQ(game.history.back()[0], HopCost(n)) << "n=" << n;
        if (n >= 1 && n <= 16) {
            EXPECT_EQ(game.history.back()[0], tables.m_target[n]) << "n=" << n;
        }
        // Loaded as the game loads it: the engine takes it whole.
        engine::PuzzleState s;
        s.InitTables();
        EXPECT_TRUE(engine::LoadGame(s, game)) << "n=" << n;
        EXPECT_EQ(s.m_history.size(), game.history.size());
    }
}

// The proven minimum, 3562 single steps, is stepped in far fewer clicks: the
// group jumps cost what they replace, so the count at the end is the same.
TEST(KnownSolutionGame, TwentyDisksTakeTheProvenMinimumInUnderAThirdOfItsSteps) {
    const engine::LoadedGame game = KnownSolutionGame(20);
    EXPECT_EQ(game.history.back()[0], 3562);
    const std::size_t clicks = game.history.size() - 1;
    const std::size_t steps = KnownSolutionSteps(20).size();
    std::printf("20 disks: %zu moves with group jumps, %zu single steps\n", clicks, steps);
    EXPECT_EQ(steps, 3562u);
    EXPECT_LT(clicks, steps / 3) << "the single steps were not folded into group jumps";
}

TEST(KnownSolutionGame, OutsideZeroToThirtyTwoDisksThereIsNone) {
    EXPECT_TRUE(KnownSolutionGame(-1).history.empty());
    EXPECT_TRUE(KnownSolutionGame(33).history.empty());
}

// Distances to the goal by a plain breadth-first search over every position,
// with the game's single steps written out the slow way.
std::vector<int> PlainDistances(int n) {
    const std::size_t size = std::size_t{1} << (2 * n);
    std::vector<int> dist(size, -1);
    const Position goal = Tower(n, 3);
    std::deque<Position> queue{goal};
    dist[goal] = 0;
    while (!queue.empty()) {
        const Position x = queue.front();
        queue.pop_front();
        for (int d = 1; d <= n; ++d) {
            const int p = PegOf(x, d);
            bool covered = false;  // a smaller disk on its peg
            for (int e = 1; e < d; ++e) covered = covered || PegOf(x, e) == p;
            if (covered) continue;
            for (const int q : {p - 1, p + 1}) {
                if (q < 0 || q > 3) continue;
                bool blocked = false;  // a smaller disk already on the target
                for (int e = 1; e < d; ++e) blocked = blocked || PegOf(x, e) == q;
                if (blocked) continue;
                const Position y = WithPeg(x, d, q);
                if (dist[y] >= 0) continue;
                dist[y] = dist[x] + 1;
                queue.push_back(y);
            }
        }
    }
    return dist;
}

TEST(DistanceTableHint, EveryHintOfARandomSampleIsAStepOnAShortestWay) {
    const std::uint64_t seed = test::SeedFromEnvironment(28);
    SCOPED_TRACE(test::SeedNote(seed));
    std::mt19937_64 random(seed);
    for (int n = 1; n <= 8; ++n) {
        const std::vector<int> plain = PlainDistances(n);
        const DistanceTable table = DistanceTable::Build(n);
        ASSERT_FALSE(table.Empty());
        EXPECT_FALSE(table.NextStep(Tower(n, 3))) << "a hint at the goal, n=" << n;
        std::uniform_int_distribution<Position> any(0, (Position{1} << (2 * n)) - 1);
        for (int sample = 0; sample < 500; ++sample) {
            const Position x = sample == 0 ? 0 : any(random);
            if (x == Tower(n, 3)) continue;
            const std::optional<Move> step = table.NextStep(x);
            ASSERT_TRUE(step) << "no hint for position " << x << ", n=" << n;
            ASSERT_EQ(PegOf(x, step->disk), step->from);
            const Position y = WithPeg(x, step->disk, step->to);
            // Taken by the game's own rule, the step is legal and lowers the
            // distance by one.
            ASSERT_EQ(std::abs(step->to - step->from), 1);
            EXPECT_EQ(plain[y], plain[x] - 1) << "position " << x << ", n=" << n << ": disk "
                                              << step->disk << " to peg " << step->to;
        }
    }
}

// Following the hints from the opening takes exactly the minimum known for
// the disk count, each one a step the rule allows.
TEST(DistanceTableHint, HintsFollowedFromTheOpeningSolveInTheMinimum) {
    engine::PuzzleState tables;
    tables.InitTables();
    for (const int n : {9, 12}) {
        const DistanceTable table = DistanceTable::Build(n);
        std::vector<Move> moves;
        Position x = 0;
        while (const std::optional<Move> step = table.NextStep(x)) {
            moves.push_back(*step);
            x = WithPeg(x, step->disk, step->to);
            ASSERT_LE(moves.size(), 10000u);
        }
        EXPECT_EQ(x, Tower(n, 3));
        engine::PuzzleState s;
        s.InitTables();
        const Replay replay = ReplayMoves(s, n, moves);
        EXPECT_TRUE(replay.legal) << replay.problem;
        EXPECT_EQ(replay.total, tables.m_target[n]) << "n=" << n;
    }
}

TEST(DistanceTableHint, ACancelledSearchOrATooLargeCountGivesAnEmptyTable) {
    std::atomic<bool> cancelled{true};
    EXPECT_TRUE(DistanceTable::Build(6, &cancelled).Empty());
    EXPECT_TRUE(DistanceTable::Build(kDistanceTableMaxDisks + 1).Empty());
    EXPECT_TRUE(DistanceTable::Build(0).NextStep(0) == std::nullopt);
}

TEST(KnownPathHint, AtTwentyDisksEveryPositionOnThePathGetsItsNextStep) {
    const std::vector<Move> steps = KnownSolutionSteps(20);
    const KnownPath path(20);
    Position x = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::optional<Move> hint = path.NextStep(x);
        ASSERT_TRUE(hint) << "no hint at step " << i;
        ASSERT_EQ(*hint, steps[i]) << "at step " << i;
        x = WithPeg(x, steps[i].disk, steps[i].to);
    }
    EXPECT_EQ(x, Tower(20, 3));
    EXPECT_FALSE(path.NextStep(x)) << "a hint past the end";
    // Off the path: the largest disk moves only once every smaller one has
    // left its peg and the peg it goes to.
    EXPECT_FALSE(path.NextStep(WithPeg(0, 20, 1))) << "a hint for a position off the path";
}

TEST(PositionOfPegs, ReadsDisksOneToNOfAGamePosition) {
    engine::Table pos{};
    pos[0] = 99;  // the counter is no disk
    pos[1] = 3;
    pos[2] = 1;
    pos[3] = 2;
    EXPECT_EQ(PositionOfPegs(pos, 3), WithPeg(WithPeg(WithPeg(0, 1, 3), 2, 1), 3, 2));
    EXPECT_EQ(PositionOfPegs(pos, 2), WithPeg(WithPeg(0, 1, 3), 2, 1));
}

}  // namespace
}  // namespace pz::solver
