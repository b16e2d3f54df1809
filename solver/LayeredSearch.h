// One breadth-first pass over every position of k disks under single steps,
// storing for each position only its distance modulo 3 in 2 bits (3 meaning
// not reached). Marks go in pairs of words, the low bits and the high bits
// of the marks of 64 positions that differ only in disks 1..3, so one word
// operation serves them all. A layer is a list of blocks, four such pairs
// (one cache line: the 256 positions that differ only in disks 1..4), each
// listed once; expanding a block expands every position of it whose mark is
// the layer's residue, as those of earlier layers find nothing new. With
// several threads, each owns the blocks of some pegs of three middle disks
// and alone writes them; a step into another thread's block is mailed to
// that thread.
// With an Exchange of several ranks, the blocks are dealt to the ranks by the
// pegs of the largest disks (the top bits of the block index): each rank
// holds the marks and flags of its own parts only, and the steps into
// another rank's blocks are mailed to it in one all-to-all after each layer.
// Every rank then takes the same layers, and the kept distances and the way
// back are the same on every rank.
// Distances of the positions whose disks all stand on two given pegs (any of the
// six pairs) are kept in full, since those are the positions the exact
// solver combines and where one slice of its space meets the next. Distances
// mod 3 are enough to walk a shortest path back: a neighbour of a position at
// distance v lies at v - 1, v or v + 1, three different residues.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "solver/Exchange.h"
#include "solver/Position.h"

namespace pz::solver {

// What the ranks of a search said to each other, summed over its runs.
struct ExchangeTraffic {
    std::uint64_t layers = 0;
    std::uint64_t bytesSent = 0;         // to other ranks
    std::uint64_t mostBytesInLayer = 0;  // sent by this rank after one layer
    double exchangeSeconds = 0;          // in the all-to-alls and all-reduces of the layers
};

// Two pegs, the lower first. A position of k disks on them is told by the
// mask of the disks on the higher one (disk 1 in bit 0).
struct PegPair {
    int low;
    int high;
};

inline constexpr std::uint64_t kNotOnPair = ~std::uint64_t{0};
Position TwoPegPosition(PegPair pair, std::uint64_t mask, int k);
// The mask of x on the pair, or kNotOnPair when a disk stands elsewhere.
std::uint64_t TwoPegMask(PegPair pair, Position x, int k);

class LayeredSearch {
public:
    static constexpr int kMaxDisks = 20;  // 4^20 / 4 bytes of marks is already 256 GiB
    static constexpr int kMaxPairs = 6;   // every pair of the four pegs

    struct Seed {
        Position position;
        std::int32_t distance;
    };

    // With an exchange (that outlives this), this rank's share of the space
    // of k disks; every call below is then collective: each rank makes it
    // alike, with the same seeds, pairs and watched positions, and the
    // enough callback must answer alike on every rank (the stop callback is
    // given what the ranks agreed).
    LayeredSearch(int k, int threads = 0, Exchange* exchange = nullptr);

    // Breadth-first search where each seed starts at its distance (seeds
    // sorted by distance), keeping full distances on up to two peg pairs.
    // It ends after a complete layer by one rule (EndAfterLayer): the stop
    // callback says so (asked after every layer, the last included); or
    // nothing is left to reach; or, without toTheEnd, what it looks for is
    // found (every position on the pairs has its distance, or, when watch
    // is not empty, every watched position is reached); or the enough
    // callback says so.
    void Run(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs,
             const std::vector<Position>& watch = {}, bool toTheEnd = false);

    // Where a run waits between two layers: the distance of the layer about
    // to be expanded and the number of blocks it lists.
    struct LayerPoint {
        std::int32_t distance;
        std::uint64_t blocks;
    };
    // Pieces of a run's state, written or read in one order, each a whole
    // number of 4-byte words. Over several ranks, each writes and reads its
    // own share: the distances it found, its blocks of the layer, its marks.
    using WriteBytes = std::function<void(const void*, std::size_t)>;
    using ReadBytes = std::function<void(void*, std::size_t)>;

