#include "solver/LayeredSearch.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <thread>

namespace pz::solver {

namespace {

// A block is the 256 positions that share every disk but the four smallest:
// four pairs of mark words (disk 4 on peg 0..3), one cache line. Each pair
// holds 64 positions, disks 1..3.
constexpr int kBlockBits = 8;
constexpr int kWordBits = 6;
constexpr int kInnerDisks = 3;
// Frontier entries whose neighbours are fetched together.
constexpr int kBatch = 16;
// Letters of another thread's mail whose lines are fetched ahead of the one
// being marked.
constexpr std::size_t kMailAhead = 24;
// The block index's bit where the pegs of the three disks that deal a
// layer's blocks to the threads begin: disk 9 (disk 5 is bit 0).
constexpr int kOwnerShift = 8;

// In a pair of mark words, bit i is the position whose disks 1..3 stand on
// the pegs of the 2-bit fields of i. The mask of the positions whose pegs
// p1, p2, p3 of disks 1, 2, 3 satisfy ok(p1, p2, p3).
template <class Ok>
constexpr std::uint64_t InnerMask(Ok ok) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 64; ++i) {
        if (ok(static_cast<int>(i & 3), static_cast<int>((i >> 2) & 3),
               static_cast<int>((i >> 4) & 3))) {
            mask |= std::uint64_t{1} << i;
        }
    }
    return mask;
}

// Positions where disk d (1..3) may step one peg up (or down): no smaller
// disk stands on the peg it leaves or the one it reaches.
constexpr std::uint64_t StepMask(int d, int direction) {
    return InnerMask([d, direction](int p1, int p2, int p3) {
        const int pegs[3] = {p1, p2, p3};
        const int from = pegs[d - 1];
        const int to = from + direction;
        if (to < 0 || to > 3) return false;
        for (int s = 0; s < d - 1; ++s) {
            if (pegs[s] == from || pegs[s] == to) return false;
        }
        return true;
    });
}
constexpr std::uint64_t kUp[kInnerDisks] = {StepMask(1, 1), StepMask(2, 1), StepMask(3, 1)};
constexpr std::uint64_t kDown[kInnerDisks] = {StepMask(1, -1), StepMask(2, -1), StepMask(3, -1)};
// Positions where disks 1..3 all keep off pegs j and j + 1, so that a larger
// disk (4 inside the block, 5.. to another block) can step between them.
constexpr std::uint64_t kBeside[3] = {
    InnerMask([](int p1, int p2, int p3) { return p1 > 1 && p2 > 1 && p3 > 1; }),
    InnerMask([](int p1, int p2, int p3) {
        return (p1 == 0 || p1 == 3) && (p2 == 0 || p2 == 3) && (p3 == 0 || p3 == 3);
    }),
    InnerMask([](int p1, int p2, int p3) { return p1 < 2 && p2 < 2 && p3 < 2; }),
};

// The step rules of a block, apart from how its words are fetched and marked.
// Of a block's positions (one mask per word pair, disk 4 on peg 0..3), those
// one step of disk 1, 2, 3 or 4 away, all in the same block: a disk of index
// d (1..3) moves the bit by 4^(d-1); disk 4 moves between word pairs p and
// p + 1 where disks 1..3 keep off both pegs.
struct BlockMasks {
    std::uint64_t pair[4];
};

inline std::uint64_t InsideSteps(std::uint64_t mask) {
    return ((mask & kUp[0]) << 1) | ((mask & kDown[0]) >> 1) | ((mask & kUp[1]) << 4) |
           ((mask & kDown[1]) >> 4) | ((mask & kUp[2]) << 16) | ((mask & kDown[2]) >> 16);
}

inline BlockMasks StepsInsideBlock(const BlockMasks& from) {
    const std::uint64_t* m = from.pair;
    const std::uint64_t up[3] = {m[0] & kBeside[0], m[1] & kBeside[1], m[2] & kBeside[2]};
    const std::uint64_t down[3] = {m[1] & kBeside[0], m[2] & kBeside[1], m[3] & kBeside[2]};
    return {{
        InsideSteps(m[0]) | down[0],
        InsideSteps(m[1]) | up[0] | down[1],
        InsideSteps(m[2]) | up[1] | down[2],
        InsideSteps(m[3]) | up[2],
    }};
}

// The steps of a disk larger than 4 out of a block, at most one per gap
// between neighbouring pegs j and j + 1: the smaller of the two top disks of
// disks 5..k there moves, into the block `target`. With them, the pegs that
// disks 5..k stand on, in the block and in each target: a kept position of
// a pair lies only where those are all pegs of the pair.
struct Crossings {
    unsigned gaps = 0;  // bit j: a crossing of gap j, into target[j]
    unsigned pegs = 0;  // bit p: some disk of 5..k stands on peg p
    std::uint64_t target[3];
    unsigned targetPegs[3];

    bool At(int j) const { return ((gaps >> j) & 1) != 0; }
};

