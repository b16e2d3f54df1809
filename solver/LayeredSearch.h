// One breadth-first pass over every position of k disks under single steps,
// storing for each position only its distance modulo 3 in 2 bits (3 meaning
// not reached). Marks go in pairs of words, the low bits and the high bits
// of the marks of 64 positions that differ only in disks 1..3, so one word
// operation serves them all. A layer is a list of blocks, four such pairs
// (one cache line: the 256 positions that differ only in disks 1..4), each
// listed once; expanding a block expands every position of it whose mark is
// the layer's residue, as those of earlier layers find nothing new. With
// several threads, each owns the blocks of some pegs of disk 5 and alone
// writes them; a step into another thread's block is mailed to that thread.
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
#include <vector>

#include "solver/Position.h"

namespace pz::solver {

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
    static constexpr int kMaxPairs = 6;  // every pair of the four pegs

    struct Seed {
        Position position;
        std::int32_t distance;
    };

    LayeredSearch(int k, int threads = 0);

    // Breadth-first search where each seed starts at its distance (seeds
    // sorted by distance), keeping full distances on up to two peg pairs.
    // It ends after a complete layer by one rule (EndAfterLayer): nothing is
    // left to reach; or, without toTheEnd, what it looks for is found (every
    // position on the pairs has its distance, or, when watch is not empty,
    // every watched position is reached); or the stop callback, then the
    // enough callback, says so.
    void Run(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs,
             const std::vector<Position>& watch = {}, bool toTheEnd = false);

    // Where a run waits between two layers: the distance of the layer about
    // to be expanded and the number of blocks it lists.
    struct LayerPoint {
        std::int32_t distance;
        std::uint64_t blocks;
    };
    // Pieces of a run's state, written or read in one order, each a whole
    // number of 4-byte words.
    using WriteBytes = std::function<void(const void*, std::size_t)>;
    using ReadBytes = std::function<void(void*, std::size_t)>;

    // Only from the stop callback, while a run waits between two layers:
    // where it is, and its state (the kept distances, the layer's blocks and
    // the marks; StateBytes of it), from which Resume goes on exactly as the
    // run would have. None of it depends on the number of threads.
    LayerPoint Here() const;
    void WriteState(const WriteBytes& write) const;
    static std::uint64_t StateBytes(int k, int pairs, std::uint64_t blocks);
    // The blocks of 256 positions of k disks: at most this many in a layer.
    static std::uint64_t BlockCount(int k);
    // The memory a solver plans for a run over k disks: the marks, the
    // blocks' flags, the lists of two layers, and its own tables of
    // `tableBytes` for each position of k disks on two pegs.
    static std::uint64_t PlannedBytes(int k, std::uint64_t tableBytes);
    // Goes on with a run of these seeds, pairs and watched positions (not to
    // the end) from the state WriteState wrote at `at`, read back by `read`
    // (which may throw to refuse it). Throws std::invalid_argument on a
    // state that cannot be this run's.
    void Resume(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs, LayerPoint at,
                const ReadBytes& read, const std::vector<Position>& watch = {});

    // Asked after each complete layer (its distance); true ends the run.
    void SetEnough(std::function<bool(std::int32_t)> enough) { m_enough = std::move(enough); }
    // Asked after each complete layer; true ends the run unfinished, and
    // stopped() says so.
    void SetStop(std::function<bool()> stop) { m_stop = std::move(stop); }
    bool stopped() const { return m_stopped; }

    // Layers listing fewer blocks (of 256 positions) than this are expanded by
    // the calling thread alone.
    void SetParallelThreshold(std::size_t blocks) { m_parallelFrom = blocks; }

    // Distance of position x mod 3, or 3 when the last run did not reach it.
    int MarkOf(Position x) const {
        const std::uint64_t* words = &m_marks[(x >> 6) * 2];
        const int bit = static_cast<int>(x & 63);
        return static_cast<int>(((words[0] >> bit) & 1) | (((words[1] >> bit) & 1) << 1));
    }
    // Full distance of the position with the given mask on pair i of the
    // last run, -1 if not reached.
    std::int32_t TwoPegDistance(int pair, std::uint64_t mask) const { return m_twoPeg[pair][mask]; }
    const std::vector<std::int32_t>& TwoPegDistances(int pair) const { return m_twoPeg[pair]; }
    std::uint64_t TwoPegCount() const { return std::uint64_t{1} << m_k; }

