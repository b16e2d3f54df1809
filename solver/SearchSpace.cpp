/*
 * Takes a search's tables from the result store when they are there, else has the holder search
 * and stores them.
 */
#include "solver/SearchSpace.h"

#include "solver/SpaceFactory.h"

namespace pz::solver {

std::vector<Distances> SearchSpace::SearchOrLoad(SearchContext& context, const SearchSpec& spec) {
    std::vector<Distances> result;
    if (context.results.Load(spec, disks(), result)) {
        context.progress.doneSearches += PlannedSearches(disks(), depth(), spec);
        // On the way back every search's result is read again: not news.
        if (!context.progress.wayBack) {
            SearchProgress p;
            p.loaded = true;
            p.finished = true;
            context.progress.Tell(p);
        }
        // An earlier run may have stopped between Save and this call, so its leftovers go here
        // too.
        AfterSaved(spec);
        return result;
    }
    result = Search(spec);
    context.results.Save(spec, disks(), result);
    // Only after Save: until then a stopped run may still need what this lets go.
    AfterSaved(spec);
    return result;
}

}  // namespace pz::solver