// Written with a variable per peg, not arrays: over arrays, the compiler
// packed the pegs into vector registers by way of the stack, and each load
// waited for the stores before it, a sixth of the time of a search.
inline void FindCrossings(std::uint64_t block, Position outerLow, Crossings& c) {
    const Position y = block << kBlockBits;
    const Position lo = y & outerLow;
    const Position hi = (y >> 1) & outerLow;
    const Position on0 = outerLow & ~(lo | hi);
    const Position on1 = lo & ~hi;
    const Position on2 = hi & ~lo;
    const Position on3 = lo & hi;
    const unsigned pegs =
        (on0 != 0 ? 1U : 0U) | (on1 != 0 ? 2U : 0U) | (on2 != 0 ? 4U : 0U) | (on3 != 0 ? 8U : 0U);
    unsigned gaps = 0;
    // The top disk of a peg is the lowest bit of its mask.
    auto gap = [&](int j, Position onA, Position onB) {
        const Position a = onA & (0 - onA);
        const Position b = onB & (0 - onB);
        if ((a | b) == 0) return;
        // An empty peg's 0 wraps round to the largest. The disk leaves a
        // peg empty when it was the only one there.
        Position z;
        unsigned to;
        if (a - 1 < b - 1) {
            z = y + a;
            to = (pegs | 2U << j) & ~(onA == a ? 1U << j : 0U);
        } else {
            z = y - b;
            to = (pegs | 1U << j) & ~(onB == b ? 2U << j : 0U);
        }
        c.target[j] = z >> kBlockBits;
        c.targetPegs[j] = to;
        gaps |= 1U << j;
    };
    gap(0, on0, on1);
    gap(1, on1, on2);
    gap(2, on2, on3);
    c.gaps = gaps;
    c.pegs = pegs;
}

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

// Gathers the bits of `bits` found at the low bit of each field into a
// compact mask, disk 1 in bit 0.
std::uint64_t CompactFields(Position bits, int k) {
    std::uint64_t mask = 0;
    for (int d = 0; d < k; ++d) mask |= ((bits >> (2 * d)) & 1) << d;
    return mask;
}

// Low-bit mask of the fields of x equal to peg.
Position FieldsEqual(Position x, Position low, int peg) {
    const Position y = x ^ (low * static_cast<Position>(peg));
    return low & ~(y | (y >> 1));
}

}  // namespace

// The helper threads of one run: started at the first layer big enough to
// share and kept waiting between layers, since a pass has hundreds of layers
// and starting threads for each cost as much as a small layer's work.
class LayeredSearch::Crew {
public:
    explicit Crew(int threads) : m_threads(threads), m_sync(threads) {}
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() {
        if (m_helpers.empty()) return;
        m_job = nullptr;
        m_sync.arrive_and_wait();
        for (auto& helper : m_helpers) helper.join();
    }

    // Runs job(t) on every thread t at once, the caller being thread 0.
    void Run(const std::function<void(int)>& job) {
        if (m_helpers.empty()) {
            for (int t = 1; t < m_threads; ++t) {
                try {
                    m_helpers.emplace_back([this, t] { Serve(t); });
                } catch (...) {
                    // Every thread owns part of each layer: without all of
                    // them there is no pass. Those started are let go.
                    for (int missing = t; missing < m_threads; ++missing) m_sync.arrive_and_drop();
                    m_threads = t;
                    m_job = nullptr;
                    throw;
                }
            }
        }
        m_job = &job;
        m_sync.arrive_and_wait();
        job(0);
        m_sync.arrive_and_wait();
    }

    // Inside a job: waits until every thread has come this far.
    void Sync() { m_sync.arrive_and_wait(); }

private:
    void Serve(int t) {
        for (;;) {
            m_sync.arrive_and_wait();
            if (m_job == nullptr) return;
            (*m_job)(t);
            m_sync.arrive_and_wait();
        }
    }

    int m_threads;
    std::barrier<> m_sync;
    const std::function<void(int)>* m_job = nullptr;
    std::vector<std::thread> m_helpers;
};

void LayeredSearch::SortBlocks(std::vector<std::uint64_t>& blocks,
                               std::vector<std::uint64_t>& scratch) const {
    // Expanded in address order, a large layer walks the marks from one end
    // to the other: each huge page is entered once, and the crossings of the
    // smaller outer disks land near the blocks just expanded. In the order
    // found, each block costs a walk of the page tables of its own (16 GiB of
    // marks are 8,192 huge pages, four times what the processor's table of
    // pages holds).
    if (blocks.size() < m_sortFrom) return;
    RadixSortBlocks(blocks, scratch, static_cast<int>(std::bit_width(BlockCount(m_k) - 1)));
}

LayeredSearch::LayeredSearch(int k, int threads, Exchange* exchange)
    : m_k(k), m_exchange(exchange), m_ranked(exchange != nullptr && exchange->size() > 1),
      m_low(LowBits(k)) {
    if (k < 0 || k > kMaxDisks) throw std::invalid_argument("disk count out of range");
    const unsigned hardware = std::thread::hardware_concurrency();
    m_threads = threads > 0 ? threads : static_cast<int>(std::max(1U, hardware));
    m_blocks = BlockCount(k);
    if (m_ranked) {
        m_rank = exchange->rank();
        const int cut = CutDisks(k, exchange->size());
        const int blockBits = std::countr_zero(m_blocks);
        m_partShift = blockBits - 2 * cut;
        m_partMask = (std::uint64_t{1} << m_partShift) - 1;
        std::uint32_t own = 0;
        for (int part = 0; part < 1 << (2 * cut); ++part) {
            const int rank = part % exchange->size();
            m_partRank.push_back(rank);
            m_partLocal.push_back(rank == m_rank ? own++ : 0);
        }
        m_blocks = std::uint64_t{own} << m_partShift;
        m_rankMail.resize(static_cast<std::size_t>(m_threads));
        for (auto& out : m_rankMail) out.resize(static_cast<std::size_t>(exchange->size()));
    }
    // Eight words of marks per block of 256 positions: 2 bits per position.
    m_markBytes = m_blocks * 8 * sizeof(std::uint64_t);
    // With fewer than four disks there is one block, and only the positions
    // whose missing disks stand on peg 0 exist.
    for (int w = 1; w < 4 && k < 4; ++w) m_inBlock[w] = 0;
    if (k < kInnerDisks) m_inBlock[0] = (std::uint64_t{1} << (std::uint64_t{1} << (2 * k))) - 1;
    // Huge pages where the system offers them: the blocks of a layer lie all
    // over the marks, and small pages would cost a page walk for most.
    constexpr std::uint64_t kHugePage = std::uint64_t{1} << 21;
    const std::uint64_t allocated =
        std::max<std::uint64_t>(1, (m_markBytes + kHugePage - 1) / kHugePage) * kHugePage;
    void* marks = std::aligned_alloc(kHugePage, allocated);
    if (marks == nullptr) throw std::bad_alloc();
    ::madvise(marks, allocated, MADV_HUGEPAGE);
    m_marks.reset(static_cast<std::uint64_t*>(marks));
    m_listed = std::make_unique<std::uint8_t[]>(m_blocks);
    // The threads share a layer by the pegs of disks 9, 10 and 11 where the
    // space has them (and a rank's parts, cut by larger disks still, leave
    // them whole), or else of the largest three below the parts.
    const int ownerRoom = (m_ranked ? m_partShift : std::countr_zero(m_blocks)) - 6;
    m_ownerShift = std::max(0, std::min(kOwnerShift, ownerRoom));
    m_mail.resize(static_cast<std::size_t>(m_threads));
    for (auto& out : m_mail) out.resize(static_cast<std::size_t>(m_threads));
    m_sortScratch.resize(static_cast<std::size_t>(m_threads));
}

