// pz-solve's help text and its exit statuses: one table that the code returns
// from, the help prints and the manual page's EXIT STATUS repeats (a test
// holds the two texts equal).
#pragma once

#include <span>
#include <string>

#include "tools/ArgumentReader.h"

namespace pz::tools {

inline constexpr int kSolved = 0;
inline constexpr int kNotBetter = 1;
// kUsageError (2), from ArgumentReader.h
inline constexpr int kNoReplay = 3;
inline constexpr int kFileNotWritten = 5;
inline constexpr int kOutputNotWritten = 6;
inline constexpr int kNoMemory = 7;
inline constexpr int kLogStopsEarly = 8;
inline constexpr int kStopped = 9;
inline constexpr int kDiffers = 10;
inline constexpr int kLockTimedOut = 11;
inline constexpr int kNoRoom = 12;
inline constexpr int kPeerLost = 13;
// --checkpoint-every's default, minutes: what a machine lost without a
// signal may cost.
inline constexpr int kDefaultCheckpointMinutes = 10;

struct ExitStatus {
    int status;
    // Its meaning, with the help's line breaks ('\n'); one paragraph.
    const char* meaning;
};

// Every status pz-solve exits with, in ascending order.
std::span<const ExitStatus> SolveExitStatuses();

// The whole of 'pz-solve --help'.
std::string SolveHelp();

}  // namespace pz::tools
