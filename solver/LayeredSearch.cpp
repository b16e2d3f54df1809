/*
 * Drives the block kernel through a breadth-first search, layer by layer. Run and Resume both end
 * in Search, which enters the seeds due, agrees with the other ranks on the layer, decides whether
 * to end, and expands. Begin, Step and Finish do the same work one layer at a time for a caller
 * that decides itself when to end. Both ways use the one kernel, which Start resets, so an object
 * carries one search at a time.
 */
#include "solver/LayeredSearch.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <stdexcept>
#include <thread>

#include "solver/LayerState.h"
#include "solver/SearchThreads.h"
#include "solver/StepMasks.h"

namespace pz::solver {

namespace {

// Called in the initializer of the first member, so a bad count throws before the kernel is built
// from it.
int CheckedDisks(int k) {
    if (k < 0 || k > LayeredSearch::kMaxDisks)
        throw std::invalid_argument("disk count out of range");
    return k;
}

// Zero or a negative count asks for the hardware's; hardware_concurrency may answer 0 when it
// cannot tell, hence the floor of 1.
int ThreadCount(int threads) {
    const unsigned hardware = std::thread::hardware_concurrency();
    return threads > 0 ? threads : static_cast<int>(std::max(1U, hardware));
}

}  // namespace

// m_ranks is declared before m_kernel and must stay so: the kernel's arguments ask it for the rank
// and the number of ranks.
LayeredSearch::LayeredSearch(int k, int threads, Exchange* exchange)
    : m_k(CheckedDisks(k)), m_threads(ThreadCount(threads)), m_low(LowBits(k)), m_ranks(exchange),
      m_kernel(k, m_threads, m_ranks.rank(), m_ranks.shared() ? m_ranks.ranks() : 1,
               m_ranks.shared() ? CutDisks(k, m_ranks.ranks()) : 0) {}

// Gathers what this rank knows of the layer and, over several ranks, merges it with the others'
// tallies. The distances other ranks found enter the kernel here, so this must come before
// EndAfterLayer compares TwoPegFound with the full count.
LayerTally LayeredSearch::ThisLayer(std::size_t blocks, const std::vector<Position>& watch,
                                    bool toTheEnd) {
    LayerTally mine;
    mine.blocks = blocks;
    mine.asked = m_ask ? m_ask() : 0;
    // Each watched position is counted by the rank that holds it.
    if (!toTheEnd && !watch.empty()) {
        mine.watched = static_cast<std::uint64_t>(
            std::count_if(watch.begin(), watch.end(), [&](Position w) { return MarkOf(w) != 3; }));
    }
    if (!m_ranks.shared()) return mine;
    return m_ranks.ShareFound(mine, m_kernel.found(),
                              [this](const KeptFind& f) { m_kernel.TakeFound(f); });
}

LayeredSearch::End LayeredSearch::EndAfterLayer(std::int32_t distance, const LayerTally& agreed,
                                                bool seedsLeft, const std::vector<Position>& watch,
                                                bool toTheEnd) {
    // Asked after every layer, the last one included, so that the ranks can
    // agree on it with what they share anyway; a stop on the last layer is
    // a stop too, and a resumption there ends at once.
    if (m_stop && m_stop(agreed.asked)) return End::Stopped;
    if (agreed.blocks == 0 && !seedsLeft) return End::NothingLeft;
    if (!toTheEnd) {
        // Without watched positions the goal is 2^k distances for each pair, such as 2 << 3 = 16
        // for two pairs of 3 disks. A position watched twice does no harm, being counted twice on
        // both sides.
        const bool found =
            watch.empty()
                ? m_kernel.TwoPegFound() == static_cast<std::uint64_t>(m_kernel.pairCount()) << m_k
                : agreed.watched == watch.size();
        if (found) return End::Found;
    }
    // Reached only when no earlier rule has ended the run, so the callback does not hear of a
    // layer that ended it otherwise.
    if (m_enough && m_enough(distance)) return End::Enough;
    return End::No;
}

// m_peakBytes is not reset, so the peak spans all the runs of this object.
void LayeredSearch::Start(const std::vector<PegPair>& pairs) {
    m_kernel.Start(pairs);
    m_reached = 0;
    m_stopped = false;
}

void LayeredSearch::Run(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs,
                        const std::vector<Position>& watch, bool toTheEnd) {
    Start(pairs);
    LayerBlocks frontier(static_cast<std::size_t>(m_threads));
    // The first seed's distance is the first layer's, which is why the seeds must be sorted.
    // Without seeds the layer at 0 is empty and the search ends there.
    Search(seeds, 0, seeds.empty() ? 0 : seeds.front().distance, frontier, watch, toTheEnd);
}

std::uint64_t LayeredSearch::BlockCount(int k) { return BlockKernel::BlockCount(k); }

// Looks for at least four parts a rank, so that the shares come out nearly even: 5 ranks need 20
// parts, so the cut goes from 2 (16 parts) to 3 (64). The bound k - 7 then wins for small spaces:
// 8 disks are cut by 1 at most, 7 disks not at all.
int LayeredSearch::CutDisks(int k, int ranks) {
    if (ranks <= 1) return 0;
    int cut = 2;
    while (cut < k && (std::int64_t{1} << (2 * cut)) < 4 * std::int64_t{ranks}) ++cut;
    // A part of fewer than 64 blocks would not list its flags the way
    // the kernel spreads them; so small a space is not worth dealing out.
    return std::max(0, std::min(cut, k - 7));
}

std::uint64_t LayeredSearch::PlannedBytes(int k, std::uint64_t tableBytes, int ranks) {
    const std::uint64_t positions = std::uint64_t{1} << (2 * k);
    // Of 4^cut parts, the first rank holds the most.
    const int cut = CutDisks(k, ranks);
    const std::uint64_t parts = std::uint64_t{1} << (2 * cut);
    // Rounded up, for the rank with the most parts: 16 parts over 3 ranks make 6.
    const std::uint64_t own = (parts + static_cast<std::uint64_t>(std::max(ranks, 1)) - 1) /
                              static_cast<std::uint64_t>(std::max(ranks, 1));
    // 2 bits a position, and a byte of flags for each block of 256 of them.
    const std::uint64_t marks = std::max<std::uint64_t>(positions / 4 / parts * own, 64);
    const std::uint64_t flags = std::max<std::uint64_t>(positions / 256 / parts * own, 1);
    // The lists of two layers and the threads' mail took 0.017 to 0.03 bytes
    // a position for 14 to 16 disks with two threads (a 2 MiB floor below);
    // planned at a little above the most.
    const std::uint64_t lists = positions / 32 + (std::uint64_t{4} << 20);
    // Only marks and flags shrink with more ranks. The pair tables are whole on every rank, and
    // the lists are planned for the whole space.
    return marks + flags + (std::uint64_t{1} << k) * tableBytes + lists;
}

// For the whole space held by one process: a block's 256 positions at 2 bits each are eight 64-bit
// words. The member below takes the size of this rank's marks instead.
std::uint64_t LayeredSearch::StateBytes(int k, int pairs, std::uint64_t blocks) {
    return LayerStateBytes(k, pairs, blocks, BlockCount(k) * 8 * sizeof(std::uint64_t));
}

std::uint64_t LayeredSearch::StateBytes(int pairs, std::uint64_t blocks) const {
    return LayerStateBytes(m_k, pairs, blocks, m_kernel.markBytes());
}

LayeredSearch::LayerPoint LayeredSearch::Here() const {
    if (m_here == nullptr) throw std::logic_error("no run waits between two layers");
    std::uint64_t blocks = 0;
    for (const auto& part : *m_here) blocks += part.size();
    return {m_hereDistance, blocks};
}

void LayeredSearch::WriteState(const WriteBytes& write) const {
    if (m_here == nullptr) throw std::logic_error("no run waits between two layers");
    WriteLayerState(m_kernel, *m_here, write);
}

void LayeredSearch::Resume(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs,
                           LayerPoint at, const ReadBytes& read,
                           const std::vector<Position>& watch) {
    LayerBlocks frontier(static_cast<std::size_t>(m_threads));
    // Over several ranks, a rank that refuses its state must not leave the
    // others searching without it: all learn of it before any goes on.
    std::exception_ptr refused;
    try {
        const bool beforeSeeds = seeds.empty() || at.distance < seeds.front().distance;
        // The block count is checked before ReadLayerState sizes a buffer by it.
        if (beforeSeeds || at.blocks > m_kernel.blocks())
            throw std::invalid_argument("the layer is not one of this run's");
        Start(pairs);
        ReadLayerState(m_kernel, at.distance, at.blocks, read, frontier);
    } catch (...) {
        if (!m_ranks.shared()) throw;
        refused = std::current_exception();
    }
    if (m_ranks.shared()) {
        std::uint64_t refusals = refused ? 1 : 0;
        m_ranks.Sum({&refusals, 1});
        // The rank that refused rethrows its own error, which names the cause; the others can only
        // report that someone refused.
        if (refused) std::rethrow_exception(refused);
        if (refusals > 0)
            throw std::invalid_argument("another process refused its share of the state");
    }
    // The seeds up to the layer's distance are in the marks already.
    const auto seed = static_cast<std::size_t>(
        std::upper_bound(seeds.begin(), seeds.end(), at.distance,
                         [](std::int32_t d, const Seed& s) { return d < s.distance; }) -
        seeds.begin());
    // Seeds at the layer's own distance are skipped too, since Search enters them before a state
    // can be written. With seeds at 0, 4, 4, 9 and a state at 4, the search goes on from index 3.
    Search(seeds, seed, at.distance, frontier, watch, false);
}

void LayeredSearch::Search(const std::vector<Seed>& seeds, std::size_t seed, std::int32_t distance,
                           LayerBlocks& frontier, const std::vector<Position>& watch,
                           bool toTheEnd) {
    SearchThreads threads(m_threads);
    LayerBlocks next(static_cast<std::size_t>(m_threads));
    for (;;) {
        // Seeds enter before the layer is counted, so they are in the size, in the agreement and
        // in a state written at this layer.
        for (; seed < seeds.size() && seeds[seed].distance <= distance; ++seed)
            m_kernel.Seed(seeds[seed].position, distance, frontier);
        std::size_t size = 0;  // blocks in the frontier
        for (const auto& part : frontier) size += part.size();
        const LayerTally agreed = ThisLayer(size, watch, toTheEnd);
        m_peakBytes = std::max(m_peakBytes, m_kernel.Bytes(frontier, next));
        // Set after ThisLayer, so that a state written now includes the other ranks' finds. The
        // ask callback runs inside ThisLayer and is too early for Here and WriteState.
        m_here = &frontier;
        m_hereDistance = distance;
        const End end = EndAfterLayer(distance, agreed, seed < seeds.size(), watch, toTheEnd);
        m_here = nullptr;
        if (end != End::No) {
            m_stopped = end == End::Stopped;
            break;
        }
        // Tests the agreed count, not this rank's size: a rank with no blocks of its own must
        // still reach ExpandLayer to receive the others' steps. A seed is certainly left, or
        // EndAfterLayer would have ended the run. If the layer at 4 is empty and the next seed is
        // at 9, the search jumps to 9.
        if (agreed.blocks == 0) {
            distance = seeds[seed].distance;
            continue;
        }
        ExpandLayer(frontier, next, distance + 1, size, threads);
        frontier.swap(next);
        ++distance;
    }
    m_peakBytes = std::max(m_peakBytes, m_kernel.Bytes(frontier, next));
    // Counted once at the end: cheaper than counting each find. A stopped
    // run is left at once, its count unused.
    if (m_stopped) return;
    // Each rank counts its own share, so the totals need the sum.
    std::uint64_t counts[2] = {m_kernel.CountReached(), m_kernel.expanded()};
    if (m_ranks.shared()) m_ranks.SumTimed(counts);
    m_reached = counts[0];
    m_expanded = counts[1];
}

LayeredSearch::~LayeredSearch() = default;

// The table has one entry for each block of the whole space. An empty one is accepted over several
// ranks too, as it prunes nothing.
void LayeredSearch::SetPrune(std::vector<std::uint8_t> least, std::int32_t budget) {
    if (m_ranks.shared() && !least.empty())
        throw std::logic_error("a search over several ranks is not pruned");
    if (!least.empty() && least.size() != BlockCount(m_k))
        throw std::invalid_argument("a least bound for every block");
    m_kernel.Prune(std::move(least), budget);
}

void LayeredSearch::Begin(const std::vector<PegPair>& pairs) {
    if (m_ranks.shared()) throw std::logic_error("a search over several ranks runs whole");
    Start(pairs);
    m_stepFrontier.assign(static_cast<std::size_t>(m_threads), {});
    m_stepNext.assign(static_cast<std::size_t>(m_threads), {});
    m_stepDistance = 0;
    // The threads are kept from one stepped run to the next.
    if (!m_stepThreads) m_stepThreads = std::make_unique<SearchThreads>(m_threads);
}

// The distance advances even when the layer is empty, so two searches in lock step keep the same
// count and SeedNow can still enter positions later.
void LayeredSearch::Step() {
    std::size_t size = 0;
    for (const auto& part : m_stepFrontier) size += part.size();
    m_peakBytes = std::max(m_peakBytes, m_kernel.Bytes(m_stepFrontier, m_stepNext));
    if (size > 0) {
        ExpandLayer(m_stepFrontier, m_stepNext, m_stepDistance + 1, size, *m_stepThreads);
    } else {
        // The kernel is not called here, and after the last swap this list may still hold an older
        // layer, which would otherwise come back as the new one.
        for (auto& part : m_stepNext) part.clear();
    }
    m_stepFrontier.swap(m_stepNext);
    ++m_stepDistance;
}

// Step measures memory only before it expands, so the lists of the last layer are measured here.
// Until this call m_reached is the 0 that Start left.
void LayeredSearch::Finish() {
    m_peakBytes = std::max(m_peakBytes, m_kernel.Bytes(m_stepFrontier, m_stepNext));
    m_reached = m_kernel.CountReached();
    m_expanded = m_kernel.expanded();
}

// Compares the two searches' marks 64 positions at a time. Both must have the same number of
// disks, since one block index addresses both arrays. A position takes one bit in each word of a
// pair, and both bits set means not reached, hence ~(their[0] & their[1]).
LayeredSearch::Touch LayeredSearch::TouchingIn(const std::vector<std::uint64_t>& blocks,
                                               const LayeredSearch& other) const {
    Touch touch;
    const int mine = m_stepDistance % 3;
    // One layer back modulo 3, adding 2 so as not to go negative: at distance 7 this is 0, the
    // residue of 6.
    const int behind = (other.m_stepDistance + 2) % 3;
    const std::uint64_t* theirs = other.m_kernel.marks();
    for (const std::uint64_t block : blocks) {
        const std::uint64_t* words = m_kernel.marks() + block * 8;
        for (int w = 0; w < 4; ++w) {
            const std::uint64_t* their = theirs + block * 8 + 2 * w;
            const std::uint64_t met = block::LayerMask(words + 2 * w, mine) &
                                      m_kernel.InBlock(w) & ~(their[0] & their[1]);
            if (met == 0) continue;
            const std::uint64_t late = met & block::LayerMask(their, behind);
            // Block 3, pair 2 and bit 5 make position 768 + 128 + 5 = 901.
            const Position first = block << 8 | static_cast<Position>(w) << 6;
            // The first meeting is kept until a first late one replaces it; after that the
            // position stays.
            if (!touch.any || (late != 0 && !touch.behind))
                touch.at = first | static_cast<Position>(std::countr_zero(late != 0 ? late : met));
            touch.any = true;
            touch.behind = touch.behind || late != 0;
        }
    }
    return touch;
}

// Begin must have come first: it sizes the frontier that look indexes and makes the threads. Each
// call of look writes only its own entry of parts, so no lock is needed.
LayeredSearch::Touch LayeredSearch::Touching(const LayeredSearch& other) const {
    std::vector<Touch> parts(m_stepFrontier.size());
    std::size_t size = 0;
    for (const auto& part : m_stepFrontier) size += part.size();
    const auto look = [&](int t) {
        const auto me = static_cast<std::size_t>(t);
        parts[me] = TouchingIn(m_stepFrontier[me], other);
    };
    // A look at each block of a large layer: on the threads, as its expansion.
    if (m_threads > 1 && size >= m_kernel.parallelFrom) {
        m_stepThreads->RunOnEach(look);
    } else {
        for (int t = 0; t < m_threads; ++t) look(t);
    }
    Touch touch;
    for (const Touch& part : parts) {
        // The same preference as within a part: the first touch found, unless a later part has one
        // that is behind.
        if (!part.any || (touch.any && (touch.behind || !part.behind))) continue;
        touch = part;
    }
    return touch;
}

// Over several ranks `next` is complete only once TradeSteps returns, because the steps mailed to
// this rank are marked and listed at the same nextDistance as its own. Swapping the lists or
// counting the layer has to wait for that.
void LayeredSearch::ExpandLayer(LayerBlocks& frontier, LayerBlocks& next, std::int32_t nextDistance,
                                std::size_t blocks, SearchThreads& threads) {
    m_kernel.ExpandLayer(frontier, next, nextDistance, blocks, threads);
    if (!m_ranks.shared()) return;
    // The steps into other ranks' blocks go to them; theirs into this
    // rank's are marked here.
    m_ranks.TradeSteps([this] { return m_kernel.TakeRankMail(); },
                       [&](const Exchange::Buffer& letters) {
                           m_kernel.MarkRankMail(letters, nextDistance, next);
                       });
}

}  // namespace pz::solver
