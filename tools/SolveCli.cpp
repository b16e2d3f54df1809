// pz-solve: the minimum move count for a number of disks and a solution that
// reaches it, checked by the game's own move rule; optionally appended to the
// record log as a game record, through the same writer the game uses.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/PuzzleState.h"
#include "records/RecordFormat.h"
#include "records/RecordWriter.h"
#include "solver/DistributedSearch.h"
#include "solver/ExactSolver.h"
#include "solver/HopPlanner.h"
#include "solver/MpiSession.h"
#include "solver/SlicedSolver.h"
#include "solver/Solution.h"
#include "tools/ArgumentReader.h"

namespace {

using pz::solver::Move;

constexpr const char* kHelp =
    "Usage: pz-solve N [OPTIONS]\n"
    "       pz-solve --table MAX [--threads K] [--checkpoint DIR [--checkpoint-every M]]\n"
    "\n"
    "Finds the least number of moves that carries N disks (0 to 32) from peg 0\n"
    "to peg 3, and a solution that takes it. The exact search proves the minimum\n"
    "where the machine's memory allows it; beyond that the best known solution\n"
    "is given (the hop plan: the smaller disks cross between the end pegs as\n"
    "towers while the larger ones move on the other three pegs), and the\n"
    "output says which of the two it is.\n"
    "Every solution is replayed by the game's move rule before it is shown.\n"
    "\n"
    "Output: one line \"n=N: COUNT moves, ...\" naming the kind of result, then\n"
    "one line per move: disk, from peg, to peg, move counter after it. A move\n"
    "of several disks (with --jumps) names the largest disk of the group, which\n"
    "is that disk and every smaller disk on its peg.\n"
    "\n"
    "Options:\n"
    "  --record FILE    append the solution to the record log FILE as a game\n"
    "                   record, only when it beats the best count for N that\n"
    "                   FILE gives (the rule by which the game saves a game);\n"
    "                   the game shows the new count after a restart. FILE\n"
    "                   is loaded under its lock, as the game's saves do; a\n"
    "                   damaged tail (where loading stops early) is moved,\n"
    "                   whole, to FILE.damaged-YYYYMMDD-HHMMSS beside it, FILE\n"
    "                   is cut back to the game records that load, and the\n"
    "                   record goes there; the message names the file\n"
    "  --wait SECONDS   with --record: how long to wait while other programs\n"
    "                   save into FILE (default 600); waiting savers are\n"
    "                   served in the order they came\n"
    "  --jumps          replace single steps by two-peg group jumps wherever a\n"
    "                   jump costs exactly the steps it replaces (shorter game\n"
    "                   records, same count)\n"
    "  --best-known     skip the exact search: the hop plan only, in well\n"
    "                   under a second for every N\n"
    "  --exact          the exact search or nothing: fails when N is beyond\n"
    "                   this machine's memory\n"
    "  --quiet          the first line only: no moves, and no progress of a\n"
    "                   search by slices, nor the traffic of one over several\n"
    "                   processes, on standard error\n"
    "  --table MAX      the exact minimum for N = 1 to MAX, with the time and\n"
    "                   the memory of each search, marking every difference\n"
    "                   from the game's table of known minima\n"
    "  --threads K      search with K threads (default: every core)\n"
    "  --checkpoint DIR search by slices and keep each completed slice's\n"
    "                   results in DIR (made if missing), and the running\n"
    "                   slice's state at a layer (its marks: 4^(N-2)/4 bytes);\n"
    "                   SIGINT or SIGTERM stops the search after its current\n"
    "                   layer and writes that layer's state, and the same\n"
    "                   command resumes from it\n"
    "  --checkpoint-every M  with --checkpoint, also write the running slice's\n"
    "                   state M minutes after the last checkpoint (default 30),\n"
    "                   so that a lost machine loses at most about that much\n"
    "  -h, --help       this text\n"
    "\n"
    "Memory: the exact search for N disks keeps 2 bits for each of the 4^(N-1)\n"
    "positions of the smaller disks, plus the lists of the positions at the\n"
    "current distance (N = 16 took 276 MiB, N = 18 4.3 GiB). Where that does\n"
    "not fit it searches by slices: a quarter of those positions at a time\n"
    "(the largest of the smaller disks on one peg), in nine searches and as\n"
    "many again for the way back: a quarter of the memory in about the same\n"
    "time (N = 15 on one thread: 30 to 36 s, against 31 to 32 s over the\n"
    "whole space). It runs only when its plan fits in the least of the\n"
    "memory the system has available, the address-space limit (ulimit -v)\n"
    "and the control group's memory.max, and says on standard error before\n"
    "it starts how much memory and disk it expects to use.\n"
    "Sizes are binary: 1 GiB is 2^30 bytes.\n"
    "\n"
    "Distributed: started by Open MPI's mpirun, as in\n"
    "  mpirun -np P pz-solve N        mpirun -np P pz-solve --table MAX\n"
    "the P processes (on one machine or several) share the exact search: the\n"
    "positions of the smaller disks are cut into parts by where the largest\n"
    "of them stand, each process keeps the parts dealt to it, and after each\n"
    "distance the processes exchange the steps that cross into another's part.\n"
    "The answer is the one of a single process; only the first process prints.\n"
    "Any mpirun start uses this mode, one process included; the memory planned\n"
    "is each process's, checked against the least room any of them has.\n"
    "--threads and --checkpoint do not apply to it. Without MPI at build time\n"
    "the program always runs as one process.\n"
    "\n"
    "Exit status:\n"
    "  0  solved (with --record: the game record was written; with --table:\n"
    "     every row solved, replayed and, where the game's table has a\n"
    "     value, equal to it)\n"
    "  1  with --record: FILE already gives this count or a lower one for N,\n"
    "     so nothing was written\n"
    "  2  usage error\n"
    "  3  a solution found does not replay under the move rule (a fault of\n"
    "     this program; nothing is written)\n"
    "  5  with --record: FILE could not be written (it is left as it was;\n"
    "     the message gives the reason: a directory, read-only, no right),\n"
    "     or a checkpoint could not be written in DIR, or with --exact DIR's\n"
    "     file system has too little room for the checkpoints, or DIR holds a\n"
    "     layer state that is damaged or not this search's (the message names it)\n"
    "  6  standard output could not be written (FILE, if given, was handled\n"
    "     as the message on standard error says)\n"
    "  7  not enough memory: --exact or --table beyond the memory this process\n"
    "     may take (nothing is searched), or an allocation failed\n"
    "  8  with --record: FILE stops loading before its end and its damaged\n"
    "     tail could not be set aside beside it, so nothing is written (a\n"
    "     record behind the damage would never load). The message says where\n"
    "     and why, as 'pz-records check FILE' does\n"
    "  9  stopped by SIGINT or SIGTERM; with --checkpoint, the same command\n"
    "     resumes from the layer where it stopped\n"
    "  10 with --table: a minimum differs from the game's table\n"
    "  11 with --record: other programs held FILE's lock longer than --wait\n"
    "     allowed; nothing is written, and the same command may be tried again\n"
    "  12 with --record: no room on FILE's disk (or quota) for the record;\n"
    "     FILE is left as it was\n";

constexpr int kSolved = 0;
constexpr int kNotBetter = 1;
constexpr int kUsageError = pz::tools::kUsageError;
constexpr int kNoReplay = 3;
constexpr int kFileNotWritten = 5;
constexpr int kOutputNotWritten = 6;
constexpr int kNoMemory = 7;
constexpr int kLogStopsEarly = 8;
constexpr int kStopped = 9;
constexpr int kDiffers = 10;
constexpr int kLockTimedOut = 11;
constexpr int kNoRoom = 12;

// What this process may still take: the least of the memory the system has
// available, the address space its limit leaves and what its control groups
// leave, each with what limits it.
struct Room {
    std::uint64_t bytes = 0;
    std::string limit;
    std::uint64_t disk = UINT64_MAX;  // free in the checkpoint directory, when there is one
};

// A "Key: value kB" line of a file under /proc, in bytes; 0 when absent.
std::uint64_t ProcKilobytes(const char* path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        std::uint64_t kb = 0;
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

Room AvailableRoom(const std::string& checkpointDir = {}) {
    Room room;
    struct statvfs fs {};
    if (!checkpointDir.empty() && ::statvfs(checkpointDir.c_str(), &fs) == 0)
        room.disk = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    room.bytes = ProcKilobytes("/proc/meminfo", "MemAvailable:");
    room.limit = "the system's available memory";
    if (room.bytes == 0) {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        room.bytes = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * pageSize : 0;
        room.limit = "the machine's memory";
    }
    auto lower = [&room](std::uint64_t bytes, const std::string& limit) {
        if (bytes < room.bytes) room = {bytes, limit};
    };
    struct rlimit as {};
    if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used = ProcKilobytes("/proc/self/status", "VmSize:");
        const auto limit = static_cast<std::uint64_t>(as.rlim_cur);
        lower(limit > used ? limit - used : 0, "the address-space limit (ulimit -v)");
    }
    // cgroup v2: this process's group and every group above it may cap memory.
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) != 0) continue;
        for (std::string group = line.substr(3); !group.empty();) {
            const std::string dir = "/sys/fs/cgroup" + (group == "/" ? "" : group);
            std::uint64_t max = 0;
            std::uint64_t current = 0;
            if (ReadCgroupBytes(dir + "/memory.max", max)) {
                ReadCgroupBytes(dir + "/memory.current", current);
                lower(max > current ? max - current : 0, "the control group's memory.max");
            }
            if (group == "/") break;
            const std::size_t slash = group.rfind('/');
            group = slash == 0 ? "/" : group.substr(0, slash);
        }
    }
    return room;
}

