#include "solver/RankAgreement.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace pz::solver {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

LayerTally RankAgreement::ShareFound(const LayerTally& mine, std::vector<KeptFind>& found,
                                     const std::function<void(const KeptFind&)>& take) {
    // Each rank finds the kept distances of its own blocks; sent to every
    // other rank after each layer, they make every rank's tables whole
    // between two layers, as one process's are: the callbacks may read
    // them, and they count what is found alike everywhere. What the ranks
    // must agree on goes first, in the same message.
    const auto started = std::chrono::steady_clock::now();
    const auto bytes = found.size() * sizeof(KeptFind);
    std::vector<Exchange::Buffer> out(static_cast<std::size_t>(m_exchange->size()));
    for (auto& buffer : out) {
        buffer.resize(sizeof mine + bytes);
        std::memcpy(buffer.data(), &mine, sizeof mine);
        if (bytes > 0) std::memcpy(buffer.data() + sizeof mine, found.data(), bytes);
    }
    found.clear();
    m_traffic.bytesSent += (sizeof mine + bytes) * (out.size() - 1);
    LayerTally all;
    const std::vector<Exchange::Buffer> received = m_exchange->AllToAll(std::move(out));
    for (std::size_t from = 0; from < received.size(); ++from) {
        const Exchange::Buffer& in = received[from];
        if (in.size() < sizeof mine || (in.size() - sizeof mine) % sizeof(KeptFind) != 0)
            throw std::runtime_error("a rank sent part of a distance");
        LayerTally theirs;
        std::memcpy(&theirs, in.data(), sizeof theirs);
        all.blocks += theirs.blocks;
        all.asked |= theirs.asked;
        all.watched += theirs.watched;
        if (static_cast<int>(from) == rank()) continue;  // its own finds are in already
        for (std::size_t at = sizeof mine; at < in.size(); at += sizeof(KeptFind)) {
            KeptFind f;
            std::memcpy(&f, in.data() + at, sizeof f);
            take(f);
        }
    }
    m_traffic.exchangeSeconds += SecondsSince(started);
    return all;
}

void RankAgreement::TradeSteps(const std::function<std::vector<Exchange::Buffer>()>& pack,
                               const std::function<void(const Exchange::Buffer&)>& take) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<Exchange::Buffer> out = pack();
    std::uint64_t sent = 0;
    for (const Exchange::Buffer& buffer : out) sent += buffer.size();
    for (const Exchange::Buffer& letters : m_exchange->AllToAll(std::move(out))) take(letters);
    m_traffic.layers += 1;
    m_traffic.bytesSent += sent;
    m_traffic.mostBytesInLayer = std::max(m_traffic.mostBytesInLayer, sent);
    m_traffic.exchangeSeconds += SecondsSince(started);
}

int RankAgreement::Least(int i) {
    std::uint64_t least = static_cast<std::uint64_t>(i);
    m_exchange->AllReduceMin({&least, 1});
    return static_cast<int>(least);
}

void RankAgreement::SumTimed(std::span<std::uint64_t> values) {
    const auto started = std::chrono::steady_clock::now();
    m_exchange->AllReduceSum(values);
    m_traffic.exchangeSeconds += SecondsSince(started);
}

}  // namespace pz::solver
