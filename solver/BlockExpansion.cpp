// The kernel's hot loops, in one translation unit with the step masks and
// the flags they use, so that the compiler sees each loop whole.
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "solver/BlockKernel.h"
#include "solver/SearchThreads.h"
#include "solver/StepMasks.h"

namespace pz::solver {

using namespace block;

namespace {

// Frontier entries whose neighbours are fetched together.
constexpr int kBatch = 16;
// Letters of another thread's mail whose lines are fetched ahead of the one
// being marked.
constexpr std::size_t kMailAhead = 24;
// The word pairs of a block whose disk 4 stands off gap j's pegs.
constexpr int kPairA[3] = {2, 0, 0};
constexpr int kPairB[3] = {3, 3, 1};

// Sorts a layer's blocks by address, by 11 bits at a time from the lowest.
void RadixSortBlocks(std::vector<std::uint64_t>& blocks, std::vector<std::uint64_t>& scratch,
                     int bits) {
    constexpr int kDigit = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
    scratch.resize(blocks.size());
    for (int shift = 0; shift < bits; shift += kDigit) {
        std::size_t count[kBuckets] = {};
        for (const std::uint64_t b : blocks) ++count[(b >> shift) & (kBuckets - 1)];
        std::size_t at = 0;
        for (std::size_t& c : count) {
            const std::size_t here = c;
            c = at;
            at += here;
        }
        for (const std::uint64_t b : blocks) scratch[count[(b >> shift) & (kBuckets - 1)]++] = b;
        blocks.swap(scratch);
    }
}

}  // namespace

// What one thread's expansion of one layer needs at hand in every stage.
struct BlockKernel::Pass {
    std::int32_t nextDistance;
    int value;               // the mark of the next layer
    int layerValue;          // the mark of the layer being expanded
    std::uint8_t listing;    // the flag of the next layer
    std::uint8_t expanding;  // the flag of the layer being expanded
    Places places;           // a copy of the kernel's, in registers
    const std::uint64_t* keepInBlock;  // m_keepInBlock, a row of 4 for each set of pegs
    std::uint64_t inBlock[4];
    int me;
    Position outerLow;  // disks 5..k
    std::vector<std::uint64_t>& own;
    LayerBlocks& next;
    std::vector<std::vector<Mail>>& mail;
    std::vector<std::vector<Mail>>& rankMail;
};

// A block on its way through the stages of ExpandRange.
struct BlockKernel::Work {
    std::uint64_t block;
    BlockMasks layer;
    unsigned gaps;  // bit j: the layer crosses gap j, into target[j]
    unsigned pegs;
    std::uint64_t target[3];
    unsigned targetPegs[3];
    std::uint64_t want[3][2];  // of the crossing of gap j: word pairs a, b
};

[[gnu::always_inline]] inline void BlockKernel::NoteIfKept(std::uint64_t block, unsigned pegs,
                                                           int w, std::uint64_t fresh,
                                                           std::int32_t distance) {
    if ((fresh & m_keepInBlock[pegs][w]) != 0) NoteTwoPeg(block, w, fresh, distance);
}

// A block with fresh positions belongs in the next layer.
template <bool Parallel, bool Ranked>
[[gnu::always_inline]] inline void BlockKernel::ListFresh(std::uint64_t block, Pass& pass) {
    if (!pass.places.SetListed<Ranked>(pass.listing, block)) return;
    if constexpr (Parallel) {
        pass.own.push_back(block);
    } else {
        pass.next[static_cast<std::size_t>(pass.places.Owner(block))].push_back(block);
    }
}

template <bool Parallel, bool Ranked>
void BlockKernel::ExpandRange(const std::uint64_t* begin, const std::uint64_t* end,
                              std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own,
                              LayerBlocks& next) {
    auto& mail = m_mail[static_cast<std::size_t>(me)];
    Pass pass{nextDistance,
              nextDistance % 3,
              (nextDistance + 2) % 3,
              ParityFlag(nextDistance),
              ParityFlag(nextDistance - 1),
              m_places,
              &m_keepInBlock[0][0],
              {m_inBlock[0], m_inBlock[1], m_inBlock[2], m_inBlock[3]},
              me,
              m_low & ~((Position{1} << kBlockBits) - 1),
              own,
              next,
              mail,
              Ranked ? m_rankMail[static_cast<std::size_t>(me)] : mail};
    // The blocks go through three stages a batch at a time. A batch's own
    // lines (and flags) are fetched first; one batch later, with its lines
    // in the cache, its layer's positions and the crossings they need are
    // found, and only the lines of the blocks they cross into are fetched,
    // not those of every neighbour (a crossing needs a position whose disks
    // 1..4 all keep off both its pegs, which a block's layer often lacks);
    // one batch later still it is expanded.
    Work batch[3][kBatch];
    int counts[3] = {0, 0, 0};
    std::uint64_t positions = 0;  // expanded, counted a block at a time
    const bool count = countExpanded;
    // Over the whole space only, its blocks' least bounds, and how far the
    // budget leaves them to go from this layer.
    const std::uint8_t* const prune =
        Ranked || m_pruneLeast.empty() ? nullptr : m_pruneLeast.data();
    const std::int64_t left = std::int64_t{m_pruneBudget} - (nextDistance - 1);
    const auto size = static_cast<std::size_t>(end - begin);
    for (std::size_t at = 0, round = 0;; at += kBatch, ++round) {
        Work* const fill = batch[round % 3];
        Work* const find = batch[(round + 2) % 3];
        Work* const expand = batch[(round + 1) % 3];
        int& filled = counts[round % 3];
        const int found = round >= 1 ? counts[(round + 2) % 3] : 0;
        const int expanded = round >= 2 ? counts[(round + 1) % 3] : 0;
        filled = 0;
        for (std::size_t i = at; i < std::min(size, at + kBatch); ++i) {
            if (prune != nullptr && prune[begin[i]] > left) continue;
            Work& w = fill[filled++];
            w.block = begin[i];
            __builtin_prefetch(pass.places.MarksOf<Ranked>(w.block), 1);
            __builtin_prefetch(&pass.places.FlagsOf<Ranked>(w.block), 1);
        }
        for (int i = 0; i < found; ++i) FindLayer<Parallel, Ranked>(find[i], pass);
        for (int i = 0; i < expanded; ++i) {
            ExpandBlock<Parallel, Ranked>(expand[i], pass);
            if (count) positions += CountPositions(expand[i].layer);
        }
        if (filled == 0 && found == 0 && expanded == 0) break;
    }
    m_expanded.fetch_add(positions, std::memory_order_relaxed);
}

template <bool Parallel, bool Ranked>
[[gnu::always_inline]] inline void BlockKernel::FindLayer(Work& w, const Pass& pass) const {
    // The block's positions at the layer's distance, with those 3, 6,
    // ... layers back that share its residue: all their neighbours
    // are reached already, so expanding them again finds nothing.
    // Marking the next layer never changes these: it writes only
    // unreached positions, and to another residue.
    const std::uint64_t* line = pass.places.MarksOf<Ranked>(w.block);
    for (int p = 0; p < 4; ++p)
        w.layer.pair[p] = LayerMask(line + 2 * p, pass.layerValue) & pass.inBlock[p];
    Crossings crossings;
    FindCrossings(w.block, pass.outerLow, crossings);
    unsigned gaps = 0;
    for (int j = 0; j < 3; ++j) {
        if (!crossings.At(j)) continue;
        // The larger disk crosses gap j where disks 1..4 all keep off
        // pegs j and j + 1: disk 4 on one of the two other pegs (word
        // pairs a and b), each moving to the same word pair of the
        // target block.
        w.want[j][0] = w.layer.pair[kPairA[j]] & kBeside[j];
        w.want[j][1] = w.layer.pair[kPairB[j]] & kBeside[j];
        if ((w.want[j][0] | w.want[j][1]) == 0) continue;
        const std::uint64_t target = crossings.target[j];
        w.target[j] = target;
        w.targetPegs[j] = crossings.targetPegs[j];
        gaps |= 1U << j;
        // (Another rank's target is fetched from this rank's marks and
        // flags in vain, but harmlessly: a prefetch never faults.)
        __builtin_prefetch(pass.places.MarksOf<Ranked>(target), 1);
        __builtin_prefetch(&pass.places.FlagsOf<Ranked>(target), 1);
    }
    w.gaps = gaps;
    w.pegs = crossings.pegs;
}

template <bool Parallel, bool Ranked>
[[gnu::always_inline]] inline void BlockKernel::ExpandBlock(const Work& w, Pass& pass) {
    // Steps inside the block; then each crossing moves every position
    // of the block that allows it alike, into one other block.
    std::uint64_t* line = pass.places.MarksOf<Ranked>(w.block);
    // Out of the layer being expanded: it may be listed again two
    // layers on. (Here, not in a loop of its own after the layer:
    // its flags' line is in the cache now.)
    pass.places.FlagsOf<Ranked>(w.block) &= static_cast<std::uint8_t>(~pass.expanding);
    const BlockMasks inside = StepsInsideBlock(w.layer);
    // Fewer branches than positions: each is a guess the processor
    // often gets wrong. A kept position is rare: the four word pairs are
    // asked about it once.
    std::uint64_t fresh[4];
    std::uint64_t any = 0;
    std::uint64_t kept = 0;
    const std::uint64_t* keep = pass.keepInBlock + 4 * w.pegs;
    for (int p = 0; p < 4; ++p) {
        fresh[p] = MarkWords(line + 2 * p, inside.pair[p], pass.value);
        any |= fresh[p];
        kept |= fresh[p] & keep[p];
    }
    if (kept != 0) {
        for (int p = 0; p < 4; ++p) NoteIfKept(w.block, w.pegs, p, fresh[p], pass.nextDistance);
    }
    if (any != 0) ListFresh<Parallel, Ranked>(w.block, pass);
    for (unsigned gaps = w.gaps; gaps != 0; gaps &= gaps - 1) {
        const int j = std::countr_zero(gaps);
        Cross<Parallel, Ranked>(w, j, pass);
    }
}

template <bool Parallel, bool Ranked>
[[gnu::always_inline]] inline void BlockKernel::Cross(const Work& w, int j, Pass& pass) {
    // (The pairs are read here, not returned by a function: as a function
    // returning the pair, this loop ran about a tenth slower.)
    const int a = kPairA[j];
    const int b = kPairB[j];
    const std::uint64_t wantA = w.want[j][0];
    const std::uint64_t wantB = w.want[j][1];
    const std::uint64_t target = w.target[j];
    if constexpr (Ranked) {
        const int rank = m_partRank[target >> m_partShift];
        if (rank != m_rank) {
            // Another rank's block: sent to it once this layer is expanded.
            auto& letters = pass.rankMail[static_cast<std::size_t>(rank)];
            if (wantA != 0) letters.push_back({target * 4 + a, wantA});
            if (wantB != 0) letters.push_back({target * 4 + b, wantB});
            return;
        }
    }
    if constexpr (Parallel) {
        const int owner = pass.places.Owner(target);
        if (owner != pass.me) {
            // Another thread's block: it marks it once this layer is expanded.
            auto& letters = pass.mail[static_cast<std::size_t>(owner)];
            if (wantA != 0) letters.push_back({target * 4 + a, wantA});
            if (wantB != 0) letters.push_back({target * 4 + b, wantB});
            return;
        }
    }
    std::uint64_t* other = pass.places.MarksOf<Ranked>(target);
    const std::uint64_t freshA = MarkWords(other + 2 * a, wantA, pass.value);
    const std::uint64_t freshB = MarkWords(other + 2 * b, wantB, pass.value);
    if ((freshA | freshB) == 0) return;
    NoteIfKept(target, w.targetPegs[j], a, freshA, pass.nextDistance);
    NoteIfKept(target, w.targetPegs[j], b, freshB, pass.nextDistance);
    ListFresh<Parallel, Ranked>(target, pass);
}

template <bool Ranked>
void BlockKernel::ReadMail(std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own) {
    const int value = nextDistance % 3;
    const std::uint8_t listing = ParityFlag(nextDistance);
    const Places places = m_places;
    for (auto& from : m_mail) {
        auto& letters = from[static_cast<std::size_t>(me)];
        const std::size_t count = letters.size();
        // The letters land all over the marks, as the crossings of a layer
        // do: without their lines fetched ahead, each waits on memory alone,
        // and with many threads (where most crossings are mailed) that wait
        // was as long as the expansion itself.
        auto fetch = [&](std::size_t i) {
            const std::uint64_t block = letters[i].pair >> 2;
            __builtin_prefetch(places.MarksOf<Ranked>(block), 1);
            __builtin_prefetch(&places.FlagsOf<Ranked>(block), 1);
        };
        for (std::size_t i = 0; i < std::min(count, kMailAhead); ++i) fetch(i);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kMailAhead < count) fetch(i + kMailAhead);
            const Mail& m = letters[i];
            const std::uint64_t block = m.pair >> 2;
            const std::uint64_t fresh =
                MarkWords(places.MarksOf<Ranked>(block) + 2 * (m.pair & 3), m.want, value);
            NoteTwoPeg(block, static_cast<int>(m.pair & 3), fresh, nextDistance);
            if (fresh != 0 && places.SetListed<Ranked>(listing, block)) own.push_back(block);
        }
        letters.clear();
    }
}

