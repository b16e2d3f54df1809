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
// Three breadth-first passes over the 4^k positions, one after the other in
// the same 2 bits per position (SlicedSolver.h does the same a quarter of the
// space at a time): from the start (d(start, A)), from every A
// seeded at its distance (F), and from the start again only as far as the two
// positions A the solution needs, to walk those paths back. A known solution
// (the block plan's) bounds how far the first two passes must go.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/Position.h"

namespace pz::solver {

struct ExactStats {
    double seconds = 0;
    std::uint64_t peakBytes = 0;  // marks, two-peg distances and frontier lists
    std::uint64_t positions = 0;  // positions reached, summed over the passes
    int threads = 0;
};

struct ExactSolution {
    int n = 0;
    std::int64_t minimum = 0;
    std::vector<Move> moves;  // single steps; empty when only the minimum was asked for
    ExactStats stats;
};

// Largest disk count the exact search is built for.
inline constexpr int kExactMaxDisks = 21;

// Bytes the search for n disks (0..32) needs at its peak, as planned before it runs.
std::uint64_t ExactSearchBytes(int n);

// The solution of n disks from the paths of (n - 1)-disk positions the
// passes walk back, each from its far end: A1 back to the start, B back to
// A1, mirror B back to A2, A2 back to the start.
std::vector<Move> JoinPaths(int n, const std::vector<Position>& toA1,
                            const std::vector<Position>& fromB,
                            const std::vector<Position>& fromMirrorB,
                            const std::vector<Position>& toA2);

// 0 <= n <= kExactMaxDisks. threads 0: every core. upperBound, when above 0,
// is a count some solution is known to reach; it lets the passes end early:
// the first once no position on pegs 2 and 3 could still be part of a
// solution within the bound, the second once no pair still unreached could
// beat the best pair found.
ExactSolution SolveExact(int n, bool withMoves = true, int threads = 0,
                         std::int64_t upperBound = 0);

}  // namespace pz::solver
