// A solution of the exact search replayed by the game's rule: every move
// legal, the puzzle solved, in as many moves as the minimum says.
#pragma once

#include <gtest/gtest.h>

#include "engine/PuzzleState.h"
#include "solver/ExactSolve.h"
#include "solver/Solution.h"

namespace pz::solver {

inline void ExpectReplays(int n, const ExactSolution& s) {
    engine::PuzzleState play;
    play.InitTables();
    const Replay r = ReplayMoves(play, n, s.moves);
    EXPECT_TRUE(r.legal) << r.problem;
    EXPECT_TRUE(r.solved);
    EXPECT_EQ(r.total, s.minimum);
}

}  // namespace pz::solver
