#include "records/RecordWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "io/Retry.h"
#include "io/WriteAll.h"
#include "records/RecordFormat.h"
#include "records/TokenReader.h"

namespace pz::records {

namespace {

// Bytes read or copied at a time.
constexpr std::size_t kChunk = std::size_t{1} << 16;

// Where a save failed: the call and its errno, kept for the report.
struct Failure {
    const char* call = "";
    int error = 0;
};

std::string DirectoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ReadLink(FileSystem& fs, const std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = fs.Readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

// Where the bytes must go: the log itself, or the file its chain of links ends
// at. That file may not exist yet: writing through a dangling link creates its
// target, as opening the link for writing would; but a link into a directory
// that is not there is left alone, as is a loop of links. Empty when the name
// must be left alone, with the reason in `error`.
std::string ResolveTarget(FileSystem& fs, const std::string& path, int& error) {
    constexpr int kMaxLinks = 40;  // what the kernel follows before giving up
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat lst {};
        if (fs.Lstat(current.c_str(), &lst) != 0) {
            error = errno;
            if (errno != ENOENT) return {};
            struct stat dir {};
            if (fs.Stat(DirectoryOf(current).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
                return {};
            }
            error = 0;
            return current;
        }
        if (!S_ISLNK(lst.st_mode)) return current;
        std::string next = ReadLink(fs, current);
        if (next.empty()) {
            error = errno;
            return {};
        }
        // A relative link is taken from the directory that holds the link.
        if (next.front() != '/') next = DirectoryOf(current) + "/" + next;
        current = std::move(next);
    }
    error = ELOOP;
    return {};
}

// Judged from the mode bits as well: as root, access() grants writing to a
// file whose owner made it read-only, and that file must stay untouched.
// 0 when it may be replaced, else why not.
int WhyNotReplace(FileSystem& fs, const std::string& target, const struct stat& st) {
    if ((st.st_mode & 0222) == 0) return EROFS;
    if (::geteuid() == 0 || fs.Access(target.c_str(), W_OK) == 0) return 0;
    return errno;
}

bool WriteAll(FileSystem& fs, int fd, const char* data, std::size_t size) {
    return io::WriteAll([&](const char* p, std::size_t n) { return fs.Write(fd, p, n); }, data,
                        size);
}

// Writes size bytes at offset; `done` tells how many went in, also on failure.
bool PwriteAll(FileSystem& fs, int fd, const char* data, std::size_t size, off_t offset,
               std::size_t& done) {
    return io::PwriteAll(
        [&](const char* p, std::size_t n, off_t at) { return fs.Pwrite(fd, p, n, at); }, data, size,
        offset, done);
}

// Reads [begin, end) of fd in chunks, handing each to `take`; false on a read
// error, or when the file ends before `end`, or when `take` says so.
template <typename Take>
bool ReadRange(FileSystem& fs, int fd, std::uint64_t begin, std::uint64_t end, Take take) {
    std::vector<char> buf(kChunk);
    while (begin < end) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - begin));
        const ssize_t got = io::RetryOnInterrupt(
            [&] { return fs.Pread(fd, buf.data(), want, static_cast<off_t>(begin)); });
        if (got < 0) return false;
        if (got == 0) {
            errno = EIO;  // shorter than it was a moment ago, under our lock
            return false;
        }
        if (!take(buf.data(), static_cast<std::size_t>(got))) return false;
        begin += static_cast<std::uint64_t>(got);
    }
    return true;
}

// The log as the loader reads it, through the file system; a read error is
// kept, where the loader alone would take it for the end of the file.
class LogSource final : public ByteSource {
public:
    LogSource(FileSystem& fs, int fd) : m_fs(fs), m_fd(fd) {}
    std::size_t Read(char* buf, std::size_t cap) override {
        if (m_error != 0) return 0;
        const ssize_t got = io::RetryOnInterrupt(
            [&] { return m_fs.Pread(m_fd, buf, cap, static_cast<off_t>(m_offset)); });
        if (got < 0) {
            m_error = errno;
            return 0;
        }
        m_offset += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }
    int error() const { return m_error; }

private:
    FileSystem& m_fs;
    int m_fd;
    std::uint64_t m_offset = 0;
    int m_error = 0;
};

