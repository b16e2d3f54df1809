// What the three passes of the exact search ask of the space they search,
// and the one thing every way of holding it shares: a search of the space of
// k disks, from positions on peg pairs at given distances, that keeps the
// full distances of the positions on other peg pairs; and the way back from
// such positions to the positions the search started from.
//
// The holders (WholeSpace, SlicedSpace, made by SpaceFactory) differ only
// in how much of the space they hold at once. Over the ranks of an Exchange,
// the smallest holder's engine holds this rank's parts of its space; every
// rank runs the same searches and gets the same results, and only the first
// writes them. A search is named; its results are kept under that name
// (ResultStore.h), so that a stopped solve resumes after its last complete
// search.
#pragma once

#include <optional>
#include <vector>

#include "solver/LockStepMeeting.h"
#include "solver/SearchContext.h"
#include "solver/SearchSpec.h"

namespace pz::solver {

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
    // The meeting in the middle of the second phase (LockStepMeeting.h),
    // where this holder searches that way: so far only the whole space over
    // one process, without checkpoints. Nothing when it does not, or when the
    // searches do not meet by spec.last; meets() says which.
    virtual bool meets() const { return false; }
    virtual std::optional<MeetingFound> Meet(const MeetingSpec&) { return std::nullopt; }
    // Once the result of spec is kept: what its run left behind may go.
    virtual void AfterSaved(const SearchSpec&) {}

    // Search, or the kept result of an earlier run of the same search.
    std::vector<Distances> SearchOrLoad(SearchContext& context, const SearchSpec& spec);
};

}  // namespace pz::solver
