/*
 * Turns one search over k disks into a series of searches over k - 1 disks and joins their
 * results. Schedule works on sets of pegs alone and decides which slices are searched and where
 * each gets its seeds. SliceSpec makes one entry into a request for the inner space, and SearchAll
 * runs the entries in order, since later ones read tables that earlier ones keep. Search merges
 * those tables; WalkBack rebuilds the same schedule and follows its sources backwards from each
 * target.
 */
#include "solver/SlicedSpace.h"

#include <algorithm>
#include <stdexcept>

namespace pz::solver {

namespace {

// The two pegs other than a and b, as a pair: where every smaller disk must
// stand while disk k steps between a and b.
PegPair Beside(int a, int b) {
    // a and b must differ, or three pegs would be left for two places. The pegs come out
    // ascending: Beside(1, 2) gives low 0 and high 3.
    int pegs[2];
    int count = 0;
    for (int p = 0; p < 4; ++p) {
        if (p != a && p != b) pegs[count++] = p;
    }
    return {pegs[0], pegs[1]};
}

bool SamePair(PegPair x, PegPair y) { return x.low == y.low && x.high == y.high; }

bool OnPair(PegPair pair, int peg) { return pair.low == peg || pair.high == peg; }

int IndexOf(const std::vector<PegPair>& pairs, PegPair pair) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (SamePair(pairs[i], pair)) return static_cast<int>(i);
    }
    return -1;
}

// Adds a pair at most once and only at the end, so an index handed out earlier stays good when the
// list grows.
int AddPair(std::vector<PegPair>& pairs, PegPair pair) {
    const int i = IndexOf(pairs, pair);
    if (i >= 0) return i;
    pairs.push_back(pair);
    return static_cast<int>(pairs.size()) - 1;
}

// The half of a table over k disks with disk k on `peg` of pair.
Distances Half(const Distances& table, PegPair pair, int peg) {
    // The top bit of a mask is the peg of disk k: with k = 3, entries 0 to 3 have it on the low
    // peg and 4 to 7 on the high one.
    const std::size_t half = table.size() / 2;
    const auto begin = table.begin() + static_cast<long>(peg == pair.high ? half : 0);
    return Distances(begin, begin + static_cast<long>(half));
}

}  // namespace

SlicedSpace::SlicedSpace(int k, std::unique_ptr<SearchSpace> inner, SearchContext& context,
                         std::string label)
    : m_k(k), m_inner(std::move(inner)), m_context(context), m_label(std::move(label)) {
    if (k < 1 || m_inner->disks() != k - 1)
        throw std::invalid_argument("a slice holds the space of one disk fewer");
}

// Orders the searches so that a source drawn from another search names one with a smaller index.
// With seeds reaching pegs 2 and 3 and the kept pair 0 and 3, the left sweep searches slices 2 and
// 3, and the right one reuses 3 and adds 2, 1 and 0: five searches.
std::vector<SlicedSpace::SliceSearch> SlicedSpace::Schedule(const std::vector<PegPair>& seedPairs,
                                                            const std::vector<unsigned>& seedSlices,
                                                            const std::vector<PegPair>& keep) {
    // The slices that hold seeds, and those that hold kept positions.
    unsigned seeded = 0;
    for (std::size_t i = 0; i < seedPairs.size(); ++i) {
        if ((seedSlices[i] & 1U) != 0) seeded |= 1U << seedPairs[i].low;
        if ((seedSlices[i] & 2U) != 0) seeded |= 1U << seedPairs[i].high;
    }
    unsigned kept = 0;
    for (const PegPair& q : keep) kept |= 1U << q.low | 1U << q.high;
    std::vector<SliceSearch> runs;
    // Both sets must be non-empty from here on, as the bit-counting builtins are undefined for 0.
    if (seeded == 0 || kept == 0) return runs;
    auto lowest = [](unsigned set) { return __builtin_ctz(set); };
    auto highest = [](unsigned set) { return 31 - __builtin_clz(set); };

    // A new search of a slice, with the slice's own seeds and, after the
    // first of a sweep, the entry from the search before.
    auto start = [&](int slice, int before) {
        SliceSearch run{slice, {}, {}};
        for (std::size_t i = 0; i < seedPairs.size(); ++i) {
            const PegPair p = seedPairs[i];
            const bool here = (p.low == slice && (seedSlices[i] & 1U) != 0) ||
                              (p.high == slice && (seedSlices[i] & 2U) != 0);
            if (here) run.sources.push_back({p, kSpecTable, static_cast<int>(i), 0});
        }
        for (const PegPair& q : keep) {
            if (OnPair(q, slice)) AddPair(run.keep, q);
        }
        if (before >= 0) {
            // Good only until the push_back below, which may move the runs.
            SliceSearch& previous = runs[static_cast<std::size_t>(before)];
            const PegPair entry = Beside(previous.slice, slice);
            // The search before must keep the positions disk k can leave from, even if the caller
            // did not ask for that pair; if it did, one table serves both.
            const int index = AddPair(previous.keep, entry);
            run.sources.push_back({entry, before, index, 1});
        }
        runs.push_back(std::move(run));
        return static_cast<int>(runs.size()) - 1;
    };

    // Left to right, from the leftmost seeded slice to the rightmost kept one.
    int rightmostOfLeftSweep = -1;
    int before = -1;
    // Runs no search if the seeds all lie right of the kept slices; the right sweep then starts
    // with a search of its own.
    for (int s = lowest(seeded); s <= highest(kept); ++s) {
        before = start(s, before);
        rightmostOfLeftSweep = s;
    }
    // Right to left, from the rightmost seeded slice to the leftmost kept one.
    before = -1;
    const int first = highest(seeded);
    if (first >= lowest(kept)) {
        for (int s = first; s >= lowest(kept); --s) {
            if (s == first && rightmostOfLeftSweep >= first) {
                // The left sweep searched this slice with all its seeds.
                for (std::size_t r = 0; r < runs.size(); ++r) {
                    if (runs[r].slice == first) before = static_cast<int>(r);
                }
                continue;
            }
            before = start(s, before);
        }
    }
    return runs;
}