constexpr const char* kTempPrefix = ".record.txt.";
constexpr const char* kTempSuffix = ".tmp";

// The temporary file of the save under way, for RemoveTemporaryOfRunningSave:
// a plain buffer and a flag, which a signal handler may read.
char g_runningTemp[PATH_MAX];
std::atomic<bool> g_haveRunningTemp{false};

void NoteRunningTemp(const std::string& name) {
    if (name.size() >= sizeof g_runningTemp) return;
    g_haveRunningTemp.store(false);
    std::memcpy(g_runningTemp, name.c_str(), name.size() + 1);
    g_haveRunningTemp.store(true);
}

void ForgetRunningTemp() { g_haveRunningTemp.store(false); }

// True for ".record.txt.<pid>.<serial>.tmp", with the pid in `pid`.
bool IsTemporaryName(const std::string& name, long& pid) {
    const std::string prefix = kTempPrefix;
    const std::string suffix = kTempSuffix;
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::string::size_type dot = middle.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == middle.size() || dot > 9) return false;
    for (std::string::size_type i = 0; i < middle.size(); ++i) {
        if (i != dot && (middle[i] < '0' || middle[i] > '9')) return false;
    }
    pid = std::strtol(middle.c_str(), nullptr, 10);
    return pid > 0;
}

// A save killed between creating its temporary file and the rename leaves
// that file behind. Each save removes such a file once it is clearly
// abandoned: older than a minute, and its process gone. A pid says nothing
// about a process on another machine that shares the folder, and such a save
// writes its file within moments, so a young file is never taken; nor is one
// of a process that still runs here (or runs as another user), nor anything
// that is not a regular file of our own naming.
void RemoveStaleTemporaries(FileSystem& fs, const std::string& dir) {
    constexpr time_t kAbandonedAfterSeconds = 60;
    std::vector<std::string> names;
    if (fs.ListDirectory(dir.c_str(), names) != 0) return;
    const time_t now = ::time(nullptr);
    for (const std::string& name : names) {
        long pid = 0;
        if (!IsTemporaryName(name, pid) || pid == ::getpid()) continue;
        const std::string full = dir + "/" + name;
        struct stat st {};
        if (fs.Lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime <= kAbandonedAfterSeconds) continue;
        if (fs.Kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        fs.Unlink(full.c_str());
    }
}

int CreateTemporary(FileSystem& fs, const std::string& dir, std::string& name, mode_t mode) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = dir + "/" + kTempPrefix + std::to_string(::getpid()) + "." +
               std::to_string(++serial) + kTempSuffix;
        const int fd = fs.Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) NoteRunningTemp(name);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void RemoveTemporary(FileSystem& fs, const std::string& name) {
    ForgetRunningTemp();
    fs.Unlink(name.c_str());
}

bool SyncDirectory(FileSystem& fs, const std::string& dir) {
    const int fd = fs.Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = fs.Fsync(fd) == 0;
    fs.Close(fd);
    return ok;
}

