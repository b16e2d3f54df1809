/*
 * Computes the least move count, and on request the moves, by running one DistributedPass over the
 * smaller disks two or three times. In Run, TryMark fills each part's next list from local steps,
 * received steps and seeds, and a swap then makes it the current layer. Each Run wipes the marks
 * and two-peg distances of the one before, so whatever a later pass needs must be copied or walked
 * back first; traffic, reached count and peak bytes accumulate instead. Run, StepBack and
 * SolveDistributed make collective calls, so every rank has to reach them in the same order with
 * the same arguments.
 */
#include "solver/DistributedSearch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace pz::solver {

namespace {

constexpr PegPair kEndPegs{0, 3};    // the positions B, while disk n moves 1->2
constexpr PegPair kRightPegs{2, 3};  // the positions A, while disk n moves 0->1
constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
// A part's offsets are 32 bits wide.
constexpr int kMaxPartDisks = 16;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The largest of a value over every rank (the exchange reduces by min).
std::uint64_t MaxOverRanks(Exchange& exchange, std::uint64_t value) {
    // Complementing reverses the order of unsigned values, so the least complement belongs to the
    // greatest value: of 5 and 9, ~9 is the smaller, and complementing it again gives 9.
    std::uint64_t complement = ~value;
    exchange.AllReduceMin({&complement, 1});
    return ~complement;
}

}  // namespace

// For k = 20 this gives 4 cutting disks, hence 256 parts of 4^16 positions; for k = 1 the outer
// min brings the usual two down to 1.
int DefaultCutDisks(int k) { return std::min(k, std::max(2, k - kMaxPartDisks)); }

// Members are initialised in the order of their declaration, and m_shift reads m_cut while
// m_offsetMask reads m_shift, so those three must stay declared in that order.
DistributedPass::DistributedPass(int k, Exchange& exchange, int cutDisks)
    : m_k(k),
      m_exchange(exchange),
      m_cut(cutDisks < 0 ? DefaultCutDisks(k) : std::min(cutDisks, k)),
      m_shift(2 * (k - m_cut)),
      m_low(LowBits(k)),
      m_offsetMask((std::uint64_t{1} << m_shift) - 1) {
    if (k < 0 || k > kExactMaxDisks - 1) throw std::invalid_argument("disk count out of range");
    if (k - m_cut > kMaxPartDisks)
        throw std::invalid_argument("parts of more than 4^16 positions: cut by more disks");
    const std::uint64_t parts = std::uint64_t{1} << (2 * m_cut);
    const std::uint64_t perPart = std::uint64_t{1} << m_shift;
    // Parts are dealt out in turn: with 16 parts and 3 ranks, rank 1 holds parts 1, 4, 7, 10 and
    // 13 at indices 0 to 4 of m_parts. Run picks the receiver of a step by the same modulo, so the
    // two must change together.
    m_local.assign(parts, -1);
    for (std::uint64_t p = 0; p < parts; ++p) {
        if (static_cast<int>(p % static_cast<std::uint64_t>(exchange.size())) != exchange.rank())
            continue;
        m_local[p] = static_cast<int>(m_parts.size());
        m_parts.emplace_back();
        // Rounded up, so that a part of fewer than 32 positions still gets one whole word.
        m_parts.back().marks.resize((perPart + 31) / 32);
    }
}

// x must be owned: for another rank's part m_local is -1, which is no valid index. The low five
// bits of the offset pick the mark in its word, so offset 70 is mark 6 of word 2, at bits 12 and
// 13.
int DistributedPass::MarkOf(Position x) const {
    const Part& part = m_parts[static_cast<std::size_t>(m_local[PartOf(x)])];
    const std::uint32_t off = OffsetOf(x);
    return static_cast<int>((part.marks[off >> 5] >> (2 * (off & 31))) & 3);
}