void LayeredSearch::KeepPairs(const std::vector<PegPair>& pairs) {
    if (pairs.size() > kMaxPairs) throw std::invalid_argument("too many peg pairs");
    m_pairCount = static_cast<int>(pairs.size());
    const int inner = std::min(m_k, kInnerDisks);
    for (int i = 0; i < m_pairCount; ++i) {
        const PegPair pair = pairs[static_cast<std::size_t>(i)];
        if (pair.low < 0 || pair.low >= pair.high || pair.high > 3)
            throw std::invalid_argument("a peg pair is two pegs, the lower first");
        m_pairs[i] = pair;
        // Disks 1..4 on the two pegs, counting only the disks there are.
        const std::uint64_t twoPeg = InnerMask([=](int p1, int p2, int p3) {
            const int pegs[3] = {p1, p2, p3};
            for (int d = 0; d < kInnerDisks; ++d) {
                const bool on = pegs[d] == pair.low || pegs[d] == pair.high;
                if (d >= inner ? pegs[d] != 0 : !on) return false;
            }
            return true;
        });
        for (int w = 0; w < 4; ++w) {
            const bool disk4 = m_k < 4 ? w == 0 : w == pair.low || w == pair.high;
            m_twoPegInBlock[i][w] = disk4 ? twoPeg : 0;
        }
        m_twoPeg[i].assign(std::size_t{1} << m_k, -1);
    }
    for (unsigned pegs = 0; pegs < 16; ++pegs) {
        for (int w = 0; w < 4; ++w) {
            std::uint64_t mask = 0;
            for (int i = 0; i < m_pairCount; ++i) {
                const unsigned pair = 1U << m_pairs[i].low | 1U << m_pairs[i].high;
                if ((pegs & ~pair) == 0) mask |= m_twoPegInBlock[i][w];
            }
            m_keepInBlock[pegs][w] = mask;
        }
    }
    for (int i = m_pairCount; i < kMaxPairs; ++i) m_twoPeg[i].clear();
}

int LayeredSearch::Owner(std::uint64_t block) const {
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
    const std::uint64_t bits = block >> m_ownerShift;
    const std::uint64_t v = (bits & 3) << 4 | ((bits >> 2) & 15);
    return static_cast<int>((v * static_cast<std::uint64_t>(m_threads)) >> 6);
}

std::uint64_t LayeredSearch::ListIndex(std::uint64_t block) const {
    // Blocks of one owner side by side, so that owners write apart.
    if (m_blocks < 64) return block;
    const std::uint64_t low = block & ((std::uint64_t{1} << m_ownerShift) - 1);
    const std::uint64_t owner = (block >> m_ownerShift) & 63;
    const std::uint64_t high = block >> (m_ownerShift + 6);
    return owner * (m_blocks >> 6) + (high << m_ownerShift | low);
}

Position TwoPegPosition(PegPair pair, std::uint64_t mask, int k) {
    Position x = 0;
    for (int d = 1; d <= k; ++d) x = WithPeg(x, d, ((mask >> (d - 1)) & 1) ? pair.high : pair.low);
    return x;
}

std::uint64_t TwoPegMask(PegPair pair, Position x, int k) {
    const Position low = LowBits(k);
    const Position onHigh = FieldsEqual(x, low, pair.high);
    if ((FieldsEqual(x, low, pair.low) | onHigh) != low) return kNotOnPair;
    return CompactFields(onHigh, k);
}

bool LayeredSearch::TryMark(Position x, int value) {
    const std::uint64_t block = x >> kBlockBits;
    const std::uint64_t word =
        m_ranked ? Local(block) * 4 + ((x >> kWordBits) & 3) : x >> kWordBits;
    std::uint64_t* words = &m_marks[word * 2];
    const std::uint64_t bit = std::uint64_t{1} << (x & 63);
    if ((words[0] & words[1] & bit) == 0) return false;
    if ((value & 1) == 0) words[0] &= ~bit;
    if ((value & 2) == 0) words[1] &= ~bit;
    return true;
}

