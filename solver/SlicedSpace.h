// The space of k disks held a slice at a time: cut into four slices by the
// peg of its largest disk, disk k, each slice the space of k - 1 disks held
// by an inner holder (the whole space, or slices again).
//
// On a shortest path between two positions disk k moves one way only and
// never more than it must: of a walk of it along the line, the last crossing
// of each peg gap is enough, and the smaller disks do not care where it
// stands. Inside a slice disk k stands still; it steps into the next slice
// only where every smaller disk stands on the two other pegs, so a slice is
// entered at positions of one peg pair, whose distances the search of the
// slice before keeps.
//
// A search is seeded on peg pairs, possibly in several slices at once, and
// keeps distances on pairs that lie in several slices; so its paths may run
// left or right. It runs two sweeps: left to right from the leftmost slice
// with seeds to the rightmost with kept positions, each slice seeded with
// its own seeds and with what the slice before passes on; then right to
// left likewise. Every shortest path is monotone, so it lies in one sweep,
// and the least of the two is exact. The right-to-left sweep starts with
// the left-to-right sweep's search of its first slice when there is one (it
// holds all of that slice's seeds, and a path that went there and back is
// never the shorter one). Slices that no sweep needs are not searched.
//
// The way back runs through the searches in the opposite order: each path
// is walked back inside its slice by the inner holder to a seed of that
// search, and, where the seed is where disk k stepped in, goes on in the
// search of the slice it came from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "solver/SearchSpace.h"

namespace pz::solver {

class SlicedSpace : public SearchSpace {
public:
    // inner holds the space of k - 1 disks; label names this level's searches
    // in the progress ("search", "sub-search").
    SlicedSpace(int k, std::unique_ptr<SearchSpace> inner, SearchContext& context,
                std::string label);

    int disks() const override { return m_k; }
    std::vector<Distances> Search(const SearchSpec& spec) override;
    std::vector<Path> WalkBack(const SearchSpec& spec,
                               const std::vector<WalkTarget>& targets) override;
    int depth() const override { return m_inner->depth() + 1; }

    // Where a search of one slice is seeded: the spec's own seed table
    // `index`, the part of it with disk k on the slice's peg (search is
    // kSpecTable); or table `index` of what the earlier search `search` of
    // the schedule keeps, one step of disk k further.
    static constexpr int kSpecTable = -1;
    struct Source {
        PegPair pair;
        int search;
        int index;
        std::int32_t offset;

        bool FromSpec() const { return search == kSpecTable; }
    };
    // One search of a slice: the peg of disk k, its seeds, the pairs it keeps.
    struct SliceSearch {
        int slice;
        std::vector<Source> sources;
        std::vector<PegPair> keep;
    };
    // The pegs of disk k that each seed table reaches: bit 0 its pair's
    // lower peg, bit 1 its higher one.
    static std::vector<SliceSearch> Schedule(const std::vector<PegPair>& seedPairs,
                                             const std::vector<unsigned>& seedSlices,
                                             const std::vector<PegPair>& keep);

private:
    // A way back on its way through the searches of a schedule.
    struct Walker {
        int search = -1;  // of the schedule, where the way goes on
        Position inner;   // where it stands in that search's slice
        std::int32_t distance;
        Path path;
        bool done = false;
    };
    // Each target's walker, in the search of its slice that kept it.
    std::vector<Walker> StartWalkers(const std::vector<SliceSearch>& runs,
                                     const std::vector<std::vector<Distances>>& kept,
                                     const std::vector<WalkTarget>& targets) const;
    std::vector<SliceSearch> ScheduleOf(const SearchSpec& spec) const;
    SearchSpec SliceSpec(const SearchSpec& spec, const std::vector<SliceSearch>& runs,
                         std::size_t r, const std::vector<std::vector<Distances>>& kept) const;
    // The results of every search of spec's schedule, searched or kept.
    std::vector<std::vector<Distances>> SearchAll(const SearchSpec& spec,
                                                  const std::vector<SliceSearch>& runs);

    int m_k;
    std::unique_ptr<SearchSpace> m_inner;
    SearchContext& m_context;
    std::string m_label;
};

}  // namespace pz::solver