// Binary units, named as such: 1 GiB is 2^30 bytes.
std::string Bytes(std::uint64_t bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
    return buf;
}

std::uint64_t MaxResidentBytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// How the exact search for n runs here: over the whole space of the smaller
// disks when it fits (the fastest), else by slices of a quarter of it; by
// slices always with --checkpoint, whose checkpoints are the slices'; shared
// by the processes of an mpirun start.
enum class Method { WholeSpace, Sliced, Distributed, OutOfReach };

// The ranks this process shares the search with, when mpirun started it
// (null otherwise); every rank runs the same commands and only rank 0 prints.
pz::solver::MpiSession* g_mpi = nullptr;

int Ranks() { return g_mpi != nullptr ? g_mpi->exchange().size() : 1; }

// "1 process", "3 processes".
std::string ProcessCount() {
    return std::to_string(Ranks()) + (Ranks() == 1 ? " process" : " processes");
}

struct Plan {
    Method method = Method::OutOfReach;
    std::uint64_t memory = 0;
    std::uint64_t disk = 0;
    std::uint64_t held = 0;  // of disk, by the checkpoints a resumed run replaces
};

Plan PlanFor(int n, const std::string& checkpointDir, const Room& room) {
    Plan plan;
    if (n > pz::solver::kExactMaxDisks) return plan;
    const bool checkpoint = !checkpointDir.empty();
    if (g_mpi != nullptr) {
        plan.memory = pz::solver::DistributedSearchBytes(n, Ranks());
        if (plan.memory <= room.bytes) plan.method = Method::Distributed;
        return plan;
    }
    plan.memory = pz::solver::ExactSearchBytes(n);
    if (!checkpoint && plan.memory <= room.bytes) {
        plan.method = Method::WholeSpace;
        return plan;
    }
    plan.memory = pz::solver::SlicedSearchBytes(n);
    if (checkpoint) {
        plan.disk = pz::solver::SlicedCheckpointBytes(n);
        plan.held = pz::solver::SlicedCheckpointBytesHeld(n, checkpointDir);
    }
    if (plan.memory <= room.bytes && plan.disk <= room.disk + plan.held)
        plan.method = Method::Sliced;
    return plan;
}

