// pz-solve: the minimum move count for a number of disks and a solution that
// reaches it, checked by the game's own move rule; optionally appended to the
// record log as a game record, through the same writer the game uses.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/PuzzleState.h"
#include "records/RecordFormat.h"
#include "solver/ExactSolver.h"
#include "solver/HopPlanner.h"
#include "solver/Solution.h"

namespace {

using pz::solver::Move;

constexpr const char* kHelp =
    "Usage: pz-solve N [OPTIONS]\n"
    "       pz-solve --table MAX [--threads K]\n"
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
    "                   the game shows the new count after a restart\n"
    "  --jumps          replace single steps by two-peg group jumps wherever a\n"
    "                   jump costs exactly the steps it replaces (shorter game\n"
    "                   records, same count)\n"
    "  --best-known     skip the exact search: the hop plan only, in well\n"
    "                   under a second for every N\n"
    "  --exact          the exact search or nothing: fails when N is beyond\n"
    "                   this machine's memory\n"
    "  --quiet          the first line only, no moves\n"
    "  --table MAX      the exact minimum for N = 1 to MAX, with the time and\n"
    "                   the memory of each search, marking every difference\n"
    "                   from the game's table of known minima\n"
    "  --threads K      search with K threads (default: every core)\n"
    "  -h, --help       this text\n"
    "\n"
    "Memory: the exact search for N disks keeps 2 bits for each of the 4^(N-1)\n"
    "positions of the smaller disks, plus the lists of the positions at the\n"
    "current distance. N = 17 took 1.1 GB, N = 18 4.3 GB (it plans for up to\n"
    "8.6 GB); N = 19 and up need more than a machine of 24 GB has, and the\n"
    "tool says so.\n"
    "\n"
    "Exit status:\n"
    "  0  solved (and with --record, the game record was written)\n"
    "  1  with --record: FILE already gives this count or a lower one for N,\n"
    "     so nothing was written\n"
    "  2  usage error, --exact beyond the memory, or FILE could not be written\n"
    "  3  the solution found does not replay under the move rule (a fault of\n"
    "     this program; nothing is written)\n"
    "  8  with --record: FILE stops loading before its end (a damaged game\n"
    "     record, or text that is no game record); the game would never see a\n"
    "     record written behind it, so nothing is written. The message says\n"
    "     where and why, as 'pz-records check FILE' does\n";

constexpr int kUsageError = 2;
constexpr int kLogStopsEarly = 8;

int UsageError(const std::string& what) {
    std::fprintf(stderr, "pz-solve: %s (try 'pz-solve --help')\n", what.c_str());
    return kUsageError;
}

bool ParseCount(const std::string& text, int low, int high, int& out) {
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// What the machine can give a search now: MemAvailable, else all of memory.
std::uint64_t AvailableBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit) {
        if (key == "MemAvailable:") return kb * 1024;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * pageSize : 0;
}

std::string Bytes(std::uint64_t bytes) {
    static const char* const units[] = {"MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / (1 << 20);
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

bool ExactWithinReach(int n) {
    return n <= pz::solver::kExactMaxDisks && pz::solver::ExactSearchBytes(n) <= AvailableBytes();
}

std::string TooLarge(int n) {
    return "the exact search for n=" + std::to_string(n) + " would need " +
           Bytes(pz::solver::ExactSearchBytes(n)) + " of memory; this machine has " +
           Bytes(AvailableBytes()) + " available";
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
};

int RunTable(const Options& o) {
    pz::engine::PuzzleState tables;
    tables.InitTables();
    std::printf("%3s %9s %9s %10s %10s %10s  %s\n", "n", "minimum", "table", "seconds", "peak",
                "maxrss", "note");
    int differences = 0;
    for (int n = 1; n <= o.tableMax; ++n) {
        if (!ExactWithinReach(n)) {
            std::printf("%3d  stop: %s\n", n, TooLarge(n).c_str());
            break;
        }
        // The hop plan's count bounds how far the passes must search.
        const std::int64_t bound = pz::solver::HopCost(n);
        const pz::solver::ExactSolution s = pz::solver::SolveExact(n, true, o.threads, bound);
        pz::engine::PuzzleState play;
        play.InitTables();
        const pz::solver::Replay replay = pz::solver::ReplayMoves(play, n, s.moves);
        std::string note;
        if (!replay.legal || !replay.solved || replay.total != s.minimum) {
            note = "SOLUTION DOES NOT REPLAY: " + replay.problem;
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
    std::printf(
        "threads: %d; peak: the search's own marks, distances and lists; maxrss: the process so "
        "far\n",
        o.threads > 0 ? o.threads
                      : static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
    std::printf("differences from the game's table: %d\n", differences);
    return 0;
}

// A record written behind the place where the log stops loading would never be
// seen by the game.
int SayLogStopsEarly(const std::string& path, const pz::records::LoadOutcome& load) {
    std::fprintf(stderr,
                 "pz-solve: nothing written: %s stops loading at game %d (line %lld): %s; %s\n",
                 path.c_str(), load.failed.ordinal, static_cast<long long>(load.failed.startLine),
                 pz::records::StopWhy(load).c_str(), pz::records::StopWhere(load).c_str());
    return kLogStopsEarly;
}

int RunSolve(const Options& o) {
    const int n = o.n;
    if (o.recordGiven) {
        // Checked before the search, which may take minutes; checked again
        // when the record is written.
        pz::engine::PuzzleState s;
        s.InitTables();
        const pz::records::LoadOutcome load = pz::records::LoadRecordsFromFile(o.record, s);
        if (load.stoppedEarly()) return SayLogStopsEarly(o.record, load);
    }
    std::vector<Move> moves;
    std::string kind;
    const bool exact = !o.bestKnown && (o.exact || ExactWithinReach(n));
    if (o.exact && !ExactWithinReach(n)) {
        std::fprintf(stderr, "pz-solve: %s\n", TooLarge(n).c_str());
        return kUsageError;
    }
    if (exact) {
        const std::int64_t bound = pz::solver::HopCost(n);
        const pz::solver::ExactSolution s = pz::solver::SolveExact(n, true, o.threads, bound);
        moves = s.moves;
        char buf[160];
        std::snprintf(buf, sizeof buf, "the proven minimum (exact search, %.2f s, %s)",
                      s.stats.seconds, Bytes(s.stats.peakBytes).c_str());
        kind = buf;
    } else {
        moves = pz::solver::HopMoves(n);
        kind = "the best known (hop plan), not proven minimal";
        if (!o.bestKnown) kind += "; " + TooLarge(n);
    }
    if (o.jumps) moves = pz::solver::WithTwoPegJumps(n, moves);
    pz::engine::PuzzleState play;
    play.InitTables();
    const pz::solver::Replay replay = pz::solver::ReplayMoves(play, n, moves);
    if (!replay.legal || !replay.solved) {
        // Never shown to a player as a solution; a fault of this program.
        std::fprintf(stderr, "pz-solve: internal error: the solution does not replay: %s\n",
                     replay.problem.c_str());
        return 3;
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
    if (!o.recordGiven) return 0;
    const pz::solver::RecordResult r = pz::solver::RecordSolution(o.record, n, moves);
    switch (r.outcome) {
    case pz::solver::RecordOutcome::Written:
        std::fprintf(stderr,
                     "pz-solve: appended a game record for n=%d with %" PRId64
                     " moves to %s (its best count was %d)\n",
                     n, r.total, o.record.c_str(), r.bestBefore);
        return 0;
    case pz::solver::RecordOutcome::NotBetter:
        std::fprintf(stderr,
                     "pz-solve: nothing written: %s already gives %d for n=%d, and %" PRId64
                     " does not beat it\n",
                     o.record.c_str(), r.bestBefore, n, r.total);
        return 1;
    case pz::solver::RecordOutcome::NotSolved:
        std::fprintf(stderr, "pz-solve: internal error: the solution does not replay\n");
        return 3;
    case pz::solver::RecordOutcome::LogStopsEarly: return SayLogStopsEarly(o.record, r.load);
    case pz::solver::RecordOutcome::WriteFailed: break;
    }
    std::fprintf(stderr, "pz-solve: cannot write %s; it is left as it was\n", o.record.c_str());
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    Options o;
    std::vector<std::string> words;
    auto value = [&](int& i, const std::string& arg, const std::string& name, std::string& out) {
        if (arg == name) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
        } else {
            out = arg.substr(name.size() + 1);
        }
        return true;
    };
    auto is = [](const std::string& arg, const std::string& name) {
        return arg == name || arg.rfind(name + "=", 0) == 0;
    };
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (optionsDone || arg.empty() || arg[0] != '-') {
            words.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--jumps") {
            o.jumps = true;
        } else if (arg == "--best-known") {
            o.bestKnown = true;
        } else if (arg == "--exact") {
            o.exact = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (is(arg, "--record")) {
            if (!value(i, arg, "--record", v)) return UsageError("--record needs a FILE");
            if (o.recordGiven) return UsageError("--record given twice");
            if (v.empty()) return UsageError("FILE is an empty name");
            o.record = v;
            o.recordGiven = true;
        } else if (is(arg, "--table")) {
            if (!value(i, arg, "--table", v) ||
                !ParseCount(v, 1, pz::engine::kMaxDisks, o.tableMax)) {
                return UsageError("--table needs a disk count from 1 to 32");
            }
        } else if (is(arg, "--threads")) {
            if (!value(i, arg, "--threads", v) || !ParseCount(v, 1, 256, o.threads)) {
                return UsageError("--threads needs a whole number from 1 to 256");
            }
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    int status = 0;
    if (o.tableMax > 0) {
        if (!words.empty() || o.recordGiven || o.jumps || o.bestKnown || o.exact) {
            return UsageError("--table takes no N and no other option but --threads");
        }
        status = RunTable(o);
    } else {
        if (words.empty()) return UsageError("missing N, the number of disks");
        if (words.size() > 1) return UsageError("too many arguments: one N only");
        if (!ParseCount(words[0], 0, pz::engine::kMaxDisks, o.n)) {
            return UsageError("N must be a whole number from 0 to 32, not '" + words[0] + "'");
        }
        if (o.bestKnown && o.exact)
            return UsageError("--best-known and --exact exclude each other");
        if (o.recordGiven && o.n == 0) return UsageError("a game record needs 1 to 32 disks");
        status = RunSolve(o);
    }
    // A solution cut short on a full disk must not pass for the whole one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pz-solve: cannot write to standard output\n");
        return kUsageError;
    }
    return status;
}
