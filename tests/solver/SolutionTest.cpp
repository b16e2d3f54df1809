// Solutions as game records: two-peg jumps where they cost what they replace,
// and records written through the game's writer, read back by its loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "engine/PuzzleState.h"
#include "records/RecordLoader.h"
#include "solver/ThreePassSearch.h"
#include "solver/HopPlanner.h"
#include "solver/Solution.h"

namespace pz::solver {
namespace {

namespace fs = std::filesystem;

// Three disks end to end over pegs 0, 1, 2 by single steps: 26 of them.
std::vector<Move> LinearThree() {
    std::vector<Move> out;
    auto ends = [&](auto&& self, int b, int x, int z) -> void {
        if (b == 0) return;
        const int mid = (x + z) / 2;
        self(self, b - 1, x, z);
        out.push_back({b, x, mid});
        self(self, b - 1, z, x);
        out.push_back({b, mid, z});
        self(self, b - 1, x, z);
    };
    ends(ends, 3, 0, 2);
    return out;
}

TEST(TwoPegJumps, AGroupCarriedTwoPegsBecomesOneJumpOfTheSameCost) {
    std::vector<Move> steps = LinearThree();
    ASSERT_EQ(steps.size(), 26u);
    // Then the rest of a 3-disk game is not needed: compare the position only.
    const std::vector<Move> jumps = WithTwoPegJumps(3, steps);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0], (Move{3, 0, 2}));
}

TEST(TwoPegJumps, TwoStepsOfOneDiskInOneDirectionBecomeAJump) {
    // Disk 1 walks 0 -> 3, then disk 2 walks 0 -> 2: each pair of steps of one
    // disk the same way costs 2, like a jump; a lone step stays a step.
    const std::vector<Move> steps = {{1, 0, 1}, {1, 1, 2}, {1, 2, 3}, {2, 0, 1}, {2, 1, 2}};
    const std::vector<Move> expected = {{1, 0, 2}, {1, 2, 3}, {2, 0, 2}};
    EXPECT_EQ(WithTwoPegJumps(2, steps), expected);
    // Out and back again is no jump.
    const std::vector<Move> back = {{1, 0, 1}, {1, 1, 0}};
    EXPECT_EQ(WithTwoPegJumps(2, back), back);
}

TEST(TwoPegJumps, SolutionsWithJumpsReplayToTheSameCountInFewerMoves) {
    for (int n : {3, 5, 8, 11}) {
        const ExactSolution s = SolveExact(n);
        const std::vector<Move> jumps = WithTwoPegJumps(n, s.moves);
        engine::PuzzleState play;
        play.InitTables();
        const Replay r = ReplayMoves(play, n, jumps);
        EXPECT_TRUE(r.legal && r.solved) << "n=" << n << ": " << r.problem;
        EXPECT_EQ(r.total, s.minimum) << "n=" << n;
        EXPECT_LT(jumps.size(), s.moves.size()) << "n=" << n;
    }
    for (int n : {20, 32}) {
        const std::vector<Move> steps = HopMoves(n);
        const std::vector<Move> jumps = WithTwoPegJumps(n, steps);
        engine::PuzzleState play;
        play.InitTables();
        const Replay r = ReplayMoves(play, n, jumps);
        EXPECT_TRUE(r.legal && r.solved) << "n=" << n << ": " << r.problem;
        EXPECT_EQ(r.total, static_cast<std::int64_t>(steps.size())) << "n=" << n;
    }
}

TEST(RecordSolution, AFiveDiskRecordLowersTheBestCountTo57AndOnlyOnce) {
    test::TempDir dir;
    const std::string log = dir / "record.txt";
    const ExactSolution s = SolveExact(5);
    for (const bool jumps : {false, true}) {
        std::filesystem::remove(log);
        const std::vector<Move> moves = jumps ? WithTwoPegJumps(5, s.moves) : s.moves;
        const RecordResult first = RecordSolution(log, 5, moves);
        EXPECT_EQ(first.outcome, RecordOutcome::Written);
        engine::PuzzleState game;
        game.InitTables();
        EXPECT_EQ(first.bestBefore, game.m_best[5]);
        const records::LoadOutcome loaded = records::LoadRecordsFromFile(log, game);
        EXPECT_EQ(loaded.reason, records::StopReason::EndOfFile);
        EXPECT_EQ(loaded.passed, 1);
        EXPECT_EQ(game.m_best[5], 57);

        // The same count again does not beat it: the log stays byte for byte.
        const std::string before = test::ReadFile(log);
        const RecordResult second = RecordSolution(log, 5, moves);
        EXPECT_EQ(second.outcome, RecordOutcome::NotBetter);
        EXPECT_EQ(second.bestBefore, 57);
        EXPECT_EQ(test::ReadFile(log), before);
    }
}

TEST(RecordSolution, EarlierGameRecordsAreKeptAndAWorseSolutionIsNotWritten) {
    test::TempDir dir;
    const std::string log = dir / "record.txt";
    // The proven 6-disk solution first; then one with a wasted step of disk 1
    // there and back, which does not beat it and leaves the log as it was.
    const std::vector<Move> best = SolveExact(6).moves;
    std::vector<Move> worse{{1, 0, 1}, {1, 1, 0}};
    worse.insert(worse.end(), best.begin(), best.end());
    ASSERT_EQ(RecordSolution(log, 6, best).outcome, RecordOutcome::Written);
    const std::string afterBest = test::ReadFile(log);
    EXPECT_EQ(RecordSolution(log, 6, worse).outcome, RecordOutcome::NotBetter);
    EXPECT_EQ(test::ReadFile(log), afterBest);
    ASSERT_EQ(RecordSolution(log, 2, SolveExact(2).moves).outcome, RecordOutcome::Written);
    EXPECT_EQ(test::ReadFile(log).substr(0, afterBest.size()), afterBest);
    engine::PuzzleState game;
    game.InitTables();
    records::LoadRecordsFromFile(log, game);
    EXPECT_EQ(game.m_best[6], 88);
    EXPECT_EQ(game.m_best[2], 10);
}

TEST(RecordSolution, MovesThatDoNotSolveAreNeverWritten) {
    test::TempDir dir;
    const std::string log = dir / "record.txt";
    std::vector<Move> moves = SolveExact(4).moves;
    moves.pop_back();
    EXPECT_EQ(RecordSolution(log, 4, moves).outcome, RecordOutcome::NotSolved);
    EXPECT_FALSE(fs::exists(log));
}

}  // namespace
}  // namespace pz::solver