std::string TooLarge(int n, const Plan& plan, const Room& room) {
    if (n > pz::solver::kExactMaxDisks) {
        return "the exact search is built for at most " +
               std::to_string(pz::solver::kExactMaxDisks) + " disks, not n=" + std::to_string(n);
    }
    if (plan.disk > room.disk + plan.held) {
        return "the checkpoints for n=" + std::to_string(n) + " would need " + Bytes(plan.disk) +
               " of disk; the checkpoint directory's file system has " + Bytes(room.disk) +
               " free, and its checkpoints for n=" + std::to_string(n) + " hold " +
               Bytes(plan.held);
    }
    if (g_mpi != nullptr) {
        return "the exact search for n=" + std::to_string(n) + " over " + ProcessCount() +
               " would need " + Bytes(plan.memory) +
               " of memory in each; one of them has only " + Bytes(room.bytes);
    }
    return "the exact search for n=" + std::to_string(n) + " would need " + Bytes(plan.memory) +
           " of memory even by slices; " + room.limit + " leaves " + Bytes(room.bytes);
}

std::string MethodName(const Plan& plan) {
    switch (plan.method) {
    case Method::Sliced: return "by slices";
    case Method::Distributed: return "over " + ProcessCount() + (Ranks() > 1 ? ", each" : "");
    default: return "over the whole space";
    }
}

