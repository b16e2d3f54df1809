// The Exchange of a distributed search on MPI: the only file that sees MPI.
#include <mpi.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "solver/MpiSession.h"

namespace pz::solver {

namespace {

void Check(int code, const char* what) {
    if (code != MPI_SUCCESS) throw std::runtime_error(std::string("MPI: ") + what + " failed");
}

int IntCount(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("MPI: more than 2 GiB in one message");
    return static_cast<int>(bytes);
}

using Clock = std::chrono::steady_clock;

// Every call is one round of messages between each pair of ranks, sent and
// received without blocking and tested here: so that a wait is bounded (a
// lost peer is named, not waited for), one round a call rather than the two
// of a collective all-to-all with its counts, and idle while it waits:
// Open MPI's blocking calls spin. The tests start at once and pause at
// most a tenth of a millisecond, so that a rendezvous of a large message
// is not held back by the pause.
class MpiExchange final : public Exchange {
public:
    MpiExchange() {
        Check(MPI_Comm_rank(MPI_COMM_WORLD, &m_rank), "MPI_Comm_rank");
        Check(MPI_Comm_size(MPI_COMM_WORLD, &m_size), "MPI_Comm_size");
        m_part = m_rank;
        for (int r = 0; r < m_size; ++r) m_rankOf.push_back(r);
        char name[MPI_MAX_PROCESSOR_NAME] = {};
        int length = 0;
        Check(MPI_Get_processor_name(name, &length), "MPI_Get_processor_name");
        std::vector<char> all(static_cast<std::size_t>(m_size) * MPI_MAX_PROCESSOR_NAME);
        Check(MPI_Allgather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, all.data(),
                            MPI_MAX_PROCESSOR_NAME, MPI_CHAR, MPI_COMM_WORLD),
              "MPI_Allgather");
        for (int r = 0; r < m_size; ++r)
            m_hosts.emplace_back(all.data() + static_cast<std::size_t>(r) * MPI_MAX_PROCESSOR_NAME);
        int* upper = nullptr;
        int found = 0;
        Check(MPI_Comm_get_attr(MPI_COMM_WORLD, MPI_TAG_UB, &upper, &found), "MPI_Comm_get_attr");
        m_tagLimit = found != 0 && upper != nullptr ? std::min(*upper, 1 << 20) : 32767;
    }
    // The part of the space this process holds: its rank in the job
    // unless TakeParts dealt the parts otherwise.
    int rank() const override { return m_part; }
    int size() const override { return m_size; }
    int launchRank() const { return m_rank; }
    const std::string& host(int rank) const { return m_hosts[static_cast<std::size_t>(rank)]; }
    std::string where(int part) const override {
        const int rank = m_rankOf[static_cast<std::size_t>(part)];
        return "process " + std::to_string(rank) + " on " + host(rank);
    }
    void TakeParts(const std::vector<int>& partOfRank) {
        for (int r = 0; r < m_size; ++r) m_rankOf[static_cast<std::size_t>(partOfRank[r])] = r;
        m_part = partOfRank[static_cast<std::size_t>(m_rank)];
    }

    void LimitWaits(double seconds, std::function<bool()> stopped) {
        m_limit = seconds;
        m_stopped = std::move(stopped);
    }

    std::vector<Buffer> AllToAll(std::vector<Buffer> out) override {
        if (out.size() != static_cast<std::size_t>(m_size))
            throw std::invalid_argument("AllToAll needs one buffer for every rank");
        if (m_lost) throw PeerLost("the exchange was given up after a lost process");
        // All ranks make the same calls in the same order, so a call's
        // number tells its messages from the next call's.
        m_tag = m_tag % m_tagLimit + 1;
        std::vector<Buffer> in(m_size);
        in[m_part] = std::move(out[m_part]);
        std::vector<MPI_Request> sends;
        for (int r = 0; r < m_size; ++r) {
            if (r == m_part) continue;
            sends.emplace_back();
            Check(MPI_Isend(out[r].data(), IntCount(out[r].size()), MPI_BYTE, m_rankOf[r], m_tag,
                            MPI_COMM_WORLD, &sends.back()),
                  "MPI_Isend");
        }
        // Per peer, by its part: 0 not yet seen, 1 receiving, 2 received.
        std::vector<int> state(m_size, 0);
        state[m_part] = 2;
        std::vector<MPI_Request> receives(m_size, MPI_REQUEST_NULL);
        const Clock::time_point start = Clock::now();
        long pause = 0;
        for (;;) {
            bool all = true;
            for (int r = 0; r < m_size; ++r) {
                if (state[r] == 0) {
                    int seen = 0;
                    MPI_Message message;
                    MPI_Status status;
                    Check(MPI_Improbe(m_rankOf[r], m_tag, MPI_COMM_WORLD, &seen, &message, &status),
                          "MPI_Improbe");
                    if (seen != 0) {
                        int count = 0;
                        Check(MPI_Get_count(&status, MPI_BYTE, &count), "MPI_Get_count");
                        in[r].resize(static_cast<std::size_t>(count));
                        Check(MPI_Imrecv(in[r].data(), count, MPI_BYTE, &message, &receives[r]),
                              "MPI_Imrecv");
                        state[r] = 1;
                    }
                }
                if (state[r] == 1) {
                    int done = 0;
                    Check(MPI_Test(&receives[r], &done, MPI_STATUS_IGNORE), "MPI_Test");
                    if (done != 0) state[r] = 2;
                }
                all = all && state[r] == 2;
            }
            int sent = 0;
            Check(MPI_Testall(static_cast<int>(sends.size()), sends.data(), &sent,
                              MPI_STATUSES_IGNORE),
                  "MPI_Testall");
            if (all && sent != 0) return in;
            const double waited = std::chrono::duration<double>(Clock::now() - start).count();
            if (waited > Limit(start)) GiveUp(state, sends, waited);
            if (pause > 0) {
                const timespec t{0, pause};
                ::nanosleep(&t, nullptr);
            }
            pause = std::min(pause + 5000, 100000L);
        }
    }

