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

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "solver/Position.h"
#include "solver/SearchSpace.h"

namespace pz::solver {

struct ExactStats {
    double seconds = 0;
    std::uint64_t peakBytes = 0;  // marks, two-peg distances and frontier lists
    std::uint64_t positions = 0;  // positions reached, summed over the searches run here
    int threads = 0;
    int depth = 0;                // slices within slices: 0 for the whole space
    ExchangeTraffic traffic;      // over several ranks: what this one sent
};

struct ExactSolution {
    int n = 0;
    std::int64_t minimum = 0;
    std::vector<Move> moves;  // single steps; empty when only the minimum was asked for
    ExactStats stats;
};

// Largest disk count the exact search is built for; what it can do on a
// machine is for the plan to say.
inline constexpr int kExactMaxDisks = 32;

struct ExactOptions {
    bool withMoves = true;
    int threads = 0;  // 0: every core
    // How many times the space is cut into slices; clamped to 0..n - 1.
    int depth = 0;
    // With a directory, each search's results are kept there when it
    // completes, the running search's layer state when the stop flag ends it
    // and every layerEverySeconds besides (0: after every layer), and the
    // ways back once found; the same call resumes a stopped solve.
    std::string checkpointDir;
    std::function<bool()> stop;  // asked after each layer; true ends the solve (SearchStopped)
    double layerEverySeconds = 30 * 60;
    std::function<void(const SearchProgress&)> progress;
    // Over the whole space only: a count some solution is known to reach,
    // above 0, lets the first two passes end early.
    std::int64_t upperBound = 0;
    // With an exchange of several ranks (MPI processes, or threads in
    // tests), each rank holds its parts of each search's space: every rank
    // calls SolveExact alike and gets the same solution. With a checkpoint
    // directory, each writes its own share of a layer state there (the
    // directory may be one shared by all, or each rank's own).
    Exchange* exchange = nullptr;
};

// 0 <= n <= kExactMaxDisks. Throws SearchStopped, CheckpointError, std::bad_alloc.
ExactSolution SolveExact(int n, const ExactOptions& options);
ExactSolution SolveExact(int n, bool withMoves = true, int threads = 0,
                         std::int64_t upperBound = 0);

// The solution of n disks from the paths of (n - 1)-disk positions the
// passes walk back, each from its far end: A1 back to the start, B back to
// A1, mirror B back to A2, A2 back to the start.
std::vector<Move> JoinPaths(int n, const std::vector<Position>& toA1,
                            const std::vector<Position>& fromB,
                            const std::vector<Position>& fromMirrorB,
                            const std::vector<Position>& toA2);

// Memory at the peak, as planned before the search runs, at a depth; of the
// rank holding the most over `ranks`.
std::uint64_t ExactSearchBytes(int n, int depth, int ranks = 1);
// Disk the checkpoints take at most, at a depth.
std::uint64_t ExactCheckpointBytes(int n, int depth);
// What the checkpoints of n disks already take in dir (a resumed run
// replaces them, so they count as room).
std::uint64_t CheckpointBytesHeld(int n, const std::string& dir);
// Searches of the whole space of the smallest holder, planned for n disks at
// a depth (the way back not counted).
double PlannedSolveSearches(int n, int depth);
// The wall time a solve is expected to take with `threads` threads (0: every
// core), the way back included, at the speed of the block engine measured on
// the 2 cores this was written on; a guide, not a promise.
double EstimatedSeconds(int n, int depth, int threads);

}  // namespace pz::solver
