// What the three passes of the exact search ask of the space they search,
// and the one thing every way of holding it shares: a search of the space of
// k disks, from positions on peg pairs at given distances, that keeps the
// full distances of the positions on other peg pairs; and the way back from
// such positions to the positions the search started from.
//
// The holders (WholeSpace.h, SlicedSpace.h) differ only in how much of the
// space they hold at once. Over the ranks of an Exchange, the smallest
// holder's engine holds this rank's parts of its space; every rank runs the
// same searches and gets the same results, and only the first writes them. A search is named; its results are kept under
// that name, in memory or in the checkpoint directory, so that a stopped
// solve resumes after its last complete search.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "solver/LayeredSearch.h"
#include "solver/Position.h"

namespace pz::solver {

// Full distances of the positions of k disks on one peg pair, by the mask of
// the disks on its higher peg; -1 for not reached.
using Distances = std::vector<std::int32_t>;

// Where a search starts: every position on `pair` whose table entry is
// reached, at that distance plus `offset`.
struct SeedTable {
    PegPair pair;
    Distances table;
    std::int32_t offset = 0;
};

// One search: its name (unique within a solve, a word of letters, digits
// and '-'), its seeds, and the pairs whose distances it keeps (distinct).
struct SearchSpec {
    std::string name;
    std::vector<SeedTable> seeds;
    std::vector<PegPair> keep;
};

// A position where a way back starts, at the distance the search kept for it.
struct WalkTarget {
    Position position;
    std::int32_t distance;
};

// A shortest way back from a target to a seed at its seed distance: the
// target first, the seed last, one single step apart each.
using Path = std::vector<Position>;

// Thrown when the stop flag ended a run; with a checkpoint directory, the
// same call resumes it.
class SearchStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a long solve stands, told as it goes.
struct SearchProgress {
    std::string where;         // "pass 1, search 2 of 4, sub-search 3 of 7"
    std::int32_t layer = -1;   // the layer just expanded, or -1 at a search's end
    bool loaded = false;       // the search's result came from a checkpoint
    bool finished = false;     // a search of the whole space ended
    double seconds = 0;        // of the search that ended
    double secondsLeft = -1;   // estimated for the whole solve; -1: not yet known
    std::string note;          // "layer 1705 written to the checkpoint", ...
};

// What every holder of one solve shares: its options, the results kept so
// far, the figures, and where the solve stands.
class SearchContext {
public:
    int n = 0;                       // names the checkpoint files
    std::string checkpointDir;       // empty: results kept in memory only
    std::function<bool()> stop;      // asked after each layer
    double layerEverySeconds = 30 * 60;
    std::function<void(const SearchProgress&)> progress;
    // The ranks sharing each search; null for one process.
    Exchange* exchange = nullptr;
    int rank() const { return exchange != nullptr ? exchange->rank() : 0; }
    int ranks() const { return exchange != nullptr ? exchange->size() : 1; }
    // Runs write (which may throw CheckpointError) on every rank; when it
    // fails on any, it fails on all: no rank goes on without the others.
    void AllOrNone(const std::function<void()>& write) const;

    std::uint64_t peakBytes = 0;
    std::uint64_t positions = 0;
    // When a checkpoint was last written or read: the next layer state is
    // due layerEverySeconds later.
    std::chrono::steady_clock::time_point lastSaved = std::chrono::steady_clock::now();

    // Where the solve stands, one entry per level: the search at that level
    // (1-based) of how many. The way back is told as such.
    struct Level {
        std::string label;
        int index;
        int count;
    };
    std::vector<Level> levels;
    std::string Where() const;

    // The results of a complete search, by its name; none when not kept (a
    // missing, damaged or foreign file is searched again).
    bool LoadResult(const SearchSpec& spec, int disks, std::vector<Distances>& out);
    void SaveResult(const SearchSpec& spec, int disks, const std::vector<Distances>& result);
    std::string FileOf(const std::string& name, const char* kind) const;

    // The work done and planned, in searches of the whole space of the
    // smallest holder, for the estimate of the time left.
    double plannedSearches = 0;
    double doneSearches = 0;
    double searchSeconds = 0;  // spent in the searches done here, not loaded
    int searchesRun = 0;
    // When the running search of the whole space of the smallest holder began.
    std::chrono::steady_clock::time_point searchStarted = std::chrono::steady_clock::now();
    bool wayBack = false;  // the estimate covers the passes, not the way back
    void Tell(SearchProgress p) const;

private:
    bool LoadOwnResult(const SearchSpec& spec, int disks, std::vector<Distances>& out);
    std::map<std::string, std::vector<Distances>> m_memory;
};

// A fingerprint of a search's seeds and kept pairs: a kept result is used
// only by the search it came from.
std::uint64_t SpecFingerprint(const SearchSpec& spec);

class SearchSpace {
public:
    virtual ~SearchSpace() = default;
    virtual int disks() const = 0;
    // The kept distances, one table per pair of spec.keep, each over every
    // mask of `disks()` disks.
    virtual std::vector<Distances> Search(const SearchSpec& spec) = 0;
    // A shortest way back from each target to a seed of spec.
    virtual std::vector<Path> WalkBack(const SearchSpec& spec,
                                       const std::vector<WalkTarget>& targets) = 0;
    // How many times this holder cuts its space into slices.
    virtual int depth() const = 0;
    // Once the result of spec is kept: what its run left behind may go.
    virtual void AfterSaved(const SearchSpec&) {}

    // Search, or the kept result of an earlier run of the same search.
    std::vector<Distances> SearchOrLoad(SearchContext& context, const SearchSpec& spec);
};

// Where a planned search is seeded: a table of `size` entries, or, with
// none, one that is taken as reached everywhere (what an earlier search
// will pass on).
struct PlanSeed {
    PegPair pair;
    const std::int32_t* table;
    std::size_t size;
};

// Searches of the whole space of the smallest holder that a search of the
// space of k disks held at `depth` takes, planned from its seeds' pegs: an
// estimate where tables are taken as reached everywhere.
double PlannedSearches(int k, int depth, const std::vector<PlanSeed>& seeds,
                       const std::vector<PegPair>& keep);
double PlannedSearches(int k, int depth, const SearchSpec& spec);

// The space of k disks held as slices `depth` times over, its smallest
// holder the whole space of k - depth disks (0 <= depth <= k).
std::unique_ptr<SearchSpace> MakeSpace(int k, int depth, LayeredSearch& search,
                                       SearchContext& context);

}  // namespace pz::solver
