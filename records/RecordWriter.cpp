#include "records/RecordWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "records/RecordFormat.h"
#include "io/Retry.h"
#include "io/WriteAll.h"

namespace pz::records {

namespace {

// Bytes read or copied at a time.
constexpr std::size_t kChunk = std::size_t{1} << 16;
// The most of an old log an in-place save rewrites for its line ends.
constexpr std::size_t kMaxRewrite = std::size_t{16} << 20;

std::string DirectoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ReadLink(const std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

// Where the bytes must go: the log itself, or the file its chain of links ends
// at. That file may not exist yet: writing through a dangling link creates its
// target, as opening the link for writing would; but a link into a directory
// that is not there is left alone, as is a loop of links. Empty when the name
// must be left alone.
std::string ResolveTarget(const std::string& path) {
    constexpr int kMaxLinks = 40;  // what the kernel follows before giving up
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat lst {};
        if (::lstat(current.c_str(), &lst) != 0) {
            if (errno != ENOENT) return {};
            struct stat dir {};
            if (::stat(DirectoryOf(current).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return {};
            return current;
        }
        if (!S_ISLNK(lst.st_mode)) return current;
        std::string next = ReadLink(current);
        if (next.empty()) return {};
        // A relative link is taken from the directory that holds the link.
        if (next.front() != '/') next = DirectoryOf(current) + "/" + next;
        current = std::move(next);
    }
    return {};
}

// Judged from the mode bits as well: as root, access() grants writing to a
// file whose owner made it read-only, and that file must stay untouched.
bool MayReplace(const std::string& target, const struct stat& st) {
    if ((st.st_mode & 0222) == 0) return false;
    return ::geteuid() == 0 || ::access(target.c_str(), W_OK) == 0;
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

// Reads the rest of fd in chunks, handing each to `take`; false on a read error.
template <typename Take>
bool ReadChunks(FileSystem& fs, int fd, Take take) {
    std::vector<char> buf(kChunk);
    for (;;) {
        const ssize_t got = io::RetryOnInterrupt([&] { return fs.Read(fd, buf.data(), buf.size()); });
        if (got < 0) return false;
        if (got == 0) return true;
        if (!take(buf.data(), static_cast<std::size_t>(got))) return false;
    }
}

constexpr const char* kTempPrefix = ".record.txt.";
constexpr const char* kTempSuffix = ".tmp";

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
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        long pid = 0;
        if (!IsTemporaryName(name, pid) || pid == ::getpid()) continue;
        const std::string full = dir + "/" + name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime <= kAbandonedAfterSeconds) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        fs.Unlink(full.c_str());
    }
    ::closedir(listing);
}

int CreateTemporary(FileSystem& fs, const std::string& dir, std::string& name, mode_t mode) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = dir + "/" + kTempPrefix + std::to_string(::getpid()) + "." +
               std::to_string(++serial) + kTempSuffix;
        const int fd = fs.Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void SyncDirectory(FileSystem& fs, const std::string& dir, bool& ok) {
    const int fd = fs.Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        ok = false;
        return;
    }
    if (fs.Fsync(fd) != 0) ok = false;
    fs.Close(fd);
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

enum class LockOutcome { Locked, LeftAlone, Failed };

// Waits for the lock on fd until `deadline`. Where the file system has no
// locks at all, or none for a file opened for reading only (NFS makes flock a
// byte-range lock, which wants a file open for writing), the save goes on
// without one, as a single saver would.
bool LockUntil(FileSystem& fs, int fd, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (io::RetryOnInterrupt([&] { return fs.Flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) {
            return true;
        }
        if (errno != EWOULDBLOCK) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Opens and locks the log at target. A log that does not exist yet is made,
// empty, so that there is a file to lock; a save that then fails removes it
// again. After the lock is taken the name must still lead to the locked file:
// a save that held the lock before may have replaced the log by a new file,
// which is then opened and locked in its turn.
LockOutcome OpenLocked(FileSystem& fs, const std::string& target, std::chrono::milliseconds wait,
                       LockedLog& log) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        constexpr int kRead = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        log.created = false;
        log.fd = fs.Open(target.c_str(), kRead, 0);
        if (log.fd < 0) {
            if (errno != ENOENT) return LockOutcome::LeftAlone;
            log.fd = fs.Open(target.c_str(), kRead | O_CREAT | O_EXCL, 0666);
            if (log.fd < 0) {
                if (errno == EEXIST) continue;  // another save made it first
                return LockOutcome::Failed;
            }
            log.created = true;
        }
        struct stat st {};
        if (fs.Fstat(log.fd, &st) != 0) return LockOutcome::Failed;
        // A file this save made is its own, whatever rights the umask gave it.
        if (!S_ISREG(st.st_mode) || (!log.created && !MayReplace(target, st))) {
            return LockOutcome::LeftAlone;
        }
        if (!LockUntil(fs, log.fd, deadline)) return LockOutcome::Failed;
        struct stat named {};
        if (::stat(target.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino) {
            // What the log holds now, after the saves that went before.
            return fs.Fstat(log.fd, &log.st) == 0 ? LockOutcome::Locked : LockOutcome::Failed;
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

// Writes the game record where the log stands, for a log that cannot be
// replaced: no temporary file can be made beside it (a directory the player
// may not write into), the log has further names, which a replace would leave
// holding the old content, a replace would change its owner or group, or no
// second copy of it fits on the disk. The result is the same as a replace: the
// old content with its line feeds as CR LF, then the new game record. Bytes are
// written from the first one that changes: the end of the log, or its first
// bare line feed when the line-end rule changes earlier bytes. On any failure
// the old bytes that were overwritten are put back and the log is cut to its
// old length, so it holds exactly its old content again.
// The log is read once, in chunks; only the part from the first bare line feed
// on is kept in memory, to be rewritten and, on failure, put back. A log whose
// part to rewrite is larger than kMaxRewrite (only a log edited by hand has
// bare line feeds) keeps its old line ends and only gets the record appended:
// the loader reads both kinds of line end alike, and memory stays bounded.
// What this gives up: the guarantee that a crash cannot harm the log. A crash
// or power loss in the middle of the write can leave a torn tail (or, when
// earlier bytes were being rewritten, new bytes followed by old ones from that
// point on); the loader stops at such damage and keeps every game record
// before it, though also none appended behind it later. A size limit that the
// new content would pass is checked first, so that it cannot kill the write
// halfway.
SaveResult SaveInPlace(FileSystem& fs, const std::string& target, const struct stat& st,
                       const std::string& game) {
    const int fd = fs.Open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return SaveResult::Failed;
    // Still the locked file, and still as long: else the bytes to put back on
    // failure would not be its own.
    struct stat now {};
    if (fs.Fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
        now.st_size != st.st_size) {
        fs.Close(fd);
        return SaveResult::Failed;
    }

    std::uint64_t size = 0;
    std::uint64_t from = 0;  // the first byte to rewrite, once a bare line feed is met
    bool rewriting = false;
    bool tooLarge = false;
    std::string region;  // the old bytes from `from` on
    char previous = '\n';
    const bool read = ReadChunks(fs, fd, [&](const char* data, std::size_t got) {
        std::size_t i = 0;  // where this chunk's part of the region starts
        if (!rewriting) {
            i = FindBareLineFeed(data, got, previous);
            rewriting = i != got;
            from = size + i;
        }
        if (rewriting && !tooLarge) {
            tooLarge = region.size() + (got - i) > kMaxRewrite;
            if (tooLarge) {
                std::string().swap(region);
            } else {
                region.append(data + i, got - i);
            }
        }
        size += got;
        previous = data[got - 1];
        return true;
    });
    if (!read || size != static_cast<std::uint64_t>(st.st_size)) {
        fs.Close(fd);
        return SaveResult::Failed;
    }
    if (!rewriting || tooLarge) {
        from = size;
        region.clear();
    }

    std::string tail = NormalizeLineEnds(region);
    if (NeedsLineEndBefore(size == 0, previous)) tail += "\r\n";
    tail += game;
    if (!FitsFileSizeLimit(from + tail.size())) {
        fs.Close(fd);
        return SaveResult::Failed;
    }
    const off_t at = static_cast<off_t>(from);
    std::size_t written = 0;
    bool ok = PwriteAll(fs, fd, tail.data(), tail.size(), at, written);
    if (ok) ok = fs.Fsync(fd) == 0;
    if (!ok) {
        std::size_t restored = 0;
        PwriteAll(fs, fd, region.data(), std::min(written, region.size()), at, restored);
        fs.Ftruncate(fd, st.st_size);
        fs.Fsync(fd);
        fs.Close(fd);
        return SaveResult::Failed;
    }
    // The bytes are on disk once the sync succeeded; an error from close adds nothing.
    fs.Close(fd);
    return SaveResult::Saved;
}

bool NoRoomForCopy(int error) { return error == ENOSPC || error == EDQUOT; }

// Puts the old log and the game record into a new file beside it, which then
// replaces the log in one step. Falls back to writing in place where that
// cannot be done but the log itself can be written.
SaveResult SaveByReplacing(FileSystem& fs, const std::string& target, const std::string& dir,
                           const LockedLog& log, const std::string& game) {
    const struct stat& st = log.st;
    const bool root = ::geteuid() == 0;
    std::string tempName;
    // A copy of an existing log stays private until it gets the log's own mode.
    const int temp = CreateTemporary(fs, dir, tempName, 0600);
    // No file can be made beside the log, but the log itself may be writable.
    if (temp < 0) return SaveInPlace(fs, target, st, game);
    // Nor can such a player put the replacement into a group he is not in:
    // members of the log's group would lose it. Such a log is written in place.
    if (!root && fs.Fchown(temp, static_cast<uid_t>(-1), st.st_gid) != 0) {
        fs.Close(temp);
        fs.Unlink(tempName.c_str());
        return SaveInPlace(fs, target, st, game);
    }
    LineEndNormalizer normalizer;
    std::string out;
    std::uint64_t copied = 0;
    bool ok = ReadChunks(fs, log.fd, [&](const char* data, std::size_t got) {
        out.clear();
        normalizer.Append(out, data, got);
        copied += got;
        return WriteAll(fs, temp, out.data(), out.size());
    });
    int copyError = ok ? 0 : errno;
    if (ok) {
        std::string record;
        if (NeedsLineEndBefore(copied == 0, normalizer.last())) record = "\r\n";
        record += game;
        ok = WriteAll(fs, temp, record.data(), record.size());
        if (!ok) copyError = errno;
    }
    // Owner first: changing the owner clears the set-user-id and set-group-id
    // bits, which the mode change after it then puts back.
    if (ok && root) ok = fs.Fchown(temp, st.st_uid, st.st_gid) == 0;
    if (ok) ok = fs.Fchmod(temp, st.st_mode & 07777) == 0;
    if (ok) {
        ok = fs.Fsync(temp) == 0;
        if (!ok) copyError = errno;
    }
    if (fs.Close(temp) != 0) ok = false;
    if (ok) ok = fs.Rename(tempName.c_str(), target.c_str()) == 0;
    if (!ok) {
        fs.Unlink(tempName.c_str());
        // The disk holds no second copy of the log, but it may hold the record.
        if (NoRoomForCopy(copyError)) return SaveInPlace(fs, target, st, game);
        return SaveResult::Failed;
    }
    bool durable = true;
    SyncDirectory(fs, dir, durable);
    return durable ? SaveResult::Saved : SaveResult::SavedNotDurable;
}

}  // namespace

SaveResult SaveRecordToFile(const std::string& path, const engine::PuzzleState& s, FileSystem& fs,
                            std::chrono::milliseconds lockWait) {
    const std::string target = ResolveTarget(path);
    if (target.empty()) return SaveResult::LeftAlone;
    const std::string dir = DirectoryOf(target);

    LockedLog log;
    const LockOutcome locked = OpenLocked(fs, target, lockWait, log);
    if (locked != LockOutcome::Locked) {
        if (log.fd >= 0) fs.Close(log.fd);
        return locked == LockOutcome::LeftAlone ? SaveResult::LeftAlone : SaveResult::Failed;
    }

    const int n = std::min(std::max(s.m_nDisks, 0), engine::kMaxDisks);
    const std::string game = FormatGameRecord(n, s.m_history, s.m_pos[0]);
    RemoveStaleTemporaries(fs, dir);
    const struct stat& st = log.st;
    // A replace would split a log that has further names: they would keep the
    // old content, and the new file would belong to the player who saved. A
    // replace would also hand another user's log over to a player who is not
    // root, and a directory with the sticky bit refuses it outright. Both are
    // written in place.
    const SaveResult result = st.st_nlink > 1 || (::geteuid() != 0 && st.st_uid != ::geteuid())
                                  ? SaveInPlace(fs, target, st, game)
                                  : SaveByReplacing(fs, target, dir, log, game);
    const bool saved = result == SaveResult::Saved || result == SaveResult::SavedNotDurable;
    // A log this save made for nothing goes again, while it is still locked
    // and still empty: no other save has written into it.
    if (!saved && log.created && st.st_size == 0) fs.Unlink(target.c_str());
    // Closing the log releases the lock, only now that the new log is in place.
    fs.Close(log.fd);
    return result;
}

}  // namespace pz::records
