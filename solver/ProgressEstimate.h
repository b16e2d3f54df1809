// Where a long solve stands and how long it has left: the searches planned
// and done, the time the searches run here took, and the levels of slices the
// running search sits in. Told through the caller's callback as it goes.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pz::solver {

// Where a long solve stands, told as it goes.
struct SearchProgress {
    std::string where;        // "pass 1, search 2 of 4, sub-search 3 of 7"
    std::int32_t layer = -1;  // the layer just expanded, or -1 at a search's end
    bool loaded = false;      // the search's result came from a checkpoint
    bool finished = false;    // a search of the whole space ended
    double seconds = 0;       // of the search that ended
    double secondsLeft = -1;  // estimated for the whole solve; -1: not yet known
    std::string note;         // "layer 1705 written to the checkpoint", ...
    // At a search's end, SpaceShare of the positions reached and expanded so
    // far (-1: not said, or not counted).
    double reachedShare = -1;
    double expandedShare = -1;
};

// A count of positions of n disks against the 2 * 4^(n - 1) of the two
// halves of the space the second phase searches: what a proof that expanded
// them all would take.
inline double SpaceShare(int n, std::uint64_t positions) {
    if (n <= 0) return 0;
    return static_cast<double>(positions) / std::ldexp(2.0, 2 * (n - 1));
}

class ProgressEstimate {
public:
    // told: the caller's callback; none tells nothing.
    explicit ProgressEstimate(std::function<void(const SearchProgress&)> told)
        : m_told(std::move(told)) {}

    // Where the solve stands, one entry per level: the search at that level
    // (1-based) of how many. The way back is told as such.
    struct Level {
        std::string label;
        int index;
        int count;
    };
    std::vector<Level> levels;
    std::string Where() const;

    // The work done and planned, in searches of the whole space of the
    // smallest holder, for the estimate of the time left.
    double plannedSearches = 0;
    double doneSearches = 0;
    double searchSeconds = 0;  // spent in the searches done here, not loaded
    int searchesRun = 0;
    // When the running search of the whole space of the smallest holder began.
    std::chrono::steady_clock::time_point searchStarted = std::chrono::steady_clock::now();
    bool wayBack = false;  // the estimate covers the passes, not the way back

    // Tells p with where the solve stands and the time left filled in.
    void Tell(SearchProgress p) const;

private:
    std::function<void(const SearchProgress&)> m_told;
};

}  // namespace pz::solver
