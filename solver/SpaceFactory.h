// The one place that knows every holder of the space: it makes the holder a
// solve asks for (slices within slices as deep as asked, the whole space at
// the bottom) and plans the searches that holder will run. A new way of
// holding the space is a new holder made here; the passes never learn of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "solver/LayeredSearch.h"
#include "solver/SearchSpace.h"

namespace pz::solver {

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