// The room of the process with the least of it, when the search is shared:
// every rank must come to the same plan, or some would wait for ever.
Room AgreedRoom(const std::string& checkpointDir = {}) {
    Room room = AvailableRoom(checkpointDir);
    if (g_mpi != nullptr) {
        std::uint64_t least[2] = {room.bytes, room.disk};
        g_mpi->exchange().AllReduceMin(least);
        room.bytes = least[0];
        room.disk = least[1];
    }
    return room;
}

// Said on standard error before a search starts, so that a long run shows at
// once what it is going to take.
void SayPlan(int n, const Plan& plan, const Room& room) {
    std::fprintf(stderr,
                 "pz-solve: the exact search for n=%d (%s) expects to use %s of memory at its "
                 "peak (%s leaves %s) and %s of disk\n",
                 n, MethodName(plan).c_str(),
                 Bytes(plan.memory).c_str(), room.limit.c_str(), Bytes(room.bytes).c_str(),
                 Bytes(plan.disk).c_str());
}

// Set by SIGINT or SIGTERM: the search by slices ends after its current
// layer, its completed slices kept in the checkpoint directory.
std::atomic<bool> g_stop{false};

void OnStopSignal(int) { g_stop.store(true); }

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // A second signal ends the program at once.
    action.sa_flags = SA_RESETHAND;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

struct Options {
    int n = -1;
    int tableMax = -1;
    int threads = 0;
    bool jumps = false;
    bool bestKnown = false;
    bool exact = false;
    bool quiet = false;
    std::string record;
    bool recordGiven = false;
    int waitSeconds = 600;  // for FILE's lock
    bool waitGiven = false;
    std::string checkpoint;
    int checkpointEvery = 0;  // minutes; 0: not given
};

