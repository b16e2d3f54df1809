// The file operations the record writer makes, behind one interface so tests
// can fail any one of them and watch the log survive.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace pz::records {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Each returns what the POSIX call of the same name returns, with errno set.
    virtual int Open(const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t Read(int fd, void* buf, size_t count) = 0;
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
    virtual int Flock(int fd, int operation) = 0;
};

// The real thing. A test's file system derives from it to change only the
// calls it is about.
class PosixFileSystem : public FileSystem {
public:
    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Read(int fd, void* buf, size_t count) override;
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
    int Flock(int fd, int operation) override;
};

PosixFileSystem& RealFileSystem();

}  // namespace pz::records
