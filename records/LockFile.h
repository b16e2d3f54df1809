// The lock a save takes where the file system has no flock at all (a network
// file system without a lock manager, some FUSE file systems): a file beside
// the log, "<log>.lock", made with O_CREAT | O_EXCL, which only one process
// can do, and holding "<host> <pid> <start>" of its maker (<start>: when
// that process started, in seconds since the epoch). It is removed when the
// save is done. One left by a process that died (same host, and no process of
// that number, or one that started at another time) is stale: it is taken over under a second lock of the same kind,
// "<log>.lock.break", so that two savers that both find it stale cannot
// both remove it and one of them then remove the other's fresh lock. A lock
// held on another host is never taken over: nothing here can tell whether that
// process still runs.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>

#include "records/FileSystem.h"

namespace pz::records {

class LockFile {
public:
    LockFile(FileSystem& fs, std::string path);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // One try, without waiting: 0 once held; EEXIST while another process
    // holds it (who: holder()); any other errno when the file cannot be made.
    int TryTake();
    // Removes the file, if it is still the one this object made.
    void Release();
    bool held() const { return m_held; }
    const std::string& path() const { return m_path; }
    // "host H, process P" of the holder the last TryTake found, as far as its
    // file told.
    const std::string& holder() const { return m_holder; }

    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec changed{};
    };

private:
    FileSystem& m_fs;
    std::string m_path;
    bool m_held = false;
    Identity m_made;
    std::string m_holder;
};

// "<host> <pid> <start>\n" of this process, as a lock file holds it.
std::string LockFileContent();

}  // namespace pz::records