pz::solver::ExactSolution Solve(int n, const Plan& plan, const Options& o) {
    if (plan.method == Method::Distributed) {
        pz::solver::DistributedTraffic t;
        pz::solver::ExactSolution s =
            pz::solver::SolveDistributed(n, g_mpi->exchange(), true, -1, &t);
        if (!o.quiet && n > 0) {
            std::fprintf(stderr,
                         "pz-solve: n=%d over %s: %" PRIu64 " layers; the first process sent %s "
                         "to the others (at most %s after one layer) and spent %.2f s in the "
                         "exchanges\n",
                         n, ProcessCount().c_str(), t.layers, Bytes(t.bytesSent).c_str(),
                         Bytes(t.mostBytesInLayer).c_str(), t.exchangeSeconds);
        }
        return s;
    }
    if (plan.method == Method::WholeSpace) {
        // The hop plan's count bounds how far the passes must search.
        return pz::solver::SolveExact(n, true, o.threads, pz::solver::HopCost(n));
    }
    pz::solver::SlicedOptions options;
    options.threads = o.threads;
    options.checkpointDir = o.checkpoint;
    if (o.checkpointEvery > 0) options.layerEverySeconds = o.checkpointEvery * 60.0;
    options.stop = [] { return g_stop.load(); };
    if (!o.quiet) {
        options.progress = [](const std::string& what, bool loaded, double seconds) {
            if (loaded) {
                std::fprintf(stderr, "pz-solve: %s: read from the checkpoint\n", what.c_str());
            } else if (seconds >= 1) {  // the long runs' progress, not every small search's
                std::fprintf(stderr, "pz-solve: %s: %.1f s, %s so far\n", what.c_str(), seconds,
                             Bytes(MaxResidentBytes()).c_str());
            }
        };
    }
    CatchStopSignals();
    return pz::solver::SolveSliced(n, options);
}