void LayeredSearch::NoteTwoPeg(std::uint64_t block, int w, std::uint64_t fresh,
                               std::int32_t distance) {
    const Position outerLow = m_low & ~((Position{1} << kBlockBits) - 1);  // disks 5..k
    const Position y = block << kBlockBits | static_cast<Position>(w) << kWordBits;
    for (int i = 0; i < m_pairCount; ++i) {
        const std::uint64_t twoPeg = fresh & m_twoPegInBlock[i][w];
        if (twoPeg == 0) continue;
        const PegPair pair = m_pairs[i];
        if ((FieldsEqual(y, outerLow, pair.low) | FieldsEqual(y, outerLow, pair.high)) != outerLow)
            continue;
        for (std::uint64_t bits = twoPeg; bits != 0; bits &= bits - 1)
            NoteOnPair(i, y | static_cast<Position>(std::countr_zero(bits)), distance);
    }
}

void LayeredSearch::NoteReached(Position x, std::int32_t distance) {
    for (int i = 0; i < m_pairCount; ++i) NoteOnPair(i, x, distance);
}

void LayeredSearch::NoteOnPair(int pair, Position x, std::int32_t distance) {
    const std::uint64_t mask = TwoPegMask(m_pairs[pair], x, m_k);
    if (mask == kNotOnPair) return;
    m_twoPeg[pair][mask] = distance;
    m_twoPegFound.fetch_add(1, std::memory_order_relaxed);
    if (m_ranked) {
        // Rare (2^k of 4^k positions), so one lock for every thread will do.
        const std::lock_guard lock(m_foundMutex);
        m_found.push_back({mask, pair, distance});
    }
}

std::uint64_t LayeredSearch::MarkWords(std::uint64_t* words, std::uint64_t want, int value) {
    // Unreached positions hold 3 (both bits set), so writing a value only
    // clears the bits it lacks. Only the block's owner writes it.
    // Without a branch: all ones where the value's bit is 0.
    const auto lacksLow = static_cast<std::uint64_t>((value & 1) - 1);
    const auto lacksHigh = static_cast<std::uint64_t>((value >> 1 & 1) - 1);
    const std::uint64_t fresh = want & words[0] & words[1];
    words[0] &= ~(fresh & lacksLow);
    words[1] &= ~(fresh & lacksHigh);
    return fresh;
}

std::uint64_t LayeredSearch::LayerMask(const std::uint64_t* words, int value) {
    const std::uint64_t lo = words[0];
    const std::uint64_t hi = words[1];
    return ((value & 1) != 0 ? lo : ~lo) & ((value & 2) != 0 ? hi : ~hi);
}

// Inlined by force: called for every fresh block, and over several ranks
// the compiler left it a call, a tenth of the time of a search.
template <bool Ranked>
[[gnu::always_inline]] inline bool LayeredSearch::List(std::uint8_t parity,
                                                       std::uint64_t block) const {
    std::uint8_t& flags = m_listed[FlagIndex<Ranked>(block)];
    if ((flags & parity) != 0) return false;
    flags |= parity;
    return true;
}

