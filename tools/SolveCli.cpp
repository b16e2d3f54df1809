// pz-solve: the minimum move count for a number of disks and a solution that
// reaches it, checked by the game's own move rule; optionally appended to the
// record log as a game record, through the same writer the game uses.
// The help and the exit statuses are in SolveHelp, the command line in
// SolveOptions; the room, the plan and the solve are the solver's
// (solver/ExactSolve.h): this program reads the options, asks for a plan,
// says it, runs the solve and prints what it found.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/PuzzleState.h"
#include "io/FileSizeLimit.h"

#include "solver/ExactSolve.h"
#include "solver/KnownSolution.h"
#include "solver/MpiSession.h"
#include "tools/ArgumentReader.h"
#include "tools/SolveHelp.h"
#include "tools/SolveJob.h"
#include "tools/SolveOptions.h"
#include "tools/SolveRecord.h"

namespace {

namespace solver = pz::solver;
namespace tools = pz::tools;
using solver::Method;
using solver::Move;
using solver::Plan;
using solver::Room;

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

std::uint64_t MaxResidentBytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// One command of pz-solve once its arguments are read: its options and, under
// a launcher, the job whose processes share the search (every process runs
// the same calls; only the first one prints).
class SolveCommand {
public:
    SolveCommand(const tools::SolveOptions& options, solver::MpiSession* mpi)
        : m_options(options), m_mpi(mpi) {}

    // The exit status; the search's own failures said on standard error.
    int Run() const;

private:
    // The search the plan chose, its progress told unless --quiet.
    solver::ExactSolution Search(const Plan& plan) const;
    // Said on standard error before a search starts (unless --quiet), so
    // that a long run shows at once what it is going to take.
    void SayPlan(const Plan& plan, const Room& room) const;

    struct TableTally {
        int differences = 0;
        int faults = 0;
    };
    int RunTable() const;
    void PrintTableRow(int n, const Plan& plan, const pz::engine::PuzzleState& tables,
                       TableTally& tally) const;
    int RunSolve() const;
    // The exact solution where the plan reaches, else the hop plan's; the
    // first line's words for it in kind.
    std::vector<Move> FindMoves(const Plan& plan, const Room& room, std::string& kind) const;

    Room AgreedRoom() const;
    Plan PlanFor(int n, const Room& room) const;
    int ranks() const { return m_mpi != nullptr ? m_mpi->exchange().size() : 1; }
    bool firstProcess() const { return m_mpi == nullptr || m_mpi->first(); }

