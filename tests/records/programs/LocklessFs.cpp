// lockless-fs BACKING [FUSE OPTIONS] MOUNTPOINT: shows the folder BACKING at
// MOUNTPOINT as a FUSE file system that refuses every lock, flock and
// byte-range alike, with ENOLCK: a file system without a lock manager, real
// to the kernel, for the record log's tests. Everything else passes through.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_backing;

std::string Real(const char* path) { return g_backing + path; }

int Result(int r) { return r < 0 ? -errno : r; }

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi != nullptr) return Result(::fstat(static_cast<int>(fi->fh), st));
    return Result(::lstat(Real(path).c_str(), st));
}
int ReadLink(const char* path, char* buf, size_t size) {
    const ssize_t n = ::readlink(Real(path).c_str(), buf, size - 1);
    if (n < 0) return -errno;
    buf[n] = '\0';
    return 0;
}
int MkDir(const char* path, mode_t mode) { return Result(::mkdir(Real(path).c_str(), mode)); }
int Unlink(const char* path) { return Result(::unlink(Real(path).c_str())); }
int RmDir(const char* path) { return Result(::rmdir(Real(path).c_str())); }
int SymLink(const char* from, const char* to) { return Result(::symlink(from, Real(to).c_str())); }
int Rename(const char* from, const char* to, unsigned int flags) {
    return Result(::renameat2(AT_FDCWD, Real(from).c_str(), AT_FDCWD, Real(to).c_str(), flags));
}
int Link(const char* from, const char* to) {
    return Result(::link(Real(from).c_str(), Real(to).c_str()));
}
int ChMod(const char* path, mode_t mode, fuse_file_info* fi) {
    if (fi != nullptr) return Result(::fchmod(static_cast<int>(fi->fh), mode));
    return Result(::chmod(Real(path).c_str(), mode));
}
int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    if (fi != nullptr) return Result(::fchown(static_cast<int>(fi->fh), uid, gid));
    return Result(::lchown(Real(path).c_str(), uid, gid));
}
int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi != nullptr) return Result(::ftruncate(static_cast<int>(fi->fh), size));
    return Result(::truncate(Real(path).c_str(), size));
}
int Open(const char* path, fuse_file_info* fi) {
    const int fd = ::open(Real(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}
int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = ::open(Real(path).c_str(), fi->flags, mode);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}
int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}
int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}
int StatFs(const char* path, struct statvfs* st) {
    return Result(::statvfs(Real(path).c_str(), st));
}
int Release(const char*, fuse_file_info* fi) { return Result(::close(static_cast<int>(fi->fh))); }
int FSync(const char*, int datasync, fuse_file_info* fi) {
    const int fd = static_cast<int>(fi->fh);
    return Result(datasync != 0 ? ::fdatasync(fd) : ::fsync(fd));
}
int OpenDir(const char* path, fuse_file_info* fi) {
    DIR* dir = ::opendir(Real(path).c_str());
    if (dir == nullptr) return -errno;
    fi->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}
int ReadDir(const char*, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
    }
    return 0;
}
int ReleaseDir(const char*, fuse_file_info* fi) {
    return Result(::closedir(reinterpret_cast<DIR*>(fi->fh)));
}
int Access(const char* path, int mask) { return Result(::access(Real(path).c_str(), mask)); }
int UTimeNs(const char* path, const timespec ts[2], fuse_file_info* fi) {
    if (fi != nullptr) return Result(::futimens(static_cast<int>(fi->fh), ts));
    return Result(::utimensat(AT_FDCWD, Real(path).c_str(), ts, AT_SYMLINK_NOFOLLOW));
}

// The point of it all: no lock of either kind.
int Lock(const char*, fuse_file_info*, int, struct flock*) { return -ENOLCK; }
int Flock(const char*, fuse_file_info*, int) { return -ENOLCK; }

void* Init(fuse_conn_info* conn, fuse_config* config) {
    config->use_ino = 1;
    // Every open and stat goes to the backing folder, so that several
    // processes see one another's renames at once.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // Locks are asked of this file system rather than kept by the kernel.
    conn->want |= conn->capable & (FUSE_CAP_FLOCK_LOCKS | FUSE_CAP_POSIX_LOCKS);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: lockless-fs BACKING [FUSE OPTIONS] MOUNTPOINT\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (::realpath(argv[1], resolved) == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    g_backing = resolved;
    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.mkdir = MkDir;
    ops.unlink = Unlink;
    ops.rmdir = RmDir;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChMod;
    ops.chown = ChOwn;
    ops.truncate = Truncate;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.release = Release;
    ops.fsync = FSync;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.init = Init;
    ops.access = Access;
    ops.create = Create;
    ops.lock = Lock;
    ops.utimens = UTimeNs;
    ops.flock = Flock;
    // The folder's own argument is not FUSE's.
    std::vector<char*> args(argv, argv + argc);
    args.erase(args.begin() + 1);
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
