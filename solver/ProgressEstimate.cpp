#include "solver/ProgressEstimate.h"

#include <algorithm>

namespace pz::solver {

std::string ProgressEstimate::Where() const {
    std::string where;
    for (const Level& level : levels) {
        if (!where.empty()) where += ", ";
        where += level.label;
        if (level.count > 0)
            where += " " + std::to_string(level.index) + " of " + std::to_string(level.count);
    }
    return where;
}

void ProgressEstimate::Tell(SearchProgress p) const {
    if (!m_told) return;
    p.where = Where();
    p.secondsLeft = -1;
    if (!wayBack && searchesRun > 0 && plannedSearches > doneSearches) {
        // The searches left at the mean time of those run here, less what
        // the running one has done already.
        const double mean = searchSeconds / searchesRun;
        const double running =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - searchStarted).count();
        p.secondsLeft =
            std::max(0.0, (plannedSearches - doneSearches) * mean - std::min(running, mean));
    }
    m_told(p);
}

}  // namespace pz::solver
