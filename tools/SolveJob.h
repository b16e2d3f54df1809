// pz-solve as one process of a job under a launcher: joining the job, where
// each process's words go, the checkpoint directory every process makes, and
// the end of a job that lost one of its processes.
#pragma once

#include <memory>
#include <string>

#include "solver/MpiSession.h"

namespace pz::tools {

// Joins the launcher's job, if any (null for a plain start); exits the
// program when it cannot. Only the first process prints; the others keep
// the standard error they were started with for what only they know.
std::unique_ptr<solver::MpiSession> JoinJob(int& argc, char**& argv);

// Makes DIR on every process (each host may have its own); all learn of any
// that could not, so that none waits for it, and the first says which host
// and why. False when some process could not. Under a launcher each process
// then holds the part of the space whose layer-state share its DIR holds,
// wherever the launcher started it (JobSeats.h).
bool MakeCheckpointDirectory(solver::MpiSession* mpi, const std::string& dir);

// Says why the job ends (status 13) on the first process's standard error
// and on the one any other was started with; the first process then waits
// for the launcher to end the job (a signal), at most kLostLinger seconds;
// each leaves without the orderly end, which would wait for the lost process.
[[noreturn]] void EndLostJob(const std::string& why, bool first);
inline constexpr unsigned kLostLinger = 600;

}  // namespace pz::tools
