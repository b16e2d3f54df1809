// pz-solve's command line, read into Options: every option is one field here
// and one branch of ReadSolveOptions, with its line in the help.
#pragma once

#include <optional>
#include <string>

#include "tools/ArgumentReader.h"

namespace pz::tools {

struct SolveOptions {
    int n = -1;
    int tableMax = -1;  // above 0: --table MAX
    int threads = 0;    // 0: every core
    bool jumps = false;
    bool bestKnown = false;
    bool exact = false;
    bool quiet = false;
    std::string record;
    bool recordGiven = false;
    int waitSeconds = 600;  // for FILE's lock
    bool waitGiven = false;
    std::string checkpoint;
    int checkpointEvery = 0;  // minutes; 0: not given
    int peerTimeout = 300;    // seconds a process waits for the others under mpirun
    int sliceDepth = -1;      // -1: the least depth the memory room allows
};

// Reads every argument after the help was looked for. On a usage error,
// says it and gives its exit status; nothing when `out` is ready.
std::optional<int> ReadSolveOptions(ArgumentReader& args, SolveOptions& out);

}  // namespace pz::tools
