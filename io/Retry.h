// One retry loop for system calls that a signal may interrupt before they did
// anything: the call is made again, as if the signal had not come.
#pragma once

#include <cerrno>

namespace pz::io {

// Calls `call` until it returns something other than -1 with errno EINTR, and
// returns that.
template <typename Call>
auto RetryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

}  // namespace pz::io
