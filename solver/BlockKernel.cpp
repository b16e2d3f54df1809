#include "solver/BlockKernel.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "solver/StepMasks.h"

namespace pz::solver {

using namespace block;

namespace {

// Sorting a layer by address pays only where the marks span more huge pages
// than the processor's table of translations holds (2,048): a slice search
// of 4^18 positions (16 GiB) ran its largest layers in 70 s sorted against
// 105 s not, but one of 4^17 (4 GiB) took 100 s sorted against 86 s not,
// of 4^16 5 to 13 % longer sorted, and on one thread at 4^14 and below the
// sort alone was a sixteenth of the time.
constexpr std::uint64_t kSortBeyondBytes = std::uint64_t{4} << 30;
// The blocks of a thread's part of a layer from which the sort pays there.
constexpr std::size_t kSortFromBlocks = std::size_t{1} << 12;
// The block index's bit where the pegs of the three disks that deal a
// layer's blocks to the threads begin: disk 9 (disk 5 is bit 0).
constexpr int kOwnerShift = 8;

}  // namespace

std::uint64_t BlockKernel::BlockCount(int k) {
    return std::max<std::uint64_t>(1, (std::uint64_t{1} << (2 * k)) >> kBlockBits);
}

BlockKernel::BlockKernel(int k, int threads, int rank, int ranks, int cutDisks)
    : m_k(k), m_threads(threads), m_ranked(ranks > 1), m_rank(rank), m_ranks(ranks),
      m_low(LowBits(k)) {
    m_blocks = BlockCount(k);
    if (m_ranked) {
        const int blockBits = std::countr_zero(m_blocks);
        m_partShift = blockBits - 2 * cutDisks;
        m_partMask = (std::uint64_t{1} << m_partShift) - 1;
        std::uint32_t own = 0;
        for (int part = 0; part < 1 << (2 * cutDisks); ++part) {
            const int holder = part % ranks;
            m_partRank.push_back(holder);
            m_partLocal.push_back(holder == m_rank ? own++ : 0);
        }
        m_blocks = std::uint64_t{own} << m_partShift;
        m_rankMail.resize(static_cast<std::size_t>(m_threads));
        for (auto& out : m_rankMail) out.resize(static_cast<std::size_t>(ranks));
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
    sortFrom = m_markBytes > kSortBeyondBytes ? kSortFromBlocks : SIZE_MAX;
    // The threads share a layer by the pegs of disks 9, 10 and 11 where the
    // space has them (and a rank's parts, cut by larger disks still, leave
    // them whole), or else of the largest three below the parts.
    const int ownerRoom = (m_ranked ? m_partShift : std::countr_zero(m_blocks)) - 6;
    m_places.marks = m_marks.get();
    m_places.listed = m_listed.get();
    m_places.partLocal = m_partLocal.data();
    m_places.partShift = m_partShift;
    m_places.partMask = m_partMask;
    m_places.ownerShift = std::max(0, std::min(kOwnerShift, ownerRoom));
    m_places.threads = m_threads;
    m_places.flagsApart = m_threads > 1 && m_blocks >= 64;
    m_places.flagStride = m_blocks >> 6;
    m_mail.resize(static_cast<std::size_t>(m_threads));
    for (auto& out : m_mail) out.resize(static_cast<std::size_t>(m_threads));
    m_sortScratch.resize(static_cast<std::size_t>(m_threads));
}

void BlockKernel::KeepPairs(const std::vector<PegPair>& pairs) {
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

bool BlockKernel::TryMark(Position x, int value) {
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

void BlockKernel::NoteTwoPeg(std::uint64_t block, int w, std::uint64_t fresh,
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

void BlockKernel::NoteReached(Position x, std::int32_t distance) {
    for (int i = 0; i < m_pairCount; ++i) NoteOnPair(i, x, distance);
}

void BlockKernel::NoteOnPair(int pair, Position x, std::int32_t distance) {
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

void BlockKernel::Start(const std::vector<PegPair>& pairs) {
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
    m_expanded.store(0);
    m_found.clear();
}

void BlockKernel::Seed(Position x, std::int32_t distance, LayerBlocks& layer) {
    const std::uint64_t block = x >> kBlockBits;
    if (!Owns(block) || !TryMark(x, distance % 3)) return;
    if (m_ranked ? SetListed<true>(ParityFlag(distance), block)
                 : SetListed(ParityFlag(distance), block))
        layer[static_cast<std::size_t>(Owner(block))].push_back(block);
    NoteReached(x, distance);
}

bool BlockKernel::ListRead(std::uint64_t block, std::int32_t distance, LayerBlocks& layer) {
    const std::uint8_t listing = ParityFlag(distance);
    if (block >= BlockCount(m_k) || !Owns(block) ||
        !(m_ranked ? SetListed<true>(listing, block) : SetListed(listing, block)))
        return false;
    layer[static_cast<std::size_t>(Owner(block))].push_back(block);
    return true;
}

void BlockKernel::TakeFound(const KeptFind& f) {
    if (f.pair < 0 || f.pair >= m_pairCount || f.mask >= std::uint64_t{1} << m_k)
        throw std::runtime_error("a rank sent a distance of no kept position");
    std::int32_t& d = m_twoPeg[f.pair][f.mask];
    if (d >= 0) return;  // (never: each position is one rank's)
    d = f.distance;
    m_twoPegFound.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t BlockKernel::CountReached() const {
    std::uint64_t reached = 0;
    for (std::uint64_t word = 0; word < m_markBytes / sizeof(std::uint64_t); word += 2) {
        const std::uint64_t unreached = m_marks[word] & m_marks[word + 1];
        reached +=
            static_cast<std::uint64_t>(std::popcount(~unreached & m_inBlock[(word >> 1) & 3]));
    }
    return reached;
}

std::uint64_t BlockKernel::Bytes(const LayerBlocks& a, const LayerBlocks& b) const {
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

}  // namespace pz::solver