template <bool Ranked>
void BlockKernel::ExpandLayerAs(LayerBlocks& frontier, LayerBlocks& next, std::int32_t nextDistance,
                                std::size_t blocks, SearchThreads& threads) {
    if (m_threads == 1 || blocks < parallelFrom) {
        for (auto& part : frontier) {
            SortBlocks(part, m_sortScratch[0]);
            ExpandRange<false, Ranked>(part.data(), part.data() + part.size(), nextDistance, 0,
                                       next[0], next);
        }
        return;
    }
    // Each thread expands the blocks it owns, and lists and marks only those:
    // no two threads ever write the same word.
    std::vector<std::exception_ptr> failed(static_cast<std::size_t>(m_threads));
    threads.RunOnEach([&](int t) {
        const auto me = static_cast<std::size_t>(t);
        // The lists of one layer sit side by side in memory: appending to
        // them directly would have the threads fight over one cache line.
        std::vector<std::uint64_t> own;
        own.swap(next[me]);
        // A thread that fails still meets the others, or they would wait
        // for it forever; the failure is raised once all are done.
        try {
            SortBlocks(frontier[me], m_sortScratch[me]);
            ExpandRange<true, Ranked>(frontier[me].data(),
                                      frontier[me].data() + frontier[me].size(), nextDistance, t,
                                      own, next);
        } catch (...) {
            failed[me] = std::current_exception();
        }
        threads.WaitForAll();  // all mail is written
        try {
            ReadMail<Ranked>(nextDistance, t, own);
        } catch (...) {
            failed[me] = std::current_exception();
        }
        own.swap(next[me]);
    });
    for (const auto& failure : failed) {
        if (failure) std::rethrow_exception(failure);
    }
}