    // Only from the stop callback, while a run waits between two layers:
    // where it is, and its state (the kept distances, the layer's blocks and
    // the marks; StateBytes of it), from which Resume goes on exactly as the
    // run would have. None of it depends on the number of threads.
    LayerPoint Here() const;
    void WriteState(const WriteBytes& write) const;
    static std::uint64_t StateBytes(int k, int pairs, std::uint64_t blocks);
    // The same for this rank's share.
    std::uint64_t StateBytes(int pairs, std::uint64_t blocks) const;
    // The blocks of 256 positions of k disks: at most this many in a layer.
    static std::uint64_t BlockCount(int k);
    // The memory a solver plans for a run over k disks: the marks, the
    // blocks' flags, the lists of two layers, and its own tables of
    // `tableBytes` for each position of k disks on two pegs; of the rank
    // holding the most parts of `ranks`.
    static std::uint64_t PlannedBytes(int k, std::uint64_t tableBytes, int ranks = 1);
    // How many of the largest disks deal the blocks of k disks to `ranks`
    // ranks: 4^c parts, part p to rank p mod ranks. None for one rank; two
    // (16 parts) for up to four, more beyond, but never so many that a part
    // holds fewer than 64 blocks (then all parts are rank 0's).
    static int CutDisks(int k, int ranks);
    // Goes on with a run of these seeds, pairs and watched positions (not to
    // the end) from the state WriteState wrote at `at`, read back by `read`
    // (which may throw to refuse it). Throws std::invalid_argument on a
    // state that cannot be this run's. Over several ranks, a state refused on
    // one rank is refused on all of them (std::invalid_argument on the others).
    void Resume(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs, LayerPoint at,
                const ReadBytes& read, const std::vector<Position>& watch = {});

    // Asked after each complete layer (its distance); true ends the run.
    void SetEnough(std::function<bool(std::int32_t)> enough) { m_enough = std::move(enough); }
    // After each complete layer: `ask` says what this process wants (bits of
    // its own choosing, such as "stop" or "write the layer"), and `stop` is
    // given the bits every rank asked for, or-ed (one process: its own),
    // and returns true to end the run unfinished, which stopped() then says.
    // The ranks' bits travel with what they share after each layer anyway.
    void SetStop(std::function<std::uint64_t()> ask, std::function<bool(std::uint64_t)> stop) {
        m_ask = std::move(ask);
        m_stop = std::move(stop);
    }
    bool stopped() const { return m_stopped; }

    // Layers listing fewer blocks (of 256 positions) than this are expanded by
    // the calling thread alone.
    void SetParallelThreshold(std::size_t blocks) { m_parallelFrom = blocks; }
    // A thread's part of a layer of at least this many blocks is expanded in
    // address order.
    void SetSortThreshold(std::size_t blocks) { m_sortFrom = blocks; }

    // Distance of position x mod 3, or 3 when the last run did not reach it
    // or another rank holds it.
    int MarkOf(Position x) const {
        if (m_ranked && !Owns(x >> 8)) return 3;
        const std::uint64_t word = m_ranked ? Local(x >> 8) * 4 + ((x >> 6) & 3) : x >> 6;
        const std::uint64_t* words = &m_marks[word * 2];
        const int bit = static_cast<int>(x & 63);
        return static_cast<int>(((words[0] >> bit) & 1) | (((words[1] >> bit) & 1) << 1));
    }
    // Full distance of the position with the given mask on pair i of the
    // last run, -1 if not reached; between two layers, what every rank has
    // found so far.
    std::int32_t TwoPegDistance(int pair, std::uint64_t mask) const { return m_twoPeg[pair][mask]; }
    const std::vector<std::int32_t>& TwoPegDistances(int pair) const { return m_twoPeg[pair]; }
    std::uint64_t TwoPegCount() const { return std::uint64_t{1} << m_k; }

    // A shortest path back from x, whose distance is v, to a position where
    // stop(position, distance) holds; x first. Over several ranks, the
    // holder of each neighbour says whether it lies one layer back, and all
    // take the first that does: stop must answer alike on every rank.
    template <class Stop>
    std::vector<Position> WalkBack(Position x, std::int32_t v, Stop stop) {
        std::vector<Position> path{x};
        while (!stop(x, v)) {
            Position next[3];
            const int count = SingleSteps(x, m_low, next);
            const int want = (v + 2) % 3;
            int i = 0;
            while (i < count && MarkOf(next[i]) != want) ++i;
            if (m_ranked) i = AgreedLeast(i);
            if (i == count) return {};  // no way back: the caller's stop never held
            x = next[i];
            --v;
            path.push_back(x);
        }
        return path;
    }