template <bool Parallel, bool Ranked>
void LayeredSearch::ExpandRange(const std::uint64_t* begin, const std::uint64_t* end,
                                std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own,
                                Layer& next) {
    const int value = nextDistance % 3;
    const int layerValue = (nextDistance + 2) % 3;
    const std::uint8_t listing = ParityFlag(nextDistance);
    const std::uint8_t expanding = ParityFlag(nextDistance - 1);
    std::uint8_t* const listed = m_listed.get();
    auto& mail = m_mail[static_cast<std::size_t>(me)];
    auto& rankMail = Ranked ? m_rankMail[static_cast<std::size_t>(me)] : mail;
    const Position outerLow = m_low & ~((Position{1} << kBlockBits) - 1);  // disks 5..k
    // A block with fresh positions belongs in the next layer.
    auto list = [&](std::uint64_t block) {
        if (!List<Ranked>(listing, block)) return;
        if constexpr (Parallel) {
            own.push_back(block);
        } else {
            next[static_cast<std::size_t>(Owner(block))].push_back(block);
        }
    };
    // pegs: those that disks 5..k of the block stand on.
    auto note = [&](std::uint64_t block, unsigned pegs, int w, std::uint64_t fresh) {
        // Rare: the call stays out of the way of the common case.
        if ((fresh & m_keepInBlock[pegs][w]) != 0) NoteTwoPeg(block, w, fresh, nextDistance);
    };
    // The blocks go through three stages a batch at a time. A batch's own
    // lines (and flags) are fetched first; one batch later, with its lines
    // in the cache, its layer's positions and the crossings they need are
    // found, and only the lines of the blocks they cross into are fetched,
    // not those of every neighbour (a crossing needs a position whose disks
    // 1..4 all keep off both its pegs, which a block's layer often lacks);
    // one batch later still it is expanded.
    struct Work {
        std::uint64_t block;
        BlockMasks layer;
        unsigned gaps;  // bit j: the layer crosses gap j, into target[j]
        unsigned pegs;
        std::uint64_t target[3];
        unsigned targetPegs[3];
        std::uint64_t want[3][2];  // of the crossing of gap j: word pairs a, b
    };
    Work batch[3][kBatch];
    int counts[3] = {0, 0, 0};
    const auto size = static_cast<std::size_t>(end - begin);
    // The word pairs of the block whose disk 4 stands off gap j's pegs.
    constexpr int kPairA[3] = {2, 0, 0};
    constexpr int kPairB[3] = {3, 3, 1};
    for (std::size_t at = 0, round = 0;; at += kBatch, ++round) {
        Work* const fill = batch[round % 3];
        Work* const find = batch[(round + 2) % 3];
        Work* const expand = batch[(round + 1) % 3];
        int& filled = counts[round % 3];
        const int found = round >= 1 ? counts[(round + 2) % 3] : 0;
        const int expanded = round >= 2 ? counts[(round + 1) % 3] : 0;
        filled = 0;
        for (std::size_t i = at; i < std::min(size, at + kBatch); ++i) {
            Work& w = fill[filled++];
            w.block = begin[i];
            __builtin_prefetch(Line<Ranked>(w.block), 1);
            __builtin_prefetch(&listed[FlagIndex<Ranked>(w.block)], 1);
        }
        for (int i = 0; i < found; ++i) {
            Work& w = find[i];
            // The block's positions at the layer's distance, with those 3, 6,
            // ... layers back that share its residue: all their neighbours
            // are reached already, so expanding them again finds nothing.
            // Marking the next layer never changes these: it writes only
            // unreached positions, and to another residue.
            const std::uint64_t* line = Line<Ranked>(w.block);
            for (int p = 0; p < 4; ++p)
                w.layer.pair[p] = LayerMask(line + 2 * p, layerValue) & m_inBlock[p];
            Crossings crossings;
            FindCrossings(w.block, outerLow, crossings);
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
                __builtin_prefetch(Line<Ranked>(target), 1);
                __builtin_prefetch(&listed[FlagIndex<Ranked>(target)], 1);
            }
            w.gaps = gaps;
            w.pegs = crossings.pegs;
        }
        for (int i = 0; i < expanded; ++i) {
            const Work& w = expand[i];
            // Steps inside the block; then each crossing moves every position
            // of the block that allows it alike, into one other block.
            std::uint64_t* line = Line<Ranked>(w.block);
            // Out of the layer being expanded: it may be listed again two
            // layers on. (Here, not in a loop of its own after the layer:
            // its flags' line is in the cache now.)
            listed[FlagIndex<Ranked>(w.block)] &= static_cast<std::uint8_t>(~expanding);
            const BlockMasks inside = StepsInsideBlock(w.layer);
            // Fewer branches than positions: each is a guess the processor
            // often gets wrong.
            std::uint64_t any = 0;
            for (int p = 0; p < 4; ++p) {
                const std::uint64_t fresh = MarkWords(line + 2 * p, inside.pair[p], value);
                note(w.block, w.pegs, p, fresh);
                any |= fresh;
            }
            if (any != 0) list(w.block);
            for (unsigned gaps = w.gaps; gaps != 0; gaps &= gaps - 1) {
                const int j = std::countr_zero(gaps);
                // (Written out here: as a function returning the pair, this
                // loop ran about a tenth slower.)
                const int a = kPairA[j];
                const int b = kPairB[j];
                const std::uint64_t wantA = w.want[j][0];
                const std::uint64_t wantB = w.want[j][1];
                const std::uint64_t target = w.target[j];
                if constexpr (Ranked) {
                    const int rank = m_partRank[target >> m_partShift];
                    if (rank != m_rank) {
                        // Another rank's block: sent to it once this layer is expanded.
                        auto& letters = rankMail[static_cast<std::size_t>(rank)];
                        if (wantA != 0) letters.push_back({target * 4 + a, wantA});
                        if (wantB != 0) letters.push_back({target * 4 + b, wantB});
                        continue;
                    }
                }
                if constexpr (Parallel) {
                    const int owner = Owner(target);
                    if (owner != me) {
                        // Another thread's block: it marks it once this layer is expanded.
                        auto& letters = mail[static_cast<std::size_t>(owner)];
                        if (wantA != 0) letters.push_back({target * 4 + a, wantA});
                        if (wantB != 0) letters.push_back({target * 4 + b, wantB});
                        continue;
                    }
                }
                std::uint64_t* other = Line<Ranked>(target);
                const std::uint64_t freshA = MarkWords(other + 2 * a, wantA, value);
                const std::uint64_t freshB = MarkWords(other + 2 * b, wantB, value);
                note(target, w.targetPegs[j], a, freshA);
                note(target, w.targetPegs[j], b, freshB);
                if ((freshA | freshB) != 0) list(target);
            }
        }
        if (filled == 0 && found == 0 && expanded == 0) break;
    }
}

template <bool Ranked>
void LayeredSearch::ReadMail(std::int32_t nextDistance, int me, std::vector<std::uint64_t>& own) {
    const int value = nextDistance % 3;
    const std::uint8_t listing = ParityFlag(nextDistance);
    std::uint8_t* const listed = m_listed.get();
    for (auto& from : m_mail) {
        auto& letters = from[static_cast<std::size_t>(me)];
        const std::size_t count = letters.size();
        // The letters land all over the marks, as the crossings of a layer
        // do: without their lines fetched ahead, each waits on memory alone,
        // and with many threads (where most crossings are mailed) that wait
        // was as long as the expansion itself.
        auto fetch = [&](std::size_t i) {
            const std::uint64_t block = letters[i].pair >> 2;
            __builtin_prefetch(Line<Ranked>(block), 1);
            __builtin_prefetch(&listed[FlagIndex<Ranked>(block)], 1);
        };
        for (std::size_t i = 0; i < std::min(count, kMailAhead); ++i) fetch(i);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kMailAhead < count) fetch(i + kMailAhead);
            const Mail& m = letters[i];
            const std::uint64_t block = m.pair >> 2;
            const std::uint64_t fresh =
                MarkWords(Line<Ranked>(block) + 2 * (m.pair & 3), m.want, value);
            NoteTwoPeg(block, static_cast<int>(m.pair & 3), fresh, nextDistance);
            if (fresh != 0 && List<Ranked>(listing, block)) own.push_back(block);
        }
        letters.clear();
    }
}

