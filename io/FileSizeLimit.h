// The file-size limit (ulimit -f): a write past it fails with EFBIG once
// SIGXFSZ is ignored, where the signal's default action would kill the
// process in the middle of the write and leave its temporary files behind.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace pz::io {

// Ignores SIGXFSZ unless the program has a handler of its own for it. Called
// before each save rather than once, since a child forked later may have put
// the default action back.
inline void IgnoreFileSizeSignal() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        (current.sa_flags & SA_SIGINFO) == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
    }
}

// True when a file of `size` bytes stays within the limit.
inline bool FitsFileSizeLimit(std::uint64_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

}  // namespace pz::io
