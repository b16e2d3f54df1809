// Writing a whole buffer with calls that may each take only part of it.
// The call is handed in, so the same loop serves plain descriptors and the
// record writer's file system, whose calls tests can fail one by one.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "io/Retry.h"

namespace pz::io {

// The most one call is asked to move: a single write() or read() moves less
// than 2 GiB, whatever it is asked for.
inline constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// Writes [data, data + size) by calling write(pointer, count), which returns
// what write(2) returns; a signal before any byte went is retried. `done`
// tells how many bytes went in, also on failure. A call that takes nothing
// without an error counts as a full disk: errno is then ENOSPC.
template <typename Write>
bool WriteAll(Write write, const char* data, std::size_t size, std::size_t& done) {
    done = 0;
    while (done < size) {
        const std::size_t piece = std::min(size - done, kMaxPiece);
        const ssize_t put = RetryOnInterrupt([&] { return write(data + done, piece); });
        if (put < 0) return false;
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

template <typename Write>
bool WriteAll(Write write, const char* data, std::size_t size) {
    std::size_t done = 0;
    return WriteAll(write, data, size, done);
}

// Writes [data, data + size) at `offset` by calling pwrite(pointer, count, at).
template <typename Pwrite>
bool PwriteAll(Pwrite pwrite, const char* data, std::size_t size, off_t offset,
               std::size_t& done) {
    return WriteAll(
        [&](const char* p, std::size_t count) {
            return pwrite(p, count, offset + static_cast<off_t>(p - data));
        },
        data, size, done);
}

}  // namespace pz::io