// Past the file size limit a write fails or, with the signal's default action,
// kills the process in the middle of it; in place that would tear the log.
bool FitsFileSizeLimit(std::uint64_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

// The log, opened for reading and held under an exclusive advisory lock that
// every saver of this program takes before it reads the log: saves take turns,
// and each one reads the log as the save before it left it. The kernel drops
// the lock when the descriptor is closed, also when the process dies, so a
// killed saver never leaves the log locked.
struct LockedLog {
    int fd = -1;
    struct stat st {};
    bool created = false;  // this save made the log, empty, to have something to lock
};

// Waits for the lock on fd, in the kernel's queue. Where the file system has
// no locks at all, or none for a file opened for reading only (NFS makes
// flock a byte-range lock, which wants a file open for writing), the save
// goes on without one, as a single saver would.
SaveResult Lock(FileSystem& fs, int fd, const SaveOptions& options, bool& toldWaiting,
                Failure& failure) {
    auto noLocks = [] {
        return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF;
    };
    if (io::RetryOnInterrupt([&] { return fs.Flock(fd, LOCK_EX | LOCK_NB); }) == 0 || noLocks()) {
        return SaveResult::Saved;
    }
    if (errno != EWOULDBLOCK) {
        failure = {"lock", errno};
        return SaveResult::Failed;
    }
    if (!toldWaiting && options.onWaiting) options.onWaiting();
    toldWaiting = true;
    if (fs.LockExclusive(fd, options.lockWait) == 0 || noLocks()) return SaveResult::Saved;
    failure = {"lock", errno};
    return errno == EWOULDBLOCK ? SaveResult::LockTimedOut : SaveResult::Failed;
}

// Opens and locks the log at target. A log that does not exist yet is made,
// empty, so that there is a file to lock; a save that then fails removes it
// again. After the lock is taken the name must still lead to the locked file:
// a save that held the lock before may have replaced the log by a new file,
// which is then opened and locked in its turn. The wait is counted once for
// all of them.
SaveResult OpenLocked(FileSystem& fs, const std::string& target, SaveOptions options,
                      LockedLog& log, Failure& failure) {
    const auto started = std::chrono::steady_clock::now();
    bool toldWaiting = false;
    for (;;) {
        constexpr int kRead = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        log.created = false;
        log.fd = fs.Open(target.c_str(), kRead, 0);
        if (log.fd < 0) {
            if (errno != ENOENT) {
                failure = {"open", errno};
                return SaveResult::LeftAlone;
            }
            log.fd = fs.Open(target.c_str(), kRead | O_CREAT | O_EXCL, 0666);
            if (log.fd < 0) {
                if (errno == EEXIST) continue;  // another save made it first
                failure = {"create", errno};
                return SaveResult::Failed;
            }
            log.created = true;
        }
        struct stat st {};
        if (fs.Fstat(log.fd, &st) != 0) {
            failure = {"stat", errno};
            return SaveResult::Failed;
        }
        if (!S_ISREG(st.st_mode)) {
            failure = {"open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
            return SaveResult::LeftAlone;
        }
        // A file this save made is its own, whatever rights the umask gave it.
        if (const int why = log.created ? 0 : WhyNotReplace(fs, target, st); why != 0) {
            failure = {"open", why};
            return SaveResult::LeftAlone;
        }
        if (options.lockWait != kWaitForever) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            options.lockWait = std::max(std::chrono::milliseconds(0), options.lockWait - spent);
        }
        if (const SaveResult locked = Lock(fs, log.fd, options, toldWaiting, failure);
            locked != SaveResult::Saved) {
            return locked;
        }
        struct stat named {};
        if (fs.Stat(target.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino) {
            // What the log holds now, after the saves that went before.
            if (fs.Fstat(log.fd, &log.st) == 0) return SaveResult::Saved;
            failure = {"stat", errno};
            return SaveResult::Failed;
        }
        fs.Close(log.fd);
        log.fd = -1;
    }
}

// The index of the first line feed in [data, data + size) without a carriage
// return before it (`previous` is the byte before data), or size for none.
std::size_t FindBareLineFeed(const char* data, std::size_t size, char previous) {
    for (const void* hit = std::memchr(data, '\n', size); hit != nullptr;) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        if ((at == 0 ? previous : data[at - 1]) != '\r') return at;
        hit = std::memchr(data + at + 1, '\n', size - at - 1);
    }
    return size;
}

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// What a save keeps of the old log and what it puts after it.
struct Plan {
    std::uint64_t size = 0;  // the old log's length
    std::uint64_t keep = 0;  // how much of it stays: all of it, or up to the damage
    std::string game;        // the game record to append
    // The damaged tail, once set aside: its file, open for reading, to put
    // back from should an in-place write fail.
    std::string setAside;
    int setAsideFd = -1;
};

// Copies [plan.keep, plan.size) of the log into a new file beside it, named
// after the log and the time, and syncs it; the file stays open in
// plan.setAsideFd. Existing files are never written over.
bool SetAsideDamage(FileSystem& fs, const std::string& target, const std::string& dir,
                    const LockedLog& log, Plan& plan, Failure& failure) {
    char stamp[32];
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    int fd = -1;
    for (int attempt = 1; attempt < 1000 && fd < 0; ++attempt) {
        plan.setAside = target + ".damaged-" + stamp;
        if (attempt > 1) plan.setAside += "-" + std::to_string(attempt);
        fd = fs.Open(plan.setAside.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                     log.st.st_mode & 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        failure = {"create", errno};
        plan.setAside.clear();
        return false;
    }
    bool ok = ReadRange(fs, log.fd, plan.keep, plan.size, [&](const char* data, std::size_t got) {
        return WriteAll(fs, fd, data, got);
    });
    if (!ok) failure = {"write", errno};
    if (ok && fs.Fsync(fd) != 0) {
        ok = false;
        failure = {"sync", errno};
    }
    if (!ok) {
        fs.Close(fd);
        fs.Unlink(plan.setAside.c_str());
        plan.setAside.clear();
        return false;
    }
    // Its name reaches the disk before the log is cut.
    SyncDirectory(fs, dir);
    plan.setAsideFd = fd;
    return true;
}

// Writes the game record where the log stands, for a log that cannot be
// replaced: no temporary file can be made beside it (a directory the player
// may not write into), the log has further names, which a replace would leave
// holding the old content, a replace would change its owner or group, or no
// second copy of it fits on the disk. Only the last kMaxRewrite bytes of what
// is kept are looked at: bytes are written from the first bare line feed
// there (which becomes CR LF), or else from the end of what is kept. So the
// log's end and the bare line feeds near it are all this save reads; line
// feeds before that stay as they are, which the loader reads alike. On any
// failure the old bytes that were overwritten are put back (from the file
// that holds a damaged tail, for that part) and the log is cut to its old
// length, so it holds exactly its old content again; a failure for want of
// room is tried once more with the record alone, which needs the fewest bytes.
// What this gives up: the guarantee that a crash cannot harm the log. A crash
// or power loss in the middle of the write can leave a torn tail; the next
// save sets it aside. A size limit that the new content would pass is checked
// first, so that it cannot kill the write halfway.
SaveResult SaveInPlace(FileSystem& fs, const std::string& target, const struct stat& st,
                       const Plan& plan, Failure& failure) {
    const int fd = fs.Open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        failure = {"open", errno};
        return SaveResult::Failed;
    }
    // Still the locked file, and still as long: else the bytes to put back on
    // failure would not be its own.
    struct stat now {};
    if (fs.Fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
        now.st_size != st.st_size) {
        failure = {"stat", errno != 0 ? errno : ESTALE};
        fs.Close(fd);
        return SaveResult::Failed;
    }
    // The window that may be rewritten, with the byte before it, which says
    // whether a line feed at its start is bare.
    const std::uint64_t window = plan.keep > kMaxRewrite ? plan.keep - kMaxRewrite : 0;
    const std::uint64_t readFrom = window > 0 ? window - 1 : 0;
    std::string old;
    if (!ReadRange(fs, fd, readFrom, plan.keep, [&](const char* data, std::size_t got) {
            old.append(data, got);
            return true;
        })) {
        failure = {"read", errno};
        fs.Close(fd);
        return SaveResult::Failed;
    }
    const char previous = window > 0 ? old.front() : '\n';
    const std::size_t skip = window > 0 ? 1 : 0;
    const char last = plan.keep > 0 ? old.back() : '\n';
    const std::size_t bare = FindBareLineFeed(old.data() + skip, old.size() - skip, previous);

    auto attempt = [&](bool rewrite) {
        const std::uint64_t from = rewrite ? window + bare : plan.keep;
        const std::string region = old.substr(static_cast<std::size_t>(from - readFrom));
        std::string tail = NormalizeLineEnds(region);
        if (NeedsLineEndBefore(plan.keep == 0, last)) tail += "\r\n";
        tail += plan.game;
        const std::uint64_t length = from + tail.size();
        if (!FitsFileSizeLimit(length)) {
            failure = {"write", EFBIG};
            return false;
        }
        const off_t at = static_cast<off_t>(from);
        std::size_t written = 0;
        bool ok = PwriteAll(fs, fd, tail.data(), tail.size(), at, written);
        if (!ok) failure = {"write", errno};
        if (ok && length < plan.size && fs.Ftruncate(fd, static_cast<off_t>(length)) != 0) {
            ok = false;
            failure = {"truncate", errno};
        }
        if (ok && fs.Fsync(fd) != 0) {
            ok = false;
            failure = {"sync", errno};
        }
        if (ok) return true;
        // Put back what was overwritten: the kept bytes, then the damaged tail.
        std::size_t restored = 0;
        PwriteAll(fs, fd, region.data(), std::min(written, region.size()), at, restored);
        if (plan.setAsideFd >= 0) {
            std::uint64_t back = plan.keep;
            ReadRange(fs, plan.setAsideFd, 0, plan.size - plan.keep,
                      [&](const char* data, std::size_t got) {
                          std::size_t done = 0;
                          PwriteAll(fs, fd, data, got, static_cast<off_t>(back), done);
                          back += got;
                          return true;
                      });
        }
        fs.Ftruncate(fd, static_cast<off_t>(plan.size));
        fs.Fsync(fd);
        return false;
    };
    const bool rewrite = bare != old.size() - skip;
    bool ok = attempt(rewrite);
    if (!ok && rewrite && NoRoom(failure.error)) ok = attempt(false);
    // The bytes are on disk once the sync succeeded; an error from close adds nothing.
    fs.Close(fd);
    return ok ? SaveResult::Saved : SaveResult::Failed;
}

// Puts the kept part of the old log and the game record into a new file
// beside it, which then replaces the log in one step. Falls back to writing in
// place where that cannot be done but the log itself can be written.
SaveResult SaveByReplacing(FileSystem& fs, const std::string& target, const std::string& dir,
                           const LockedLog& log, const Plan& plan, Failure& failure) {
    const struct stat& st = log.st;
    const bool root = ::geteuid() == 0;
    std::string tempName;
    // A copy of an existing log stays private until it gets the log's own mode.
    const int temp = CreateTemporary(fs, dir, tempName, 0600);
    // No file can be made beside the log, but the log itself may be writable.
    if (temp < 0) return SaveInPlace(fs, target, st, plan, failure);
    // Nor can such a player put the replacement into a group he is not in:
    // members of the log's group would lose it. Such a log is written in place.
    if (!root && fs.Fchown(temp, static_cast<uid_t>(-1), st.st_gid) != 0) {
        fs.Close(temp);
        RemoveTemporary(fs, tempName);
        return SaveInPlace(fs, target, st, plan, failure);
    }
    LineEndNormalizer normalizer;
    std::string out;
    bool readFailed = false;
    bool ok = ReadRange(fs, log.fd, 0, plan.keep, [&](const char* data, std::size_t got) {
        out.clear();
        normalizer.Append(out, data, got);
        if (WriteAll(fs, temp, out.data(), out.size())) return true;
        failure = {"write", errno};
        return false;
    });
    if (!ok && failure.call[0] == '\0') {
        readFailed = true;
        failure = {"read", errno};
    }
    if (ok) {
        std::string record;
        if (NeedsLineEndBefore(plan.keep == 0, normalizer.last())) record = "\r\n";
        record += plan.game;
        ok = WriteAll(fs, temp, record.data(), record.size());
        if (!ok) failure = {"write", errno};
    }
    // Owner first: changing the owner clears the set-user-id and set-group-id
    // bits, which the mode change after it then puts back.
    if (ok && root && fs.Fchown(temp, st.st_uid, st.st_gid) != 0) {
        ok = false;
        failure = {"chown", errno};
    }
    if (ok && fs.Fchmod(temp, st.st_mode & 07777) != 0) {
        ok = false;
        failure = {"chmod", errno};
    }
    if (ok && fs.Fsync(temp) != 0) {
        ok = false;
        failure = {"sync", errno};
    }
    if (fs.Close(temp) != 0 && ok) {
        ok = false;
        failure = {"close", errno};
    }
    if (ok && fs.Rename(tempName.c_str(), target.c_str()) != 0) {
        ok = false;
        failure = {"rename", errno};
    }
    if (!ok) {
        RemoveTemporary(fs, tempName);
        // The disk holds no second copy of the log, but it may hold the record.
        if (!readFailed && NoRoom(failure.error)) {
            return SaveInPlace(fs, target, st, plan, failure);
        }
        return SaveResult::Failed;
    }
    ForgetRunningTemp();
    return SyncDirectory(fs, dir) ? SaveResult::Saved : SaveResult::SavedNotDurable;
}

SaveResult SaveLocked(FileSystem& fs, const std::string& target, const std::string& dir,
                      const LockedLog& log, const engine::PuzzleState& s,
                      const SaveOptions& options, SaveReport& report, Failure& failure) {
    const struct stat& st = log.st;
    Plan plan;
    plan.size = static_cast<std::uint64_t>(st.st_size);
    // The loader's own rule decides where the log stops, with the best counts
    // it gives on the way.
    engine::PuzzleState loaded;
    loaded.InitTables();
    LogSource source(fs, log.fd);
    report.load = ReplayRecords(source, loaded);
    if (source.error() != 0) {
        failure = {"read", source.error()};
        return SaveResult::Failed;
    }
    const int n = std::min(std::max(s.m_nDisks, 0), engine::kMaxDisks);
    report.bestBefore = loaded.m_best[n];
    plan.keep = plan.size;
    if (report.load.stoppedEarly()) {
        plan.keep = static_cast<std::uint64_t>(report.load.failed.startOffset);
    } else if (static_cast<std::uint64_t>(report.load.stopOffset) != plan.size) {
        failure = {"read", EIO};  // the loader saw an end that is not the file's
        return SaveResult::Failed;
    }
    if (options.compose) {
        std::optional<std::string> game = options.compose(loaded);
        if (!game) return SaveResult::NotBetter;
        plan.game = std::move(*game);
    } else {
        plan.game = FormatGameRecord(n, s.m_history, s.m_pos[0]);
    }
    if (options.checkReplays) {
        // Replayed behind the log's own records, as the loader will: a record
        // that fails there would stop every later load before it.
        engine::PuzzleState after = loaded;
        MemorySource text(plan.game);
        const LoadOutcome one = ReplayRecords(text, after);
        if (one.passed != 1 || one.stoppedEarly()) {
            failure = {"replay", 0};
            return SaveResult::DoesNotReplay;
        }
    }
    if (plan.keep < plan.size) {
        if (!SetAsideDamage(fs, target, dir, log, plan, failure)) return SaveResult::SetAsideFailed;
        report.setAside = plan.setAside;
        report.setAsideBytes = plan.size - plan.keep;
        report.setAsideFrom = static_cast<std::int64_t>(plan.keep);
    }
    RemoveStaleTemporaries(fs, dir);
    // A replace would split a log that has further names: they would keep the
    // old content, and the new file would belong to the player who saved. A
    // replace would also hand another user's log over to a player who is not
    // root, and a directory with the sticky bit refuses it outright. Both are
    // written in place.
    const SaveResult result = st.st_nlink > 1 || (::geteuid() != 0 && st.st_uid != ::geteuid())
                                  ? SaveInPlace(fs, target, st, plan, failure)
                                  : SaveByReplacing(fs, target, dir, log, plan, failure);
    if (plan.setAsideFd >= 0) fs.Close(plan.setAsideFd);
    if (result != SaveResult::Saved && result != SaveResult::SavedNotDurable &&
        !plan.setAside.empty()) {
        // The log still holds those bytes: the copy is not needed.
        fs.Unlink(plan.setAside.c_str());
        report.setAside.clear();
        report.setAsideBytes = 0;
    }
    return result;
}

}  // namespace

