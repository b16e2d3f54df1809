// pz-records as a player runs it: the built program on small logs, whole
// output and exit status compared.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Files.h"
#include "Programs.h"
#include "engine/PuzzleState.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = PZ_TOOLS_FIXTURES;

using pz::test::ProgramRun;

// pz-records with args in dir.
ProgramRun RunTool(const std::vector<std::string>& args, const fs::path& dir = fs::current_path(),
                   const char* stdoutPath = nullptr) {
    return pz::test::RunProgram(PZ_RECORDS_BIN, args, dir.string(), stdoutPath);
}

std::string Fixture(const std::string& name) { return kFixtures + "/" + name; }

// The table "best" prints: the starting counts with the given entries lowered.
std::string BestTable(const std::map<int, int>& lowered = {}) {
    pz::engine::PuzzleState s;
    s.InitTables();
    std::string text;
    char line[32];
    for (int n = 0; n <= 32; ++n) {
        const auto it = lowered.find(n);
        std::snprintf(line, sizeof line, "n=%2d: %9d\n", n,
                      it == lowered.end() ? s.m_best[n] : it->second);
        text += line;
    }
    return text;
}

using pz::test::TempDir;
using pz::test::WriteFile;

const std::string kGame1 =
    "game 1 at line 1: N=1 S=4 T=3: lowered the best count for N=1 from 8 to 3\n";

// ---- best ------------------------------------------------------------------

TEST(PzRecordsBest, StartingTableHasThe33RowsInTheirFixedWidths) {
    TempDir dir;
    const ProgramRun run = RunTool({"best"}, dir.path());  // no record.txt there
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, 48), "n= 0:         0\nn= 1:         8\nn= 2:        21\n");
    EXPECT_EQ(run.out.substr(run.out.size() - 16), "n=32:    211878\n");
    EXPECT_EQ(run.out, BestTable());
    EXPECT_EQ(run.err,
              "pz-records: cannot read record.txt: no such file; this is the starting table\n");
}

