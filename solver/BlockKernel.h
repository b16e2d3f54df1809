// The block engine's kernel: the marks, the blocks' flags and the expansion
// of one layer into the next. Each position holds its distance modulo 3 in
// 2 bits (3 meaning not reached). Marks go in pairs of words, the low bits and
// the high bits of the marks of 64 positions that differ only in disks 1..3,
// so one word operation serves them all. A layer is a list of blocks, four
// such pairs (one cache line: the 256 positions that differ only in disks
// 1..4), each listed once; expanding a block expands every position of it
// whose mark is the layer's residue, as those of earlier layers find nothing
// new. With several threads, each owns the blocks of some pegs of three
// middle disks and alone writes them; a step into another thread's block is
// mailed to that thread. Over several ranks, each holds the marks and flags of
// its own parts only (dealt by the pegs of the largest disks), and keeps the
// steps into another rank's blocks for the trade after the layer.
// Distances of the positions on up to six kept peg pairs are kept in full.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "solver/Exchange.h"
#include "solver/PegPair.h"
#include "solver/RankAgreement.h"

namespace pz::solver {

class SearchThreads;

// One layer as one list of blocks per thread, each block listed once.
using LayerBlocks = std::vector<std::vector<std::uint64_t>>;

class BlockKernel {
public:
    static constexpr int kMaxPairs = 6;  // every pair of the four pegs

    // The space of k disks on `threads` threads (at least 1), this rank's
    // share of it when `ranks` > 1: parts of 4^cutDisks dealt by the largest.
    BlockKernel(int k, int threads, int rank, int ranks, int cutDisks);

    // The blocks of 256 positions of k disks: at most this many in a layer.
    static std::uint64_t BlockCount(int k);

    // Clean marks and lists, the pairs' distances unknown.
    void Start(const std::vector<PegPair>& pairs);

    // Distance of position x mod 3, or 3 when not reached or another rank's.
    int MarkOf(Position x) const {
        if (m_ranked && !Owns(x >> 8)) return 3;
        const std::uint64_t word = m_ranked ? Local(x >> 8) * 4 + ((x >> 6) & 3) : x >> 6;
        const std::uint64_t* words = &m_marks[word * 2];
        const int bit = static_cast<int>(x & 63);
        return static_cast<int>(((words[0] >> bit) & 1) | (((words[1] >> bit) & 1) << 1));
    }
    // Whether this rank holds the block (of 256 positions).
    bool Owns(std::uint64_t block) const {
        return !m_ranked || m_partRank[block >> m_partShift] == m_rank;
    }
    // The thread that marks and lists the block in a parallel layer.
    int Owner(std::uint64_t block) const;

    // Marks a seed of this rank at its distance, unless reached already, and
    // lists its block in `layer`.
    void Seed(Position x, std::int32_t distance, LayerBlocks& layer);
    // Lists a block of a layer read back at this distance; false when it is
    // not this rank's or is listed already.
    bool ListRead(std::uint64_t block, std::int32_t distance, LayerBlocks& layer);
    // Expands a layer listing `blocks` blocks into `next` (cleared first), on
    // the threads when it is large enough. Over several ranks the steps into
    // the others' blocks are kept for TakeRankMail.
    void ExpandLayer(LayerBlocks& frontier, LayerBlocks& next, std::int32_t nextDistance,
                     std::size_t blocks, SearchThreads& threads);
    // The steps kept for each rank, as the bytes of their letters (then
    // cleared); and marks and lists in next what another rank sent here.
    std::vector<Exchange::Buffer> TakeRankMail();
    void MarkRankMail(const Exchange::Buffer& letters, std::int32_t nextDistance,
                      LayerBlocks& next);

    // The kept distances, by pair and mask; how many are found in all.
    std::vector<std::int32_t>& TwoPeg(int pair) { return m_twoPeg[pair]; }
    const std::vector<std::int32_t>& TwoPeg(int pair) const { return m_twoPeg[pair]; }
    int pairCount() const { return m_pairCount; }
    std::uint64_t TwoPegFound() const { return m_twoPegFound.load(); }
    void SetTwoPegFound(std::uint64_t found) { m_twoPegFound.store(found); }
    // Over several ranks: what this rank found since the last layer, and a
    // find of another rank's, taken in.
    std::vector<KeptFind>& found() { return m_found; }
    void TakeFound(const KeptFind& f);

    // This rank's marks: eight words a block.
    std::uint64_t* marks() const { return m_marks.get(); }
    std::uint64_t markBytes() const { return m_markBytes; }
    std::uint64_t blocks() const { return m_blocks; }  // held by this rank
    // Positions reached, counted over the marks.
    std::uint64_t CountReached() const;
    // Positions expanded since Start: those of each layer's residue in its
    // blocks (some of them of a layer three or six before, expanded again).
    std::uint64_t expanded() const { return m_expanded.load(); }
    // The positions of word pair w (disk 4 on peg w) of a block that exist.
    std::uint64_t InBlock(int w) const { return m_inBlock[w]; }
    // What the marks, flags, tables, mail and the two layers take.
    std::uint64_t Bytes(const LayerBlocks& a, const LayerBlocks& b) const;

