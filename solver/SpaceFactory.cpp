/*
 * Planning and building recurse alike, dropping one disk and one level at each step until either
 * runs out. The planner runs no search: it follows the order SlicedSpace schedules and adds one
 * for each search at the bottom. The builder nests SlicedSpace holders around a single WholeSpace,
 * so a plan fits a space made with the same k and depth.
 */
#include "solver/SpaceFactory.h"

#include "solver/SlicedSpace.h"
#include "solver/WholeSpace.h"

namespace pz::solver {

double PlannedSearches(int k, int depth, const std::vector<PlanSeed>& seeds,
                       const std::vector<PegPair>& keep) {
    if (seeds.empty() || keep.empty()) return 0;
    if (depth <= 0 || k <= 0) return 1;
    std::vector<PegPair> pairs;
    std::vector<unsigned> slices;
    // The top bit of a table index is the largest disk's peg: for k = 3, entries 0..3 have it on
    // pair.low, 4..7 on pair.high.
    const std::size_t half = std::size_t{1} << (k - 1);
    for (const PlanSeed& s : seeds) {
        // Bit 0 marks the low half as reached, bit 1 the high half; a table with only entry 0
        // reached gives 1, no table gives 3.
        unsigned reached = s.table == nullptr ? 3U : 0U;
        for (std::size_t mask = 0; s.table != nullptr && mask < s.size && reached != 3U; ++mask) {
            if (s.table[mask] >= 0) reached |= mask < half ? 1U : 2U;
        }
        pairs.push_back(s.pair);
        slices.push_back(reached);
    }
    double planned = 0;
    for (const SlicedSpace::SliceSearch& run : SlicedSpace::Schedule(pairs, slices, keep)) {
        std::vector<PlanSeed> inner;
        for (const SlicedSpace::Source& source : run.sources) {
            const PlanSeed& own = seeds[static_cast<std::size_t>(source.index)];
            // Results of an earlier run do not exist while planning, so they pass down without a
            // table.
            if (!source.FromSpec() || own.table == nullptr) {
                inner.push_back({source.pair, nullptr, half});
            } else {
                const std::size_t at = run.slice == own.pair.high ? half : 0;
                inner.push_back({own.pair, own.table + at, half});
            }
        }
        planned += PlannedSearches(k - 1, depth - 1, inner, run.keep);
    }
    return planned;
}

double PlannedSearches(int k, int depth, const SearchSpec& spec) {
    std::vector<PlanSeed> seeds;
    for (const SeedTable& s : spec.seeds) seeds.push_back({s.pair, s.table.data(), s.table.size()});
    return PlannedSearches(k, depth, seeds, spec.keep);
}

namespace {

// With k = 19 and depth = 2, "search" holds "sub-search", which holds a WholeSpace of 17 disks;
// only that one gets the engine.
std::unique_ptr<SearchSpace> MakeLevel(int k, int depth, LayeredSearch& search,
                                       SearchContext& context, const std::string& label) {
    if (depth <= 0 || k <= 0) return std::make_unique<WholeSpace>(k, search, context);
    return std::make_unique<SlicedSpace>(
        k, MakeLevel(k - 1, depth - 1, search, context, "sub-" + label), context, label);
}

}  // namespace

std::unique_ptr<SearchSpace> MakeSpace(int k, int depth, LayeredSearch& search,
                                       SearchContext& context) {
    return MakeLevel(k, depth, search, context, "search");
}

}  // namespace pz::solver
