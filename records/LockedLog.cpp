#include "records/LockedLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "io/Retry.h"

namespace pz::records {

namespace {

// Judged from the mode bits as well: as root, access() grants writing to a
// file whose owner made it read-only, and that file must stay untouched.
// 0 when it may be replaced, else why not.
int WhyNotReplace(FileSystem& fs, const std::string& target, const struct stat& st) {
    if ((st.st_mode & 0222) == 0) return EROFS;
    if (::geteuid() == 0 || fs.Access(target.c_str(), W_OK) == 0) return 0;
    return errno;
}

// flock's errors for a file system, or a descriptor, that cannot take the
// lock at all: no lock manager (ENOLCK), no flock (EINVAL, EOPNOTSUPP), or a
// descriptor of the wrong kind for the byte-range lock that NFS makes of it
// (EBADF).
bool NoFlock(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

// Takes the lock file beside the log, trying again every few milliseconds
// until `wait` has passed. Waiters are not served in the order they came, as
// flock's queue serves them; each is served within the wait it allows.
SaveResult TakeLockFile(SaveJob& job, std::chrono::milliseconds wait, bool& toldWaiting) {
    using Clock = std::chrono::steady_clock;
    if (!job.log.lockFile) {
        job.log.lockFile = std::make_unique<LockFile>(job.fs, job.target + ".lock");
    }
    LockFile& lock = *job.log.lockFile;
    const Clock::time_point deadline =
        wait == kWaitForever ? Clock::time_point::max() : Clock::now() + wait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        const int taken = lock.TryTake();
        if (taken == 0) return SaveResult::Saved;
        if (taken != EEXIST) {
            job.failure = {"lock file", taken};
            return SaveResult::Failed;
        }
        if (!toldWaiting && job.options.onWaiting) job.options.onWaiting();
        toldWaiting = true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            job.failure = {"lock", EWOULDBLOCK};
            job.report.lockHolder = lock.path() + ": " + lock.holder();
            return SaveResult::LockTimedOut;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Waits for the lock on the log, in the kernel's queue; where flock cannot
// lock it, for the lock file beside it. A save never goes on unlocked.
SaveResult Lock(SaveJob& job, std::chrono::milliseconds wait, bool& toldWaiting) {
    if (job.log.lockFile && job.log.lockFile->held()) return SaveResult::Saved;
    FileSystem& fs = job.fs;
    const int fd = job.log.fd;
    if (io::RetryOnInterrupt([&] { return fs.Flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
        return SaveResult::Saved;
    }
    if (NoFlock(errno)) return TakeLockFile(job, wait, toldWaiting);
    if (errno != EWOULDBLOCK) {
        job.failure = {"lock", errno};
        return SaveResult::Failed;
    }
    if (!toldWaiting && job.options.onWaiting) job.options.onWaiting();
    toldWaiting = true;
    if (fs.LockExclusive(fd, wait) == 0) return SaveResult::Saved;
    if (NoFlock(errno)) return TakeLockFile(job, wait, toldWaiting);
    job.failure = {"lock", errno};
    return errno == EWOULDBLOCK ? SaveResult::LockTimedOut : SaveResult::Failed;
}

// Why a log that cannot be opened for writing is left alone, in the terms a
// player knows: a directory, another kind of file that is not regular (a
// socket, which cannot be opened at all, among them), read-only mode bits.
int WhyNotOpened(FileSystem& fs, const std::string& target, int error) {
    struct stat st {};
    if (fs.Stat(target.c_str(), &st) != 0) return error;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    const int why = WhyNotReplace(fs, target, st);
    return why != 0 ? why : error;
}

}  // namespace

// Opens and locks the log at target. It is opened for writing, also by a save
// that will replace it, since NFS gives an exclusive lock only to such a
// descriptor. A log that does not exist yet is made, empty, so that there is a
// file to lock; a save that then fails removes it again. After the lock is
// taken the name must still lead to the locked file: a save that held the lock
// before may have replaced the log by a new file, which is then opened and
// locked in its turn. The wait is counted once for all of them.
SaveResult OpenLocked(SaveJob& job) {
    FileSystem& fs = job.fs;
    LockedLog& log = job.log;
    const auto started = std::chrono::steady_clock::now();
    bool toldWaiting = false;
    for (;;) {
        constexpr int kReadWrite = O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        log.created = false;
        log.fd = fs.Open(job.target.c_str(), kReadWrite, 0);
        if (log.fd < 0) {
            if (errno != ENOENT) {
                job.failure = {"open", WhyNotOpened(fs, job.target, errno)};
                return SaveResult::LeftAlone;
            }
            log.fd = fs.Open(job.target.c_str(), kReadWrite | O_CREAT | O_EXCL, 0666);
            if (log.fd < 0) {
                if (errno == EEXIST) continue;  // another save made it first
                job.failure = {"create", errno};
                return SaveResult::Failed;
            }
            log.created = true;
        }
        struct stat st {};
        if (fs.Fstat(log.fd, &st) != 0) {
            job.failure = {"stat", errno};
            return SaveResult::Failed;
        }
        if (!S_ISREG(st.st_mode)) {
            job.failure = {"open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
            return SaveResult::LeftAlone;
        }
        // A file this save made is its own, whatever rights the umask gave it.
        if (const int why = log.created ? 0 : WhyNotReplace(fs, job.target, st); why != 0) {
            job.failure = {"open", why};
            return SaveResult::LeftAlone;
        }
        std::chrono::milliseconds wait = job.options.lockWait;
        if (wait != kWaitForever) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            wait = std::max(std::chrono::milliseconds(0), wait - spent);
        }
        if (const SaveResult locked = Lock(job, wait, toldWaiting); locked != SaveResult::Saved) {
            return locked;
        }
        struct stat named {};
        if (fs.Stat(job.target.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino) {
            // What the log holds now, after the saves that went before.
            if (fs.Fstat(log.fd, &log.st) == 0) return SaveResult::Saved;
            job.failure = {"stat", errno};
            return SaveResult::Failed;
        }
        fs.Close(log.fd);
        log.fd = -1;
    }
}

}  // namespace pz::records
