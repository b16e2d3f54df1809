// The exact solve, as a caller sees it, on one page: what it may ask
// (ExactOptions), the plan made before it (SearchPlan.h: the costs of each way
// of holding the space, the room, the depth chosen), the solve and what it
// returns, and how its progress is told (ProgressLine.h). How the solve is
// done is in ThreePassSearch.h and the holders of the space below it.
//
// A caller, every process of a shared search alike:
//   Room room = AgreedRoom(ProbeRoom(dir), exchange);          // the least of any process
//   Plan plan = ChoosePlan(CostsFor({n, ranks, dir, depth}), room);
//   plan.method == Method::OutOfReach ? TooLarge(plan, room)    // why, for a message
//                                     : SolvePlanned(plan, options);
//
// Promises: the solution is a shortest one of single steps, every one legal
// under the game's rule; a solve stopped by options.stop with a checkpoint
// directory resumes when called again alike, to the same moves; over the
// ranks of an exchange every rank returns the same solution; a plan that is
// not out of reach fits the room it was made for, as far as the sizes below
// foresee.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "solver/Checkpoint.h"
#include "solver/Exchange.h"
#include "solver/Position.h"
#include "solver/ProgressEstimate.h"
#include "solver/ProgressLine.h"
#include "solver/RankAgreement.h"
#include "solver/RoomProbe.h"
#include "solver/SearchPlan.h"

namespace pz::solver {

// Thrown when the stop flag ended a run; with a checkpoint directory, the
// same call resumes it.
class SearchStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExactStats {
    double seconds = 0;
    std::uint64_t peakBytes = 0;  // marks, two-peg distances and frontier lists
    std::uint64_t positions = 0;  // positions reached, summed over the searches run here
    std::uint64_t expanded = 0;   // positions expanded, summed so too
    bool met = false;             // the second phase met in the middle
    int threads = 0;
    int depth = 0;            // slices within slices: 0 for the whole space
    ExchangeTraffic traffic;  // over several ranks: what this one sent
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
    // above 0, lets the first two passes end early; held by one process and
    // without a checkpoint directory, the second phase then meets in the
    // middle (LockStepMeeting.h) unless meet is false.
    std::int64_t upperBound = 0;
    bool meet = true;
    // With an exchange of several ranks (MPI processes, or threads in
    // tests), each rank holds its parts of each search's space: every rank
    // calls SolveExact alike and gets the same solution. With a checkpoint
    // directory, each writes its own share of a layer state there (the
    // directory may be one shared by all, or each rank's own).
    Exchange* exchange = nullptr;
};

// 0 <= n <= kExactMaxDisks. Throws SearchStopped, CheckpointError (a
// checkpoint that cannot be written, or a layer state refused),
// std::bad_alloc.
ExactSolution SolveExact(int n, const ExactOptions& options);
ExactSolution SolveExact(int n, bool withMoves = true, int threads = 0,
                         std::int64_t upperBound = 0);
// The solve a plan chose (not out of reach): at its depth, and over the
// whole space bounded by the best known count. options.depth and
// options.upperBound are the plan's to set.
ExactSolution SolvePlanned(const Plan& plan, ExactOptions options);

// Memory at the peak, as planned before the search runs, at a depth; of the
// rank holding the most over `ranks`.
std::uint64_t ExactSearchBytes(int n, int depth, int ranks = 1);
// Disk the checkpoints take at most, at a depth; in each rank's directory
// over `ranks` (its share of a layer state, and every kept result).
std::uint64_t ExactCheckpointBytes(int n, int depth, int ranks = 1);
// One layer state at most, at a depth; one rank's share over `ranks`.
std::uint64_t ExactLayerStateBytes(int n, int depth, int ranks = 1);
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
