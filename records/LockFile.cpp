#include "records/LockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "io/WriteAll.h"

namespace pz::records {

namespace {

// A lock file whose holder cannot be read (its maker died between making it
// and writing into it, or it is not ours) counts as stale once it is this old.
constexpr time_t kUnreadableStaleAfterSeconds = 10;
// How many locks deep a takeover may go: the lock, its break lock, and that
// one's break lock.
constexpr int kMaxBreakDepth = 2;

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

// A file told apart from one made later under the same name, which may get
// the same inode number: the change time, to the nanosecond, differs.
bool operator==(const LockFile::Identity& a, const LockFile::Identity& b) {
    return a.dev == b.dev && a.ino == b.ino && a.changed.tv_sec == b.changed.tv_sec &&
           a.changed.tv_nsec == b.changed.tv_nsec;
}

LockFile::Identity IdentityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_ctim}; }

using Identity = LockFile::Identity;

struct Holder {
    bool regular = false;
    bool parsed = false;
    std::string host;
    long pid = 0;
    time_t started = 0;  // when the holder process started, 0 when not told
    dev_t dev = 0;
    ino_t ino = 0;
    time_t mtime = 0;
};

// What the lock file at path says; false (errno set) when it cannot be read,
// ENOENT when it is gone.
bool ReadHolder(FileSystem& fs, const std::string& path, Holder& h) {
    const int fd = fs.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) return false;
    struct stat st {};
    if (fs.Fstat(fd, &st) != 0) {
        const int error = errno;
        fs.Close(fd);
        errno = error;
        return false;
    }
    h.regular = S_ISREG(st.st_mode);
    h.dev = st.st_dev;
    h.ino = st.st_ino;
    h.mtime = st.st_mtime;
    char buf[512];
    const ssize_t got = h.regular ? fs.Pread(fd, buf, sizeof buf - 1, 0) : -1;
    fs.Close(fd);
    // Unreadable, or not a file at all: a holder that cannot be named.
    if (got <= 0) return true;
    const std::string text(buf, static_cast<std::size_t>(got));
    const std::string::size_type space = text.find(' ');
    if (space == 0 || space == std::string::npos || text.back() != '\n') return true;
    // "host pid start": the start, when the maker's time could be read.
    char* end = nullptr;
    const long pid = std::strtol(text.c_str() + space + 1, &end, 10);
    long long started = 0;
    if (*end == ' ') started = std::strtoll(end + 1, &end, 10);
    if (end != text.c_str() + text.size() - 1 || pid <= 0 || started < 0) return true;
    h.host = text.substr(0, space);
    h.pid = pid;
    h.started = static_cast<time_t>(started);
    h.parsed = true;
    return true;
}

std::string Describe(const Holder& h) {
    if (!h.parsed) return "a lock file that names no holder";
    return "host " + h.host + ", process " + std::to_string(h.pid);
}

// When process pid started, in seconds since the epoch; 0 when unknown.
time_t StartOf(long pid) {
    auto readAll = [](const std::string& path) {
        std::string text;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return text;
        char buf[4096];
        for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) {
            text.append(buf, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return text;
    };
    // Field 22 of /proc/PID/stat, counted after the name in parentheses
    // (field 2), which may hold spaces: clock ticks from boot to the start.
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type name = stat.rfind(')');
    if (name == std::string::npos) return 0;
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {}
    const std::string boot = readAll("/proc/stat");
    const std::string::size_type btime = boot.find("\nbtime ");
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (!fields || btime == std::string::npos || ticks <= 0) return 0;
    const long long since = std::atoll(boot.c_str() + btime + 7);
    return static_cast<time_t>(since + std::atoll(field.c_str()) / ticks);
}

// Stale: its holder, on this host, is gone; or the process of that number
// started at another time than the holder, so the number was given again
// after the holder died. Both times come from this host's own clock.
bool IsStale(FileSystem& fs, const Holder& h) {
    if (!h.parsed) return h.regular && ::time(nullptr) - h.mtime > kUnreadableStaleAfterSeconds;
    if (h.host != HostName()) return false;
    if (fs.Kill(static_cast<pid_t>(h.pid), 0) != 0 && errno == ESRCH) return true;
    if (h.started == 0) return false;
    const time_t started = StartOf(h.pid);
    return started != 0 && started != h.started;
}

// Makes the lock file at path with this process as its holder; 0, or the errno.
int Create(FileSystem& fs, const std::string& path, Identity& made) {
    const int fd = fs.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const std::string content = LockFileContent();
    struct stat st {};
    bool ok = io::WriteAll([&](const char* p, std::size_t n) { return fs.Write(fd, p, n); },
                           content.data(), content.size()) &&
              fs.Fstat(fd, &st) == 0;
    int error = errno;
    if (fs.Close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        fs.Unlink(path.c_str());
        return error != 0 ? error : EIO;
    }
    made = IdentityOf(st);
    return 0;
}

// Removes the lock file at path if it is still the one that was `made`.
// No one else removes a live lock, so nothing can come between the check and
// the removal.
void RemoveIfOurs(FileSystem& fs, const std::string& path, const Identity& made) {
    struct stat st {};
    if (fs.Lstat(path.c_str(), &st) == 0 && IdentityOf(st) == made) fs.Unlink(path.c_str());
}

int TakeAt(FileSystem& fs, const std::string& path, int depth, Identity& made,
           std::string& holder) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int result = Create(fs, path, made);
        if (result != EEXIST) return result;
        Holder found;
        if (!ReadHolder(fs, path, found)) {
            if (errno == ENOENT) continue;  // released in the meantime
            holder = "a lock file that cannot be read";
            return EEXIST;
        }
        holder = Describe(found);
        if (!IsStale(fs, found) || depth >= kMaxBreakDepth) return EEXIST;
        // Only the holder of the break lock removes a stale lock, and only the
        // very file it judged stale.
        const std::string breakPath = path + ".break";
        Identity breakLock;
        std::string breakHolder;
        if (TakeAt(fs, breakPath, depth + 1, breakLock, breakHolder) != 0) return EEXIST;
        Holder again;
        if (ReadHolder(fs, path, again) && again.dev == found.dev && again.ino == found.ino &&
            IsStale(fs, again)) {
            fs.Unlink(path.c_str());
        }
        RemoveIfOurs(fs, breakPath, breakLock);
    }
    return EEXIST;
}

}  // namespace

std::string LockFileContent() {
    return HostName() + " " + std::to_string(::getpid()) + " " +
           std::to_string(static_cast<long long>(StartOf(::getpid()))) + "\n";
}

LockFile::LockFile(FileSystem& fs, std::string path) : m_fs(fs), m_path(std::move(path)) {}

LockFile::~LockFile() { Release(); }

int LockFile::TryTake() {
    if (m_held) return 0;
    const int result = TakeAt(m_fs, m_path, 0, m_made, m_holder);
    m_held = result == 0;
    return result;
}

void LockFile::Release() {
    if (!m_held) return;
    RemoveIfOurs(m_fs, m_path, m_made);
    m_held = false;
}

}  // namespace pz::records