std::uint64_t LayeredSearch::Bytes(const Layer& a, const Layer& b) const {
    std::uint64_t bytes = m_markBytes;
    for (const auto& distances : m_twoPeg) bytes += distances.size() * sizeof(std::int32_t);
    bytes += m_blocks;
    for (const auto& from : m_mail) {
        for (const auto& letters : from) bytes += letters.capacity() * sizeof(Mail);
    }
    for (const auto& from : m_rankMail) {
        for (const auto& letters : from) bytes += letters.capacity() * sizeof(Mail);
    }
    for (const auto& scratch : m_sortScratch) bytes += scratch.capacity() * sizeof(std::uint64_t);
    for (const auto& part : a) bytes += part.capacity() * sizeof(std::uint64_t);
    for (const auto& part : b) bytes += part.capacity() * sizeof(std::uint64_t);
    return bytes;
}

void LayeredSearch::ExpandLayer(Layer& frontier, Layer& next, std::int32_t nextDistance,
                                std::size_t blocks, Crew& crew) {
    for (auto& part : next) part.clear();
    if (!m_ranked) {
        ExpandLayerAs<false>(frontier, next, nextDistance, blocks, crew);
        return;
    }
    ExpandLayerAs<true>(frontier, next, nextDistance, blocks, crew);
    TradeMail(nextDistance, next);
}

void LayeredSearch::TradeMail(std::int32_t nextDistance, Layer& next) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<Exchange::Buffer> out(static_cast<std::size_t>(m_exchange->size()));
    std::uint64_t sent = 0;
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
        sent += bytes;
    }
    const std::vector<Exchange::Buffer> in = m_exchange->AllToAll(std::move(out));
    const int value = nextDistance % 3;
    const std::uint8_t listing = ParityFlag(nextDistance);
    for (const Exchange::Buffer& letters : in) {
        if (letters.size() % sizeof(Mail) != 0)
            throw std::runtime_error("a rank sent part of a step");
        for (std::size_t i = 0; i < letters.size(); i += sizeof(Mail)) {
            Mail m;
            std::memcpy(&m, letters.data() + i, sizeof m);
            const std::uint64_t block = m.pair >> 2;
            if (block >= BlockCount(m_k) || !Owns(block))
                throw std::runtime_error("a rank sent a step into a block it does not hold");
            const std::uint64_t fresh =
                MarkWords(Line<true>(block) + 2 * (m.pair & 3), m.want, value);
            NoteTwoPeg(block, static_cast<int>(m.pair & 3), fresh, nextDistance);
            if (fresh != 0 && List<true>(listing, block))
                next[static_cast<std::size_t>(Owner(block))].push_back(block);
        }
    }
    m_traffic.layers += 1;
    m_traffic.bytesSent += sent;
    m_traffic.mostBytesInLayer = std::max(m_traffic.mostBytesInLayer, sent);
    m_traffic.exchangeSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

