// The Exchange of a distributed search on MPI: the only file that sees MPI.
#include <mpi.h>

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "solver/MpiSession.h"

namespace pz::solver {

namespace {

void Check(int code, const char* what) {
    if (code != MPI_SUCCESS) throw std::runtime_error(std::string("MPI: ") + what + " failed");
}

// Open MPI's blocking collectives spin while they wait: a rank waiting for a
// slower one (its parts of the layer are larger, or it has no core of its
// own) would burn processor time doing nothing. The calls are started
// without blocking and tested, first at once, then with pauses that grow
// to a millisecond: at most that much later, and idle meanwhile.
void Wait(MPI_Request& request, const char* what) {
    int done = 0;
    for (int spin = 0; spin < 16; ++spin) {
        Check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), what);
        if (done != 0) return;
    }
    long pause = 50000;  // ns: each wake-up costs processor time too
    for (;;) {
        const timespec t{0, pause};
        ::nanosleep(&t, nullptr);
        Check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), what);
        if (done != 0) return;
        pause = std::min(pause * 2, 1000000L);
    }
}

int IntCount(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("MPI: more than 2 GiB in one all-to-all");
    return static_cast<int>(bytes);
}

class MpiExchange final : public Exchange {
public:
    MpiExchange() {
        Check(MPI_Comm_rank(MPI_COMM_WORLD, &m_rank), "MPI_Comm_rank");
        Check(MPI_Comm_size(MPI_COMM_WORLD, &m_size), "MPI_Comm_size");
    }
    int rank() const override { return m_rank; }
    int size() const override { return m_size; }

    std::vector<Buffer> AllToAll(std::vector<Buffer> out) override {
        if (out.size() != static_cast<std::size_t>(m_size))
            throw std::invalid_argument("AllToAll needs one buffer for every rank");
        std::vector<int> sendCounts(m_size), sendAt(m_size), receiveCounts(m_size),
            receiveAt(m_size);
        Buffer sendBytes;
        for (int r = 0; r < m_size; ++r) {
            sendAt[r] = IntCount(sendBytes.size());
            sendCounts[r] = IntCount(out[r].size());
            sendBytes.insert(sendBytes.end(), out[r].begin(), out[r].end());
            IntCount(sendBytes.size());
        }
        MPI_Request request;
        Check(MPI_Ialltoall(sendCounts.data(), 1, MPI_INT, receiveCounts.data(), 1, MPI_INT,
                            MPI_COMM_WORLD, &request),
              "MPI_Ialltoall");
        Wait(request, "MPI_Ialltoall");
        std::size_t total = 0;
        for (int r = 0; r < m_size; ++r) {
            receiveAt[r] = IntCount(total);
            total += static_cast<std::size_t>(receiveCounts[r]);
        }
        Buffer receiveBytes(total);
        IntCount(total);
        Check(MPI_Ialltoallv(sendBytes.data(), sendCounts.data(), sendAt.data(), MPI_BYTE,
                             receiveBytes.data(), receiveCounts.data(), receiveAt.data(), MPI_BYTE,
                             MPI_COMM_WORLD, &request),
              "MPI_Ialltoallv");
        Wait(request, "MPI_Ialltoallv");
        std::vector<Buffer> in(m_size);
        for (int r = 0; r < m_size; ++r) {
            in[r].assign(receiveBytes.begin() + receiveAt[r],
                         receiveBytes.begin() + receiveAt[r] + receiveCounts[r]);
        }
        return in;
    }

    void AllReduceSum(std::span<std::uint64_t> values) override { Reduce(values, MPI_SUM); }
    void AllReduceMin(std::span<std::uint64_t> values) override { Reduce(values, MPI_MIN); }

private:
    void Reduce(std::span<std::uint64_t> values, MPI_Op op) {
        MPI_Request request;
        Check(MPI_Iallreduce(MPI_IN_PLACE, values.data(), IntCount(values.size()), MPI_UINT64_T,
                             op, MPI_COMM_WORLD, &request),
              "MPI_Iallreduce");
        Wait(request, "MPI_Iallreduce");
    }

    int m_rank = 0;
    int m_size = 1;
};

class Session final : public MpiSession {
public:
    Exchange& exchange() override { return m_exchange; }
    ~Session() override { MPI_Finalize(); }
    [[noreturn]] void Abort(int status) override {
        MPI_Abort(MPI_COMM_WORLD, status);
        std::_Exit(status);
    }

private:
    MpiExchange m_exchange;
};

}  // namespace

std::unique_ptr<MpiSession> JoinMpiIfLaunched(int& argc, char**& argv) {
    const LaunchSigns signs = ReadLaunchSigns();
    if (!signs.launched) return nullptr;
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
