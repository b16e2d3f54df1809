// The file operations the record writer makes, every one of them, behind one
// interface so tests can fail any one of them and watch the log survive.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace pz::records {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Each returns what the POSIX call of the same name returns, with errno set.
    virtual int Open(const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t Read(int fd, void* buf, size_t count) = 0;
    virtual ssize_t Pread(int fd, void* buf, size_t count, off_t offset) = 0;
    virtual ssize_t Write(int fd, const void* buf, size_t count) = 0;
    virtual ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset) = 0;
    virtual int Ftruncate(int fd, off_t length) = 0;
    virtual int Fstat(int fd, struct stat* st) = 0;
    virtual int Fchmod(int fd, mode_t mode) = 0;
    virtual int Fchown(int fd, uid_t uid, gid_t gid) = 0;
    virtual int Fsync(int fd) = 0;
    virtual int Close(int fd) = 0;
    virtual int Rename(const char* from, const char* to) = 0;
    virtual int Unlink(const char* path) = 0;
    virtual int Link(const char* from, const char* to) = 0;
    virtual int Flock(int fd, int operation) = 0;
    // flock(fd, LOCK_EX), waiting in the kernel's queue of waiters, so that
    // savers are served in the order they came however many wait. Gives up
    // with errno EWOULDBLOCK once `wait` has passed; kWaitForever never does.
    virtual int LockExclusive(int fd, std::chrono::milliseconds wait) = 0;
    virtual ssize_t Readlink(const char* path, char* buf, size_t size) = 0;
    virtual int Lstat(const char* path, struct stat* st) = 0;
    virtual int Stat(const char* path, struct stat* st) = 0;
    virtual int Access(const char* path, int mode) = 0;
    // The names in a directory, "." and ".." left out; -1 with errno when it
    // cannot be listed.
    virtual int ListDirectory(const char* path, std::vector<std::string>& names) = 0;
    virtual int Kill(pid_t pid, int signal) = 0;
};

inline constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();

// The real thing. A test's file system derives from it to change only the
// calls it is about.
class PosixFileSystem : public FileSystem {
public:
    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Read(int fd, void* buf, size_t count) override;
    ssize_t Pread(int fd, void* buf, size_t count, off_t offset) override;
    ssize_t Write(int fd, const void* buf, size_t count) override;
    ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset) override;
    int Ftruncate(int fd, off_t length) override;
    int Fstat(int fd, struct stat* st) override;
    int Fchmod(int fd, mode_t mode) override;
    int Fchown(int fd, uid_t uid, gid_t gid) override;
    int Fsync(int fd) override;
    int Close(int fd) override;
    int Rename(const char* from, const char* to) override;
    int Unlink(const char* path) override;
    int Link(const char* from, const char* to) override;
    int Flock(int fd, int operation) override;
    int LockExclusive(int fd, std::chrono::milliseconds wait) override;
    ssize_t Readlink(const char* path, char* buf, size_t size) override;
    int Lstat(const char* path, struct stat* st) override;
    int Stat(const char* path, struct stat* st) override;
    int Access(const char* path, int mode) override;
    int ListDirectory(const char* path, std::vector<std::string>& names) override;
    int Kill(pid_t pid, int signal) override;
};

PosixFileSystem& RealFileSystem();

}  // namespace pz::records
