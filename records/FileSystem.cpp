#include "records/FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace pz::records {

int PosixFileSystem::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t PosixFileSystem::Read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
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
int PosixFileSystem::Flock(int fd, int operation) { return ::flock(fd, operation); }

PosixFileSystem& RealFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace pz::records
