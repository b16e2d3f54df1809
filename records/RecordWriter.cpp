#include "records/RecordWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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

#include "io/FileSizeLimit.h"
#include "io/Retry.h"
#include "io/WriteAll.h"
#include "records/LockedLog.h"
#include "records/RecordFormat.h"
#include "records/TokenReader.h"

namespace pz::records {

namespace {

// Bytes read or copied at a time.
constexpr std::size_t kChunk = std::size_t{1} << 16;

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
        const int fd = fs.Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// What a save keeps of the old log and what it puts after it.
struct Plan {
    std::uint64_t size = 0;  // the old log's length
    std::uint64_t keep = 0;  // how much of it stays: all of it, or up to the damage
    std::string game;        // the game record to append
    // The damaged tail, once set aside: its file, open for reading, to put
    // back from should an in-place write fail; whether an earlier save made
    // that file; and whether the log holds those bytes again after a failure.
    std::string setAside;
    int setAsideFd = -1;
    bool setAsideEarlier = false;
    bool putBack = true;
};

// True when the file at fd holds exactly [from, from + size) of the log.
bool SameBytes(FileSystem& fs, int fd, const LockedLog& log, std::uint64_t from,
               std::uint64_t size) {
    std::vector<char> theirs(kChunk);
    std::uint64_t at = 0;
    return ReadRange(fs, log.fd, from, from + size, [&](const char* ours, std::size_t got) {
        std::uint64_t filled = 0;
        const bool read = ReadRange(fs, fd, at, at + got, [&](const char* data, std::size_t n) {
            std::memcpy(theirs.data() + filled, data, n);
            filled += n;
            return true;
        });
        at += got;
        return read && std::memcmp(ours, theirs.data(), got) == 0;
    });
}

// A copy of the damaged tail that an earlier save made whole and then was
// stopped before it cut the log: a file named like the ones SetAsideDamage
// makes, holding those very bytes. Its name and a descriptor open on it, or
// an empty name.
std::string FindEarlierSetAside(SaveJob& job, const Plan& plan, int& fd) {
    FileSystem& fs = job.fs;
    const std::string::size_type slash = job.target.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? job.target : job.target.substr(slash + 1)) + ".damaged-";
    std::vector<std::string> names;
    if (fs.ListDirectory(job.dir.c_str(), names) != 0) return {};
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string full = job.dir + "/" + name;
        fd = fs.Open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat st {};
        if (fs.Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) == plan.size - plan.keep &&
            SameBytes(fs, fd, job.log, plan.keep, plan.size - plan.keep)) {
            return full;
        }
        fs.Close(fd);
        fd = -1;
    }
    return {};
}

