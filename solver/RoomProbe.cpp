/*
 * Finds the memory and disk left to this process by reading limits under a root directory that can
 * be replaced. ProbeRoom starts from the system's available memory, then lets the address-space
 * limit and each control group lower the figure, keeping the name of whichever set it last.
 * Figures that cannot be read are passed over or replaced by a fallback, so the probe itself
 * reports no errors.
 */
#include "solver/RoomProbe.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <sstream>

namespace pz::solver {

namespace {

// A "Key: value kB" line of a file under /proc, in bytes; 0 when absent.
std::uint64_t ProcKilobytes(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        std::uint64_t kb = 0;
        // The value is scaled from kB: 2048 in the file gives 2097152 bytes. A value that does not
        // parse counts as absent.
        return fields >> kb ? kb * 1024 : 0;
    }
    return 0;
}

// A control group's byte count ("max" or absent: no figure).
bool ReadCgroupBytes(const std::string& path, std::uint64_t& out) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max") return false;
    try {
        out = std::stoull(text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

RoomSources RoomSources::ThisProcess() {
    RoomSources sources;
    struct rlimit as {};
    if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        sources.addressSpaceLimit = static_cast<std::uint64_t>(as.rlim_cur);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        sources.machineBytes =
            static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return sources;
}

Room ProbeRoom(const RoomSources& sources, const std::string& checkpointDir) {
    // Ends the root in exactly one added slash where it has none, so the paths below can be
    // appended directly; an empty root becomes "/".
    const std::string root =
        sources.root.empty() || sources.root.back() != '/' ? sources.root + "/" : sources.root;
    Room room;
    struct statvfs fs {};
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Without a
    // directory, or when the call fails, disk stays at UINT64_MAX.
    if (!checkpointDir.empty() && ::statvfs(checkpointDir.c_str(), &fs) == 0)
        room.disk = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    room.bytes = ProcKilobytes(root + "proc/meminfo", "MemAvailable:");
    room.limit = "the system's available memory";
    if (room.bytes == 0) {
        room.bytes = sources.machineBytes;
        room.limit = "the machine's memory";
    }
    // Only a strictly smaller figure replaces the current one, so on a tie the earlier limit keeps
    // its name.
    auto lower = [&room](std::uint64_t bytes, const char* limit) {
        if (bytes >= room.bytes) return;
        room.bytes = bytes;
        room.limit = limit;
    };
    if (sources.addressSpaceLimit != UINT64_MAX) {
        const std::uint64_t used = ProcKilobytes(root + "proc/self/status", "VmSize:");
        const std::uint64_t limit = sources.addressSpaceLimit;
        // The sizes are unsigned, so use at or above the limit must give 0 rather than wrap to a
        // huge figure.
        lower(limit > used ? limit - used : 0, "the address-space limit (ulimit -v)");
    }
    // cgroup v2: this process's group and every group above it may cap memory.
    std::ifstream groups(root + "proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) != 0) continue;
        // Walks upwards: "/a/b", then "/a", then "/", where the loop ends. For "/" nothing is
        // appended, which gives the top of the cgroup tree.
        for (std::string group = line.substr(3); !group.empty();) {
            const std::string dir = root + "sys/fs/cgroup" + (group == "/" ? "" : group);
            std::uint64_t max = 0;
            std::uint64_t current = 0;
            if (ReadCgroupBytes(dir + "/memory.max", max)) {
                // When the current use cannot be read it stays 0, and the whole limit counts as
                // free.
                ReadCgroupBytes(dir + "/memory.current", current);
                lower(max > current ? max - current : 0, "the control group's memory.max");
            }
            const std::size_t slash = group.rfind('/');
            if (group == "/" || slash == std::string::npos) break;
            group = slash == 0 ? "/" : group.substr(0, slash);
        }
    }
    return room;
}

}  // namespace pz::solver
