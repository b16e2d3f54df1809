// The MPI job this process is a rank of, when a launcher started it and the
// program was built with MPI; behind a plain C++ interface, so that only
// MpiExchange.cpp sees MPI itself (NoMpi.cpp stands in where MPI is absent).
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "solver/Exchange.h"

namespace pz::solver {

class MpiSession {
public:
    virtual ~MpiSession() = default;  // ends MPI: every rank must get here
    virtual Exchange& exchange() = 0;
    // Ends every rank of the job at once with this status: for a rank that
    // cannot go on while the others wait for it.
    [[noreturn]] virtual void Abort(int status) = 0;
    // Every call of the exchange waits at most `seconds` for the others, then
    // throws PeerLost; once `stopped` says true, at most kStopGrace more (the
    // others get the same stop from the launcher and finish their layer).
    virtual void LimitWaits(double seconds, std::function<bool()> stopped) = 0;
    // The host this process runs on, as MPI names it.
    virtual std::string host() const = 0;
    // The process the launcher started first: the one whose output is the job's.
    virtual bool first() const = 0;
    // Deals the parts of the space by partOfRank (the launcher's rank to
    // the part it holds, from AgreeOnParts): exchange().rank() is this
    // process's part from then on. The same call on every process.
    virtual void TakeParts(const std::vector<int>& partOfRank) = 0;
};

inline constexpr double kDefaultPeerTimeout = 300;  // seconds
inline constexpr double kStopGrace = 10;

// What a launcher tells the processes it starts, through the environment of
// the process-management interface every MPI library reads at its start:
// PMIx (PMIX_RANK) or PMI-1/PMI-2 (PMI_RANK, PMI_SIZE). A plain start has
// none of it.
struct LaunchSigns {
    bool launched = false;
    bool severalProcesses = false;  // a rank above 0, or a job size above 1
};
LaunchSigns ReadLaunchSigns();

// Thrown when a launcher started this process as one of several but the MPI
// library this program was built with (or its build without MPI) sees it
// alone: each process would solve the whole problem by itself.
class MpiJobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A plain start runs as one process: null, without starting MPI, which
// would take most of a second, fork a helper daemon and need more address
// space than a tight ulimit -v leaves. Under a launcher the MPI library joins
// the job and says how many processes share it (one included); MpiJobError
// when it cannot join the others. May take MPI's own arguments out of argc
// and argv.
std::unique_ptr<MpiSession> JoinMpiIfLaunched(int& argc, char**& argv);

}  // namespace pz::solver
