// The MPI job this process is a rank of, when it was started by mpirun and
// the program was built with MPI; behind a plain C++ interface, so that only
// MpiExchange.cpp sees MPI itself (NoMpi.cpp stands in where MPI is absent).
#pragma once

#include <memory>

#include "solver/Exchange.h"

namespace pz::solver {

class MpiSession {
public:
    virtual ~MpiSession() = default;  // ends MPI: every rank must get here
    virtual Exchange& exchange() = 0;
    // Ends every rank of the job at once with this status: for a rank that
    // cannot go on while the others wait for it.
    [[noreturn]] virtual void Abort(int status) = 0;
};

// True when this program was built with MPI.
bool MpiBuiltIn();

// Joins the MPI job when the program was started by mpirun (Open MPI sets
// OMPI_COMM_WORLD_SIZE in every rank's environment) and built with MPI;
// otherwise null, and the program runs as one process. May take MPI's own
// arguments out of argc and argv.
std::unique_ptr<MpiSession> JoinMpiIfLaunched(int& argc, char**& argv);

}  // namespace pz::solver