std::vector<SlicedSpace::SliceSearch> SlicedSpace::ScheduleOf(const SearchSpec& spec) const {
    std::vector<PegPair> pairs;
    std::vector<unsigned> slices;
    const std::size_t half = std::size_t{1} << (m_k - 1);
    for (const SeedTable& s : spec.seeds) {
        unsigned reached = 0;
        for (std::size_t mask = 0; mask < s.table.size(); ++mask) {
            if (s.table[mask] >= 0) reached |= mask < half ? 1U : 2U;
            if (reached == 3U) break;
        }
        // Pushed even when the table holds no seed, so that a source's index is also its index in
        // spec.seeds.
        pairs.push_back(s.pair);
        slices.push_back(reached);
    }
    return Schedule(pairs, slices, spec.keep);
}

// Seeds are added in the order of run.sources, and WalkBack relies on that to match seed i with
// source i. The tables of the earlier searches that run r draws on must already be in kept.
SearchSpec SlicedSpace::SliceSpec(const SearchSpec& spec, const std::vector<SliceSearch>& runs,
                                  std::size_t r,
                                  const std::vector<std::vector<Distances>>& kept) const {
    const SliceSearch& run = runs[r];
    SearchSpec slice;
    // The index tells two searches of the same slice apart, which the slice's peg could not.
    slice.name = spec.name + "-" + std::to_string(r);
    slice.keep = run.keep;
    for (const Source& source : run.sources) {
        if (source.FromSpec()) {
            const SeedTable& own = spec.seeds[static_cast<std::size_t>(source.index)];
            slice.seeds.push_back({own.pair, Half(own.table, own.pair, run.slice), own.offset});
        } else {
            slice.seeds.push_back({source.pair,
                                   kept[static_cast<std::size_t>(source.search)]
                                       [static_cast<std::size_t>(source.index)],
                                   source.offset});
        }
    }
    return slice;
}

std::vector<std::vector<Distances>> SlicedSpace::SearchAll(const SearchSpec& spec,
                                                           const std::vector<SliceSearch>& runs) {
    // Sized up front, so that SliceSpec can read the entries before r while r is being filled;
    // kept[r][i] is the table of runs[r].keep[i].
    std::vector<std::vector<Distances>> kept(runs.size());
    m_context.progress.levels.push_back({m_label, 0, static_cast<int>(runs.size())});
    for (std::size_t r = 0; r < runs.size(); ++r) {
        m_context.progress.levels.back().index = static_cast<int>(r) + 1;
        kept[r] = m_inner->SearchOrLoad(m_context, SliceSpec(spec, runs, r, kept));
    }
    m_context.progress.levels.pop_back();
    return kept;
}

std::vector<Distances> SlicedSpace::Search(const SearchSpec& spec) {
    const std::vector<SliceSearch> runs = ScheduleOf(spec);
    const std::vector<std::vector<Distances>> kept = SearchAll(spec, runs);
    // Each kept pair's table over k disks, from the searches of its two
    // slices: the least over them, since a slice may be searched by both sweeps.
    const std::size_t half = std::size_t{1} << (m_k - 1);
    // -1 means not reached, and remains where no search got to, also when the schedule is empty.
    std::vector<Distances> result(spec.keep.size(), Distances(2 * half, -1));
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (std::size_t i = 0; i < spec.keep.size(); ++i) {
            // A search may keep the same pair as its exit into a slice
            // outside the pair: only a slice on the pair counts.
            if (!OnPair(spec.keep[i], runs[r].slice)) continue;
            const int at = IndexOf(runs[r].keep, spec.keep[i]);
            if (at < 0) continue;
            const Distances& part = kept[r][static_cast<std::size_t>(at)];
            const std::size_t base = runs[r].slice == spec.keep[i].high ? half : 0;
            for (std::size_t mask = 0; mask < half; ++mask) {
                const std::int32_t d = part[mask];
                std::int32_t& out = result[i][base + mask];
                // An unreached entry must not replace a distance: 12 and 10 from the two sweeps
                // give 10, while 12 and -1 give 12.
                if (d >= 0 && (out < 0 || d < out)) out = d;
            }
        }
    }
    return result;
}

