// The best solution this program knows for n disks (0..32), as the game steps
// through it: the hop plan's single steps (proven minimal up to 21 disks by
// the exact search, the best known beyond), folded into two-peg group jumps
// wherever a jump costs exactly the steps it replaces, as pz-solve --jumps
// prints it. A solution of any origin is replayed, folded and recorded as the
// game sees it by Solution.h.
#pragma once

#include <vector>

#include "engine/Play.h"
#include "solver/Position.h"
#include "solver/Solution.h"

namespace pz::solver {

// The single steps, from every disk on peg 0 to every disk on peg 3.
std::vector<Move> KnownSolutionSteps(int n);

// The moves the game's history holds: KnownSolutionSteps with two-peg jumps.
std::vector<Move> KnownSolutionMoves(int n);

// The game of KnownSolutionMoves as the game loads it: every position after
// each move (counter in entry 0), the opening first, each one played by the
// engine's own rule. An empty history for n outside 0..32.
engine::LoadedGame KnownSolutionGame(int n);

}  // namespace pz::solver
