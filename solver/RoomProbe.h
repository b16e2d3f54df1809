// How much memory and disk a search may still take here: the least of the
// memory the system has available, the address space this process's limit
// leaves and what its control groups leave, each named by what sets it; and
// the free space of the checkpoint directory's file system.
#pragma once

#include <cstdint>
#include <string>

namespace pz::solver {

struct Room {
    std::uint64_t bytes = 0;
    std::string limit;                // what sets `bytes`, in words a message can use
    std::uint64_t disk = UINT64_MAX;  // free in the checkpoint directory; UINT64_MAX: none given
};

// Where the probe looks. ThisProcess() gives this process's own; tests hand
// a fake tree (root/proc/meminfo, root/proc/self/status, root/proc/self/cgroup,
// root/sys/fs/cgroup/...) and limits of their choosing.
struct RoomSources {
    std::string root = "/";
    std::uint64_t addressSpaceLimit = UINT64_MAX;  // RLIMIT_AS; UINT64_MAX: none
    std::uint64_t machineBytes = 0;  // physical memory, for a meminfo without MemAvailable
    static RoomSources ThisProcess();
};

Room ProbeRoom(const RoomSources& sources, const std::string& checkpointDir = {});

// This process's room.
inline Room ProbeRoom(const std::string& checkpointDir = {}) {
    return ProbeRoom(RoomSources::ThisProcess(), checkpointDir);
}

}  // namespace pz::solver