    // A shortest path back from x, whose distance is v, to a position where
    // stop(position, distance) holds; x first.
    template <class Stop>
    std::vector<Position> WalkBack(Position x, std::int32_t v, Stop stop) const {
        std::vector<Position> path{x};
        while (!stop(x, v)) {
            Position next[3];
            const int count = SingleSteps(x, m_low, next);
            const int want = (v + 2) % 3;
            int i = 0;
            while (i < count && MarkOf(next[i]) != want) ++i;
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

private:
    // Why a run ends after a layer, if it does.
    enum class End { No, NothingLeft, Found, Stopped, Enough };
    End EndAfterLayer(std::int32_t distance, bool nothingLeft, const std::vector<Position>& watch,
                      bool toTheEnd) const;
    // One layer as one list of blocks per thread, each block listed once.
    using Layer = std::vector<std::vector<std::uint64_t>>;
    class Crew;
    // Clean marks and lists, the pairs' distances unknown.
    void Start(const std::vector<PegPair>& pairs);
    // The layers from `distance` on, whose blocks `frontier` lists, the
    // seeds before `seed` being in already.
    void Search(const std::vector<Seed>& seeds, std::size_t seed, std::int32_t distance,
                Layer& frontier, const std::vector<Position>& watch, bool toTheEnd);
    // Expands a layer listing the given number of blocks.
    void ExpandLayer(const Layer& frontier, Layer& next, std::int32_t nextDistance,
                     std::size_t blocks, Crew& crew);
    std::uint64_t Bytes(const Layer& a, const Layer& b) const;
    // Expands the blocks [begin, end). Alone, it marks every block and lists
    // each in next under its owner; in parallel, thread `me` marks and lists
    // in `own` only the blocks it owns and mails the others' to them.
    template <bool Parallel>
    void ExpandRange(const std::uint64_t* begin, const std::uint64_t* end,
                     std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own,
                     Layer& next);
    // Marks and lists in `own` what the other threads mailed to thread `me`.
    void ReadMail(std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own);
    // The thread that marks and lists the block in a parallel layer.
    int Owner(std::uint64_t block) const;
    std::uint64_t ListIndex(std::uint64_t block) const;
    // The positions of a pair of mark words whose mark is value.
    static std::uint64_t LayerMask(const std::uint64_t* words, int value);
    // Sets the block's flag in listed; true if it was not set before.
    bool List(std::uint8_t* listed, std::uint64_t block) const;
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
    Position m_low;
    std::uint64_t m_markBytes;
    PegPair m_pairs[kMaxPairs] = {};
    int m_pairCount = 0;
    // Of a block's word pair p (disk 4 on peg p), the positions whose disks
    // 1..4 (as many as there are) all stand on the pegs of pair i, and on
    // either pair.
    std::uint64_t m_twoPegInBlock[kMaxPairs][4] = {};
    std::uint64_t m_anyPairInBlock[4] = {};
    // The positions of a block that exist: all from four disks up.
    std::uint64_t m_inBlock[4] = {~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0},
                                  ~std::uint64_t{0}};
    struct Free {
        void operator()(std::uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint64_t[], Free> m_marks;
    std::uint64_t m_blocks = 0;
    // A flag per block: listed in the layer of an even distance, of an odd one.
    std::unique_ptr<std::uint8_t[]> m_listed[2];
    // Steps into another thread's blocks: a pair of mark words (block * 4 +
    // the peg of disk 4) and the positions to mark there.
    struct Mail {
        std::uint64_t pair;
        std::uint64_t want;
    };
    // By sender, then by receiver.
    std::vector<std::vector<std::vector<Mail>>> m_mail;
    std::vector<std::int32_t> m_twoPeg[kMaxPairs];
    std::atomic<std::uint64_t> m_twoPegFound{0};
    std::uint64_t m_reached = 0;
    std::uint64_t m_peakBytes = 0;
    // Below this a layer costs less than starting threads would.
    std::size_t m_parallelFrom = std::size_t{1} << 10;
    std::function<bool(std::int32_t)> m_enough;
    std::function<bool()> m_stop;
    bool m_stopped = false;
    // While a run waits between two layers: the layer and its distance.
    const Layer* m_here = nullptr;
    std::int32_t m_hereDistance = 0;
};

}  // namespace pz::solver