void BlockKernel::ExpandLayer(LayerBlocks& frontier, LayerBlocks& next, std::int32_t nextDistance,
                              std::size_t blocks, SearchThreads& threads) {
    for (auto& part : next) part.clear();
    if (m_ranked) {
        ExpandLayerAs<true>(frontier, next, nextDistance, blocks, threads);
    } else {
        ExpandLayerAs<false>(frontier, next, nextDistance, blocks, threads);
    }
}

std::vector<Exchange::Buffer> BlockKernel::TakeRankMail() {
    std::vector<Exchange::Buffer> out(static_cast<std::size_t>(m_ranks));
    for (std::size_t r = 0; r < out.size(); ++r) {
        std::size_t bytes = 0;
        for (const auto& from : m_rankMail) bytes += from[r].size() * sizeof(Mail);
        out[r].resize(bytes);
        std::byte* at = out[r].data();
        for (auto& from : m_rankMail) {
            if (!from[r].empty()) std::memcpy(at, from[r].data(), from[r].size() * sizeof(Mail));
            at += from[r].size() * sizeof(Mail);
            from[r].clear();
        }
    }
    return out;
}

void BlockKernel::MarkRankMail(const Exchange::Buffer& letters, std::int32_t nextDistance,
                               LayerBlocks& next) {
    const int value = nextDistance % 3;
    const std::uint8_t listing = ParityFlag(nextDistance);
    if (letters.size() % sizeof(Mail) != 0) throw std::runtime_error("a rank sent part of a step");
    for (std::size_t i = 0; i < letters.size(); i += sizeof(Mail)) {
        Mail m;
        std::memcpy(&m, letters.data() + i, sizeof m);
        const std::uint64_t block = m.pair >> 2;
        if (block >= BlockCount(m_k) || !Owns(block))
            throw std::runtime_error("a rank sent a step into a block it does not hold");
        const std::uint64_t fresh =
            MarkWords(m_places.MarksOf<true>(block) + 2 * (m.pair & 3), m.want, value);
        NoteTwoPeg(block, static_cast<int>(m.pair & 3), fresh, nextDistance);
        if (fresh != 0 && SetListed<true>(listing, block))
            next[static_cast<std::size_t>(Owner(block))].push_back(block);
    }
}

void BlockKernel::SortBlocks(std::vector<std::uint64_t>& blocks,
                             std::vector<std::uint64_t>& scratch) const {
    // Expanded in address order, a large layer walks the marks from one end
    // to the other: each huge page is entered once, and the crossings of the
    // smaller outer disks land near the blocks just expanded. In the order
    // found, each block costs a walk of the page tables of its own (16 GiB of
    // marks are 8,192 huge pages, four times what the processor's table of
    // pages holds).
    if (blocks.size() < sortFrom) return;
    RadixSortBlocks(blocks, scratch, static_cast<int>(std::bit_width(BlockCount(m_k) - 1)));
}

}  // namespace pz::solver
