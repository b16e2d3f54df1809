// pz-solve as a player runs it: the built program, its output replayed by the
// engine, and the game records it writes checked by pz-records.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Children.h"
#include "Files.h"
#include "Programs.h"
#include "engine/PuzzleState.h"
#include "records/RecordLoader.h"
#include "solver/Position.h"
#include "solver/Solution.h"

namespace pz::solver {
namespace {

class PzSolve : public ::testing::Test {
protected:
    test::ProgramRun Solve(const std::vector<std::string>& args) {
        return test::RunProgram(PZ_SOLVE_BIN, args, dir.path());
    }
    test::ProgramRun Records(const std::vector<std::string>& args) {
        return test::RunProgram(PZ_RECORDS_BIN, args, dir.path());
    }
    test::TempDir dir;
};

// The moves of pz-solve's output, each line "disk from to counter" after the first.
struct Printed {
    std::string first;
    std::vector<Move> moves;
    std::vector<std::int64_t> counters;
};

Printed Parse(const std::string& out) {
    Printed p;
    std::istringstream in(out);
    std::getline(in, p.first);
    Move m;
    std::int64_t counter = 0;
    while (in >> m.disk >> m.from >> m.to >> counter) {
        p.moves.push_back(m);
        p.counters.push_back(counter);
    }
    return p;
}

TEST_F(PzSolve, PrintedSolutionsReplayWithTheirCounters) {
    struct Case {
        std::vector<std::string> args;
        int n;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {{"7"}, 7, "the proven minimum"},
        {{"12", "--jumps"}, 12, "the proven minimum"},
        {{"9", "--best-known"}, 9, "the best known"},
        {{"32", "--best-known", "--jumps"}, 32, "the best known"},
    };
    for (const Case& c : cases) {
        const test::ProgramRun run = Solve(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Printed p = Parse(run.out);
        EXPECT_NE(p.first.find(c.kind), std::string::npos) << p.first;
        engine::PuzzleState play;
        play.InitTables();
        const Replay r = ReplayMoves(play, c.n, p.moves);
        EXPECT_TRUE(r.legal && r.solved) << p.first << ": " << r.problem;
        EXPECT_EQ(r.counters, p.counters) << p.first;
        EXPECT_EQ(p.first.rfind(
                      "n=" + std::to_string(c.n) + ": " + std::to_string(r.total) + " moves, ", 0),
                  0u)
            << p.first;
    }
}

// --quiet keeps standard error for what went wrong and for what happened to
// the record log: no plan, no progress. Standard output keeps its first line.
TEST_F(PzSolve, QuietLeavesOnStandardErrorOnlyWhatARecordOrAFaultSays) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* err;  // all of standard error, or with a '~' first a part of it
    };
    const std::string log = dir / "record.txt";
    const Case cases[] = {
        {"the plan is said",
         {"8"},
         "~pz-solve: the exact search for n=8 (over the whole space) "
         "expects to use "},
        {"by slices too", {"8", "--checkpoint", dir / "cp"}, "~(by slices) expects to use"},
        {"quiet says nothing", {"8", "--quiet"}, ""},
        {"nor by slices", {"8", "--quiet", "--checkpoint", dir / "cp2"}, ""},
        {"nor for a table", {"--table", "3", "--quiet"}, ""},
        {"but the record's line",
         {"8", "--quiet", "--record", log},
         "~pz-solve: appended a game record for n=8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ProgramRun run = Solve(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.err[0] == '~') {
            EXPECT_NE(run.err.find(c.err + 1), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_NE(run.out.find(c.args[0] == "--table" ? "differences from the game's table: 0"
                                                      : "n=8: 176 moves, the proven minimum"),
                  std::string::npos)
            << run.out;
    }
}

TEST_F(PzSolve, RecordForFiveDisksIsLoadedByTheGameAndPassesTheCheck) {
    const std::string log = dir / "record.txt";
    const test::ProgramRun run = Solve({"5", "--record", log, "--jumps", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    engine::PuzzleState game;
    game.InitTables();
    records::LoadRecordsFromFile(log, game);
    EXPECT_EQ(game.m_best[5], 57);
    const test::ProgramRun check = Records({"check", log});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("lowered the best count for N=5 from 127 to 57"), std::string::npos)
        << check.out;

    // Again: nothing to beat, nothing written, and the exit status says so.
    const test::ProgramRun again = Solve({"5", "--record", log, "--quiet"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already gives 57"), std::string::npos) << again.err;
}

// A record appended behind the place where a log stops loading would never be
// seen by the game: pz-solve sets the damaged tail aside, whole, says where
// and why as the check does and where the bytes went, and the record then
// lands where the log loads to its end.
TEST_F(PzSolve, ALogThatStopsLoadingEarlyHasItsTailSetAsideAndGetsTheRecord) {
    const std::string worked =
        "2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n"
        ".. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n";
    std::string wrongTotal = worked;
    wrongTotal.replace(wrongTotal.find("10\r\n"), 2, "11");
    struct Case {
        const char* name;
        std::string log;
        const char* where;  // the start of the game record where loading stops
        std::size_t kept;   // bytes of the log before it
    };
    const std::vector<Case> cases = {
        {"a NUL tail", worked + std::string(3, '\0'), "at game 2 (line 13)", worked.size()},
        {"a byte-order mark", "\xEF\xBB\xBF" + worked, "at game 1 (line 1)", 0},
        {"a total that does not match", wrongTotal, "at game 1 (line 1)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir here;
        const std::string log = here / "record.txt";
        test::WriteFile(log, c.log);
        // The same reason as the check gives, asked before the save.
        const test::ProgramRun check = Records({"check", log});
        const test::ProgramRun run = Solve({"3", "--record", log, "--quiet"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(std::string("stops loading ") + c.where), std::string::npos)
            << run.err;
        const std::size_t why = check.out.find("  why: ");
        ASSERT_NE(why, std::string::npos) << check.out;
        const std::string reason = check.out.substr(why + 7, check.out.find('\n', why) - why - 7);
        EXPECT_NE(run.err.find(": " + reason + "; "), std::string::npos)
            << run.err << " lacks " << reason;
        // The bytes from the damage on, in the file the message names.
        const std::size_t to = run.err.find("were moved to ");
        ASSERT_NE(to, std::string::npos) << run.err;
        const std::string aside = run.err.substr(to + 14, run.err.find(' ', to + 14) - to - 14);
        EXPECT_EQ(test::ReadFile(aside), c.log.substr(c.kept));
        const std::string now = test::ReadFile(log);
        EXPECT_EQ(now.compare(0, c.kept, c.log, 0, c.kept), 0);
        const test::ProgramRun after = Records({"check", log});
        EXPECT_EQ(after.status, 0) << after.out;
    }
}

// Another program's lock: pz-solve waits its turn (by default for long
// enough), or gives up when --wait says so, with a status of its own.
TEST_F(PzSolve, ARecordWaitsForTheLogsLockOrSaysItWaitedTooLong) {
    const std::string log = dir / "record.txt";
    test::WriteFile(log, "");
    auto held = [&](const char* seconds, const std::vector<std::string>& args) {
        // flock(1) holds the log's lock for `seconds` in a process of its own;
        // pz-solve starts half a second later.
        std::vector<std::string> all = {"-c",
                                        std::string("flock -x \"$1\" sleep ") + seconds +
                                            " & sleep 0.5; shift; exec \"$@\"",
                                        "sh", log, PZ_SOLVE_BIN};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunProgram("/bin/sh", all, dir.path());
    };
    const auto started = std::chrono::steady_clock::now();
    const test::ProgramRun gaveUp = held("4", {"5", "--record", log, "--quiet", "--wait", "1"});
    EXPECT_EQ(gaveUp.status, 11) << gaveUp.err;
    EXPECT_NE(gaveUp.err.find("another program held its lock for more than 1 s"),
              std::string::npos)
        << gaveUp.err;
    EXPECT_EQ(test::ReadFile(log), "");
    // Held for 12 s: the default wait outlasts it, and the record lands after it.
    const test::ProgramRun waited = held("12", {"5", "--record", log, "--quiet"});
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
    EXPECT_EQ(Records({"check", log}).status, 0);
    EXPECT_NE(test::ReadFile(log), "");
}

// The reasons a record cannot be written, each in pz-solve's message.
TEST_F(PzSolve, ARecordThatCannotBeWrittenSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a directory", [](const std::string& p) { ::mkdir(p.c_str(), 0755); },
         "it is a directory"},
        {"a read-only file", [](const std::string& p) { test::WriteFile(p, "", 0444); },
         "it is read-only"},
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); },
         "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir here;
        const std::string log = here / "record.txt";
        c.make(log);
        const test::ProgramRun run = Solve({"4", "--record", log, "--quiet"});
        EXPECT_EQ(run.status, 5) << run.err;
        EXPECT_NE(run.err.find(std::string("cannot write ") + log + ": " + c.reason +
                               "; it is left as it was"),
                  std::string::npos)
            << run.err;
    }
}

// Below a file-size limit (ulimit -f, SIGXFSZ at its default action, which
// kills): pz-solve lives to say why, with the full disk's status, and the
// log and its folder are as they were.
TEST_F(PzSolve, UnderAFileSizeLimitTheRecordIsToldNotWrittenAndNothingIsLeft) {
    std::string old;
    while (old.size() < 8192) {
        old +=
            "2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n"
            ".. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n";
    }
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place (hard-linked)" : "replaced");
        test::TempDir here;
        const std::string log = here / "record.txt";
        test::WriteFile(log, old);
        if (inPlace) {
            ASSERT_EQ(::link(log.c_str(), (here / "other").c_str()), 0);
        }
        // 8 blocks of 1024 bytes: the old log fits, the log with the record does not.
        const test::ProgramRun run = test::RunProgram(
            "/bin/sh",
            {"-c", "trap - XFSZ; ulimit -f 8; exec \"$0\" 5 --record record.txt --quiet",
             PZ_SOLVE_BIN},
            here.path());
        EXPECT_EQ(run.status, 12) << run.err;
        EXPECT_NE(run.err.find("cannot write record.txt: File too large"), std::string::npos)
            << run.err;
        EXPECT_EQ(test::ReadFile(log), old);
        EXPECT_EQ(here.OtherEntries({"record.txt", "other"}), std::vector<std::string>{});
    }
}

// The same for a checkpoint: its write fails with EFBIG, which is told as the
// file status, and no partial checkpoint file is left.
TEST_F(PzSolve, UnderAFileSizeLimitACheckpointIsToldNotWritten) {
    const test::ProgramRun run = test::RunProgram(
        "/bin/sh",
        {"-c", "trap - XFSZ; ulimit -f 1; exec \"$0\" 15 --exact --quiet --checkpoint ck",
         PZ_SOLVE_BIN},
        dir.path());
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_NE(run.err.find("cannot write ck/"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": File too large"), std::string::npos) << run.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "ck")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "a partial checkpoint was left";
}

TEST_F(PzSolve, BeyondTheMemoryTheExactSearchSaysHowMuchItNeeds) {
    const test::ProgramRun run = Solve({"24", "--exact", "--quiet"});
    EXPECT_EQ(run.status, 7);
    EXPECT_NE(run.err.find("would need"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("of memory even by slices"), std::string::npos) << run.err;
    const test::ProgramRun fallback = Solve({"24", "--quiet"});
    EXPECT_EQ(fallback.status, 0);
    EXPECT_NE(fallback.out.find("the best known"), std::string::npos) << fallback.out;
}

// Under an address-space limit (as `ulimit -v` sets it) the plan is held
// against what the limit leaves, and whatever still fails to get memory ends
// with the memory message and its status, never an abort.
TEST_F(PzSolve, UnderAnAddressSpaceLimitTheMemoryMessageAndItsStatus) {
    struct Case {
        const char* name;
        const char* command;
        int status;
        const char* err;  // found on standard error
        const char* out;  // found on standard output
    };
    const Case cases[] = {
        {"--exact beyond the limit", "ulimit -v 25000; exec \"$0\" 18 --exact --quiet", 7,
         "the address-space limit (ulimit -v) leaves", ""},
        {"the best known instead", "ulimit -v 25000; exec \"$0\" 18 --quiet", 0, "",
         "the best known (hop plan)"},
        // The whole space does not fit; a quarter of it does. (Without
        // --quiet: the plan says so on standard error.)
        {"by slices within the limit", "ulimit -v 25000; exec \"$0\" 14 --threads 1", 0,
         "(by slices)", "n=14: 980 moves, the proven minimum"},
        // Nor does a quarter; a sixteenth does.
        {"slices within slices within the limit", "ulimit -v 25000; exec \"$0\" 15 --threads 1", 0,
         "(by slices within slices, 2 deep)", "n=15: 1261 moves, the proven minimum"},
        {"--table refused before its first row", "ulimit -v 25000; exec \"$0\" --table 18", 7,
         "nothing was searched", ""},
        // The search fits; two hundred threads' stacks do not.
        {"threads that cannot start", "ulimit -v 300000; exec \"$0\" 13 --threads 200 --quiet", 7,
         "out of memory: a search thread could not start", ""},
    };
    for (const Case& c : cases) {
        const test::ProgramRun run = test::RunProgram("/bin/sh", {"-c", c.command, PZ_SOLVE_BIN});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.name << ": " << run.out;
        if (c.status == 7) {
            EXPECT_TRUE(run.out.empty()) << c.name << ": " << run.out;
        }
    }
}

// With --exact, a checkpoint directory on a file system too small for the
// checkpoints is no want of memory: the caller frees disk or names another
// DIR, and the status says so. The directory is a 1 MiB tmpfs, mounted in a
// mount namespace of a child of its own.
TEST_F(PzSolve, ACheckpointDiskTooSmallForExactIsAFileStatusNotTheMemoryOne) {
    const std::string small = dir / "small";
    ::mkdir(small.c_str(), 0755);
    const test::ChildReport report = test::RunInChild([&](std::string& failures) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("pz-solve-test", small.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
            failures = std::string("skip: ") + std::strerror(errno);
            return;
        }
        const test::ProgramRun run =
            test::RunProgram(PZ_SOLVE_BIN, {"16", "--exact", "--quiet", "--checkpoint", small});
        CHILD_CHECK(failures, run.status == 5);
        CHILD_CHECK(failures, run.err.find("of disk; the checkpoint directory's file system has") !=
                                  std::string::npos);
    });
    if (report.failures.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.failures;
    EXPECT_EQ(report.failures, "");
}

// What each ending of --table and --record tells the caller.
TEST_F(PzSolve, ExitStatusesOfTableAndRecordCases) {
    const std::string log = dir / "record.txt";
    const std::string unwritable = dir / "no-such-dir/record.txt";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* stdoutPath;  // nullptr: a pipe
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"table solved and equal", {"--table", "6"}, nullptr, 0, "expects to use"},
        {"table beyond the memory", {"--table", "26"}, nullptr, 7, "nothing was searched"},
        {"table not printed", {"--table", "6"}, "/dev/full", 6, "standard output"},
        {"record written", {"6", "--record", log, "--quiet"}, nullptr, 0, "appended"},
        {"record not better", {"6", "--record", log, "--quiet"}, nullptr, 1, "already gives 88"},
        {"record not printed but still judged",
         {"6", "--record", log},
         "/dev/full",
         6,
         "already gives 88"},
        {"record file not writable",
         {"6", "--record", unwritable, "--quiet"},
         nullptr,
         5,
         "cannot write"},
        {"neither printed nor written",
         {"6", "--record", unwritable},
         "/dev/full",
         5,
         "cannot write"},
    };
    for (const Case& c : cases) {
        const test::ProgramRun run =
            test::RunProgram(PZ_SOLVE_BIN, c.args, dir.path(), c.stdoutPath);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
    }
    EXPECT_FALSE(test::Exists(unwritable));
}

// SIGINT while the search by slices runs: it ends with its own status,
// keeps the slices it completed and the running one's state at the layer
// where it stopped, and the same command resumes from that layer to print
// what a run never stopped prints.
TEST_F(PzSolve, StoppedBySigintAndResumedPrintsTheUninterruptedSolution) {
    const std::string stopped = dir / "stopped";
    // Interrupted once the first slice's checkpoint is written, inside the
    // second slice's search.
    const test::ProgramRun first = test::RunProgram(
        "/bin/sh", {"-c",
                    "\"$0\" 14 --threads 1 --checkpoint \"$1\" >/dev/null & pid=$!; "
                    "while [ ! -e \"$1\"/n14-pass1-0.dist ]; do sleep 0.02; done; "
                    "kill -INT $pid; wait $pid; echo $?",
                    PZ_SOLVE_BIN, stopped});
    EXPECT_EQ(first.out, "9\n") << first.err;
    EXPECT_NE(first.err.find("the same command resumes from there"), std::string::npos)
        << first.err;
    EXPECT_FALSE(test::Exists(stopped + "/n14-pass2-4.dist"));
    // The running search's state: of pass 1's second search, unless the
    // signal came late.
    auto layerStates = [&stopped] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(stopped)) {
            if (entry.path().extension() == ".layer") names.push_back(entry.path().filename());
        }
        return names;
    };
    const std::vector<std::string> states = layerStates();
    ASSERT_EQ(states.size(), 1u) << first.err;
    EXPECT_EQ(states[0].rfind("n14-pass1-", 0), 0u) << states[0];

    const test::ProgramRun resumed = Solve({"14", "--threads", "1", "--checkpoint", stopped});
    const test::ProgramRun whole = Solve({"14", "--threads", "1", "--checkpoint", dir / "whole"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(resumed.err.find(": resumed at layer "), std::string::npos) << resumed.err;
    EXPECT_TRUE(layerStates().empty()) << "left behind once its search was done";
    // The first line names the time taken; the moves follow it.
    const auto moves = [](const std::string& out) { return out.substr(out.find('\n')); };
    EXPECT_EQ(moves(resumed.out), moves(whole.out));
    EXPECT_EQ(Parse(resumed.out).moves.size(), 980u);
}

TEST_F(PzSolve, TableMatchesTheGamesKnownMinima) {
    const test::ProgramRun run = Solve({"--table", "9"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("differences from the game's table: 0"), std::string::npos) << run.out;
    engine::PuzzleState tables;
    tables.InitTables();
    std::istringstream in(run.out);
    std::string header;
    std::getline(in, header);
    for (int n = 1; n <= 9; ++n) {
        int shownN = 0;
        std::int64_t minimum = 0;
        in >> shownN >> minimum;
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(shownN, n);
        EXPECT_EQ(minimum, tables.m_target[n]) << "n=" << n;
    }
}

}  // namespace
}  // namespace pz::solver