    std::uint64_t reached() const { return m_reached; }
    std::uint64_t peakBytes() const { return m_peakBytes; }
    int threads() const { return m_threads; }
    const ExchangeTraffic& traffic() const { return m_traffic; }
    // Whether this rank holds the block (of 256 positions).
    bool Owns(std::uint64_t block) const {
        return !m_ranked || m_partRank[block >> m_partShift] == m_rank;
    }

private:
    // Why a run ends after a layer, if it does.
    enum class End { No, NothingLeft, Found, Stopped, Enough };
    // What the ranks agree on after each layer, each rank's part summed (the
    // asked bits or-ed).
    struct Agreed {
        std::uint64_t blocks = 0;   // listed in the layer
        std::uint64_t asked = 0;    // the stop callback's bits
        std::uint64_t watched = 0;  // watched positions reached
    };
    Agreed ThisLayer(std::size_t blocks, const std::vector<Position>& watch, bool toTheEnd);
    End EndAfterLayer(std::int32_t distance, const Agreed& agreed, bool seedsLeft,
                      const std::vector<Position>& watch, bool toTheEnd);
    // One layer as one list of blocks per thread, each block listed once.
    using Layer = std::vector<std::vector<std::uint64_t>>;
    class Crew;
    // The state WriteState wrote, into the marks and frontier; throws
    // std::invalid_argument on one that cannot be this run's.
    void ReadState(const std::vector<PegPair>& pairs, LayerPoint at, const ReadBytes& read,
                   Layer& frontier, bool beforeSeeds);
    // The count reached, over every rank.
    void ShareResults();
    // Sends the kept distances this rank found in the layer to every other
    // rank, and takes theirs; with them this rank's part of what the ranks
    // agree on (`mine`), whose sum over all it returns.
    Agreed ShareFound(const Agreed& mine);
    // Clean marks and lists, the pairs' distances unknown.
    void Start(const std::vector<PegPair>& pairs);
    // The layers from `distance` on, whose blocks `frontier` lists, the
    // seeds before `seed` being in already.
    void Search(const std::vector<Seed>& seeds, std::size_t seed, std::int32_t distance,
                Layer& frontier, const std::vector<Position>& watch, bool toTheEnd);
    // Expands a layer listing the given number of blocks.
    void ExpandLayer(Layer& frontier, Layer& next, std::int32_t nextDistance, std::size_t blocks,
                     Crew& crew);
    std::uint64_t Bytes(const Layer& a, const Layer& b) const;
    // Puts a thread's part of a layer in address order (when it is large).
    void SortBlocks(std::vector<std::uint64_t>& blocks, std::vector<std::uint64_t>& scratch) const;
    // Expands the blocks [begin, end). Alone, it marks every block and lists
    // each in next under its owner; in parallel, thread `me` marks and lists
    // in `own` only the blocks it owns and mails the others' to them.
    template <bool Parallel, bool Ranked>
    void ExpandRange(const std::uint64_t* begin, const std::uint64_t* end,
                     std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own,
                     Layer& next);
    // Marks and lists in `own` what the other threads mailed to thread `me`.
    template <bool Ranked>
    void ReadMail(std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own);
    template <bool Ranked>
    void ExpandLayerAs(Layer& frontier, Layer& next, std::int32_t nextDistance, std::size_t blocks,
                       Crew& crew);
    // Sends the steps into other ranks' blocks to them, and marks and lists
    // in next what they sent here.
    void TradeMail(std::int32_t nextDistance, Layer& next);
    // Of a rank's own block: where it lies in this rank's marks and flags.
    std::uint64_t Local(std::uint64_t block) const {
        return std::uint64_t{m_partLocal[block >> m_partShift]} << m_partShift |
               (block & m_partMask);
    }
    // Of a block: where its flags lie.
    template <bool Ranked>
    std::uint64_t FlagIndex(std::uint64_t block) const {
        return ListIndex(Ranked ? Local(block) : block);
    }
    template <bool Ranked>
    std::uint64_t* Line(std::uint64_t block) const {
        if constexpr (Ranked) return &m_marks[Local(block) * 8];
        return &m_marks[block * 8];
    }
    // The least of i over every rank.
    int AgreedLeast(int i);
    void AllReduceSum(std::span<std::uint64_t> values);
    // The thread that marks and lists the block in a parallel layer.
    int Owner(std::uint64_t block) const;
    std::uint64_t ListIndex(std::uint64_t block) const;
    // The positions of a pair of mark words whose mark is value.
    static std::uint64_t LayerMask(const std::uint64_t* words, int value);
    // The flag of a block listed in a layer of this distance's parity.
    static std::uint8_t ParityFlag(std::int32_t distance) {
        return static_cast<std::uint8_t>(1U << (distance & 1));
    }
    // Sets the block's flag of a parity; true if it was not set before.
    template <bool Ranked = false>
    bool List(std::uint8_t parity, std::uint64_t block) const;
    bool TryMark(Position x, int value);
    // Marks the unreached positions among `want` in one pair of mark words;
    // returns those it marked.
    static std::uint64_t MarkWords(std::uint64_t* words, std::uint64_t want, int value);
    void KeepPairs(const std::vector<PegPair>& pairs);
    void NoteReached(Position x, std::int32_t distance);
    void NoteOnPair(int pair, Position x, std::int32_t distance);
    // Notes the two-peg positions among the fresh ones of word pair w (disk 4
    // on peg w) of a block.
    void NoteTwoPeg(std::uint64_t block, int w, std::uint64_t fresh, std::int32_t distance);

