/*
 * Gives threads of one process the collective calls of a distributed search, and builds a failure
 * report and two broadcasts on the interface alone, so these work over any Exchange. A collective
 * call here takes two meetings: each rank puts its data where the others can read it, meets them,
 * reads theirs, and meets them again before anything shared is reused or overwritten. A meeting
 * only counts arrivals, so ranks that made different calls would be paired up wrongly. Once a rank
 * has left, later meetings throw instead of waiting.
 */
#include "solver/Exchange.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace pz::solver {

std::string EveryFailure(Exchange& exchange, const std::string& mine) {
    const auto* bytes = reinterpret_cast<const std::byte*>(mine.data());
    const Exchange::Buffer text(bytes, bytes + mine.size());
    // Every rank sends its text to all ranks, itself included, so each builds the same string in
    // rank order. With three ranks of which only rank 1 failed, on "disk full", all get "process
    // 1: disk full" where where() is not overridden.
    const std::vector<Exchange::Buffer> all = exchange.AllToAll(
        std::vector<Exchange::Buffer>(static_cast<std::size_t>(exchange.size()), text));
    std::string told;
    for (int r = 0; r < exchange.size(); ++r) {
        const Exchange::Buffer& b = all[static_cast<std::size_t>(r)];
        if (b.empty()) continue;
        if (!told.empty()) told += "; ";
        told += exchange.where(r) + ": " +
                std::string(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return told;
}

class InProcessGroup::Member final : public Exchange {
public:
    Member(InProcessGroup& group, int rank) : m_group(group), m_rank(rank) {}
    int rank() const override { return m_rank; }
    int size() const override { return m_group.m_size; }

    std::vector<Buffer> AllToAll(std::vector<Buffer> out) override {
        // This throws before the first meeting, so ranks already waiting there are released only
        // by this rank's Leave().
        if (out.size() != static_cast<std::size_t>(size()))
            throw std::invalid_argument("AllToAll needs one buffer for every rank");
        // No lock is held: each rank writes only its own row, and the mutex inside Meet() makes
        // the row visible to the others.
        m_group.m_slots[m_rank] = std::move(out);
        m_group.Meet();
        std::vector<Buffer> in(size());
        // Each rank empties only its own column, so no two ranks move from the same buffer.
        for (int from = 0; from < size(); ++from) in[from] = std::move(m_group.m_slots[from][m_rank]);
        // Nobody writes the slots again before everyone has read them.
        m_group.Meet();
        return in;
    }

    void AllReduceSum(std::span<std::uint64_t> values) override {
        Reduce(values, [](std::uint64_t a, std::uint64_t b) { return a + b; });
    }
    void AllReduceMin(std::span<std::uint64_t> values) override {
        Reduce(values, [](std::uint64_t a, std::uint64_t b) { return std::min(a, b); });
    }

private:
    template <class Op>
    void Reduce(std::span<std::uint64_t> values, Op op) {
        // The span points into the caller's memory, which the other ranks read until the second
        // meeting.
        m_group.m_reduce[m_rank] = values;
        m_group.Meet();
        // Every rank sees the same spans, so all of them throw or none: a
        // rank that threw alone would leave the others waiting.
        bool mismatch = false;
        for (int r = 0; r < size(); ++r) mismatch |= m_group.m_reduce[r].size() != values.size();
        // The result is built in a copy because other ranks may still be reading values.
        std::vector<std::uint64_t> result(values.begin(), values.end());
        for (int r = 0; r < size() && !mismatch; ++r) {
            if (r == m_rank) continue;
            const std::span<std::uint64_t> theirs = m_group.m_reduce[r];
            for (std::size_t i = 0; i < result.size(); ++i) result[i] = op(result[i], theirs[i]);
        }
        // Every rank has read every span before any is overwritten.
        m_group.Meet();
        if (mismatch) throw std::invalid_argument("all-reduce of spans of different lengths");
        std::copy(result.begin(), result.end(), values.begin());
    }

    InProcessGroup& m_group;
    int m_rank;
};

// m_size is declared first, so its check runs before the size is used for the vectors.
InProcessGroup::InProcessGroup(int size)
    : m_size(size > 0 ? size : throw std::invalid_argument("a group needs at least one rank")),
      m_slots(static_cast<std::size_t>(size)),
      m_reduce(static_cast<std::size_t>(size)) {
    for (int r = 0; r < size; ++r) m_members.push_back(std::make_unique<Member>(*this, r));
}

// Defined here, where Member is complete, as destroying the unique_ptrs requires.
InProcessGroup::~InProcessGroup() = default;

void InProcessGroup::Meet() {
    std::unique_lock lock(m_mutex);
    if (m_left) throw std::runtime_error("a rank left the group before this collective call");
    const std::uint64_t generation = m_generation;
    if (++m_arrived == m_size) {
        m_arrived = 0;
        ++m_generation;
        m_met.notify_all();
        return;
    }
    // The generation tells a finished meeting from a spurious wake-up, even when a fast rank has
    // already arrived at the next one and raised m_arrived again.
    m_met.wait(lock, [&] { return m_generation != generation || m_left; });
    // A meeting completed counts even if a rank left right after it.
    if (m_generation == generation)
        throw std::runtime_error("a rank left the group before this collective call");
}

void InProcessGroup::Leave() {
    const std::lock_guard lock(m_mutex);
    m_left = true;
    m_met.notify_all();
}

Exchange::Buffer BroadcastFromFirst(Exchange& exchange, Exchange::Buffer data) {
    std::vector<Exchange::Buffer> out(static_cast<std::size_t>(exchange.size()));
    if (exchange.rank() == 0) {
        // The copies come first, since the move for rank 0 itself leaves data empty.
        for (std::size_t r = 1; r < out.size(); ++r) out[r] = data;
        out[0] = std::move(data);
    }
    return std::move(exchange.AllToAll(std::move(out)).front());
}

Exchange::Buffer BroadcastFromFirstHolder(Exchange& exchange, Exchange::Buffer data) {
    // A rank with nothing bids size(), which is above every rank. Of four ranks where 1 and 3 hold
    // data, the bids 4, 1, 4, 3 give holder 1.
    std::uint64_t holder = data.empty() ? static_cast<std::uint64_t>(exchange.size())
                                        : static_cast<std::uint64_t>(exchange.rank());
    exchange.AllReduceMin({&holder, 1});
    // All ranks see the same minimum, so all skip the AllToAll together and stay in step.
    if (holder == static_cast<std::uint64_t>(exchange.size())) return {};
    std::vector<Exchange::Buffer> out(static_cast<std::size_t>(exchange.size()));
    if (holder == static_cast<std::uint64_t>(exchange.rank()))
        for (Exchange::Buffer& b : out) b = data;
    return std::move(exchange.AllToAll(std::move(out))[holder]);
}

Exchange& InProcessGroup::member(int rank) { return *m_members.at(static_cast<std::size_t>(rank)); }

}  // namespace pz::solver