std::string SaveReport::Reason() const {
    switch (result) {
    case SaveResult::Saved:
    case SaveResult::SavedNotDurable: return "saved";
    case SaveResult::NotBetter: return "it already gives this count or a lower one";
    case SaveResult::DoesNotReplay:
        return "the game no longer replays behind its game records (a best count it paid for a "
               "jump was lowered since)";
    case SaveResult::LockTimedOut:
        return "another program held its lock for more than " +
               std::to_string((lockWait.count() + 999) / 1000) + " s";
    default: break;
    }
    if (result == SaveResult::LeftAlone) {
        switch (error) {
        case EISDIR: return "it is a directory";
        case EINVAL: return "it is not a regular file";
        case EROFS: return "it is read-only";
        case ENOENT: return "it is a link into a directory that does not exist";
        case ELOOP: return "it is a loop of links";
        default: break;
        }
    }
    std::string reason = error != 0 ? std::strerror(error) : "an unknown error";
    if (result == SaveResult::SetAsideFailed) {
        reason = "its damaged tail could not be set aside: " + reason;
    } else if (call[0] != '\0' && result == SaveResult::Failed) {
        reason += std::string(" (") + call + ")";
    }
    return reason;
}

SaveReport SaveGameRecord(const std::string& path, const engine::PuzzleState& s,
                          const SaveOptions& options, FileSystem& fs) {
    SaveReport report;
    report.lockWait = options.lockWait;
    int unresolved = 0;
    const std::string target = ResolveTarget(fs, path, unresolved);
    if (target.empty()) {
        report.result = SaveResult::LeftAlone;
        report.call = "open";
        report.error = unresolved != 0 ? unresolved : ENOENT;
        return report;
    }
    const std::string dir = DirectoryOf(target);

    LockedLog log;
    Failure failure;
    report.result = OpenLocked(fs, target, options, log, failure);
    if (report.result == SaveResult::Saved) {
        report.result = SaveLocked(fs, target, dir, log, s, options, report, failure);
        // A log this save made for nothing goes again, while it is still
        // locked and still empty: no other save has written into it.
        if (!report.saved() && log.created && log.st.st_size == 0) fs.Unlink(target.c_str());
    }
    report.call = failure.call;
    report.error = report.saved() || report.result == SaveResult::NotBetter ? 0 : failure.error;
    // Closing the log releases the lock, only now that the new log is in place.
    if (log.fd >= 0) fs.Close(log.fd);
    return report;
}

SaveResult SaveRecordToFile(const std::string& path, const engine::PuzzleState& s, FileSystem& fs,
                            std::chrono::milliseconds lockWait) {
    SaveOptions options;
    options.lockWait = lockWait;
    return SaveGameRecord(path, s, options, fs).result;
}

void RemoveTemporaryOfRunningSave() {
    if (g_haveRunningTemp.exchange(false)) ::unlink(g_runningTemp);
}

}  // namespace pz::records