    int m_k;
    int m_threads;
    Exchange* m_exchange;
    bool m_ranked;  // over more than one rank
    int m_rank = 0;
    // The parts the blocks are dealt in: a block's part is its index shifted
    // down by m_partShift; each part's rank, and where it lies among this
    // rank's own parts (0 for the others').
    int m_partShift = 0;
    std::uint64_t m_partMask = 0;
    std::vector<int> m_partRank;
    std::vector<std::uint32_t> m_partLocal;
    // Where in a block's index the pegs that choose its thread begin.
    int m_ownerShift = 0;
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
    struct Free {
        void operator()(std::uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint64_t[], Free> m_marks;
    std::uint64_t m_blocks = 0;  // held by this rank
    // Flags per block: listed in the layer of an even distance (bit 0), of
    // an odd one (bit 1). Both in one byte: the expansion of a block reads
    // one and clears the other, on one cache line.
    std::unique_ptr<std::uint8_t[]> m_listed;
    // Steps into another thread's blocks: a pair of mark words (block * 4 +
    // the peg of disk 4) and the positions to mark there.
    struct Mail {
        std::uint64_t pair;
        std::uint64_t want;
    };
    // By sender, then by receiver.
    std::vector<std::vector<std::vector<Mail>>> m_mail;
    // Each thread's room to sort its part of a layer in.
    std::vector<std::vector<std::uint64_t>> m_sortScratch;
    // Steps into other ranks' blocks: by sending thread, then by rank.
    std::vector<std::vector<std::vector<Mail>>> m_rankMail;
    ExchangeTraffic m_traffic;
    std::vector<std::int32_t> m_twoPeg[kMaxPairs];
    std::atomic<std::uint64_t> m_twoPegFound{0};
    // Over several ranks: the kept distances found here since the last layer.
    struct Found {
        std::uint64_t mask;
        std::int32_t pair;
        std::int32_t distance;
    };
    std::mutex m_foundMutex;
    std::vector<Found> m_found;
    std::uint64_t m_reached = 0;
    std::uint64_t m_peakBytes = 0;
    // Below this a layer costs less than starting threads would.
    std::size_t m_parallelFrom = std::size_t{1} << 10;
    // Smaller parts are expanded in the order found: their blocks are too
    // few, and too far apart, for the order to save what the sort costs.
    std::size_t m_sortFrom = std::size_t{1} << 12;
    std::function<bool(std::int32_t)> m_enough;
    std::function<std::uint64_t()> m_ask;
    std::function<bool(std::uint64_t)> m_stop;
    bool m_stopped = false;
    // While a run waits between two layers: the layer and its distance.
    const Layer* m_here = nullptr;
    std::int32_t m_hereDistance = 0;
};

}  // namespace pz::solver