bool DistributedPass::TryMark(Position x, std::int32_t d) {
    Part& part = m_parts[static_cast<std::size_t>(m_local[PartOf(x)])];
    const std::uint32_t off = OffsetOf(x);
    std::uint64_t& word = part.marks[off >> 5];
    const int shift = 2 * static_cast<int>(off & 31);
    // The first mark stands. Layers come in order of distance, so it is the shortest one, and a
    // position reached again from another neighbour, rank or seed is neither listed nor counted
    // twice.
    if (((word >> shift) & 3) != 3) return false;
    // Unreached is 3 (both bits set): clearing the bits d mod 3 lacks writes it.
    word ^= static_cast<std::uint64_t>(3 ^ (d % 3)) << shift;
    part.next.push_back(off);
    if (m_pair != nullptr) {
        // The marks keep distances only mod 3, so the full distance of a position on the pair has
        // to be stored now, while d is known.
        const std::uint64_t mask = TwoPegMask(*m_pair, x, m_k);
        if (mask != kNotOnPair) {
            m_twoPeg[mask] = d;
            ++m_pairFound;
        }
    }
    if (!m_watch.empty() && std::binary_search(m_watch.begin(), m_watch.end(), x)) ++m_watchFound;
    return true;
}

void DistributedPass::Reset(const PegPair* pair, const std::vector<Position>& watch) {
    for (Part& part : m_parts) {
        std::fill(part.marks.begin(), part.marks.end(), ~std::uint64_t{0});
        part.layer.clear();
        part.next.clear();
    }
    m_pair = nullptr;
    if (pair != nullptr) {
        // A copy is kept because TryMark reads the pair through m_pair during the whole run;
        // m_pair thus points into this object, not at the caller's.
        m_pairCopy = *pair;
        m_pair = &m_pairCopy;
    }
    m_twoPeg.assign(pair != nullptr ? std::uint64_t{1} << m_k : 0, -1);
    m_pairFound = 0;
    m_watch = watch;
    std::sort(m_watch.begin(), m_watch.end());
    // Run ends when the number found equals the size of this list, and TryMark counts a position
    // once. A duplicate left in would keep the two from ever being equal; the sorting also serves
    // the binary search.
    m_watch.erase(std::unique(m_watch.begin(), m_watch.end()), m_watch.end());
    m_watchFound = 0;
}

void DistributedPass::AccountBytes(std::uint64_t besides) {
    std::uint64_t bytes = besides + m_twoPeg.capacity() * sizeof(std::int32_t);
    for (const Part& part : m_parts) {
        // Capacities are counted, not sizes, since the lists keep their memory when cleared.
        bytes += part.marks.capacity() * sizeof(std::uint64_t) +
                 (part.layer.capacity() + part.next.capacity()) * sizeof(std::uint32_t);
    }
    m_peakBytes = std::max(m_peakBytes, bytes);
}

