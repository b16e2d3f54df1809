// pz-solve's game record: a solution appended to the record log through the
// game's own writer, only when it beats the log's best count for its n, and
// what came of it said on standard error, as pz-records says a log's faults.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "solver/Position.h"

namespace pz::tools {

// Appends the solution of n disks to the log at path, waiting up to lockWait
// for other saves; returns pz-solve's exit status for what came of it
// (kSolved when written).
int AppendSolutionRecord(const std::string& path, int n, const std::vector<solver::Move>& moves,
                         std::chrono::milliseconds lockWait);

}  // namespace pz::tools