    void AllReduceSum(std::span<std::uint64_t> values) override { Reduce(values, false); }
    void AllReduceMin(std::span<std::uint64_t> values) override { Reduce(values, true); }

private:
    // Each rank sends its values to every other and reduces what it gets:
    // one round, the values being few.
    void Reduce(std::span<std::uint64_t> values, bool least) {
        const auto* bytes = reinterpret_cast<const std::byte*>(values.data());
        const Buffer mine(bytes, bytes + values.size_bytes());
        const std::vector<Buffer> in = AllToAll(std::vector<Buffer>(m_size, mine));
        for (int r = 0; r < m_size; ++r) {
            if (r == m_part) continue;
            if (in[r].size() != values.size_bytes())
                throw std::invalid_argument("MPI: the processes reduce different counts");
            for (std::size_t i = 0; i < values.size(); ++i) {
                std::uint64_t v = 0;
                std::memcpy(&v, in[r].data() + i * sizeof v, sizeof v);
                values[i] = least ? std::min(values[i], v) : values[i] + v;
            }
        }
    }

    // The wait allowed from `start`: the limit, or the grace once stopped.
    double Limit(Clock::time_point start) {
        if (m_stopped && m_stopped()) {
            if (m_stopSeen == Clock::time_point{}) m_stopSeen = Clock::now();
            const double before = std::chrono::duration<double>(m_stopSeen - start).count();
            return std::min(m_limit, std::max(0.0, before) + kStopGrace);
        }
        return m_limit;
    }

    [[noreturn]] void GiveUp(const std::vector<int>& state, std::vector<MPI_Request>& sends,
                             double waited) {
        m_lost = true;
        std::string who;
        for (int r = 0; r < m_size; ++r) {
            if (state[r] == 2) continue;
            if (!who.empty()) who += ", ";
            who += where(r);
        }
        if (who.empty()) who = "a process that did not take what this one sent";
        // The requests are left to MPI's end: cancelling a send to a host that
        // cannot be reached would wait for it.
        (void)sends;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", waited);
        throw PeerLost("no answer from " + who + " within " + seconds + " s (said by " +
                       where(m_part) + ")");
    }

    int m_rank = 0;  // in the launcher's job
    int m_size = 1;
    int m_part = 0;
    std::vector<int> m_rankOf;  // by part
    int m_tag = 0;
    int m_tagLimit = 32767;
    std::vector<std::string> m_hosts;
    double m_limit = kDefaultPeerTimeout;
    std::function<bool()> m_stopped;
    Clock::time_point m_stopSeen{};
    bool m_lost = false;
};

class Session final : public MpiSession {
public:
    Exchange& exchange() override { return m_exchange; }
    ~Session() override { MPI_Finalize(); }
    [[noreturn]] void Abort(int status) override {
        MPI_Abort(MPI_COMM_WORLD, status);
        std::_Exit(status);
    }
    void LimitWaits(double seconds, std::function<bool()> stopped) override {
        m_exchange.LimitWaits(seconds, std::move(stopped));
    }
    std::string host() const override { return m_exchange.host(m_exchange.launchRank()); }
    bool first() const override { return m_exchange.launchRank() == 0; }
    void TakeParts(const std::vector<int>& partOfRank) override {
        m_exchange.TakeParts(partOfRank);
    }

private:
    MpiExchange m_exchange;
};

}  // namespace

std::unique_ptr<MpiSession> JoinMpiIfLaunched(int& argc, char**& argv) {
    const LaunchSigns signs = ReadLaunchSigns();
    if (!signs.launched) return nullptr;
    // Over TCP, messages move while the engine works only with Open MPI's
    // progress thread; a setting of the person's own is left as it is.
    ::setenv("OMPI_MCA_btl_tcp_progress_thread", "1", 0);
    Check(MPI_Init(&argc, &argv), "MPI_Init");
    auto session = std::make_unique<Session>();
    // A launcher of another MPI than this library's: the library finds no
    // job to join and starts this process alone, as it would any plain start.
    if (session->exchange().size() == 1 && signs.severalProcesses) {
        session.reset();  // MPI_Finalize
        throw MpiJobError(
            "started by a launcher as one of several processes, but the MPI library this "
            "program was built with sees it alone (a launcher of another MPI?): each would "
            "solve alone");
    }
    return session;
}

}  // namespace pz::solver