void DistributedPass::Run(const std::vector<LayeredSearch::Seed>& seeds, const PegPair* pair,
                          const std::vector<Position>& watch) {
    Reset(pair, watch);
    const int ranks = m_exchange.size();
    std::size_t nextSeed = 0;
    // Seeds of this rank's parts at distance d join the layer of d.
    auto plant = [&](std::int32_t d) {
        // The index moves past seeds of other ranks too, so nextSeed is the same everywhere and
        // the ranks agree on skipping ahead or stopping. One forward sweep suffices only because
        // the seeds are sorted by distance.
        for (; nextSeed < seeds.size() && seeds[nextSeed].distance <= d; ++nextSeed) {
            if (seeds[nextSeed].distance == d && Owns(seeds[nextSeed].position))
                TryMark(seeds[nextSeed].position, d);
        }
    };
    auto advance = [this] {
        for (Part& part : m_parts) {
            part.layer.swap(part.next);
            part.next.clear();
        }
    };
    std::int32_t layer = seeds.empty() ? 0 : seeds.front().distance;
    plant(layer);
    advance();
    std::uint64_t reached = 0;
    std::vector<std::vector<Position>> out(static_cast<std::size_t>(ranks));
    for (;;) {
        // Every rank sees the same three sums, so all stop after the same layer.
        std::uint64_t local = 0;
        for (const Part& part : m_parts) local += part.layer.size();
        std::uint64_t sums[3] = {local, m_pairFound, m_watchFound};
        const auto waited = std::chrono::steady_clock::now();
        m_exchange.AllReduceSum(sums);
        m_traffic.exchangeSeconds += SecondsSince(waited);
        reached += sums[0];
        AccountBytes();
        // The sum reaches 2^k when each position on the pair has been marked by its owner. The
        // test comes between layers, so all nearer positions are marked as well, which a walk back
        // relies on.
        if (m_pair != nullptr && sums[1] == m_twoPeg.size()) break;
        if (!m_watch.empty() && sums[2] == m_watch.size()) break;
        if (sums[0] == 0) {
            if (nextSeed == seeds.size()) break;
            // Nothing in this layer: on to the next seeds' distance.
            layer = seeds[nextSeed].distance - 1;
        }
        const std::int32_t d = layer + 1;
        std::uint64_t sentThisLayer = 0;
        // Runs over global part numbers, not over m_parts, because the number supplies the top
        // bits of a position: with a shift of 4, part 5 and offset 3 make position 83.
        for (std::size_t p = 0; p < m_local.size(); ++p) {
            if (m_local[p] < 0) continue;
            Part& part = m_parts[static_cast<std::size_t>(m_local[p])];
            const Position base = static_cast<Position>(p) << m_shift;
            for (const std::uint32_t off : part.layer) {
                Position steps[3];
                const int count = SingleSteps(base | off, m_low, steps);
                for (int i = 0; i < count; ++i) {
                    const std::uint64_t to = PartOf(steps[i]);
                    if (m_local[to] >= 0) {
                        // This appends to a next list, never to the layer being iterated, so the
                        // loop over part.layer stays valid.
                        TryMark(steps[i], d);
                    } else {
                        out[to % static_cast<std::uint64_t>(ranks)].push_back(steps[i]);
                    }
                }
            }
            part.layer.clear();
        }
        // The crossing steps, each position once, to the owners of their parts.
        std::vector<Exchange::Buffer> send(static_cast<std::size_t>(ranks));
        for (int r = 0; r < ranks; ++r) {
            std::vector<Position>& steps = out[static_cast<std::size_t>(r)];
            // Several positions of a layer may step to the same place; sorting and removing
            // repeats sends it once from here. Copies from different ranks are dropped by TryMark.
            std::sort(steps.begin(), steps.end());
            steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
            Exchange::Buffer& bytes = send[static_cast<std::size_t>(r)];
            bytes.resize(steps.size() * sizeof(Position));
            // The guard matters because an empty vector's data() may be null, which memcpy must
            // not be given even for zero bytes.
            if (!steps.empty()) std::memcpy(bytes.data(), steps.data(), bytes.size());
            // The buffer for this rank itself is always empty, as steps into its own parts were
            // marked directly, so the sum covers other ranks only.
            sentThisLayer += bytes.size();
            steps.clear();
        }
        const auto exchanged = std::chrono::steady_clock::now();
        const std::vector<Exchange::Buffer> received = m_exchange.AllToAll(std::move(send));
        m_traffic.exchangeSeconds += SecondsSince(exchanged);
        for (const Exchange::Buffer& bytes : received) {
            for (std::size_t at = 0; at + sizeof(Position) <= bytes.size(); at += sizeof(Position)) {
                Position x;
                std::memcpy(&x, bytes.data() + at, sizeof x);
                // TryMark would index m_parts with -1 for a part held elsewhere, so ownership is
                // checked first.
                if (!Owns(x)) throw std::logic_error("a crossing step sent to a rank not its owner");
                TryMark(x, d);
            }
        }
        // Seeds of distance d must be planted before advance() so that they share a layer with the
        // positions reached by a step at d. A seed already reached as cheaply or more cheaply is
        // ignored by TryMark.
        plant(d);
        AccountBytes();
        advance();
        layer = d;
        ++m_traffic.layers;
        m_traffic.bytesSent += sentThisLayer;
        m_traffic.mostBytesInLayer = std::max(m_traffic.mostBytesInLayer, sentThisLayer);
    }
    m_reached += reached;
    if (m_pair == nullptr) return;
    // Each position has one owner, which alone found its distance.
    std::vector<std::uint64_t> distances(m_twoPeg.size());
    // Ranks that did not find a position offer the largest value, so the owner's distance wins the
    // minimum: 7 on one rank and -1 on the others becomes 7 everywhere. It stays -1 if no rank
    // reached it.
    for (std::size_t i = 0; i < distances.size(); ++i)
        distances[i] = m_twoPeg[i] < 0 ? kUnreached : static_cast<std::uint64_t>(m_twoPeg[i]);
    m_exchange.AllReduceMin(distances);
    for (std::size_t i = 0; i < distances.size(); ++i) {
        m_twoPeg[i] = distances[i] == kUnreached ? -1 : static_cast<std::int32_t>(distances[i]);
    }
    AccountBytes(distances.capacity() * sizeof(std::uint64_t));
}

