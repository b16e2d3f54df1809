// What every holder of the space of one solve shares, each part with one
// job: the options the solve was given, the store of the results kept so
// far, the progress with its estimate, and the figures of the searches run.
#pragma once

#include <cstdint>

#include "solver/ExactSolve.h"
#include "solver/ProgressEstimate.h"
#include "solver/ResultStore.h"

namespace pz::solver {

struct SearchContext {
    SearchContext(int solveDisks, const ExactOptions& given)
        : n(solveDisks), options(given), results(solveDisks, given.checkpointDir, given.exchange),
          progress(given.progress) {}

    int rank() const { return results.rank(); }
    int ranks() const { return results.ranks(); }

    const int n;                 // names the checkpoint files
    const ExactOptions options;  // as the solve was given them
    ResultStore results;
    ProgressEstimate progress;
    // Of the searches run here: the most memory one took, the positions
    // reached and those expanded.
    std::uint64_t peakBytes = 0;
    std::uint64_t positions = 0;
    std::uint64_t expanded = 0;
};

}  // namespace pz::solver
