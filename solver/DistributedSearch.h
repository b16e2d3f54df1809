// The exact search spread over the ranks of an Exchange (MPI processes, or
// threads in tests), for the same answers as SolveExact: the minimum, and a
// solution the game's rule replays.
//
// The space of the k = n - 1 smaller disks is cut into 4^j parts by the pegs
// of its j largest disks (part = the top 2j bits of a position); part p
// belongs to rank p mod P, which alone keeps its 2-bit marks (distance mod 3,
// 3 for not reached) and its share of each layer, as offsets inside the part.
// A step of a smaller disk stays in its part; a step of one of the j cutting
// disks may land in another rank's part. Each layer is expanded by every rank
// over its own positions; the steps into other ranks' parts are sent to their
// owners in one all-to-all after the layer, and the owners mark those still
// unreached as part of the next layer. Then one all-reduce of a few counts
// tells every rank whether the pass goes on, so all ranks take the same
// number of layers.
//
// The passes are those of ExactSolver.h: from the start to every position A
// on pegs 2 and 3; from every A, seeded at its distance, to every position B
// on pegs 0 and 3; the minimum is 3 + min F(B) + F(mirror B). The full
// distances of those two-peg positions are gathered on every rank (an
// all-reduce of 2^k distances). Paths are walked back in lockstep: the
// current position and its distance are known to every rank, the owner of
// each neighbour says whether its mark is one less, and an all-reduce picks
// the least such neighbour. A third pass from the start, as far as the two A
// of the solution, gives the marks for their paths.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/Exchange.h"
#include "solver/ThreePassSearch.h"
#include "solver/LayeredSearch.h"
#include "solver/Position.h"

namespace pz::solver {

// How many of the largest disks cut the space of k disks by default: two (16
// parts), more once a part would pass 4^16 positions, so that an offset
// inside a part fits in 32 bits; never more than k.
int DefaultCutDisks(int k);

// What one rank saw of its passes' layers.
struct DistributedTraffic {
    std::uint64_t layers = 0;
    std::uint64_t bytesSent = 0;         // to other ranks, summed over the layers
    std::uint64_t mostBytesInLayer = 0;  // sent by this rank in one layer
    double exchangeSeconds = 0;          // in the all-to-all and the all-reduce after a layer
};

// One breadth-first pass over the space of k disks, spread over the ranks.
class DistributedPass {
public:
    DistributedPass(int k, Exchange& exchange, int cutDisks = -1);

    // Breadth-first from seeds (every rank gives the same list, sorted by
    // distance; each marks its own), keeping the full distances of the
    // positions on pair when given. Ends once every position on pair has its
    // distance; or, with watch, once every watched position is reached; or
    // when nothing is left to reach.
    void Run(const std::vector<LayeredSearch::Seed>& seeds, const PegPair* pair,
             const std::vector<Position>& watch = {});

    // Full distance, on every rank, of the position with the given mask on
    // the pair of the last run; -1 when not reached.
    std::int32_t TwoPegDistance(std::uint64_t mask) const { return m_twoPeg[mask]; }
    const std::vector<std::int32_t>& TwoPegDistances() const { return m_twoPeg; }

    // A shortest path back from x at distance v to a position where
    // stop(position, distance) holds, x first; stop must answer alike on
    // every rank. Empty when no way back was found. Collective.
    template <class Stop>
    std::vector<Position> WalkBack(Position x, std::int32_t v, Stop stop) {
        std::vector<Position> path{x};
        while (!stop(x, v)) {
            x = StepBack(x, v);
            if (x == kNoPosition) return {};
            --v;
            path.push_back(x);
        }
        return path;
    }

    bool Owns(Position x) const { return m_local[PartOf(x)] >= 0; }
    // Distance of an owned position mod 3, or 3 when not reached.
    int MarkOf(Position x) const;

    int cutDisks() const { return m_cut; }
    int parts() const { return static_cast<int>(m_local.size()); }
    std::uint64_t reached() const { return m_reached; }  // by every rank, over the passes
    std::uint64_t peakBytes() const { return m_peakBytes; }  // of this rank
    const DistributedTraffic& traffic() const { return m_traffic; }

private:
    static constexpr Position kNoPosition = ~Position{0};
    struct Part {
        std::vector<std::uint64_t> marks;  // 32 marks of 2 bits a word
        std::vector<std::uint32_t> layer;  // offsets of this part's positions in the current layer
        std::vector<std::uint32_t> next;
    };

    std::uint64_t PartOf(Position x) const { return x >> m_shift; }
    std::uint32_t OffsetOf(Position x) const {
        return static_cast<std::uint32_t>(x & m_offsetMask);
    }
    // Marks x (owned) at distance d if it was not reached; true if it was not.
    bool TryMark(Position x, std::int32_t d);
    Position StepBack(Position x, std::int32_t v);
    void Reset(const PegPair* pair, const std::vector<Position>& watch);
    // Notes the bytes held now, with `besides` held for the moment.
    void AccountBytes(std::uint64_t besides = 0);

    int m_k;
    Exchange& m_exchange;
    int m_cut;
    int m_shift;
    Position m_low;
    std::uint64_t m_offsetMask;
    std::vector<int> m_local;  // index into m_parts of each part, -1 for another rank's
    std::vector<Part> m_parts;
    // The pair of the current run, its distances found here, and the
    // watched positions.
    const PegPair* m_pair = nullptr;
    PegPair m_pairCopy{};
    std::vector<std::int32_t> m_twoPeg;
    std::uint64_t m_pairFound = 0;
    std::vector<Position> m_watch;
    std::uint64_t m_watchFound = 0;
    std::uint64_t m_reached = 0;
    std::uint64_t m_peakBytes = 0;
    DistributedTraffic m_traffic;
};

// SolveExact over the ranks of exchange; every rank calls it with the same n
// and gets the same result. 0 <= n <= kExactMaxDisks; cutDisks -1: the default.
ExactSolution SolveDistributed(int n, Exchange& exchange, bool withMoves = true,
                               int cutDisks = -1, DistributedTraffic* traffic = nullptr);

// Bytes one rank of P needs at its peak for n disks, as planned before it runs.
std::uint64_t DistributedSearchBytes(int n, int ranks);

}  // namespace pz::solver