Position DistributedPass::StepBack(Position x, std::int32_t v) {
    Position steps[3];
    const int count = SingleSteps(x, m_low, steps);
    // Adding 2 is subtracting 1 mod 3 without a negative operand: v = 6 gives 2, the residue of 5.
    // Neighbours' distances differ by at most one, so v - 1, v and v + 1 have different residues,
    // and the mark 3 of an unreached position never matches.
    const int want = (v + 2) % 3;
    // The largest value, so it loses to any real neighbour and survives the reduction only when no
    // rank has a candidate; WalkBack then returns an empty path.
    std::uint64_t best = kNoPosition;
    for (int i = 0; i < count; ++i) {
        if (Owns(steps[i]) && MarkOf(steps[i]) == want) best = std::min(best, steps[i]);
    }
    m_exchange.AllReduceMin({&best, 1});
    return best;
}

ExactSolution SolveDistributed(int n, Exchange& exchange, bool withMoves, int cutDisks,
                               DistributedTraffic* traffic) {
    if (n < 0 || n > kExactMaxDisks) throw std::invalid_argument("disk count out of range");
    const auto started = std::chrono::steady_clock::now();
    ExactSolution result;
    result.n = n;
    result.stats.threads = 1;
    if (n == 0) return result;
    const int k = n - 1;
    const std::uint64_t full = (std::uint64_t{1} << k) - 1;
    DistributedPass pass(k, exchange, cutDisks);

    // Pass 1: from the start to every position A.
    pass.Run({{Position{0}, 0}}, &kRightPegs);
    // A copy, not a reference, because the next Run overwrites these distances while toA is needed
    // until the end.
    const std::vector<std::int32_t> toA = pass.TwoPegDistances();

    // Pass 2: F of every position B, from every A at its distance.
    std::vector<LayeredSearch::Seed> seeds;
    for (std::uint64_t a = 0; a <= full; ++a) {
        if (toA[a] >= 0) seeds.push_back({TwoPegPosition(kRightPegs, a, k), toA[a]});
    }
    // Run takes seeds in order of distance. Every rank starts from the same gathered distances and
    // so builds the same list.
    std::stable_sort(seeds.begin(), seeds.end(),
                     [](const auto& x, const auto& y) { return x.distance < y.distance; });
    pass.Run(seeds, &kEndPegs);
    std::int64_t best = -1;
    std::uint64_t bestMask = 0;
    for (std::uint64_t b = 0; b <= full; ++b) {
        const std::int64_t f = pass.TwoPegDistance(b);
        // The mirror of B has the complementary mask: with k = 2, mask 01 pairs with 10.
        const std::int64_t g = pass.TwoPegDistance(full ^ b);
        if (f < 0 || g < 0) continue;
        // The strict comparison keeps the lowest mask among equals, so every rank picks the same B
        // and the walks below stay in step.
        if (best < 0 || f + g < best) {
            best = f + g;
            bestMask = b;
        }
    }
    if (best < 0) throw std::logic_error("no pair of positions reached");
    // The 3 counts the moves of disk n itself. For n = 1 there are no smaller disks, best is 0 and
    // the minimum is 3.
    result.minimum = 3 + best;

    if (withMoves) {
        // From B and mirror B back to their A, with the marks of pass 2.
        auto seedA = [&](Position x, std::int32_t v) {
            const std::uint64_t a = TwoPegMask(kRightPegs, x, k);
            // The distances must agree too: a position A that pass 2 reached more cheaply from
            // another seed is only a point on the way, not the start of this path.
            return a != kNotOnPair && toA[a] == v;
        };
        const Position b = TwoPegPosition(kEndPegs, bestMask, k);
        // Both walks have to come before pass 3, which resets the marks and two-peg distances they
        // read.
        const std::vector<Position> fromB = pass.WalkBack(b, pass.TwoPegDistance(bestMask), seedA);
        const std::vector<Position> fromMirrorB =
            pass.WalkBack(Mirror(b, k), pass.TwoPegDistance(full ^ bestMask), seedA);
        if (fromB.empty() || fromMirrorB.empty()) throw std::logic_error("no way back to a seed");

        // Pass 3: from the start as far as both A, and back from them.
        const Position a1 = fromB.back();
        const Position a2 = fromMirrorB.back();
        // Without a pair this run keeps no full distances, so the walks below take theirs from
        // toA. The two positions may be the same one; Reset then watches it once.
        pass.Run({{Position{0}, 0}}, nullptr, {a1, a2});
        auto atStart = [](Position x, std::int32_t) { return x == 0; };
        auto distanceOf = [&](Position a) { return toA[TwoPegMask(kRightPegs, a, k)]; };
        const std::vector<Position> toA1 = pass.WalkBack(a1, distanceOf(a1), atStart);
        const std::vector<Position> toA2 = pass.WalkBack(a2, distanceOf(a2), atStart);
        if (toA1.empty() || toA2.empty()) throw std::logic_error("no way back to the start");
        result.moves = JoinPaths(n, toA1, fromB, fromMirrorB, toA2);
    }
    // A collective call, so no rank may skip it. The peak is that of the fullest rank, whereas the
    // seconds below are each rank's own.
    result.stats.peakBytes = MaxOverRanks(exchange, pass.peakBytes());
    result.stats.positions = pass.reached();
    result.stats.seconds = SecondsSince(started);
    if (traffic != nullptr) *traffic = pass.traffic();
    return result;
}