    // Blocks whose byte in least (by block, the least bound of its positions
    // to a goal set) exceeds budget - g, g the distance of the layer being
    // expanded, are not expanded: none of their positions lies on a way to
    // the set within the budget. An empty table prunes nothing. Whole
    // space, one rank.
    void Prune(std::vector<std::uint8_t> least, std::int32_t budget) {
        m_pruneLeast = std::move(least);
        m_pruneBudget = budget;
    }

    // Whether the positions expanded are counted (a block at a time: about
    // a twentieth of a search's time, so only where asked).
    bool countExpanded = false;
    // Layers listing fewer blocks than this are expanded by one thread; a
    // thread's part of a layer of at least sortFrom blocks in address order
    // (by default only where this rank holds more than 4 GiB of marks).
    std::size_t parallelFrom = std::size_t{1} << 10;
    std::size_t sortFrom;

private:
    // Steps into another thread's or rank's blocks: a pair of mark words
    // (block * 4 + the peg of disk 4) and the positions to mark there.
    struct Mail {
        std::uint64_t pair;
        std::uint64_t want;
    };
    // What one thread's expansion of a layer needs at hand.
    struct Pass;
    struct Work;

    // Where a block's marks and flags lie and which thread owns it, fixed
    // once the kernel is made. The hot loops take a copy of their own: there
    // every store to a flag byte may alias any member, and the compiler read
    // each member it needed again after it, a fifth of the instructions of a
    // layer on one thread.
    struct Places {
        std::uint64_t* marks = nullptr;
        std::uint8_t* listed = nullptr;
        // Of a rank's parts (see m_partShift).
        const std::uint32_t* partLocal = nullptr;
        int partShift = 0;
        std::uint64_t partMask = 0;
        // Where in a block's index the pegs that choose its thread begin.
        int ownerShift = 0;
        int threads = 1;
        // With several threads, the flags of one owner's blocks side by side
        // (flagStride apart), so that owners write apart; with one, in the
        // blocks' own order, which costs no arithmetic.
        bool flagsApart = false;
        std::uint64_t flagStride = 0;

        // Of a rank's own block: where it lies in this rank's marks and flags.
        std::uint64_t Local(std::uint64_t block) const {
            return std::uint64_t{partLocal[block >> partShift]} << partShift | (block & partMask);
        }
        int Owner(std::uint64_t block) const;
        std::uint64_t FlagIndex(std::uint64_t local) const;
        // The block's flags; its line of mark words.
        template <bool Ranked>
        [[gnu::always_inline]] std::uint8_t& FlagsOf(std::uint64_t block) const {
            return listed[FlagIndex(Ranked ? Local(block) : block)];
        }
        template <bool Ranked>
        [[gnu::always_inline]] std::uint64_t* MarksOf(std::uint64_t block) const {
            return &marks[(Ranked ? Local(block) : block) * 8];
        }
        // Sets the block's flag of a parity; true if it was not set before.
        template <bool Ranked = false>
        bool SetListed(std::uint8_t parity, std::uint64_t block) const;
    };

    void KeepPairs(const std::vector<PegPair>& pairs);
    bool TryMark(Position x, int value);
    std::uint64_t Local(std::uint64_t block) const { return m_places.Local(block); }
    template <bool Ranked = false>
    bool SetListed(std::uint8_t parity, std::uint64_t block) const {
        return m_places.SetListed<Ranked>(parity, block);
    }
    void SortBlocks(std::vector<std::uint64_t>& blocks, std::vector<std::uint64_t>& scratch) const;
    template <bool Ranked>
    void ExpandLayerAs(LayerBlocks& frontier, LayerBlocks& next, std::int32_t nextDistance,
                       std::size_t blocks, SearchThreads& threads);
    // Expands the blocks [begin, end). Alone, it marks every block and lists
    // each in next under its owner; in parallel, thread `me` marks and lists
    // in `own` only the blocks it owns and mails the others' to them.
    template <bool Parallel, bool Ranked>
    void ExpandRange(const std::uint64_t* begin, const std::uint64_t* end,
                     std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own,
                     LayerBlocks& next);
    template <bool Parallel, bool Ranked>
    void FindLayer(Work& w, const Pass& pass) const;
    template <bool Parallel, bool Ranked>
    void ExpandBlock(const Work& w, Pass& pass);
    // Crossing j of a block: marks and lists its target, or mails it.
    template <bool Parallel, bool Ranked>
    void Cross(const Work& w, int j, Pass& pass);
    template <bool Parallel, bool Ranked>
    void ListFresh(std::uint64_t block, Pass& pass);
    // Marks and lists in `own` what the other threads mailed to thread `me`.
    template <bool Ranked>
    void ReadMail(std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own);
    void NoteReached(Position x, std::int32_t distance);
    void NoteOnPair(int pair, Position x, std::int32_t distance);
    // Notes the two-peg positions among the fresh ones of word pair w (disk 4
    // on peg w) of a block.
    void NoteTwoPeg(std::uint64_t block, int w, std::uint64_t fresh, std::int32_t distance);
    // NoteTwoPeg where some fresh position may be kept (pegs: those disks
    // 5..k of the block stand on).
    void NoteIfKept(std::uint64_t block, unsigned pegs, int w, std::uint64_t fresh,
                    std::int32_t distance);

