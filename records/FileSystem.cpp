#include "records/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "io/Retry.h"

namespace pz::records {

int PosixFileSystem::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t PosixFileSystem::Read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
ssize_t PosixFileSystem::Pread(int fd, void* buf, size_t count, off_t offset) {
    return ::pread(fd, buf, count, offset);
}
ssize_t PosixFileSystem::Write(int fd, const void* buf, size_t count) {
    return ::write(fd, buf, count);
}
ssize_t PosixFileSystem::Pwrite(int fd, const void* buf, size_t count, off_t offset) {
    return ::pwrite(fd, buf, count, offset);
}
int PosixFileSystem::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int PosixFileSystem::Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int PosixFileSystem::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int PosixFileSystem::Fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
int PosixFileSystem::Fsync(int fd) { return ::fsync(fd); }
int PosixFileSystem::Close(int fd) { return ::close(fd); }
int PosixFileSystem::Rename(const char* from, const char* to) { return ::rename(from, to); }
int PosixFileSystem::Unlink(const char* path) { return ::unlink(path); }
int PosixFileSystem::Link(const char* from, const char* to) { return ::link(from, to); }
int PosixFileSystem::Flock(int fd, int operation) { return ::flock(fd, operation); }
ssize_t PosixFileSystem::Readlink(const char* path, char* buf, size_t size) {
    return ::readlink(path, buf, size);
}
int PosixFileSystem::Lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int PosixFileSystem::Stat(const char* path, struct stat* st) { return ::stat(path, st); }
int PosixFileSystem::Access(const char* path, int mode) { return ::access(path, mode); }
int PosixFileSystem::Kill(pid_t pid, int signal) { return ::kill(pid, signal); }

int PosixFileSystem::ListDirectory(const char* path, std::vector<std::string>& names) {
    names.clear();
    DIR* listing = ::opendir(path);
    if (listing == nullptr) return -1;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(listing);
    errno = error;
    return error == 0 ? 0 : -1;
}

namespace {

// The signal that ends a bounded wait for the lock: it only has to interrupt
// the flock() of the thread that waits, so its handler does nothing and is
// installed without SA_RESTART. A real-time signal, which neither Qt nor the
// C library use for anything of their own.
int WakeSignal() { return SIGRTMIN + 3; }

void Wake(int) {}

void InstallWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = Wake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(WakeSignal(), &action, nullptr);
    });
}

}  // namespace

int PosixFileSystem::LockExclusive(int fd, std::chrono::milliseconds wait) {
    if (wait == kWaitForever) return io::RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX); });
    if (wait.count() <= 0) return ::flock(fd, LOCK_EX | LOCK_NB);
    InstallWakeHandler();
    // A timer that signals this thread alone, once the wait has passed; every
    // other signal that interrupts the wait only makes it wait again.
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event._sigev_un._tid = ::gettid();
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(wait.count() / 1000);
    when.it_value.tv_nsec = static_cast<long>(wait.count() % 1000) * 1000000L;
    // Again every 100 ms after that, so a signal that came just before the
    // flock() started cannot leave it waiting for good.
    when.it_interval.tv_nsec = 100 * 1000000L;
    int result = -1;
    if (::timer_settime(timer, 0, &when, nullptr) == 0) {
        for (;;) {
            result = ::flock(fd, LOCK_EX);
            if (result == 0 || errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                errno = EWOULDBLOCK;
                break;
            }
        }
    }
    const int error = errno;
    ::timer_delete(timer);
    errno = error;
    return result;
}

PosixFileSystem& RealFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace pz::records
