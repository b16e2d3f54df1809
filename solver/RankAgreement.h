// What the ranks of one search say to each other between two layers, and
// nothing else: the sums they agree on, the kept distances each found, the
// steps into the others' blocks, and the time it all took. One process alone
// (no exchange, or one of a single rank) never calls any of it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "solver/Exchange.h"

namespace pz::solver {

// What the ranks of a search said to each other, summed over its runs.
struct ExchangeTraffic {
    std::uint64_t layers = 0;
    std::uint64_t bytesSent = 0;         // to other ranks
    std::uint64_t mostBytesInLayer = 0;  // sent by this rank after one layer
    double exchangeSeconds = 0;          // in the all-to-alls and all-reduces of the layers
};

// What the ranks agree on after each layer, each rank's part summed (the
// asked bits or-ed).
struct LayerTally {
    std::uint64_t blocks = 0;   // listed in the layer
    std::uint64_t asked = 0;    // the stop callback's bits
    std::uint64_t watched = 0;  // watched positions reached
};

// A kept distance one rank found: pair i of the search, the position's mask.
struct KeptFind {
    std::uint64_t mask;
    std::int32_t pair;
    std::int32_t distance;
};

class RankAgreement {
public:
    // exchange outlives this; null for one process.
    explicit RankAgreement(Exchange* exchange) : m_exchange(exchange) {}

    // Over more than one rank.
    bool shared() const { return m_exchange != nullptr && m_exchange->size() > 1; }
    int rank() const { return m_exchange != nullptr ? m_exchange->rank() : 0; }
    int ranks() const { return m_exchange != nullptr ? m_exchange->size() : 1; }

    // Sends this rank's tally and the kept distances it found (then cleared)
    // to every other rank in one message; each of the others' finds goes to
    // `take`. Returns the tallies summed over every rank.
    LayerTally ShareFound(const LayerTally& mine, std::vector<KeptFind>& found,
                          const std::function<void(const KeptFind&)>& take);
    // The steps into other ranks' blocks, traded in one all-to-all after a
    // layer: `pack` gives one buffer per rank (this rank's empty), `take` is
    // given what each rank sent here. The traffic counts the time of all three.
    void TradeSteps(const std::function<std::vector<Exchange::Buffer>()>& pack,
                    const std::function<void(const Exchange::Buffer&)>& take);
    // The least of i over every rank.
    int Least(int i);
    // Sums over every rank, in place; SumTimed counts the time it took in
    // the traffic's exchange seconds.
    void Sum(std::span<std::uint64_t> values) { m_exchange->AllReduceSum(values); }
    void SumTimed(std::span<std::uint64_t> values);

    const ExchangeTraffic& traffic() const { return m_traffic; }

private:
    Exchange* m_exchange;
    ExchangeTraffic m_traffic;
};

}  // namespace pz::solver
