// Built in place of MpiExchange.cpp where MPI was not found: the program
// always runs as one process.
#include "solver/MpiSession.h"

namespace pz::solver {

bool MpiBuiltIn() { return false; }

std::unique_ptr<MpiSession> JoinMpiIfLaunched(int&, char**&) { return nullptr; }

}  // namespace pz::solver