TEST(PzRecordsBest, ReadsRecordTxtInTheCurrentDirectoryByDefault) {
    TempDir dir;
    fs::copy_file(Fixture("valid-crlf.txt"), dir / "record.txt");
    const ProgramRun run = RunTool({"best"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, BestTable({{1, 3}, {2, 10}}));
    EXPECT_EQ(run.err, "");
}

TEST(PzRecordsBest, LineEndsDoNotMatter) {
    for (const char* name : {"valid-crlf.txt", "valid-lf.txt", "valid-one-line.txt"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = RunTool({"best", Fixture(name)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, BestTable({{1, 3}, {2, 10}}));
        EXPECT_EQ(run.err, "");
    }
}

// Every damaged fixture holds a good 1-disk game, the damaged game, then the
// 2-disk example that would lower n=2 to 10 if it were reached.
TEST(PzRecordsBest, DamagedGameRecordHidesTheGoodOneBehindIt) {
    for (const char* name :
         {"damaged-disk-count-not-number.txt", "damaged-disk-count-too-large.txt",
          "damaged-disk-count-out-of-range.txt", "damaged-missing-snapshot-count.txt",
          "damaged-missing-field.txt", "damaged-two-destinations.txt", "damaged-two-sources.txt",
          "damaged-nothing-changed.txt", "damaged-move-refused.txt", "damaged-missing-total.txt",
          "damaged-total-mismatch.txt"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = RunTool({"best", Fixture(name)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, BestTable({{1, 3}}));
        EXPECT_EQ(run.err,
                  "pz-records: loading stops at game 2 (line 9); 'pz-records check' tells why\n");
    }
}

// ---- check -----------------------------------------------------------------

TEST(PzRecordsCheck, ValidLogsListEveryGameRecordAndItsEffect) {
    const std::string byLine =
        "game 1 at line 1: N=2 S=8 T=10: lowered the best count for N=2 from 21 to 10\n"
        "game 2 at line 13: N=2 S=8 T=10: passed without effect\n"
        "game 3 at line 25: N=1 S=1 T=0: passed but not solved\n"
        "game 4 at line 30: N=1 S=4 T=3: lowered the best count for N=1 from 8 to 3\n"
        "result: 4 game records passed; loading reached the end of the file\n";
    const std::string oneLine =
        "game 1 at line 1: N=2 S=8 T=10: lowered the best count for N=2 from 21 to 10\n"
        "game 2 at line 1: N=2 S=8 T=10: passed without effect\n"
        "game 3 at line 1: N=1 S=1 T=0: passed but not solved\n"
        "game 4 at line 1: N=1 S=4 T=3: lowered the best count for N=1 from 8 to 3\n"
        "result: 4 game records passed; loading reached the end of the file\n";
    const struct {
        const char* fixture;
        const std::string& expected;
    } cases[] = {
        {"valid-crlf.txt", byLine}, {"valid-lf.txt", byLine}, {"valid-one-line.txt", oneLine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const ProgramRun run = RunTool({"check", Fixture(c.fixture)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.err, "");
    }
}

TEST(PzRecordsCheck, SaysWhyWhereAndHowMuchIsIgnoredForEachKindOfDamage) {
    // Game 2 starts at byte 47 on line 9; its snapshot lines are lines 11 to 18.
    const struct {
        const char* fixture;
        const char* why;
        const char* where;
        const char* ignored;
    } cases[] = {
        {"damaged-disk-count-not-number.txt", "the disk count is not a number",
         "reading stopped on line 9", "233 bytes"},
        {"damaged-disk-count-too-large.txt", "the disk count has more digits than 32 bits hold",
         "reading stopped on line 9", "242 bytes"},
        {"damaged-disk-count-out-of-range.txt", "the disk count is not between 1 and 32 (N=33)",
         "reading stopped on line 9", "233 bytes"},
        {"damaged-missing-snapshot-count.txt", "the snapshot count cannot be read",
         "reading stopped on line 10", "236 bytes"},
        {"damaged-missing-field.txt", "the file ends inside a snapshot line",
         "snapshot line 4 of the game record, reading stopped on line 14", "50 bytes"},
        {"damaged-two-destinations.txt", "the changed disks went to two different pegs",
         "snapshot line 2 of the game record, reading stopped on line 12", "232 bytes"},
        {"damaged-two-sources.txt", "the changed disks came from two different pegs",
         "snapshot line 5 of the game record, reading stopped on line 15", "232 bytes"},
        {"damaged-nothing-changed.txt", "the snapshot line repeats the position before it",
         "snapshot line 3 of the game record, reading stopped on line 13", "232 bytes"},
        {"damaged-move-refused.txt", "the move rule does not allow this step",
         "snapshot line 2 of the game record, reading stopped on line 12", "232 bytes"},
        {"damaged-missing-total.txt", "the total cannot be read", "reading stopped on line 19",
         "233 bytes"},
        {"damaged-total-mismatch.txt",
         "the total differs from the replayed move count (recorded 11, replayed 10)",
         "reading stopped on line 19", "232 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const ProgramRun run = RunTool({"check", Fixture(c.fixture)});
        EXPECT_EQ(run.status, 1);
        // Kept one output line a source line.
        // clang-format off
        EXPECT_EQ(run.out, kGame1 + "game 2 at line 9: loading stops here\n"
                               "  why: " + c.why + "\n"
                               "  where: " + c.where + "\n"
                               "  ignored: " + c.ignored +
                               ", from byte offset 47 (where game 2 starts) to the end of the file\n"
                               "result: 1 game record passed; loading stopped early at game 2\n");
        // clang-format on
        EXPECT_EQ(run.err, "");
        // The ignored count is what lies behind the damaged record's first byte.
        EXPECT_EQ(std::to_string(fs::file_size(Fixture(c.fixture)) - 47) + " bytes", c.ignored);
    }
}

TEST(PzRecordsCheck, EmptyLogPassesWithNothingToList) {
    TempDir dir;
    WriteFile(dir / "record.txt", "\r\n \t\n");
    const ProgramRun run = RunTool({"check"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "result: 0 game records passed; loading reached the end of the file\n");
}

// ---- show ------------------------------------------------------------------

TEST(PzRecordsShow, DrawsEveryPositionOfAGameRecord) {
    const ProgramRun run = RunTool({"show", Fixture("valid-crlf.txt"), "--game", "1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        run.out,
        "game 1 at line 1: N=2 S=8 T=10\n"
        "opening position, counter 0\n"
        "   1   |   |   |\n"
        "   2   |   |   |\n"
        "---0---1---2---3\n"
        "step 1 (snapshot line 2, line 4): group {1} from peg 0 to peg 2, cost 2, counter 2\n"
        "   2   |   1   |\n"
        "---0---1---2---3\n"
        "step 2 (snapshot line 3, line 5): group {2} from peg 0 to peg 1, cost 1, counter 3\n"
        "   |   2   1   |\n"
        "---0---1---2---3\n"
        "step 3 (snapshot line 4, line 6): group {1} from peg 2 to peg 3, cost 1, counter 4\n"
        "   |   2   |   1\n"
        "---0---1---2---3\n"
        "step 4 (snapshot line 5, line 7): group {2} from peg 1 to peg 2, cost 1, counter 5\n"
        "   |   |   2   1\n"
        "---0---1---2---3\n"
        "step 5 (snapshot line 6, line 8): group {1} from peg 3 to peg 1, cost 2, counter 7\n"
        "   |   1   2   |\n"
        "---0---1---2---3\n"
        "step 6 (snapshot line 7, line 9): group {2} from peg 2 to peg 3, cost 1, counter 8\n"
        "   |   1   |   2\n"
        "---0---1---2---3\n"
        "step 7 (snapshot line 8, line 10): group {1} from peg 1 to peg 3, cost 2, counter 10\n"
        "   |   |   |   1\n"
        "   |   |   |   2\n"
        "---0---1---2---3\n"
        "result: lowered the best count for N=2 from 21 to 10\n");
}

TEST(PzRecordsShow, LineEndsChangeOnlyTheLineNumbers) {
    const ProgramRun crlf = RunTool({"show", Fixture("valid-crlf.txt"), "--game", "4"});
    const ProgramRun lf = RunTool({"show", Fixture("valid-lf.txt"), "--game", "4"});
    const ProgramRun oneLine = RunTool({"show", Fixture("valid-one-line.txt"), "--game", "4"});
    for (const ProgramRun* run : {&crlf, &lf, &oneLine}) EXPECT_EQ(run->status, 0);
    EXPECT_EQ(crlf.out, lf.out);
    EXPECT_EQ(oneLine.out,
              "game 4 at line 1: N=1 S=4 T=3\n"
              "opening position, counter 0\n"
              "   1   |   |   |\n"
              "---0---1---2---3\n"
              "step 1 (snapshot line 2, line 1): group {1} from peg 0 to peg 1, cost 1, counter 1\n"
              "   |   1   |   |\n"
              "---0---1---2---3\n"
              "step 2 (snapshot line 3, line 1): group {1} from peg 1 to peg 2, cost 1, counter 2\n"
              "   |   |   1   |\n"
              "---0---1---2---3\n"
              "step 3 (snapshot line 4, line 1): group {1} from peg 2 to peg 3, cost 1, counter 3\n"
              "   |   |   |   1\n"
              "---0---1---2---3\n"
              "result: lowered the best count for N=1 from 8 to 3\n");
    // Game 4 starts on line 30 of the other two; its snapshot lines 2..4 are lines 33..35.
    std::string numbered = oneLine.out;
    const std::pair<std::string, std::string> renumber[] = {
        {"at line 1:", "at line 30:"},
        {"snapshot line 2, line 1)", "snapshot line 2, line 33)"},
        {"snapshot line 3, line 1)", "snapshot line 3, line 34)"},
        {"snapshot line 4, line 1)", "snapshot line 4, line 35)"}};
    for (const auto& [from, to] : renumber) numbered.replace(numbered.find(from), from.size(), to);
    EXPECT_EQ(crlf.out, numbered);
}

TEST(PzRecordsCommandLine, AFullOutputIsAnError) {
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/full here";
    ::close(fd);
    const ProgramRun run =
        RunTool({"best", Fixture("valid-lf.txt")}, fs::current_path(), "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "pz-records: cannot write to standard output\n");
}

TEST(PzRecordsShow, GroupJumpsAndGamesWithoutSteps) {
    TempDir dir;
    // A three-disk tower jumps three pegs for m_best[3] = 42, then a game of one snapshot.
    WriteFile(dir / "record.txt",
              "3\n2\n123 ... ... ...\n... ... ... 123\n42\n\n1\n1\n1 . . .\n0\n\n");
    const ProgramRun tower = RunTool({"show", "--game=1"}, dir.path());
    EXPECT_EQ(tower.status, 0);
    EXPECT_EQ(
        tower.out,
        "game 1 at line 1: N=3 S=2 T=42\n"
        "opening position, counter 0\n"
        "   1   |   |   |\n"
        "   2   |   |   |\n"
        "   3   |   |   |\n"
        "---0---1---2---3\n"
        "step 1 (snapshot line 2, line 4): group {1,2,3} from peg 0 to peg 3, cost 42, counter 42\n"
        "   |   |   |   1\n"
        "   |   |   |   2\n"
        "   |   |   |   3\n"
        "---0---1---2---3\n"
        "result: passed without effect\n");
    const ProgramRun single = RunTool({"show", "--game", "2", "record.txt"}, dir.path());
    EXPECT_EQ(single.status, 0);
    EXPECT_EQ(single.out,
              "game 2 at line 7: N=1 S=1 T=0\n"
              "opening position, counter 0\n"
              "   1   |   |   |\n"
              "---0---1---2---3\n"
              "result: passed but not solved\n");
}

TEST(PzRecordsShow, GameRecordThatStopsLoadingIsDrawnUpToTheFailingStep) {
    const ProgramRun run = RunTool({"show", Fixture("damaged-two-sources.txt"), "--game", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        run.out,
        "game 2 at line 9: N=2 S=8\n"
        "opening position, counter 0\n"
        "   1   |   |   |\n"
        "   2   |   |   |\n"
        "---0---1---2---3\n"
        "step 1 (snapshot line 2, line 12): group {1} from peg 0 to peg 2, cost 2, counter 2\n"
        "   2   |   1   |\n"
        "---0---1---2---3\n"
        "step 2 (snapshot line 3, line 13): group {2} from peg 0 to peg 1, cost 1, counter 3\n"
        "   |   2   1   |\n"
        "---0---1---2---3\n"
        "step 3 (snapshot line 4, line 14): group {1} from peg 2 to peg 3, cost 1, counter 4\n"
        "   |   2   |   1\n"
        "---0---1---2---3\n"
        "loading stops here: the changed disks came from two different pegs; snapshot line 5 "
        "of the game record, reading stopped on line 15\n");

    const ProgramRun noCount =
        RunTool({"show", Fixture("damaged-disk-count-out-of-range.txt"), "--game", "2"});
    EXPECT_EQ(noCount.status, 1);
    EXPECT_EQ(noCount.out,
              "game 2 at line 9\n"
              "loading stops here: the disk count is not between 1 and 32 (N=33); reading stopped "
              "on line 9\n");
}

TEST(PzRecordsShow, GameRecordsThatAreNeverReached) {
    const struct {
        const char* fixture;
        const char* game;
        const char* err;
    } cases[] = {
        {"valid-lf.txt", "5",
         "pz-records: " PZ_TOOLS_FIXTURES
         "/valid-lf.txt holds 4 game records; there is no game 5\n"},
        {"damaged-total-mismatch.txt", "3",
         "pz-records: loading stops at game 2 (line 9), so game 3 is never reached\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const ProgramRun run = RunTool({"show", Fixture(c.fixture), "--game", c.game});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

// ---- command line ----------------------------------------------------------

TEST(PzRecordsCommandLine, UsageErrorsGiveOneLineAndStatus2) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "missing command: best, check, show or append"},
        {{"list"}, "unknown command 'list'"},
        {{"best", "a", "b"}, "too many arguments: best takes at most one FILE"},
        {{"check", "--game", "1"}, "--game belongs to show, not check"},
        {{"show"}, "show needs --game K"},
        {{"show", "--game"}, "--game needs a game record number"},
        {{"show", "--game", "0"}, "--game needs a whole number from 1 up, not '0'"},
        {{"show", "--game", "-3"}, "--game needs a whole number from 1 up, not '-3'"},
        {{"show", "--game", "99999999999"},
         "--game needs a whole number from 1 up, not '99999999999'"},
        {{"show", "--game=1", "--game=2"}, "--game given twice"},
        {{"best", "--verbose"}, "unknown option '--verbose'"},
        {{"best", ""}, "FILE is an empty name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  std::string("pz-records: ") + c.message + " (try 'pz-records --help')\n");
    }
}

TEST(PzRecordsCommandLine, HelpExplainsCommandsStatusesAndIgnoredBytes) {
    for (const char* flag : {"--help", "-h"}) {
        const ProgramRun run = RunTool({"check", flag});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: pz-records COMMAND [FILE] [OPTIONS]\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("from the first byte of the game record"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

TEST(PzRecordsCommandLine, DoubleDashLetsAFileStartWithADash) {
    TempDir dir;
    fs::copy_file(Fixture("valid-lf.txt"), dir / "-log");
    fs::copy_file(Fixture("valid-lf.txt"), dir / "--help");
    for (const char* name : {"-log", "--help"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = RunTool({"best", "--", name}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, BestTable({{1, 3}, {2, 10}}));
        EXPECT_EQ(run.err, "");
    }
}

// ---- hostile files ---------------------------------------------------------

TEST(PzRecordsHostile, FilesThatAreNotLogsEndQuicklyWithTheDocumentedStatus) {
    TempDir dir;
    fs::create_directory(dir / "a-directory");
    ASSERT_EQ(::mkfifo((dir / "a-fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zeros");
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"a-directory", "it is a directory"},
        {"a-fifo", "it is a FIFO, not a regular file"},
        {"zeros", "it is a device, not a regular file"},
        {"missing", "no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        const ProgramRun best = RunTool({"best", path});
        EXPECT_FALSE(best.killed);
        EXPECT_EQ(best.status, 0);
        EXPECT_EQ(best.out, BestTable());
        EXPECT_EQ(best.err, "pz-records: cannot read " + path + ": " + c.why +
                                "; this is the starting table\n");
        for (const char* command : {"check", "show"}) {
            std::vector<std::string> args = {command, path};
            if (std::string(command) == "show") args.insert(args.end(), {"--game", "1"});
            const ProgramRun run = RunTool(args);
            EXPECT_FALSE(run.killed);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "pz-records: cannot read " + path + ": " + c.why + "\n");
        }
    }
}

TEST(PzRecordsHostile, A64MegabyteFieldIsReadWholeAndOnlyItsFirstCharactersCount) {
    TempDir dir;
    // The worked 2-disk example whose first field of snapshot line 3 runs on
    // for 64 MB: still ".2" as far as the loader looks, so the game passes.
    std::string log = "2\n8\n12 .. .. ..\n.2 .. .1 ..\n..";
    log.append(64u << 20, '.');
    log += " .2 .1 ..\n.. .2 .. .1\n.. .. .2 .1\n.. .1 .2 ..\n.. .1 .. .2\n.. .. .. 12\n10\n\n";
    WriteFile(dir / "record.txt", log);
    const ProgramRun best = RunTool({"best"}, dir.path());
    EXPECT_FALSE(best.killed);
    EXPECT_EQ(best.status, 0);
    EXPECT_EQ(best.out, BestTable({{2, 10}}));
    const ProgramRun check = RunTool({"check"}, dir.path());
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out,
              "game 1 at line 1: N=2 S=8 T=10: lowered the best count for N=2 from 21 to 10\n"
              "result: 1 game record passed; loading reached the end of the file\n");

    // The same token where a disk count belongs: everything is ignored.
    WriteFile(dir / "record.txt", std::string(64u << 20, 'x'));
    const ProgramRun junk = RunTool({"check"}, dir.path());
    EXPECT_FALSE(junk.killed);
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.out.find("  ignored: 67108864 bytes, from byte offset 0 (where game 1 starts)"),
              std::string::npos)
        << junk.out;
}

TEST(PzRecordsHostile, HugeIntegersStopLoadingWhereTheyStand) {
    const std::string huge = "123456789012345678901234567890123456789";
    const struct {
        std::string log;
        const char* why;
    } cases[] = {
        {huge + "\n1\n1 . . .\n0\n", "the disk count has more digits than 32 bits hold"},
        {"1\n" + huge + "\n1 . . .\n0\n", "the snapshot count cannot be read"},
        {"1\n1\n1 . . .\n" + huge + "\n", "the total cannot be read"},
        {"1\n2\n1 . . .\n. 1 . .\n-" + huge + "\n", "the total cannot be read"},
        {"2147483648\n", "the disk count has more digits than 32 bits hold"},
        {"-2147483648\n", "the disk count is not between 1 and 32 (N=-2147483648)"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        WriteFile(dir / "record.txt", c.log);
        const ProgramRun run = RunTool({"check"}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(std::string("  why: ") + c.why + "\n"), std::string::npos)
            << run.out;
        const ProgramRun best = RunTool({"best"}, dir.path());
        EXPECT_EQ(best.status, 0);
        EXPECT_EQ(best.out, BestTable());
    }
}

TEST(PzRecordsHostile, BinaryGarbageEndsWithAVerdict) {
    TempDir dir;
    std::mt19937 rng(20261215);  // fixed: the same garbage every run
    std::string garbage(1u << 20, '\0');
    for (char& c : garbage) c = static_cast<char>(rng() & 0xFF);
    garbage[0] = '\x01';  // not white space, not a digit: no game record can start here
    WriteFile(dir / "record.txt", garbage);
    const ProgramRun check = RunTool({"check"}, dir.path());
    EXPECT_FALSE(check.killed);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out,
              "game 1 at line 1: loading stops here\n"
              "  why: the disk count is not a number\n"
              "  where: reading stopped on line 1\n"
              "  ignored: 1048576 bytes, from byte offset 0 (where game 1 starts) to the end of "
              "the file\n"
              "result: 0 game records passed; loading stopped early at game 1\n");
    const ProgramRun best = RunTool({"best"}, dir.path());
    EXPECT_EQ(best.status, 0);
    EXPECT_EQ(best.out, BestTable());
}

// The file the game writes beside the log when it could not save: append adds
// each of its game records that beats the log's best count, through the
// game's writer, and the log then loads to its end with them; run again, it
// finds nothing left to add.
TEST(PzRecordsAppend, TheRecordsOfAnUnsavedFileJoinTheLogOnce) {
    TempDir dir;
    const std::string oneDisk = "1\r\n3\r\n1 . . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n";
    const std::string twoDisks =
        "2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n"
        ".. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n";
    WriteFile(dir / "record.txt", twoDisks);
    WriteFile(dir / "record.txt.unsaved-20261217-101500", oneDisk + twoDisks);
    const ProgramRun first = RunTool({"append", "record.txt.unsaved-20261217-101500"}, dir.path());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out,
              "game 1 (n=1, 3 moves): appended to record.txt\n"
              "game 2 (n=2): not appended, record.txt already gives 10\n");
    EXPECT_EQ(pz::test::ReadFile(dir / "record.txt"), twoDisks + oneDisk);
    const ProgramRun check = RunTool({"check"}, dir.path());
    EXPECT_EQ(check.status, 0) << check.out;
    const ProgramRun again = RunTool({"append", "record.txt.unsaved-20261217-101500"}, dir.path());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(pz::test::ReadFile(dir / "record.txt"), twoDisks + oneDisk);
    const ProgramRun missing = RunTool({"append", "no-such-file"}, dir.path());
    EXPECT_EQ(missing.status, 2);
}

// A file a save set aside: a damaged game record and, behind it, the records
// that stood after it in the log. Append takes back those that load on both
// sides of the damage, tells where loading stopped, and ends with status 1.
TEST(PzRecordsAppend, TheRecordsBehindADamagedOneInASetAsideFileAreTakenBack) {
    TempDir dir;
    const std::string oneDisk = "1\r\n3\r\n1 . . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n";
    const std::string damaged = "2\r\n8\r\n12 .. .. ..\r\n.. .. .. 12\r\n10\r\n\r\n";
    const std::string twoDisks =
        "2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n"
        ".. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n";
    struct Case {
        const char* name;
        std::string from;
        std::string log;  // what the log holds afterwards
        int stops;        // how many times loading stops in FROM
    };
    const std::vector<Case> cases = {
        {"damage between two records", oneDisk + damaged + twoDisks, oneDisk + twoDisks, 1},
        {"damage first, as a set-aside file begins", damaged + twoDisks, twoDisks, 1},
        {"damage twice", damaged + oneDisk + "junk\r\n" + twoDisks, oneDisk + twoDisks, 2},
        {"nothing that loads behind the damage", oneDisk + damaged, oneDisk, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "record.txt");
        WriteFile(dir / "record.txt.damaged-20261217-101500", c.from);
        const ProgramRun run = RunTool({"append", "record.txt.damaged-20261217-101500"}, dir.path());
        EXPECT_EQ(run.status, 1) << run.err;
        int stops = 0;
        for (std::size_t at = run.out.find("stops loading"); at != std::string::npos;
             at = run.out.find("stops loading", at + 1)) {
            ++stops;
        }
        EXPECT_EQ(stops, c.stops) << run.out;
        EXPECT_EQ(pz::test::ReadFile(dir / "record.txt"), c.log) << run.out;
        EXPECT_EQ(RunTool({"check"}, dir.path()).status, 0);
    }
}

}  // namespace