std::uint64_t DistributedSearchBytes(int n, int ranks) {
    if (n <= 1) return 1;
    const int k = n - 1;
    const int cut = DefaultCutDisks(k);
    const std::uint64_t parts = std::uint64_t{1} << (2 * cut);
    // Rounded up to the share of the rank holding the most parts: 16 parts over 3 ranks give 6.
    // ranks must be at least 1.
    const std::uint64_t owned = (parts + static_cast<std::uint64_t>(ranks) - 1) / ranks;
    const std::uint64_t positions = owned << (2 * (k - cut));
    // 2 bits a position; the two-peg distances, their copy, the seeds and
    // the buffer that gathers them.
    const std::uint64_t marks = std::max<std::uint64_t>(positions / 4, 8);
    // Not divided by the ranks, because each of them holds the gathered distances and the seed
    // list in full.
    const std::uint64_t twoPeg = (std::uint64_t{1} << k) *
                                 (2 * sizeof(std::int32_t) + sizeof(LayeredSearch::Seed) +
                                  sizeof(std::uint64_t));
    // Two layers of 4-byte offsets: measured at 0.25, 0.13 and 0.09 bytes a
    // position of a rank's parts for 12, 14 and 16 disks (one rank and two
    // alike), less as n grows; planned at 1/6 byte, with a floor for small n.
    const std::uint64_t lists = positions / 6 + (std::uint64_t{1} << 20);
    return marks + twoPeg + lists;
}

}  // namespace pz::solver
