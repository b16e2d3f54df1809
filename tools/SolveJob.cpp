#include "tools/SolveJob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "solver/JobSeats.h"
#include "tools/SolveHelp.h"

namespace pz::tools {

namespace {

// The standard error a process other than the first was started with: the
// launcher forwards it where it can.
int g_ownStderr = -1;

}  // namespace

std::unique_ptr<solver::MpiSession> JoinJob(int& argc, char**& argv) {
    try {
        std::unique_ptr<solver::MpiSession> mpi = solver::JoinMpiIfLaunched(argc, argv);
        if (mpi != nullptr && mpi->exchange().rank() != 0) {
            g_ownStderr = ::dup(STDERR_FILENO);
            // Only the first process speaks; the others run the same commands.
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                mpi->Abort(kOutputNotWritten);
        }
        return mpi;
    } catch (const solver::MpiJobError& e) {
        std::fprintf(stderr, "pz-solve: %s\n", e.what());
        std::exit(kUsageError);
    }
}

bool MakeCheckpointDirectory(solver::MpiSession* mpi, const std::string& dir) {
    std::string failure;
    if (!dir.empty() && ::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        failure = "cannot make the checkpoint directory " + dir + ": " + std::strerror(errno);
    if (mpi != nullptr) {
        try {
            failure = solver::EveryFailure(mpi->exchange(), failure);
            if (failure.empty() && !dir.empty()) {
                solver::Exchange& job = mpi->exchange();
                mpi->TakeParts(solver::AgreeOnParts(job, solver::ShareHeldIn(dir, job.size())));
            }
        } catch (const solver::PeerLost& e) {
            EndLostJob(e.what(), mpi->first());
        }
    }
    if (failure.empty()) return true;
    std::fprintf(stderr, "pz-solve: %s\n", failure.c_str());
    return false;
}

void EndLostJob(const std::string& why, bool first) {
    const std::string text =
        "pz-solve: the job ends (status " + std::to_string(kPeerLost) + "): " + why + "\n";
    std::fputs(text.c_str(), stderr);
    if (g_ownStderr >= 0) {
        const ssize_t written = ::write(g_ownStderr, text.data(), text.size());
        (void)written;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // mpirun learns of a lost host by TCP keepalive, and only while it has
    // nothing to send there: a process that left now would have it send the
    // end of the job to that host and wait for the link's retransmissions
    // (a quarter of an hour). So this one waits for mpirun to end the job
    // (its signal cuts the wait short), at most kLostLinger seconds. The
    // first process, which is most often on mpirun's host, does; the others
    // leave, so that on a host cut off nothing stays.
    if (first) ::sleep(kLostLinger);
    std::_Exit(kPeerLost);
}

}  // namespace pz::tools
