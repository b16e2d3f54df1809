// One save's hold on the record log: the log opened for reading and writing
// under the lock that makes saves take turns, and what the save carries
// along. For the writer's own files, not for its callers.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "engine/PuzzleState.h"
#include "records/FileSystem.h"
#include "records/LockFile.h"
#include "records/RecordWriter.h"

namespace pz::records {

// Where a save failed: the call and its errno, kept for the report.
struct Failure {
    const char* call = "";
    int error = 0;
};

// The log, opened for reading and writing and held under an exclusive lock
// that every saver of this program takes before it reads the log: saves take
// turns, and each one reads the log as the save before it left it. Where flock
// works, the kernel drops the lock when the descriptor is closed, also when the
// process dies, so a killed saver never leaves the log locked. Where the file
// system has no flock, the lock is a file beside the log (LockFile), which a
// killed saver does leave; the next save on the same host takes it over.
struct LockedLog {
    int fd = -1;
    struct stat st {};
    bool created = false;                // this save made the log, empty, to have something to lock
    std::unique_ptr<LockFile> lockFile;  // the lock, where flock has none to give
};

// One save under way: where it writes, what it writes, and how it went.
struct SaveJob {
    FileSystem& fs;
    std::string target;  // the file the log's name leads to
    std::string dir;     // the directory that holds it
    const engine::PuzzleState& game;
    const SaveOptions& options;
    SaveReport& report;
    LockedLog log;
    Failure failure;
};

// Opens and locks the log at job.target into job.log: Saved once it is held,
// with job.log.st what it holds now; otherwise why not, in job.failure.
SaveResult OpenLocked(SaveJob& job);

}  // namespace pz::records
