// Preloaded (LD_PRELOAD) into a program to make every flock() fail as on a
// file system without a lock manager: with ENOLCK, or with the errno number
// in PZ_FLOCK_ERRNO (9 for EBADF, as NFS gives for a descriptor it will not
// lock).
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>

extern "C" int flock(int, int) {
    const char* error = std::getenv("PZ_FLOCK_ERRNO");
    errno = error != nullptr ? std::atoi(error) : ENOLCK;
    return -1;
}