    const tools::SolveOptions& m_options;
    solver::MpiSession* m_mpi;  // null: one process alone
};

solver::ExactSolution SolveCommand::Search(const Plan& plan) const {
    const int n = plan.costs.n;
    solver::ExactOptions options;
    options.threads = m_options.threads;
    if (m_mpi != nullptr) options.exchange = &m_mpi->exchange();
    options.checkpointDir = m_options.checkpoint;
    options.layerEverySeconds = (m_options.checkpointEvery > 0 ? m_options.checkpointEvery
                                                               : tools::kDefaultCheckpointMinutes) *
                                60.0;
    options.stop = [] { return g_stop.load(); };
    std::optional<solver::ProgressLine> line;
    if (!m_options.quiet) {
        line.emplace(stderr, ::isatty(STDERR_FILENO) == 1, solver::ProgressLine::Clock{},
                     [] { return solver::Bytes(MaxResidentBytes()); });
        options.progress = [&line](const solver::SearchProgress& p) { line->Tell(p); };
    }
    CatchStopSignals();
    // What follows the search starts on a line of its own, however it ended.
    struct CloseLine {
        std::optional<solver::ProgressLine>& line;
        ~CloseLine() {
            if (line) line->Close();
        }
    } closeLine{line};
    solver::ExactSolution s = solver::SolvePlanned(plan, options);
    const solver::ExchangeTraffic& t = s.stats.traffic;
    if (m_mpi != nullptr && !m_options.quiet && n > 0) {
        if (line) line->Close();
        std::fprintf(stderr,
                     "pz-solve: n=%d over %s: %" PRIu64 " layers; the first process sent %s "
                     "to the others (at most %s after one layer) and spent %.2f s in the "
                     "exchanges\n",
                     n, solver::ProcessCount(ranks()).c_str(), t.layers,
                     solver::Bytes(t.bytesSent).c_str(), solver::Bytes(t.mostBytesInLayer).c_str(),
                     t.exchangeSeconds);
    }
    return s;
}

Room SolveCommand::AgreedRoom() const {
    return solver::AgreedRoom(solver::ProbeRoom(m_options.checkpoint),
                              m_mpi != nullptr ? &m_mpi->exchange() : nullptr);
}

Plan SolveCommand::PlanFor(int n, const Room& room) const {
    return solver::ChoosePlan(solver::CostsFor({n, m_mpi != nullptr ? ranks() : 0,
                                                m_options.checkpoint, m_options.sliceDepth}),
                              room);
}

void SolveCommand::SayPlan(const Plan& plan, const Room& room) const {
    if (m_options.quiet) return;
    const int every = m_options.checkpointEvery > 0 ? m_options.checkpointEvery
                                                    : tools::kDefaultCheckpointMinutes;
    for (const std::string& line : solver::PlanLines(plan, room, m_options.threads, every))
        std::fprintf(stderr, "pz-solve: %s\n", line.c_str());
}

int SolveCommand::RunTable() const {
    // The whole range is checked first: a table that would stop half way
    // after hours is refused before its first row.
    const Room room = AgreedRoom();
    Plan largest;
    for (int n = 1; n <= m_options.tableMax; ++n) {
        const Plan plan = PlanFor(n, room);
        if (plan.method == Method::OutOfReach) {
            std::fprintf(stderr, "pz-solve: --table %d: %s; nothing was searched\n",
                         m_options.tableMax, solver::TooLarge(plan, room).c_str());
            return tools::kNoMemory;
        }
        largest = plan;
    }
    SayPlan(largest, room);
    pz::engine::PuzzleState tables;
    tables.InitTables();
    std::printf("%3s %9s %9s %10s %10s %10s  %s\n", "n", "minimum", "table", "seconds", "peak",
                "maxrss", "note");
    TableTally tally;
    for (int n = 1; n <= m_options.tableMax; ++n) PrintTableRow(n, PlanFor(n, room), tables, tally);
    if (m_mpi != nullptr) {
        std::printf(
            "processes: %d; peak: the largest process's marks, distances and lists; maxrss: "
            "this process so far\n",
            ranks());
    } else {
        std::printf(
            "threads: %d; peak: the search's own marks, distances and lists; maxrss: the process "
            "so far\n",
            m_options.threads > 0
                ? m_options.threads
                : static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
    }
    std::printf("differences from the game's table: %d\n", tally.differences);
    if (tally.faults > 0) return tools::kNoReplay;
    return tally.differences > 0 ? tools::kDiffers : tools::kSolved;
}

// One row of the table: n's search, its solution replayed, its minimum held
// against the game's table.
void SolveCommand::PrintTableRow(int n, const Plan& plan, const pz::engine::PuzzleState& tables,
                                 TableTally& tally) const {
    const solver::ExactSolution s = Search(plan);
    pz::engine::PuzzleState play;
    play.InitTables();
    const solver::Replay replay = solver::ReplayMoves(play, n, s.moves);
    std::string note;
    if (!replay.legal || !replay.solved || replay.total != s.minimum) {
        note = "SOLUTION DOES NOT REPLAY: " + replay.problem;
        ++tally.faults;
    }
    const std::int32_t target = tables.m_target[n];
    if (target == 0) {
        note += note.empty() ? "no value in the game's table" : "";
    } else if (target != s.minimum) {
        note += "DIFFERS from the game's table";
        ++tally.differences;
    } else if (note.empty()) {
        note = "equals the game's table";
    }
    std::printf("%3d %9" PRId64 " %9d %10.2f %10s %10s  %s\n", n, s.minimum, target,
                s.stats.seconds, solver::Bytes(s.stats.peakBytes).c_str(),
                solver::Bytes(MaxResidentBytes()).c_str(), note.c_str());
    std::fflush(stdout);
}

std::vector<Move> SolveCommand::FindMoves(const Plan& plan, const Room& room,
                                          std::string& kind) const {
    const int n = m_options.n;
    if (m_options.bestKnown || plan.method == Method::OutOfReach) {
        kind = "the best known (hop plan), not proven minimal";
        if (!m_options.bestKnown) kind += "; " + solver::TooLarge(plan, room);
        return solver::KnownSolutionSteps(n);
    }
    if (n > 0) SayPlan(plan, room);
    solver::ExactSolution s = Search(plan);
    std::string how = solver::SpaceName(plan);
    if (!how.empty()) how = " " + how;
    if (m_mpi != nullptr) how += " over " + solver::ProcessCount(ranks());
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "the proven minimum (exact search%s, %.2f s, %s, %s)", how.c_str(),
                  s.stats.seconds, solver::Bytes(s.stats.peakBytes).c_str(),
                  solver::ProgressLine::SharesOfSpace(solver::SpaceShare(n, s.stats.positions),
                                                      s.stats.met ? solver::SpaceShare(n, s.stats.expanded) : -1.0)
                      .c_str());
    kind = buf;
    return std::move(s.moves);
}

int SolveCommand::RunSolve() const {
    const int n = m_options.n;
    const Room room = AgreedRoom();
    const Plan plan = PlanFor(n, room);
    if (m_options.exact && plan.method == Method::OutOfReach) {
        std::fprintf(stderr, "pz-solve: %s\n", solver::TooLarge(plan, room).c_str());
        // Memory enough but not the checkpoints' disk: a caller frees disk or
        // names another DIR, so it is told apart from want of memory.
        return solver::OnlyDiskLacks(plan, room) ? tools::kFileNotWritten : tools::kNoMemory;
    }
    std::string kind;
    std::vector<Move> moves = FindMoves(plan, room, kind);
    if (m_options.jumps) moves = solver::WithTwoPegJumps(n, moves);
    pz::engine::PuzzleState play;
    play.InitTables();
    const solver::Replay replay = solver::ReplayMoves(play, n, moves);
    if (!replay.legal || !replay.solved) {
        // Never shown to a player as a solution; a fault of this program.
        std::fprintf(stderr, "pz-solve: internal error: the solution does not replay: %s\n",
                     replay.problem.c_str());
        return tools::kNoReplay;
    }
    std::string text =
        "n=" + std::to_string(n) + ": " + std::to_string(replay.total) + " moves, " + kind + "\n";
    if (!m_options.quiet) {
        char line[64];
        for (std::size_t i = 0; i < moves.size(); ++i) {
            std::snprintf(line, sizeof line, "%d %d %d %" PRId64 "\n", moves[i].disk, moves[i].from,
                          moves[i].to, replay.counters[i]);
            text += line;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    // One game record, from the first process only.
    if (!m_options.recordGiven || !firstProcess()) return tools::kSolved;
    return tools::AppendSolutionRecord(m_options.record, m_options.n, moves,
                                       std::chrono::seconds(m_options.waitSeconds));
}

int SolveCommand::Run() const {
    try {
        return m_options.tableMax > 0 ? RunTable() : RunSolve();
    } catch (const solver::SearchStopped&) {
        if (m_options.checkpoint.empty()) {
            std::fprintf(stderr, "pz-solve: stopped by a signal before the search ended\n");
        } else {
            std::fprintf(stderr,
                         "pz-solve: stopped by a signal; the completed slices and the running "
                         "one's last layer are kept in %s: the same command resumes from there\n",
                         m_options.checkpoint.c_str());
        }
        if (m_mpi != nullptr)
            std::fprintf(stderr, "pz-solve: every process stopped with status %d\n",
                         tools::kStopped);
        return tools::kStopped;
    } catch (const solver::PeerLost& e) {
        const std::string kept =
            m_options.checkpoint.empty()
                ? "nothing was kept (no --checkpoint)"
                : "what " + m_options.checkpoint +
                      " holds (the completed searches' results, and the last layer state "
                      "written, if any) lets the same command resume once every host is back";
        tools::EndLostJob(std::string(e.what()) + "; " + kept, m_mpi->first());
    } catch (const solver::CheckpointError& e) {
        std::fprintf(stderr, "pz-solve: %s\n", e.what());
        return tools::kFileNotWritten;
    } catch (const std::bad_alloc&) {
        const Room now = solver::ProbeRoom();
        std::fprintf(stderr,
                     "pz-solve: out of memory: an allocation failed (%s leaves %s now); "
                     "nothing was written\n",
                     now.limit.c_str(), solver::Bytes(now.bytes).c_str());
        // The other processes would wait for this one for ever.
        if (m_mpi != nullptr) m_mpi->Abort(tools::kNoMemory);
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
    return tools::kNoMemory;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a checkpoint or the output fails with EFBIG and
    // is told, where the signal would end the program in mid-write.
    pz::io::IgnoreFileSizeSignal();
    const std::unique_ptr<solver::MpiSession> mpi = tools::JoinJob(argc, argv);
    tools::ArgumentReader args("pz-solve", argc, argv);
    if (args.HelpAsked()) {
        std::fputs(tools::SolveHelp().c_str(), stdout);
        return tools::kSolved;
    }
    tools::SolveOptions o;
    if (const std::optional<int> status = tools::ReadSolveOptions(args, o))
        return *status;
    if (mpi != nullptr) mpi->LimitWaits(o.peerTimeout, [] { return g_stop.load(); });
    if (!tools::MakeCheckpointDirectory(mpi.get(), o.checkpoint)) return tools::kFileNotWritten;
    const int status = SolveCommand(o, mpi.get()).Run();
    // A solution cut short on a full disk must not pass for the whole one;
    // told apart from a FILE that could not be written, which says so first.
    const bool fileTold = status == tools::kFileNotWritten || status == tools::kLogStopsEarly ||
                          status == tools::kLockTimedOut || status == tools::kNoRoom;
    return args.Finish(status, fileTold ? status : tools::kOutputNotWritten);
}
