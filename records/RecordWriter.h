// Appends one game record to the record log. Wherever it can, it does so
// without ever leaving a damaged log behind: the new content goes to a
// temporary file in the same directory, which replaces the log by rename only
// once it is complete and on disk. At every moment the log holds either its
// old content or the old content followed by the new game record.
// A log that cannot be replaced (no file can be made beside it, it has further
// hard links, a player who is not root cannot give a replacement its owner
// and group, or the disk has no room for a second copy of it) is written where
// it stands instead, so the record is not lost. Such a save only appends: no
// byte before the log's old end changes, so a failure leaves exactly the old
// content and a crash at worst a torn tail behind it.
// Saves take turns: each holds an exclusive lock on the log from before it
// reads it until the new content is in place, so programs that save into one
// log at once each keep their record. Waiting savers queue in the kernel and
// are served in the order they came. Where the file system has no flock, the
// lock is a file beside the log ("record.txt.lock", see LockFile.h); no save
// ever writes unlocked.
// Under the lock, before anything is written, the log is loaded by the
// loader's own rule. A log that stops loading before its end (a torn tail, a
// game record edited by hand) would hide every record appended behind it, so
// the bytes from the game record where loading stopped to the end are first
// moved, whole, into a file of their own beside the log
// ("record.txt.damaged-YYYYMMDD-HHMMSS"), the log is cut back to the game
// records that load, and the new record goes there. Nothing is deleted.
// A save ignores SIGXFSZ: past a file-size limit, a write fails with EFBIG
// and the save says so, where the signal would kill the program mid-write.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/PuzzleState.h"
#include "records/FileSystem.h"
#include "records/RecordLoader.h"

namespace pz::records {

enum class SaveResult {
    Saved,
    SavedNotDurable,  // renamed, but the directory could not be synced
    NotBetter,        // `compose` found nothing to write; the log is unchanged
    LeftAlone,        // read-only, not a regular file, or a link into a missing
                      // directory or a loop; the log is unchanged
    LockTimedOut,     // another program held the log longer than the wait allowed
    SetAsideFailed,   // the log stops loading early and its damaged tail could not be
                      // moved beside it; the log is unchanged
    DoesNotReplay,    // behind the log's game records the game no longer replays (a
                      // best count it paid for a three-peg jump was lowered since),
                      // so it would hide every later record; the log is unchanged
    Failed,           // an operation failed; the log holds exactly its old content
};

// What a save did, with enough to tell a player why it did not.
struct SaveReport {
    SaveResult result = SaveResult::Failed;
    // The errno of the call that failed, or for LeftAlone the condition
    // (EISDIR a directory, EINVAL another kind of file that is not regular,
    // EROFS read-only by its mode bits, ENOENT a link into a missing
    // directory, ELOOP a loop of links); 0 when nothing failed.
    int error = 0;
    // What failed: "open", "lock", "read", "write", ...; "lock file" when the
    // file system has no flock and no lock file could be made beside the log.
    const char* call = "";
    std::chrono::milliseconds lockWait{0};  // the wait that ran out, for LockTimedOut
    // For LockTimedOut on a lock file: the file and who holds it.
    std::string lockHolder;
    LoadOutcome load;      // how the log loaded under the lock, before anything was written
    std::int32_t bestBefore = 0;  // the best count the log gave for the game's disk count
    // A damaged tail moved beside the log: that file's name, how many bytes,
    // and where in the old log they started. Empty when there was none.
    std::string setAside;
    std::uint64_t setAsideBytes = 0;
    std::int64_t setAsideFrom = 0;

    bool saved() const {
        return result == SaveResult::Saved || result == SaveResult::SavedNotDurable;
    }
    // Why a save that did not land failed, in plain English words
    // ("Permission denied", "it is a directory", "another program held its
    // lock for more than 5 s").
    std::string Reason() const;
};

struct SaveOptions {
    // How long to wait while another save holds the log.
    std::chrono::milliseconds lockWait = kWaitForever;
    // Called once on the saving thread when another save holds the log, before
    // this one starts to wait for it.
    std::function<void()> onWaiting;
    // Called under the lock, once the log is loaded (`loaded` holds the best
    // counts it gives), with the game record text to append; it may change it
    // or return nothing to write nothing (NotBetter). Unset: the game is
    // written as it is.
    std::function<std::optional<std::string>(const engine::PuzzleState& loaded)> compose;
    // Replay the record behind the log's game records, as the loader will,
    // and write nothing (DoesNotReplay) when it fails there. The game's saves
    // ask for it; a caller that writes a given text (a test of the format)
    // does not.
    bool checkReplays = false;
};

// Appends the game of s (m_nDisks, m_history, the counter m_pos[0]) to the log
// at path. A save that replaces the log carries its earlier content over with
// every line feed written as CR LF; a save in place leaves it as it is. When
// the content does not end in white space, a CR LF goes before the record, and
// after a bare CR its LF. A link to a regular file is followed and the link
// kept; mode bits (and, when running as root, the owner) of the log are kept.
// A dangling link gets its target created, unless the target's directory does
// not exist.
SaveReport SaveGameRecord(const std::string& path, const engine::PuzzleState& s,
                          const SaveOptions& options = {}, FileSystem& fs = RealFileSystem());

// Removes the temporary file of a save that is still running on another
// thread, for a program that must end before that save can finish: a stopped
// save leaves no file behind. Safe to call from a signal handler.
void RemoveTemporaryOfRunningSave();

}  // namespace pz::records