std::vector<SlicedSpace::Walker> SlicedSpace::StartWalkers(
    const std::vector<SliceSearch>& runs, const std::vector<std::vector<Distances>>& kept,
    const std::vector<WalkTarget>& targets) const {
    const Position innerBits = LowBits(m_k - 1) * 3;
    std::vector<Walker> walkers;
    for (const WalkTarget& t : targets) {
        Walker w;
        w.inner = t.position & innerBits;
        w.distance = t.distance;
        const int slice = PegOf(t.position, m_k);
        // A search of the target's slice that kept it at that very distance.
        for (std::size_t r = 0; r < runs.size() && w.search < 0; ++r) {
            if (runs[r].slice != slice) continue;
            for (std::size_t i = 0; i < runs[r].keep.size(); ++i) {
                const std::uint64_t mask = TwoPegMask(runs[r].keep[i], w.inner, m_k - 1);
                // The distances must be equal: a slice searched by both sweeps may hold a longer
                // one in one of them, and the way has to start in the search that found the
                // target's.
                if (mask != kNotOnPair && kept[r][i][mask] == t.distance) {
                    w.search = static_cast<int>(r);
                    break;
                }
            }
        }
        if (w.search < 0) throw std::logic_error("a way back starts where no search kept it");
        walkers.push_back(std::move(w));
    }
    return walkers;
}

std::vector<Path> SlicedSpace::WalkBack(const SearchSpec& spec,
                                        const std::vector<WalkTarget>& targets) {
    const std::vector<SliceSearch> runs = ScheduleOf(spec);
    const std::vector<std::vector<Distances>> kept = SearchAll(spec, runs);
    auto sliceBits = [this](int slice) { return static_cast<Position>(slice) << (2 * (m_k - 1)); };

    std::vector<Walker> walkers = StartWalkers(runs, kept, targets);
    m_context.progress.levels.push_back({m_label, 0, static_cast<int>(runs.size())});
    // One descending pass is enough: an entry leads to a search with a smaller index, which is
    // still to come.
    for (int r = static_cast<int>(runs.size()) - 1; r >= 0; --r) {
        std::vector<WalkTarget> here;
        for (const Walker& w : walkers) {
            if (!w.done && w.search == r) here.push_back({w.inner, w.distance});
        }
        if (here.empty()) continue;
        m_context.progress.levels.back().index = r + 1;
        const SliceSearch& run = runs[static_cast<std::size_t>(r)];
        const SearchSpec slice = SliceSpec(spec, runs, static_cast<std::size_t>(r), kept);
        const std::vector<Path> parts = m_inner->WalkBack(slice, here);
        // The parts come in the order of here, so this loop must pick walkers by the same test
        // that filled it.
        std::size_t next = 0;
        for (Walker& w : walkers) {
            if (w.done || w.search != r) continue;
            const Path& part = parts[next++];
            // The next part starts with the smaller disks unmoved and disk k on another peg, so
            // the step between slices appears as two neighbouring positions, with none repeated.
            for (const Position x : part) w.path.push_back(x | sliceBits(run.slice));
            const Position end = part.back();
            // The distance at the part's end: from a target at 9, a part of 4 positions is 3
            // steps, so v is 6.
            const std::int32_t v = w.distance - static_cast<std::int32_t>(part.size() - 1);
            // Where the way reached a seed: the spec's own ends it here; an
            // entry goes on in the search of the slice disk k came from.
            const Source* from = nullptr;
            for (std::size_t i = 0; i < run.sources.size(); ++i) {
                const SeedTable& seed = slice.seeds[i];
                const std::uint64_t mask = TwoPegMask(seed.pair, end, m_k - 1);
                if (mask == kNotOnPair || seed.table[mask] < 0 ||
                    seed.table[mask] + seed.offset != v)
                    continue;
                // If several seeds match v, one of the spec's own wins, which ends the way here.
                if (from == nullptr || run.sources[i].FromSpec()) from = &run.sources[i];
            }
            if (from == nullptr) throw std::logic_error("a way back ends at no seed");
            if (from->FromSpec()) {
                w.done = true;
            } else {
                w.search = from->search;
                w.inner = end;
                // Takes off disk k's step, the entry's offset of 1: with v = 6 the earlier search
                // kept this position at 5.
                w.distance = v - 1;
            }
        }
    }
    m_context.progress.levels.pop_back();
    std::vector<Path> paths;
    for (Walker& w : walkers) {
        // Search 0 has only the spec's own seeds, so no walker can be sent on from there.
        if (!w.done) throw std::logic_error("a way back did not reach a seed");
        paths.push_back(std::move(w.path));
    }
    return paths;
}

}  // namespace pz::solver
