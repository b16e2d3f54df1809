#include "tools/SolveRecord.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "records/RecordFormat.h"
#include "records/RecordWriter.h"
#include "solver/Solution.h"
#include "tools/SolveHelp.h"

namespace pz::tools {

namespace {

// Where a log stops loading, and why, as pz-records check says it.
std::string StopsAt(const std::string& path, const pz::records::LoadOutcome& load) {
    char line[64];
    std::snprintf(line, sizeof line, "game %d (line %lld)", load.failed.ordinal,
                  static_cast<long long>(load.failed.startLine));
    return path + " stops loading at " + line + ": " + pz::records::StopWhy(load) + "; " +
           pz::records::StopWhere(load);
}

// Why FILE was not written, and the status a caller acts on.
int SayNotWritten(const std::string& path, const pz::records::SaveReport& save) {
    using pz::records::SaveResult;
    const std::string reason = save.Reason();
    if (save.result == SaveResult::SetAsideFailed) {
        std::fprintf(stderr, "pz-solve: nothing written: %s, and %s\n",
                     StopsAt(path, save.load).c_str(), reason.c_str());
        return kLogStopsEarly;
    }
    std::fprintf(stderr, "pz-solve: cannot write %s: %s; it is left as it was\n", path.c_str(),
                 reason.c_str());
    if (save.result == SaveResult::LockTimedOut) return kLockTimedOut;
    if (save.error == ENOSPC || save.error == EDQUOT || save.error == EFBIG) return kNoRoom;
    return kFileNotWritten;
}

}  // namespace

int AppendSolutionRecord(const std::string& path, int n, const std::vector<solver::Move>& moves,
                         std::chrono::milliseconds lockWait) {
    const solver::RecordResult r = solver::RecordSolution(path, n, moves, lockWait);
    if (!r.save.setAside.empty()) {
        std::fprintf(stderr,
                     "pz-solve: %s; its last %llu bytes, from that game record on, were moved "
                     "to %s and %s was cut back to the game records that load\n",
                     StopsAt(path, r.save.load).c_str(),
                     static_cast<unsigned long long>(r.save.setAsideBytes), r.save.setAside.c_str(),
                     path.c_str());
    }
    switch (r.outcome) {
    case solver::RecordOutcome::Written:
        std::fprintf(stderr,
                     "pz-solve: appended a game record for n=%d with %" PRId64
                     " moves to %s (its best count was %d)\n",
                     n, r.total, path.c_str(), r.bestBefore);
        return kSolved;
    case solver::RecordOutcome::NotBetter:
        std::fprintf(stderr,
                     "pz-solve: nothing written: %s already gives %d for n=%d, and %" PRId64
                     " does not beat it\n",
                     path.c_str(), r.bestBefore, n, r.total);
        return kNotBetter;
    case solver::RecordOutcome::NotSolved:
        std::fprintf(stderr, "pz-solve: internal error: the solution does not replay\n");
        return kNoReplay;
    case solver::RecordOutcome::WriteFailed: break;
    }
    return SayNotWritten(path, r.save);
}

}  // namespace pz::tools