// Gives the whole copy at `temp` the name `name` without ever taking the name
// of another file: a link, or where the file system has no hard links, a
// rename to a name that was free a moment ago.
int NameWithoutReplacing(FileSystem& fs, const std::string& temp, const std::string& name) {
    if (fs.Link(temp.c_str(), name.c_str()) == 0) {
        fs.Unlink(temp.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    if (fs.Lstat(name.c_str(), &st) == 0) return EEXIST;
    return fs.Rename(temp.c_str(), name.c_str()) == 0 ? 0 : errno;
}

// Copies [plan.keep, plan.size) of the log into a file beside it, named after
// the log and the time, and syncs it; the file stays open in plan.setAsideFd.
// The copy is made under a temporary name and named only once it is whole and
// on disk, so a save stopped in the middle leaves no partial copy; and a whole
// copy that a stopped save left is used again, not made twice. Existing files
// are never written over.
bool SetAsideDamage(SaveJob& job, Plan& plan) {
    FileSystem& fs = job.fs;
    int fd = -1;
    plan.setAside = FindEarlierSetAside(job, plan, fd);
    if (!plan.setAside.empty()) {
        plan.setAsideFd = fd;
        plan.setAsideEarlier = true;
        return true;
    }
    std::string temp;
    fd = CreateTemporary(fs, job.dir, temp, job.log.st.st_mode & 0666);
    if (fd < 0) {
        job.failure = {"create", errno};
        return false;
    }
    bool ok =
        ReadRange(fs, job.log.fd, plan.keep, plan.size,
                  [&](const char* data, std::size_t got) { return WriteAll(fs, fd, data, got); });
    if (!ok) job.failure = {"write", errno};
    if (ok && fs.Fsync(fd) != 0) {
        ok = false;
        job.failure = {"sync", errno};
    }
    if (ok) {
        char stamp[32];
        const time_t now = ::time(nullptr);
        tm local{};
        ::localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        int named = EEXIST;
        for (int attempt = 1; attempt < 1000 && named == EEXIST; ++attempt) {
            plan.setAside = job.target + ".damaged-" + stamp;
            if (attempt > 1) plan.setAside += "-" + std::to_string(attempt);
            named = NameWithoutReplacing(fs, temp, plan.setAside);
        }
        ok = named == 0;
        if (!ok) job.failure = {"create", named};
    }
    if (!ok) {
        fs.Close(fd);
        RemoveTemporary(fs, temp);
        plan.setAside.clear();
        return false;
    }
    ForgetRunningTemp();
    // Its name reaches the disk before the log is cut.
    SyncDirectory(fs, job.dir);
    plan.setAsideFd = fd;
    return true;
}

// Writes the game record where the log stands, for a log that cannot be
// replaced: no temporary file can be made beside it (a directory the player
// may not write into), the log has further names, which a replace would leave
// holding the old content, a replace would change its owner or group, or no
// second copy of it fits on the disk. It only appends: no byte of what it
// keeps is changed, so bare line feeds there stay as they are, which the
// loader reads alike, and a crash or power loss during the write can tear
// nothing but what comes after the kept bytes; the next save sets that aside.
// Where a damaged tail was set aside (its copy is on disk by then), the log is
// first cut back to the kept bytes. On any failure the log is cut back and
// the damaged tail put back from its copy, so it holds exactly its old
// content again. A size limit that the new content would pass is checked
// first, so that no write begins that cannot end.
SaveResult SaveInPlace(SaveJob& job, Plan& plan) {
    FileSystem& fs = job.fs;
    const int fd = job.log.fd;
    char last = '\n';
    if (plan.keep > 0 &&
        !ReadRange(fs, fd, plan.keep - 1, plan.keep, [&](const char* data, std::size_t) {
            last = data[0];
            return true;
        })) {
        job.failure = {"read", errno};
        return SaveResult::Failed;
    }
    const std::string tail = LineEndBefore(plan.keep == 0, last) + plan.game;
    if (!io::FitsFileSizeLimit(plan.keep + tail.size())) {
        job.failure = {"write", EFBIG};
        return SaveResult::Failed;
    }
    const off_t at = static_cast<off_t>(plan.keep);
    bool ok = true;
    if (plan.keep < plan.size && fs.Ftruncate(fd, at) != 0) {
        ok = false;
        job.failure = {"truncate", errno};
    }
    std::size_t written = 0;
    if (ok && !PwriteAll(fs, fd, tail.data(), tail.size(), at, written)) {
        ok = false;
        job.failure = {"write", errno};
    }
    if (ok && fs.Fsync(fd) != 0) {
        ok = false;
        job.failure = {"sync", errno};
    }
    if (ok) return SaveResult::Saved;
    plan.putBack = fs.Ftruncate(fd, at) == 0;
    if (plan.putBack && plan.setAsideFd >= 0) {
        std::uint64_t back = plan.keep;
        plan.putBack = ReadRange(
            fs, plan.setAsideFd, 0, plan.size - plan.keep, [&](const char* data, std::size_t got) {
                std::size_t done = 0;
                const bool put = PwriteAll(fs, fd, data, got, static_cast<off_t>(back), done);
                back += got;
                return put;
            });
    }
    fs.Fsync(fd);
    return SaveResult::Failed;
}

// Puts the kept part of the old log and the game record into a new file
// beside it, which then replaces the log in one step. Falls back to writing in
// place where that cannot be done but the log itself can be written.
SaveResult SaveByReplacing(SaveJob& job, Plan& plan) {
    FileSystem& fs = job.fs;
    const struct stat& st = job.log.st;
    const bool root = ::geteuid() == 0;
    std::string tempName;
    // A copy of an existing log stays private until it gets the log's own mode.
    const int temp = CreateTemporary(fs, job.dir, tempName, 0600);
    // No file can be made beside the log, but the log itself may be writable.
    if (temp < 0) return SaveInPlace(job, plan);
    // Nor can such a player put the replacement into a group he is not in:
    // members of the log's group would lose it. Such a log is written in place.
    if (!root && fs.Fchown(temp, static_cast<uid_t>(-1), st.st_gid) != 0) {
        fs.Close(temp);
        RemoveTemporary(fs, tempName);
        return SaveInPlace(job, plan);
    }
    Failure& failure = job.failure;
    LineEndNormalizer normalizer;
    std::string out;
    bool readFailed = false;
    bool ok = ReadRange(fs, job.log.fd, 0, plan.keep, [&](const char* data, std::size_t got) {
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
        const std::string record = LineEndBefore(plan.keep == 0, normalizer.last()) + plan.game;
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
    if (ok && fs.Rename(tempName.c_str(), job.target.c_str()) != 0) {
        ok = false;
        failure = {"rename", errno};
    }
    if (!ok) {
        RemoveTemporary(fs, tempName);
        // The disk holds no second copy of the log, but it may hold the record.
        if (!readFailed && NoRoom(failure.error)) return SaveInPlace(job, plan);
        return SaveResult::Failed;
    }
    ForgetRunningTemp();
    return SyncDirectory(fs, job.dir) ? SaveResult::Saved : SaveResult::SavedNotDurable;
}

SaveResult SaveLocked(SaveJob& job) {
    FileSystem& fs = job.fs;
    SaveReport& report = job.report;
    const struct stat& st = job.log.st;
    Plan plan;
    plan.size = static_cast<std::uint64_t>(st.st_size);
    // The loader's own rule decides where the log stops, with the best counts
    // it gives on the way.
    engine::PuzzleState loaded;
    loaded.InitTables();
    LogSource source(fs, job.log.fd);
    report.load = ReplayRecords(source, loaded);
    if (source.error() != 0) {
        job.failure = {"read", source.error()};
        return SaveResult::Failed;
    }
    const engine::PuzzleState& s = job.game;
    const int n = std::min(std::max(s.m_nDisks, 0), engine::kMaxDisks);
    report.bestBefore = loaded.m_best[n];
    plan.keep = plan.size;
    if (report.load.stoppedEarly()) {
        plan.keep = static_cast<std::uint64_t>(report.load.failed.startOffset);
    } else if (static_cast<std::uint64_t>(report.load.stopOffset) != plan.size) {
        job.failure = {"read", EIO};  // the loader saw an end that is not the file's
        return SaveResult::Failed;
    }
    if (job.options.compose) {
        std::optional<std::string> game = job.options.compose(loaded);
        if (!game) return SaveResult::NotBetter;
        plan.game = std::move(*game);
    } else {
        plan.game = FormatGameRecord(n, s.m_history, s.m_pos[0]);
    }
    if (job.options.checkReplays) {
        // Replayed behind the log's own records, as the loader will: a record
        // that fails there would stop every later load before it.
        engine::PuzzleState after = loaded;
        MemorySource text(plan.game);
        const LoadOutcome one = ReplayRecords(text, after);
        if (one.passed != 1 || one.stoppedEarly()) {
            job.failure = {"replay", 0};
            return SaveResult::DoesNotReplay;
        }
    }
    if (plan.keep < plan.size) {
        if (!SetAsideDamage(job, plan)) return SaveResult::SetAsideFailed;
        report.setAside = plan.setAside;
        report.setAsideBytes = plan.size - plan.keep;
        report.setAsideFrom = static_cast<std::int64_t>(plan.keep);
    }
    RemoveStaleTemporaries(fs, job.dir);
    // A replace would split a log that has further names: they would keep the
    // old content, and the new file would belong to the player who saved. A
    // replace would also hand another user's log over to a player who is not
    // root, and a directory with the sticky bit refuses it outright. Both are
    // written in place.
    const SaveResult result = st.st_nlink > 1 || (::geteuid() != 0 && st.st_uid != ::geteuid())
                                  ? SaveInPlace(job, plan)
                                  : SaveByReplacing(job, plan);
    if (plan.setAsideFd >= 0) fs.Close(plan.setAsideFd);
    if (result != SaveResult::Saved && result != SaveResult::SavedNotDurable &&
        !plan.setAside.empty() && plan.putBack) {
        // The log holds those bytes again: a copy this save made is not needed.
        if (!plan.setAsideEarlier) fs.Unlink(plan.setAside.c_str());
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
               std::to_string((lockWait.count() + 999) / 1000) + " s" +
               (lockHolder.empty() ? "" : " (" + lockHolder + ")");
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
    if (std::strcmp(call, "lock file") == 0) {
        reason = "its file system has no locks, and no lock file can be made beside it: " + reason;
    } else if (result == SaveResult::SetAsideFailed) {
        reason = "its damaged tail could not be set aside: " + reason;
    } else if (call[0] != '\0' && result == SaveResult::Failed) {
        reason += std::string(" (") + call + ")";
    }
    return reason;
}

SaveReport SaveGameRecord(const std::string& path, const engine::PuzzleState& s,
                          const SaveOptions& options, FileSystem& fs) {
    io::IgnoreFileSizeSignal();
    SaveReport report;
    report.lockWait = options.lockWait;
    int unresolved = 0;
    std::string target = ResolveTarget(fs, path, unresolved);
    if (target.empty()) {
        report.result = SaveResult::LeftAlone;
        report.call = "open";
        report.error = unresolved != 0 ? unresolved : ENOENT;
        return report;
    }
    SaveJob job{fs, target, DirectoryOf(target), s, options, report, {}, {}};
    report.result = OpenLocked(job);
    if (report.result == SaveResult::Saved) {
        report.result = SaveLocked(job);
        // A log this save made for nothing goes again, while it is still
        // locked and still empty: no other save has written into it.
        if (!report.saved() && job.log.created && job.log.st.st_size == 0) {
            fs.Unlink(job.target.c_str());
        }
    }
    report.call = job.failure.call;
    report.error = report.saved() || report.result == SaveResult::NotBetter ? 0 : job.failure.error;
    // Closing the log releases a flock, and the lock file goes, only now that
    // the new log is in place.
    if (job.log.fd >= 0) fs.Close(job.log.fd);
    if (job.log.lockFile) job.log.lockFile->Release();
    return report;
}

void RemoveTemporaryOfRunningSave() {
    if (g_haveRunningTemp.exchange(false)) ::unlink(g_runningTemp);
}

}  // namespace pz::records