template <bool Ranked>
void LayeredSearch::ExpandLayerAs(Layer& frontier, Layer& next, std::int32_t nextDistance,
                                  std::size_t blocks, Crew& crew) {
    if (m_threads == 1 || blocks < m_parallelFrom) {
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
    crew.Run([&](int t) {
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
        crew.Sync();  // all mail is written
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

LayeredSearch::Agreed LayeredSearch::ThisLayer(std::size_t blocks,
                                               const std::vector<Position>& watch, bool toTheEnd) {
    Agreed mine;
    mine.blocks = blocks;
    mine.asked = m_ask ? m_ask() : 0;
    // Each watched position is counted by the rank that holds it.
    if (!toTheEnd && !watch.empty()) {
        mine.watched = static_cast<std::uint64_t>(
            std::count_if(watch.begin(), watch.end(), [&](Position w) { return MarkOf(w) != 3; }));
    }
    return m_ranked ? ShareFound(mine) : mine;
}

LayeredSearch::End LayeredSearch::EndAfterLayer(std::int32_t distance, const Agreed& agreed,
                                                bool seedsLeft, const std::vector<Position>& watch,
                                                bool toTheEnd) {
    // Asked after every layer, the last one included, so that the ranks can
    // agree on it with what they share anyway; a stop on the last layer is
    // a stop too, and a resumption there ends at once.
    if (m_stop && m_stop(agreed.asked)) return End::Stopped;
    if (agreed.blocks == 0 && !seedsLeft) return End::NothingLeft;
    if (!toTheEnd) {
        const bool found =
            watch.empty() ? m_twoPegFound.load() == static_cast<std::uint64_t>(m_pairCount) << m_k
                          : agreed.watched == watch.size();
        if (found) return End::Found;
    }
    if (m_enough && m_enough(distance)) return End::Enough;
    return End::No;
}

void LayeredSearch::Start(const std::vector<PegPair>& pairs) {
    KeepPairs(pairs);
    std::memset(m_marks.get(), 0xFF, m_markBytes);
    // Positions that do not exist read as reached and are never entered.
    for (int p = 0; p < 4 && m_blocks > 0; ++p) {
        m_marks[2 * p] &= m_inBlock[p];
        m_marks[2 * p + 1] &= m_inBlock[p];
    }
    std::memset(m_listed.get(), 0, m_blocks);
    for (auto& from : m_rankMail) {
        for (auto& letters : from) letters.clear();
    }
    m_twoPegFound.store(0);
    m_found.clear();
    m_reached = 0;
    m_stopped = false;
}

void LayeredSearch::Run(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs,
                        const std::vector<Position>& watch, bool toTheEnd) {
    Start(pairs);
    Layer frontier(static_cast<std::size_t>(m_threads));
    Search(seeds, 0, seeds.empty() ? 0 : seeds.front().distance, frontier, watch, toTheEnd);
}

std::uint64_t LayeredSearch::BlockCount(int k) {
    return std::max<std::uint64_t>(1, (std::uint64_t{1} << (2 * k)) >> kBlockBits);
}

int LayeredSearch::CutDisks(int k, int ranks) {
    if (ranks <= 1) return 0;
    int cut = 2;
    while (cut < k && (std::int64_t{1} << (2 * cut)) < 4 * std::int64_t{ranks}) ++cut;
    // A part of fewer than 64 blocks would not list its flags the way
    // ListIndex spreads them; so small a space is not worth dealing out.
    return std::max(0, std::min(cut, k - 7));
}

std::uint64_t LayeredSearch::PlannedBytes(int k, std::uint64_t tableBytes, int ranks) {
    const std::uint64_t positions = std::uint64_t{1} << (2 * k);
    // Of 4^cut parts, the first rank holds the most.
    const int cut = CutDisks(k, ranks);
    const std::uint64_t parts = std::uint64_t{1} << (2 * cut);
    const std::uint64_t own = (parts + static_cast<std::uint64_t>(std::max(ranks, 1)) - 1) /
                              static_cast<std::uint64_t>(std::max(ranks, 1));
    // 2 bits a position, and a byte of flags for each block of 256 of them.
    const std::uint64_t marks = std::max<std::uint64_t>(positions / 4 / parts * own, 64);
    const std::uint64_t flags = std::max<std::uint64_t>(positions / 256 / parts * own, 1);
    // The lists of two layers and the threads' mail took 0.017 to 0.03 bytes
    // a position for 14 to 16 disks with two threads (a 2 MiB floor below);
    // planned at a little above the most.
    const std::uint64_t lists = positions / 32 + (std::uint64_t{4} << 20);
    return marks + flags + (std::uint64_t{1} << k) * tableBytes + lists;
}

std::uint64_t LayeredSearch::StateBytes(int k, int pairs, std::uint64_t blocks) {
    // The pairs' distances, the layer's blocks, eight words of marks a block.
    return static_cast<std::uint64_t>(pairs) * (std::uint64_t{1} << k) * sizeof(std::int32_t) +
           blocks * sizeof(std::uint64_t) + BlockCount(k) * 8 * sizeof(std::uint64_t);
}

std::uint64_t LayeredSearch::StateBytes(int pairs, std::uint64_t blocks) const {
    return static_cast<std::uint64_t>(pairs) * (std::uint64_t{1} << m_k) * sizeof(std::int32_t) +
           blocks * sizeof(std::uint64_t) + m_markBytes;
}

LayeredSearch::LayerPoint LayeredSearch::Here() const {
    if (m_here == nullptr) throw std::logic_error("no run waits between two layers");
    std::uint64_t blocks = 0;
    for (const auto& part : *m_here) blocks += part.size();
    return {m_hereDistance, blocks};
}

void LayeredSearch::WriteState(const WriteBytes& write) const {
    if (m_here == nullptr) throw std::logic_error("no run waits between two layers");
    for (int i = 0; i < m_pairCount; ++i)
        write(m_twoPeg[i].data(), m_twoPeg[i].size() * sizeof(std::int32_t));
    for (const auto& part : *m_here) write(part.data(), part.size() * sizeof(std::uint64_t));
    write(m_marks.get(), m_markBytes);
}

void LayeredSearch::Resume(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs,
                           LayerPoint at, const ReadBytes& read,
                           const std::vector<Position>& watch) {
    Layer frontier(static_cast<std::size_t>(m_threads));
    // Over several ranks, a rank that refuses its state must not leave the
    // others searching without it: all learn of it before any goes on.
    std::exception_ptr refused;
    try {
        ReadState(pairs, at, read, frontier, seeds.empty() || at.distance < seeds.front().distance);
    } catch (...) {
        if (!m_ranked) throw;
        refused = std::current_exception();
    }
    if (m_ranked) {
        std::uint64_t refusals = refused ? 1 : 0;
        AllReduceSum({&refusals, 1});
        if (refused) std::rethrow_exception(refused);
        if (refusals > 0)
            throw std::invalid_argument("another process refused its share of the state");
    }
    // The seeds up to the layer's distance are in the marks already.
    const auto seed = static_cast<std::size_t>(
        std::upper_bound(seeds.begin(), seeds.end(), at.distance,
                         [](std::int32_t d, const Seed& s) { return d < s.distance; }) -
        seeds.begin());
    Search(seeds, seed, at.distance, frontier, watch, false);
}

void LayeredSearch::ReadState(const std::vector<PegPair>& pairs, LayerPoint at,
                              const ReadBytes& read, Layer& frontier, bool beforeSeeds) {
    if (beforeSeeds || at.blocks > m_blocks)
        throw std::invalid_argument("the layer is not one of this run's");
    Start(pairs);
    std::uint64_t found = 0;
    for (int i = 0; i < m_pairCount; ++i) {
        read(m_twoPeg[i].data(), m_twoPeg[i].size() * sizeof(std::int32_t));
        for (const std::int32_t d : m_twoPeg[i]) {
            if (d > at.distance) throw std::invalid_argument("a distance lies beyond the layer");
            found += d >= 0 ? 1 : 0;
        }
    }
    m_twoPegFound.store(found);
    std::vector<std::uint64_t> blocks(at.blocks);
    read(blocks.data(), blocks.size() * sizeof(std::uint64_t));
    read(m_marks.get(), m_markBytes);
    // Each thread lists the blocks it owns, whatever the count of threads
    // that wrote the state.
    const std::uint8_t listing = ParityFlag(at.distance);
    for (const std::uint64_t block : blocks) {
        if (block >= BlockCount(m_k) || !Owns(block) ||
            !(m_ranked ? List<true>(listing, block) : List(listing, block)))
            throw std::invalid_argument("the layer lists a block twice or one beyond the marks");
        frontier[static_cast<std::size_t>(Owner(block))].push_back(block);
    }
}

void LayeredSearch::Search(const std::vector<Seed>& seeds, std::size_t seed, std::int32_t distance,
                           Layer& frontier, const std::vector<Position>& watch, bool toTheEnd) {
    Crew crew(m_threads);
    Layer next(static_cast<std::size_t>(m_threads));
    for (;;) {
        for (; seed < seeds.size() && seeds[seed].distance <= distance; ++seed) {
            const Position x = seeds[seed].position;
            const std::uint64_t block = x >> kBlockBits;
            if (Owns(block) && TryMark(x, distance % 3)) {
                if (m_ranked ? List<true>(ParityFlag(distance), block)
                             : List(ParityFlag(distance), block))
                    frontier[static_cast<std::size_t>(Owner(block))].push_back(block);
                NoteReached(x, distance);
            }
        }
        std::size_t size = 0;  // blocks in the frontier
        for (const auto& part : frontier) size += part.size();
        const Agreed agreed = ThisLayer(size, watch, toTheEnd);
        m_peakBytes = std::max(m_peakBytes, Bytes(frontier, next));
        m_here = &frontier;
        m_hereDistance = distance;
        const End end = EndAfterLayer(distance, agreed, seed < seeds.size(), watch, toTheEnd);
        m_here = nullptr;
        if (end != End::No) {
            m_stopped = end == End::Stopped;
            break;
        }
        if (agreed.blocks == 0) {
            distance = seeds[seed].distance;
            continue;
        }
        ExpandLayer(frontier, next, distance + 1, size, crew);
        frontier.swap(next);
        ++distance;
    }
    m_peakBytes = std::max(m_peakBytes, Bytes(frontier, next));
    // Counted once at the end: cheaper than counting each find. A stopped
    // run is left at once, its count unused.
    if (m_stopped) return;
    for (std::uint64_t word = 0; word < m_markBytes / sizeof(std::uint64_t); word += 2) {
        const std::uint64_t unreached = m_marks[word] & m_marks[word + 1];
        m_reached +=
            static_cast<std::uint64_t>(std::popcount(~unreached & m_inBlock[(word >> 1) & 3]));
    }
    if (m_ranked) ShareResults();
}

void LayeredSearch::ShareResults() {
    const auto started = std::chrono::steady_clock::now();
    AllReduceSum({&m_reached, 1});
    m_traffic.exchangeSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

LayeredSearch::Agreed LayeredSearch::ShareFound(const Agreed& mine) {
    // Each rank finds the kept distances of its own blocks; sent to every
    // other rank after each layer, they make every rank's tables whole
    // between two layers, as one process's are: the callbacks may read
    // them, and they count what is found alike everywhere. What the ranks
    // must agree on goes first, in the same message.
    const auto started = std::chrono::steady_clock::now();
    const auto bytes = m_found.size() * sizeof(Found);
    std::vector<Exchange::Buffer> out(static_cast<std::size_t>(m_exchange->size()));
    for (auto& buffer : out) {
        buffer.resize(sizeof mine + bytes);
        std::memcpy(buffer.data(), &mine, sizeof mine);
        if (bytes > 0) std::memcpy(buffer.data() + sizeof mine, m_found.data(), bytes);
    }
    m_found.clear();
    m_traffic.bytesSent += (sizeof mine + bytes) * (out.size() - 1);
    Agreed all;
    const std::vector<Exchange::Buffer> received = m_exchange->AllToAll(std::move(out));
    for (std::size_t from = 0; from < received.size(); ++from) {
        const Exchange::Buffer& in = received[from];
        if (in.size() < sizeof mine || (in.size() - sizeof mine) % sizeof(Found) != 0)
            throw std::runtime_error("a rank sent part of a distance");
        Agreed theirs;
        std::memcpy(&theirs, in.data(), sizeof theirs);
        all.blocks += theirs.blocks;
        all.asked |= theirs.asked;
        all.watched += theirs.watched;
        if (static_cast<int>(from) == m_rank) continue;  // its own finds are in already
        for (std::size_t at = sizeof mine; at < in.size(); at += sizeof(Found)) {
            Found f;
            std::memcpy(&f, in.data() + at, sizeof f);
            if (f.pair < 0 || f.pair >= m_pairCount || f.mask >= TwoPegCount())
                throw std::runtime_error("a rank sent a distance of no kept position");
            std::int32_t& d = m_twoPeg[f.pair][f.mask];
            if (d >= 0) continue;  // (never: each position is one rank's)
            d = f.distance;
            m_twoPegFound.fetch_add(1, std::memory_order_relaxed);
        }
    }
    m_traffic.exchangeSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return all;
}

int LayeredSearch::AgreedLeast(int i) {
    std::uint64_t least = static_cast<std::uint64_t>(i);
    m_exchange->AllReduceMin({&least, 1});
    return static_cast<int>(least);
}

void LayeredSearch::AllReduceSum(std::span<std::uint64_t> values) {
    m_exchange->AllReduceSum(values);
}

}  // namespace pz::solver
