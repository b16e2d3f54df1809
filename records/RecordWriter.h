// Appends one game record to the record log. Wherever it can, it does so
// without ever leaving a damaged log behind: the new content goes to a
// temporary file in the same directory, which replaces the log by rename only
// once it is complete and on disk. At every moment the log holds either its
// old content or the old content followed by the new game record.
// A log that cannot be replaced (no file can be made beside it, it has further
// hard links, a player who is not root cannot give a replacement its owner
// and group, or the disk has no room for a second copy of it) is written where
// it stands instead, so the record is not lost: a failure still leaves exactly
// the old content, but a crash during that write can leave a torn tail, which
// the loader ignores as damage.
// Saves take turns: each holds an exclusive lock on the log from before it
// reads it until the new content is in place, so programs that save into one
// log at once each keep their record.
#pragma once

#include <chrono>
#include <string>

#include "engine/PuzzleState.h"
#include "records/FileSystem.h"

namespace pz::records {

// How long a save waits for the one before it: far longer than a save of a
// large log takes, short enough that a stuck program does not hold up play.
inline constexpr std::chrono::milliseconds kLockWait{5000};

enum class SaveResult {
    Saved,
    LeftAlone,        // read-only, unreadable, not a regular file, or a link into a
                      // missing directory
    Failed,           // an operation failed before the rename, the in-place write
                      // failed and was undone, or another save held the log
                      // longer than the wait allowed; the log is unchanged
    SavedNotDurable,  // renamed, but the directory could not be synced
};

// Appends the game of s (m_nDisks, m_history, the counter m_pos[0]) to the log
// at path. Earlier content is carried over with every line feed written as
// CR LF; when it does not end in white space, a CR LF goes before the record. A link to a regular
// file is followed and the link kept; mode bits (and, when running as root, the owner) of the log
// are kept. A dangling link gets its target created, unless the target's directory does not exist.
// Waits up to lockWait for a save of another program to finish.
SaveResult SaveRecordToFile(const std::string& path, const engine::PuzzleState& s,
                            FileSystem& fs = RealFileSystem(),
                            std::chrono::milliseconds lockWait = kLockWait);

}  // namespace pz::records
