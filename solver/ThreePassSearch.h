// The proven minimum for n disks, and a solution that reaches it.
//
// In a shortest solution the largest disk moves exactly three times, 0->1,
// 1->2, 2->3 (a detour of it can be cut out, since it never stands in a
// smaller disk's way). While it moves 1->2 the other k = n - 1 disks stand on
// pegs 0 and 3. By the mirror symmetry of the line the minimum is
//   3 + min over such positions B of F(B) + F(mirror B),
//   F(B) = min over positions A on pegs 2 and 3 of d(start, A) + d(A, B),
// all in the space of k disks under single steps. Group jumps never beat
// single steps (a two-peg jump of m disks costs what its steps cost, a
// three-peg jump at least the minimum), so this is the minimum of the game.
//
// The passes, written once here whatever holds the space: from the start
// to every A (d(start, A)); from every A seeded at its distance to every B
// (F); the best pair; and the way back from B and mirror B to their A and
// from those to the start. The space of the k disks is held whole, or in
// slices of the largest disk's peg (SlicedSpace.h), `depth` times over: each
// level cuts the memory of the marks by four and multiplies the searches.
#pragma once

#include <vector>

#include "solver/ExactSolve.h"
#include "solver/Position.h"

namespace pz::solver {

// The solution of n disks from the paths of (n - 1)-disk positions the
// passes walk back, each from its far end: A1 back to the start, B back to
// A1, mirror B back to A2, A2 back to the start.
std::vector<Move> JoinPaths(int n, const std::vector<Position>& toA1,
                            const std::vector<Position>& fromB,
                            const std::vector<Position>& fromMirrorB,
                            const std::vector<Position>& toA2);

}  // namespace pz::solver
