// The room probe over fake /proc and control group trees: which limit it
// finds lowest, and the words it names that limit by.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Files.h"
#include "solver/RoomProbe.h"

namespace pz::solver {
namespace {

// Runs the probe over small directory trees, handed to it through RoomSources::root, and compares
// the bytes, limit name and disk figure it returns. The address-space limit and the machine's
// memory are set as plain fields, so a scenario does not depend on the host for them. One test
// adds a checkpoint directory, whose free space comes from the real file system, and the last
// calls the probe with its defaults. Expected sizes are in bytes, while the proc fixtures count in
// kB.
constexpr std::uint64_t kMiB = 1024 * 1024;

// A tree of files: root-relative path and contents.
using Tree = std::vector<std::pair<std::string, std::string>>;

void Lay(const test::TempDir& dir, const Tree& tree) {
    for (const auto& [path, text] : tree) {
        const std::string full = dir / path;
        // Writing a file does not create its directories, so nested paths such as
        // sys/fs/cgroup/a/b need them made first.
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        test::WriteFile(full, text);
    }
}

// Takes kB, as the proc file does: 8 * 1024 * 1024 gives 8192 MiB. The other lines hold different
// figures, so reading MemTotal or MemFree by mistake would change the result.
std::string MemInfo(std::uint64_t availableKb) {
    return "MemTotal:       33554432 kB\nMemFree:         1000000 kB\nMemAvailable:   " +
           std::to_string(availableKb) + " kB\nBuffers:           12345 kB\n";
}

TEST(RoomProbe, TheLeastLimitWinsAndIsNamed) {
    // The first three fields are the scenario, with the address-space limit in bytes; the last two
    // are the expected result.
    struct Case {
        const char* name;
        Tree tree;
        std::uint64_t addressSpaceLimit;
        std::uint64_t bytes;
        const char* limit;
    };
    // The largest value stands for no address-space limit, so these cases are decided by the tree
    // and machineBytes alone.
    const std::uint64_t none = UINT64_MAX;
    // The figures are chosen so that a wrong reading shows. VmSize of 102400 kB is 100 MiB, so a
    // 600 MiB limit leaves 500; VmPeak would leave about 307. A VmSize of 1024 MiB under the same
    // limit must give 0, not a wrapped unsigned difference. A group without memory.current counts
    // as using nothing, and the walk up from /a/b includes the root group, whose 100 MiB is the
    // least.
    const Case cases[] = {
        {"available memory alone",
         {{"proc/meminfo", MemInfo(8 * 1024 * 1024)}},
         none,
         8192 * kMiB,
         "the system's available memory"},
        {"no MemAvailable line: the machine's memory",
         {{"proc/meminfo", "MemTotal: 1024 kB\n"}},
         none,
         3000 * kMiB,
         "the machine's memory"},
        {"ulimit -v less what the process already maps",
         {{"proc/meminfo", MemInfo(8 * 1024 * 1024)},
          {"proc/self/status", "Name:\tpz-solve\nVmPeak:\t  300000 kB\nVmSize:\t   102400 kB\n"}},
         600 * kMiB,
         500 * kMiB,
         "the address-space limit (ulimit -v)"},
        {"ulimit -v already used up",
         {{"proc/meminfo", MemInfo(8 * 1024 * 1024)},
          {"proc/self/status", "VmSize:\t 1048576 kB\n"}},
         600 * kMiB,
         0,
         "the address-space limit (ulimit -v)"},
        {"ulimit -v above the available memory",
         {{"proc/meminfo", MemInfo(1024 * 1024)}, {"proc/self/status", "VmSize:\t 1024 kB\n"}},
         4096 * kMiB,
         1024 * kMiB,
         "the system's available memory"},
        // The group's own memory.max is "max"; the one above it caps it.
        {"a parent group's memory.max less its use",
         {{"proc/meminfo", MemInfo(8 * 1024 * 1024)},
          {"proc/self/cgroup", "0::/jobs/run1\n"},
          {"sys/fs/cgroup/jobs/run1/memory.max", "max\n"},
          {"sys/fs/cgroup/jobs/run1/memory.current", "100\n"},
          {"sys/fs/cgroup/jobs/memory.max", std::to_string(1024 * kMiB) + "\n"},
          {"sys/fs/cgroup/jobs/memory.current", std::to_string(256 * kMiB) + "\n"}},
         none,
         768 * kMiB,
         "the control group's memory.max"},
        {"the lower of two groups on the path",
         {{"proc/meminfo", MemInfo(8 * 1024 * 1024)},
          {"proc/self/cgroup", "0::/a/b\n"},
          {"sys/fs/cgroup/a/b/memory.max", std::to_string(200 * kMiB)},
          {"sys/fs/cgroup/a/memory.max", std::to_string(900 * kMiB)},
          {"sys/fs/cgroup/memory.max", std::to_string(100 * kMiB)}},
         none,
         100 * kMiB,
         "the control group's memory.max"},
        {"a group over its max leaves nothing",
         {{"proc/meminfo", MemInfo(8 * 1024 * 1024)},
          {"proc/self/cgroup", "0::/a\n"},
          {"sys/fs/cgroup/a/memory.max", "1000"},
          {"sys/fs/cgroup/a/memory.current", "5000"}},
         none,
         0,
         "the control group's memory.max"},
        // cgroup v1 lines name controllers; only the v2 line "0::" is read.
        // A figure that is no number sets no limit.
        {"v1 lines and figures that are no number are passed over",
         {{"proc/meminfo", MemInfo(8 * 1024 * 1024)},
          {"proc/self/cgroup", "4:memory:/a\n1:name=systemd:/a\n0::/b\n"},
          {"sys/fs/cgroup/a/memory.max", std::to_string(10 * kMiB)},
          {"sys/fs/cgroup/b/memory.max", "lots\n"}},
         none,
         8192 * kMiB,
         "the system's available memory"},
        {"a path the kernel never writes ends the walk",
         {{"proc/meminfo", MemInfo(8 * 1024 * 1024)},
          {"proc/self/cgroup", "0::relative\n"},
          {"sys/fs/cgroup/memory.max", std::to_string(10 * kMiB)}},
         none,
         8192 * kMiB,
         "the system's available memory"},
        {"all three: the address space is least",
         {{"proc/meminfo", MemInfo(2 * 1024 * 1024)},
          {"proc/self/status", "VmSize:\t 0 kB\n"},
          {"proc/self/cgroup", "0::/\n"},
          {"sys/fs/cgroup/memory.max", std::to_string(1024 * kMiB)}},
         512 * kMiB,
         512 * kMiB,
         "the address-space limit (ulimit -v)"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so a file left out of one tree cannot be supplied by an
        // earlier one.
        test::TempDir dir;
        Lay(dir, c.tree);
        RoomSources sources;
        sources.root = dir.path();
        sources.addressSpaceLimit = c.addressSpaceLimit;
        // Only a fallback: cases expecting 8192 MiB show that it does not cap MemAvailable, and
        // the case without that line expects this figure rather than its MemTotal of 1024 kB.
        sources.machineBytes = 3000 * kMiB;
        const Room room = ProbeRoom(sources);
        EXPECT_EQ(room.bytes, c.bytes) << c.name;
        EXPECT_EQ(room.limit, c.limit) << c.name;
        EXPECT_EQ(room.disk, UINT64_MAX) << c.name << ": no checkpoint directory, no disk figure";
    }
}

// The free disk of the checkpoint directory stays when a memory limit is
// lower than the available memory: the plan weighs both.
TEST(RoomProbe, DiskOfTheCheckpointDirectorySurvivesAMemoryLimit) {
    // Both the group's 64 MiB and the address space's 32 MiB lie below the available 8192 MiB.
    // With no proc/self/status in the tree nothing is subtracted, so the full 32 MiB is expected.
    test::TempDir tree;
    Lay(tree, {{"proc/meminfo", MemInfo(8 * 1024 * 1024)},
               {"proc/self/cgroup", "0::/a\n"},
               {"sys/fs/cgroup/a/memory.max", std::to_string(64 * kMiB)}});
    RoomSources sources;
    sources.root = tree.path();
    sources.addressSpaceLimit = 32 * kMiB;
    // Separate from the fake root, since the disk figure is that of a real directory.
    test::TempDir checkpoints;
    const Room room = ProbeRoom(sources, checkpoints.path());
    EXPECT_EQ(room.bytes, 32 * kMiB);
    EXPECT_EQ(room.limit, "the address-space limit (ulimit -v)");
    const std::filesystem::space_info space = std::filesystem::space(checkpoints.path());
    EXPECT_GT(room.disk, 0u);
    // UINT64_MAX would mean that no disk figure was obtained.
    EXPECT_LT(room.disk, UINT64_MAX);
    // The file system may change a little between the two looks.
    EXPECT_NEAR(static_cast<double>(room.disk), static_cast<double>(space.available), 64.0 * kMiB);
}

// This process's own room, read from the real /proc: some memory, named.
TEST(RoomProbe, ThisProcessHasRoom) {
    // The host decides the amount and the limit, so only their presence can be checked.
    const Room room = ProbeRoom();
    EXPECT_GT(room.bytes, 0u);
    EXPECT_FALSE(room.limit.empty());
}

}  // namespace
}  // namespace pz::solver