int RunTable(const Options& o) {
    // The whole range is checked first: a table that would stop half way
    // after hours is refused before its first row.
    const Room room = AgreedRoom(o.checkpoint);
    Plan largest;
    for (int n = 1; n <= o.tableMax; ++n) {
        const Plan plan = PlanFor(n, o.checkpoint, room);
        if (plan.method == Method::OutOfReach) {
            std::fprintf(stderr, "pz-solve: --table %d: %s; nothing was searched\n", o.tableMax,
                         TooLarge(n, plan, room).c_str());
            return kNoMemory;
        }
        largest = plan;
    }
    SayPlan(o.tableMax, largest, room);
    pz::engine::PuzzleState tables;
    tables.InitTables();
    std::printf("%3s %9s %9s %10s %10s %10s  %s\n", "n", "minimum", "table", "seconds", "peak",
                "maxrss", "note");
    int differences = 0;
    int faults = 0;
    for (int n = 1; n <= o.tableMax; ++n) {
        const pz::solver::ExactSolution s = Solve(n, PlanFor(n, o.checkpoint, room), o);
        pz::engine::PuzzleState play;
        play.InitTables();
        const pz::solver::Replay replay = pz::solver::ReplayMoves(play, n, s.moves);
        std::string note;
        if (!replay.legal || !replay.solved || replay.total != s.minimum) {
            note = "SOLUTION DOES NOT REPLAY: " + replay.problem;
            ++faults;
        }
        const std::int32_t target = tables.m_target[n];
        if (target == 0) {
            note += note.empty() ? "no value in the game's table" : "";
        } else if (target != s.minimum) {
            note += "DIFFERS from the game's table";
            ++differences;
        } else if (note.empty()) {
            note = "equals the game's table";
        }
        std::printf("%3d %9" PRId64 " %9d %10.2f %10s %10s  %s\n", n, s.minimum, target,
                    s.stats.seconds, Bytes(s.stats.peakBytes).c_str(),
                    Bytes(MaxResidentBytes()).c_str(), note.c_str());
        std::fflush(stdout);
    }
    if (g_mpi != nullptr) {
        std::printf(
            "processes: %d; peak: the largest process's marks, distances and lists; maxrss: "
            "this process so far\n",
            Ranks());
    } else {
        std::printf(
            "threads: %d; peak: the search's own marks, distances and lists; maxrss: the process "
            "so far\n",
            o.threads > 0 ? o.threads
                          : static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
    }
    std::printf("differences from the game's table: %d\n", differences);
    if (faults > 0) return kNoReplay;
    return differences > 0 ? kDiffers : kSolved;
}

// A record written behind the place where the log stops loading would never be
// seen by the game.
std::string StopsAt(const std::string& path, const pz::records::LoadOutcome& load) {
    char line[64];
    std::snprintf(line, sizeof line, "game %d (line %lld)", load.failed.ordinal,
                  static_cast<long long>(load.failed.startLine));
    return path + " stops loading at " + line + ": " + pz::records::StopWhy(load) + "; " +
           pz::records::StopWhere(load);
}

// Why FILE was not written, and the status a caller acts on.
int SayNotWritten(const std::string& path, const pz::records::SaveReport& save) {
    using pz::records::SaveResult;
    const std::string reason = save.Reason();
    if (save.result == SaveResult::SetAsideFailed) {
        std::fprintf(stderr, "pz-solve: nothing written: %s, and %s\n",
                     StopsAt(path, save.load).c_str(), reason.c_str());
        return kLogStopsEarly;
    }
    std::fprintf(stderr, "pz-solve: cannot write %s: %s; it is left as it was\n", path.c_str(),
                 reason.c_str());
    if (save.result == SaveResult::LockTimedOut) return kLockTimedOut;
    if (save.error == ENOSPC || save.error == EDQUOT) return kNoRoom;
    return kFileNotWritten;
}

int RunSolve(const Options& o) {
    const int n = o.n;
    std::vector<Move> moves;
    std::string kind;
    const Room room = AgreedRoom(o.checkpoint);
    const Plan plan = PlanFor(n, o.checkpoint, room);
    const bool reach = plan.method != Method::OutOfReach;
    if (o.exact && !reach) {
        std::fprintf(stderr, "pz-solve: %s\n", TooLarge(n, plan, room).c_str());
        // Memory enough but not the checkpoints' disk: a caller frees disk or
        // names another DIR, so it is told apart from want of memory.
        const bool diskOnly = n <= pz::solver::kExactMaxDisks && plan.memory <= room.bytes &&
                              plan.disk > room.disk + plan.held;
        return diskOnly ? kFileNotWritten : kNoMemory;
    }
    if (!o.bestKnown && reach) {
        if (n > 0) SayPlan(n, plan, room);
        const pz::solver::ExactSolution s = Solve(n, plan, o);
        moves = s.moves;
        char buf[160];
        const std::string how = plan.method == Method::Sliced ? " by slices"
                                : plan.method == Method::Distributed
                                    ? " over " + ProcessCount()
                                    : "";
        std::snprintf(buf, sizeof buf, "the proven minimum (exact search%s, %.2f s, %s)",
                      how.c_str(), s.stats.seconds, Bytes(s.stats.peakBytes).c_str());
        kind = buf;
    } else {
        moves = pz::solver::HopMoves(n);
        kind = "the best known (hop plan), not proven minimal";
        if (!o.bestKnown) kind += "; " + TooLarge(n, plan, room);
    }
    if (o.jumps) moves = pz::solver::WithTwoPegJumps(n, moves);
    pz::engine::PuzzleState play;
    play.InitTables();
    const pz::solver::Replay replay = pz::solver::ReplayMoves(play, n, moves);
    if (!replay.legal || !replay.solved) {
        // Never shown to a player as a solution; a fault of this program.
        std::fprintf(stderr, "pz-solve: internal error: the solution does not replay: %s\n",
                     replay.problem.c_str());
        return kNoReplay;
    }
    std::string text =
        "n=" + std::to_string(n) + ": " + std::to_string(replay.total) + " moves, " + kind + "\n";
    if (!o.quiet) {
        char line[64];
        for (std::size_t i = 0; i < moves.size(); ++i) {
            std::snprintf(line, sizeof line, "%d %d %d %" PRId64 "\n", moves[i].disk, moves[i].from,
                          moves[i].to, replay.counters[i]);
            text += line;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    // One game record, from the first process only.
    if (!o.recordGiven || (g_mpi != nullptr && g_mpi->exchange().rank() != 0)) return kSolved;
    const pz::solver::RecordResult r =
        pz::solver::RecordSolution(o.record, n, moves, std::chrono::seconds(o.waitSeconds));
    if (!r.save.setAside.empty()) {
        std::fprintf(stderr,
                     "pz-solve: %s; its last %llu bytes, from that game record on, were moved "
                     "to %s and %s was cut back to the game records that load\n",
                     StopsAt(o.record, r.save.load).c_str(),
                     static_cast<unsigned long long>(r.save.setAsideBytes),
                     r.save.setAside.c_str(), o.record.c_str());
    }
    switch (r.outcome) {
    case pz::solver::RecordOutcome::Written:
        std::fprintf(stderr,
                     "pz-solve: appended a game record for n=%d with %" PRId64
                     " moves to %s (its best count was %d)\n",
                     n, r.total, o.record.c_str(), r.bestBefore);
        return kSolved;
    case pz::solver::RecordOutcome::NotBetter:
        std::fprintf(stderr,
                     "pz-solve: nothing written: %s already gives %d for n=%d, and %" PRId64
                     " does not beat it\n",
                     o.record.c_str(), r.bestBefore, n, r.total);
        return kNotBetter;
    case pz::solver::RecordOutcome::NotSolved:
        std::fprintf(stderr, "pz-solve: internal error: the solution does not replay\n");
        return kNoReplay;
    case pz::solver::RecordOutcome::WriteFailed: break;
    }
    return SayNotWritten(o.record, r.save);
}

// The command once its arguments are read.
int Run(const Options& o) {
    try {
        return o.tableMax > 0 ? RunTable(o) : RunSolve(o);
    } catch (const pz::solver::SearchStopped&) {
        if (o.checkpoint.empty()) {
            std::fprintf(stderr, "pz-solve: stopped by a signal before the search ended\n");
        } else {
            std::fprintf(stderr,
                         "pz-solve: stopped by a signal; the completed slices and the running "
                         "one's last layer are kept in %s: the same command resumes from there\n",
                         o.checkpoint.c_str());
        }
        return kStopped;
    } catch (const pz::solver::CheckpointError& e) {
        std::fprintf(stderr, "pz-solve: %s\n", e.what());
        return kFileNotWritten;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr,
                     "pz-solve: out of memory: an allocation failed (%s leaves %s now); "
                     "nothing was written\n",
                     AvailableRoom().limit.c_str(), Bytes(AvailableRoom().bytes).c_str());
        // The other processes would wait for this one for ever.
        if (g_mpi != nullptr) g_mpi->Abort(kNoMemory);
    } catch (const std::system_error& e) {
        // A helper thread that cannot start: its stack is memory too.
        if (e.code() != std::errc::resource_unavailable_try_again &&
            e.code() != std::errc::not_enough_memory) {
            throw;
        }
        std::fprintf(stderr,
                     "pz-solve: out of memory: a search thread could not start (%s); try fewer "
                     "--threads; nothing was written\n",
                     e.what());
    }
    return kNoMemory;
}

}  // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<pz::solver::MpiSession> mpi = pz::solver::JoinMpiIfLaunched(argc, argv);
    g_mpi = mpi.get();
    if (g_mpi != nullptr && g_mpi->exchange().rank() != 0) {
        // Only the first process speaks; the others run the same commands.
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            g_mpi->Abort(kOutputNotWritten);
    }
    pz::tools::ArgumentReader args("pz-solve", argc, argv);
    if (args.HelpAsked()) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    auto UsageError = [&args](const std::string& what) { return args.UsageError(what); };
    Options o;
    std::vector<std::string> words;
    // A whole number option's value, into out.
    auto count = [&args](int low, int high, int& out) {
        const std::optional<std::string> v = args.Value();
        const std::optional<int> parsed =
            v ? pz::tools::ParseWholeNumber(*v, low, high) : std::nullopt;
        if (parsed) out = *parsed;
        return parsed.has_value();
    };
    while (args.Next()) {
        const std::string& arg = args.Current();
        if (args.AtWord()) {
            words.push_back(arg);
        } else if (arg == "--jumps") {
            o.jumps = true;
        } else if (arg == "--best-known") {
            o.bestKnown = true;
        } else if (arg == "--exact") {
            o.exact = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (args.AtOption("--record")) {
            const std::optional<std::string> v = args.Value();
            if (!v) return UsageError("--record needs a FILE");
            if (o.recordGiven) return UsageError("--record given twice");
            if (v->empty()) return UsageError("FILE is an empty name");
            o.record = *v;
            o.recordGiven = true;
        } else if (args.AtOption("--wait")) {
            if (!count(0, 1000000, o.waitSeconds))
                return UsageError("--wait needs a whole number of seconds, 0 or more");
            o.waitGiven = true;
        } else if (args.AtOption("--checkpoint")) {
            const std::optional<std::string> v = args.Value();
            if (!v || v->empty()) return UsageError("--checkpoint needs a DIR");
            o.checkpoint = *v;
        } else if (args.AtOption("--checkpoint-every")) {
            if (!count(1, 100000, o.checkpointEvery))
                return UsageError("--checkpoint-every needs a whole number of minutes, 1 or more");
        } else if (args.AtOption("--table")) {
            if (!count(1, pz::engine::kMaxDisks, o.tableMax))
                return UsageError("--table needs a disk count from 1 to 32");
        } else if (args.AtOption("--threads")) {
            if (!count(1, 256, o.threads))
                return UsageError("--threads needs a whole number from 1 to 256");
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    if (o.waitGiven && !o.recordGiven) return UsageError("--wait needs --record FILE");
    if (o.checkpointEvery > 0 && o.checkpoint.empty())
        return UsageError("--checkpoint-every needs --checkpoint DIR");
    if (o.tableMax > 0) {
        if (!words.empty() || o.recordGiven || o.jumps || o.bestKnown || o.exact) {
            return UsageError("--table takes no N and no other option but --threads and --checkpoint");
        }
    } else {
        if (words.empty()) return UsageError("missing N, the number of disks");
        if (words.size() > 1) return UsageError("too many arguments: one N only");
        const std::optional<int> n =
            pz::tools::ParseWholeNumber(words[0], 0, pz::engine::kMaxDisks);
        if (!n) return UsageError("N must be a whole number from 0 to 32, not '" + words[0] + "'");
        o.n = *n;
        if (o.bestKnown && o.exact)
            return UsageError("--best-known and --exact exclude each other");
        if (o.recordGiven && o.n == 0) return UsageError("a game record needs 1 to 32 disks");
        if (o.bestKnown && !o.checkpoint.empty())
            return UsageError("--best-known has nothing to checkpoint");
    }
    if (g_mpi != nullptr && !o.checkpoint.empty())
        return UsageError("--checkpoint is not for a search over several processes (mpirun)");
    if (!o.checkpoint.empty() && ::mkdir(o.checkpoint.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "pz-solve: cannot make the checkpoint directory %s: %s\n",
                     o.checkpoint.c_str(), std::strerror(errno));
        return kFileNotWritten;
    }
    const int status = Run(o);
    // A solution cut short on a full disk must not pass for the whole one;
    // told apart from a FILE that could not be written, which says so first.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pz-solve: cannot write to standard output\n");
        const bool fileTold = status == kFileNotWritten || status == kLogStopsEarly ||
                              status == kLockTimedOut || status == kNoRoom;
        return fileTold ? status : kOutputNotWritten;
    }
    return status;
}
