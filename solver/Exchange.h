// What the ranks of a distributed search say to each other, as plain C++: an
// all-to-all of byte buffers after each layer, and all-reduces of counts and
// distances. The search sees only this interface; MpiExchange.cpp puts it on
// MPI, and InProcessGroup on threads of one process (for tests and for
// benchmarks on a machine without MPI). Every call is collective: each rank
// of the group makes the same calls in the same order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pz::solver {

class Exchange {
public:
    using Buffer = std::vector<std::byte>;

    virtual ~Exchange() = default;
    virtual int rank() const = 0;
    virtual int size() const = 0;
    // out[r] goes to rank r (out.size() == size()); returns what each rank
    // sent to this one, by sender.
    virtual std::vector<Buffer> AllToAll(std::vector<Buffer> out) = 0;
    // Element-wise over every rank's values, the result in values on every rank.
    virtual void AllReduceSum(std::span<std::uint64_t> values) = 0;
    virtual void AllReduceMin(std::span<std::uint64_t> values) = 0;
    // "process R", with its host where the ranks run on several: for messages.
    virtual std::string where(int rank) const { return "process " + std::to_string(rank); }
};

// What every rank's failure says, `mine` being this rank's ("" for none):
// "" when none failed, else each failing rank's message after its where(),
// joined by "; ", the same on every rank. Collective.
std::string EveryFailure(Exchange& exchange, const std::string& mine);

// Thrown by a call when other ranks did not take part in it within the
// exchange's time limit (a host lost, a link down, a process stopped): its
// message names them and their hosts. The exchange cannot be used after it.
class PeerLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What rank 0 gives, on every rank (the others' `data` is not used). Collective.
Exchange::Buffer BroadcastFromFirst(Exchange& exchange, Exchange::Buffer data);
// What the lowest rank whose `data` is not empty gives, on every rank; empty
// when every rank's is. Collective.
Exchange::Buffer BroadcastFromFirstHolder(Exchange& exchange, Exchange::Buffer data);

// P ranks as P threads of this process, each with its own Exchange; each
// thread must use only its own member.
class InProcessGroup {
public:
    explicit InProcessGroup(int size);
    ~InProcessGroup();
    InProcessGroup(const InProcessGroup&) = delete;
    InProcessGroup& operator=(const InProcessGroup&) = delete;

    Exchange& member(int rank);
    int size() const { return m_size; }
    // Called by each rank's thread when it is done, normally or not: a rank
    // still waiting for it in a collective call (one that left early, on an
    // exception or a failed check) then throws std::runtime_error in place
    // of waiting for ever.
    void Leave();

private:
    class Member;
    friend class Member;
    // Waits until every rank has arrived; throws once a rank has left.
    void Meet();
    int m_size;
    std::mutex m_mutex;
    std::condition_variable m_met;
    int m_arrived = 0;
    std::uint64_t m_generation = 0;
    bool m_left = false;
    // slots[sender][receiver] for AllToAll; reduce[rank] for the all-reduces.
    std::vector<std::vector<Exchange::Buffer>> m_slots;
    std::vector<std::span<std::uint64_t>> m_reduce;
    std::vector<std::unique_ptr<Member>> m_members;
};

}  // namespace pz::solver
