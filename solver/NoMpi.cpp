// Built in place of MpiExchange.cpp where MPI was not found: the program
// runs as one process, and refuses to be one of several copies started by a
// launcher, each of which would solve the whole problem alone.
#include "solver/MpiSession.h"

namespace pz::solver {

std::unique_ptr<MpiSession> JoinMpiIfLaunched(int&, char**&) {
    if (ReadLaunchSigns().severalProcesses) {
        throw MpiJobError(
            "started by a launcher as one of several processes, but built without MPI: each "
            "would solve alone");
    }
    return nullptr;
}

}  // namespace pz::solver
