// Checks that must run in a child process (dropped privileges, a full file
// system, a kill in mid-save), reported back to the test through a pipe.
#pragma once

#include <functional>
#include <string>

namespace pz::test {

// What a child process reported: an empty `failures` means every check in it held.
struct ChildReport {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string failures;
};

// Runs body in a forked child. The body appends a line to `failures` for each
// check that failed; the child exits 0 afterwards. A guard alarm kills a hung child.
ChildReport RunInChild(const std::function<void(std::string& failures)>& body,
                       unsigned alarmSeconds = 120);

}  // namespace pz::test

// For child bodies: records a failed check with its line.
#define CHILD_CHECK(failures, cond)                                                               \
    do {                                                                                          \
        if (!(cond))                                                                              \
            (failures) += std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " #cond "\n"; \
    } while (0)
