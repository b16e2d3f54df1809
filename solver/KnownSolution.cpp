#include "solver/KnownSolution.h"

#include "solver/HopPlanner.h"
#include "solver/Solution.h"

namespace pz::solver {

std::vector<Move> KnownSolutionSteps(int n) {
    if (n < 1 || n > kHopMaxDisks) return {};
    return HopMoves(n);
}

std::vector<Move> KnownSolutionMoves(int n) { return WithTwoPegJumps(n, KnownSolutionSteps(n)); }

engine::LoadedGame KnownSolutionGame(int n) {
    engine::LoadedGame game;
    game.n = n;
    if (n < 0 || n > engine::kMaxDisks) return game;
    engine::PuzzleState s;
    s.InitTables();
    // Only two-peg jumps and single steps: the best counts, which price the
    // three-peg jumps, play no part.
    const Replay replay = ReplayMoves(s, n, KnownSolutionMoves(n));
    if (!replay.legal || !replay.solved) return game;
    game.history = std::move(s.m_history);
    return game;
}

}  // namespace pz::solver