    int m_k;
    int m_threads;
    bool m_ranked;  // over more than one rank
    int m_rank;
    int m_ranks;
    // The parts the blocks are dealt in: a block's part is its index shifted
    // down by m_partShift; each part's rank, and where it lies among this
    // rank's own parts (0 for the others').
    int m_partShift = 0;
    std::uint64_t m_partMask = 0;
    std::vector<int> m_partRank;
    std::vector<std::uint32_t> m_partLocal;
    Position m_low;
    std::uint64_t m_markBytes;
    PegPair m_pairs[kMaxPairs] = {};
    int m_pairCount = 0;
    // Of a block's word pair p (disk 4 on peg p), the positions whose disks
    // 1..4 (as many as there are) all stand on the pegs of pair i; and, by
    // the set of pegs that disks 5..k stand on, those on any pair that
    // holds all of these pegs (the positions that may be kept).
    std::uint64_t m_twoPegInBlock[kMaxPairs][4] = {};
    std::uint64_t m_keepInBlock[16][4] = {};
    // The positions of a block that exist: all from four disks up.
    std::uint64_t m_inBlock[4] = {~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0},
                                  ~std::uint64_t{0}};
    struct FreeWithStdFree {
        void operator()(std::uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint64_t[], FreeWithStdFree> m_marks;
    std::uint64_t m_blocks = 0;  // held by this rank
    // Flags per block: listed in the layer of an even distance (bit 0), of
    // an odd one (bit 1). Both in one byte: the expansion of a block reads
    // one and clears the other, on one cache line.
    std::unique_ptr<std::uint8_t[]> m_listed;
    Places m_places;
    // Mail between threads: by sender, then by receiver.
    std::vector<std::vector<std::vector<Mail>>> m_mail;
    // Each thread's room to sort its part of a layer in.
    std::vector<std::vector<std::uint64_t>> m_sortScratch;
    // Steps into other ranks' blocks: by sending thread, then by rank.
    std::vector<std::vector<std::vector<Mail>>> m_rankMail;
    std::vector<std::int32_t> m_twoPeg[kMaxPairs];
    std::atomic<std::uint64_t> m_twoPegFound{0};
    std::atomic<std::uint64_t> m_expanded{0};
    std::vector<std::uint8_t> m_pruneLeast;
    std::int32_t m_pruneBudget = 0;
    std::mutex m_foundMutex;
    std::vector<KeptFind> m_found;
};

inline int BlockKernel::Owner(std::uint64_t block) const { return m_places.Owner(block); }

inline int BlockKernel::Places::Owner(std::uint64_t block) const {
    // Three disks' pegs, the smallest of them first: with two threads, its
    // pegs 0 and 1 against pegs 2 and 3. A step of any other disk stays in
    // its thread, fetched ahead with the layer; a step of one of these three
    // goes to another thread's mail. Owned by disks 5 to 7, as first written,
    // most crossings went by mail with many threads, since disk 5 moves most
    // often: a search of 4^16 positions on 15 threads took 17.6 s against
    // 8.0 s by disks 9 to 11, and larger disks still gained nothing more.
    // Slower disks could leave the shares uneven where a layer is small and
    // young, but the large layers that hold the work are even enough: on
    // two threads the same search took 33.7 s against 39.9 s.
    const std::uint64_t bits = block >> ownerShift;
    const std::uint64_t v = (bits & 3) << 4 | ((bits >> 2) & 15);
    return static_cast<int>((v * static_cast<std::uint64_t>(threads)) >> 6);
}

inline std::uint64_t BlockKernel::Places::FlagIndex(std::uint64_t local) const {
    if (!flagsApart) return local;
    const std::uint64_t low = local & ((std::uint64_t{1} << ownerShift) - 1);
    const std::uint64_t owner = (local >> ownerShift) & 63;
    const std::uint64_t high = local >> (ownerShift + 6);
    return owner * flagStride + (high << ownerShift | low);
}

// Inlined by force: called for every fresh block, and over several ranks
// the compiler left it a call, a tenth of the time of a search.
template <bool Ranked>
[[gnu::always_inline]] inline bool BlockKernel::Places::SetListed(std::uint8_t parity,
                                                                  std::uint64_t block) const {
    std::uint8_t& flags = FlagsOf<Ranked>(block);
    if ((flags & parity) != 0) return false;
    flags |= parity;
    return true;
}

}  // namespace pz::solver
