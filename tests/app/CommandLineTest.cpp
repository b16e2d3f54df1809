// What each command line asks for. Switches start with "-" only: on this
// system "/x" is a path and must open that file.
#include <gtest/gtest.h>

#include <ostream>

#include "app/CommandLine.h"

namespace pz::app {
namespace {

using Action = CommandLine::Action;

struct Case {
    const char* name;
    QStringList args;
    Action action;
    QString file;
    QString printer;
    bool ignoredSwitch;
};

// Names the case in a failure and in ctest's test list, instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, Parse) {
    const Case& c = GetParam();
    const CommandLine line = CommandLine::Parse(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.fileName, c.file);
    EXPECT_EQ(line.printerName, c.printer);
    EXPECT_EQ(line.ignoredLaunchSwitch, c.ignoredSwitch);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineCases,
    ::testing::Values(
        Case{"empty", {}, Action::FileNew, {}, {}, false},
        Case{"file", {"game.pz"}, Action::FileOpen, "game.pz", {}, false},
        Case{"slash_is_a_path", {"/games/p"}, Action::FileOpen, "/games/p", {}, false},
        Case{"first_file_wins", {"a", "b"}, Action::FileOpen, "a", {}, false},
        Case{"print", {"-p", "a"}, Action::FilePrint, "a", {}, false},
        Case{"print_any_case", {"-P", "a"}, Action::FilePrint, "a", {}, false},
        Case{"print_without_file_is_plain", {"-p"}, Action::FileNew, {}, {}, false},
        Case{
            "print_to", {"-pt", "a", "lp0", "drv", "port"}, Action::FilePrintTo, "a", "lp0", false},
        Case{"register", {"-Register"}, Action::Register, {}, {}, false},
        Case{"regserver", {"-regserver"}, Action::Register, {}, {}, false},
        Case{"unregister", {"-Unregister"}, Action::Unregister, {}, {}, false},
        Case{"unregserver", {"-UNREGSERVER"}, Action::Unregister, {}, {}, false},
        Case{"dde_starts_plainly", {"-dde"}, Action::FileNew, {}, {}, true},
        Case{"embedding_with_file", {"-Embedding", "a"}, Action::FileOpen, "a", {}, true},
        Case{"unknown_switch_ignored", {"-zz", "a"}, Action::FileOpen, "a", {}, false},
        Case{"lone_dash_is_a_file", {"-"}, Action::FileOpen, "-", {}, false},
        Case{"help", {"--help"}, Action::Help, {}, {}, false},
        Case{"version", {"--version"}, Action::Version, {}, {}, false},
        Case{"help_wins_over_a_file_before_it", {"a", "-p", "--help"}, Action::Help, {}, {}, false},
        Case{"first_of_help_and_version_wins",
             {"--version", "--help"},
             Action::Version,
             {},
             {},
             false},
        Case{"help_matched_exactly", {"--HELP", "a"}, Action::FileOpen, "a", {}, false},
        Case{"single_dash_help_is_ignored", {"-help"}, Action::FileNew, {}, {}, false}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

struct LoadedCase {
    const char* name;
    QStringList args;
    Action action;
    int disks;
    QString log;
    int game;
    QString error;
};

void PrintTo(const LoadedCase& c, std::ostream* os) { *os << c.name; }

class LoadedGameOptions : public ::testing::TestWithParam<LoadedCase> {};

TEST_P(LoadedGameOptions, Parse) {
    const LoadedCase& c = GetParam();
    const CommandLine line = CommandLine::Parse(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.solutionDisks, c.disks);
    EXPECT_EQ(line.replayFile, c.log);
    EXPECT_EQ(line.replayGame, c.game);
    EXPECT_EQ(line.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Options, LoadedGameOptions,
    ::testing::Values(
        LoadedCase{"solution", {"--solution", "20"}, Action::Solution, 20, {}, 0, {}},
        LoadedCase{"solution_zero", {"--solution=0"}, Action::Solution, 0, {}, 0, {}},
        LoadedCase{"solution_32", {"--solution", "32"}, Action::Solution, 32, {}, 0, {}},
        LoadedCase{
            "solution_wins_over_a_file", {"a", "--solution", "3"}, Action::Solution, 3, {}, 0, {}},
        LoadedCase{"solution_33",
                   {"--solution", "33"},
                   Action::UsageError,
                   0,
                   {},
                   0,
                   "--solution needs a disk count from 0 to 32, not '33'"},
        LoadedCase{"solution_signed",
                   {"--solution", "+3"},
                   Action::UsageError,
                   0,
                   {},
                   0,
                   "--solution needs a disk count from 0 to 32, not '+3'"},
        LoadedCase{"solution_leading_zeros_as_the_tools_read_them",
                   {"--solution", "0000000005"},
                   Action::Solution,
                   5,
                   {},
                   0,
                   {}},
        LoadedCase{"solution_fullwidth_digit",
                   {"--solution", QStringLiteral("\uFF13")},
                   Action::UsageError,
                   0,
                   {},
                   0,
                   QStringLiteral("--solution needs a disk count from 0 to 32, not '\uFF13'")},
        LoadedCase{"solution_without_value",
                   {"--solution"},
                   Action::UsageError,
                   0,
                   {},
                   0,
                   "--solution needs a value"},
        LoadedCase{"replay_last", {"--replay", "r.txt"}, Action::Replay, 0, "r.txt", 0, {}},
        LoadedCase{
            "replay_game", {"--game", "2", "--replay", "r.txt"}, Action::Replay, 0, "r.txt", 2, {}},
        LoadedCase{
            "replay_log_named_like_a_switch", {"--replay", "-p"}, Action::Replay, 0, "-p", 0, {}},
        LoadedCase{"game_zero",
                   {"--replay", "r.txt", "--game", "0"},
                   Action::UsageError,
                   0,
                   "r.txt",
                   0,
                   "--game needs a game record number from 1 up, not '0'"},
        LoadedCase{"game_that_wraps_to_2_in_32_bits",
                   {"--replay", "r.txt", "--game", "4294967298"},
                   Action::UsageError,
                   0,
                   "r.txt",
                   0,
                   "--game needs a game record number from 1 up, not '4294967298'"},
        LoadedCase{"game_alone",
                   {"--game", "2"},
                   Action::UsageError,
                   0,
                   {},
                   2,
                   "--game belongs to --replay"},
        LoadedCase{"both",
                   {"--solution", "3", "--replay", "r.txt"},
                   Action::UsageError,
                   3,
                   "r.txt",
                   0,
                   "--solution and --replay cannot go together"},
        LoadedCase{"twice",
                   {"--solution", "3", "--solution", "4"},
                   Action::UsageError,
                   3,
                   {},
                   0,
                   "--solution given twice"},
        LoadedCase{"help_still_wins", {"--solution", "99", "--help"}, Action::Help, 0, {}, 0, {}}),
    [](const ::testing::TestParamInfo<LoadedCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
}  // namespace pz::app
