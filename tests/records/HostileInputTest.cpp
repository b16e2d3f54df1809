// Names that are not plain logs, and logs no game would write: huge tokens,
// endless digits, random bytes. Loading ends, in bounded memory, without a
// crash or a hang; saving leaves what is not a regular file alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Games.h"
#include "Recorders.h"
#include "TestSupport.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::records {
namespace {

using test::SaveRecordToFile;
using test::TempDir;

engine::PuzzleState OneDiskGame() {
    engine::PuzzleState s = pz::test::FreshGame(1);
    s.m_pos[1] = 2;
    s.m_pos[0] = 2;
    s.PushSnapshot();
    s.m_pos[1] = 3;
    s.m_pos[0] = 3;
    s.PushSnapshot();
    return s;
}

std::string LinkTarget(const std::string& link) {
    char buf[4096];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

TEST(HostileNames, WhatIsNotARegularFileIsNeitherReadNorWritten) {
    TempDir dir;
    const std::string log = dir / "record.txt";
    const engine::PuzzleState game = OneDiskGame();
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> check;
        const char* reason;  // what the save tells
    };
    const std::vector<Case> cases = {
        {"a directory",
         [&] {
             ASSERT_EQ(::mkdir(log.c_str(), 0755), 0);
             test::WriteFile(log + "/inside", "x");
         },
         [&] {
             EXPECT_TRUE(S_ISDIR(test::LStat(log).st_mode));
             EXPECT_EQ(test::ReadFile(log + "/inside"), "x");
         },
         "it is a directory"},
        {"a FIFO with no writer", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); },
         [&] { EXPECT_TRUE(S_ISFIFO(test::LStat(log).st_mode)); }, "it is not a regular file"},
        // Which cannot be opened at all: told as what it is, not as the
        // open's "No such device or address".
        {"a socket",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(log.size(), sizeof address.sun_path);
             std::memcpy(address.sun_path, log.c_str(), log.size() + 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         [&] { EXPECT_TRUE(S_ISSOCK(test::LStat(log).st_mode)); }, "it is not a regular file"},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", log.c_str()), 0); },
         [&] { EXPECT_EQ(LinkTarget(log), "/dev/zero"); }, "it is not a regular file"},
        {"a dangling link", [&] { ASSERT_EQ(::symlink("missing/real.txt", log.c_str()), 0); },
         [&] {
             EXPECT_EQ(LinkTarget(log), "missing/real.txt");
             EXPECT_FALSE(test::Exists(dir / "missing"));
         },
         "it is a link into a directory that does not exist"},
        {"a link to a directory",
         [&] {
             ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
             ASSERT_EQ(::symlink("sub", log.c_str()), 0);
         },
         [&] {
             EXPECT_EQ(LinkTarget(log), "sub");
             EXPECT_EQ(std::filesystem::is_empty(dir / "sub"), true);
         },
         "it is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(log);
        std::filesystem::remove_all(dir / "sub");
        c.make();
        // In a child with an alarm: a read that waits for a writer would hang the suite.
        const test::ChildReport report = test::RunInChild(
            [&](std::string& failures) {
                engine::PuzzleState s;
                s.InitTables();
                const engine::Table start = s.m_best;
                CHILD_CHECK(failures, LoadRecordsFromFile(log, s).reason == StopReason::CannotOpen);
                CHILD_CHECK(failures, s.m_best == start);
                CHILD_CHECK(failures, s.m_pFile == -1);
                CHILD_CHECK(failures, SaveRecordToFile(log, game) == SaveResult::LeftAlone);
                CHILD_CHECK(failures, SaveGameRecord(log, game).Reason() == c.reason);
            },
            10);
        EXPECT_TRUE(report.exited) << "child died with signal " << report.signal << " (hung?)";
        EXPECT_EQ(report.failures, "");
        c.check();
        EXPECT_EQ(dir.OtherEntries({"record.txt", "sub"}), std::vector<std::string>{});
    }
}

TEST(HostileNames, ALinkToARegularFileIsFollowedAndStaysALink) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "store").c_str(), 0755), 0);
    test::WriteFile(dir / "store/real.txt", test::kWorkedExample, 0600);
    ASSERT_EQ(::symlink("store/real.txt", (dir / "record.txt").c_str()), 0);
    const engine::PuzzleState game = OneDiskGame();

    EXPECT_EQ(SaveRecordToFile(dir / "record.txt", game), SaveResult::Saved);
    EXPECT_TRUE(S_ISLNK(test::LStat(dir / "record.txt").st_mode));
    EXPECT_EQ(LinkTarget(dir / "record.txt"), "store/real.txt");
    EXPECT_EQ(test::ReadFile(dir / "store/real.txt"),
              std::string(test::kWorkedExample) + FormatGameRecord(1, game.m_history, 3));
    EXPECT_EQ(test::Stat(dir / "store/real.txt").st_mode & 07777, 0600u);
    EXPECT_EQ(dir.OtherEntries({"record.txt", "store"}), std::vector<std::string>{});
    EXPECT_EQ(std::filesystem::directory_iterator(dir / "store")->path().filename(), "real.txt");

    engine::PuzzleState s;
    s.InitTables();
    const LoadOutcome out = LoadRecordsFromFile(dir / "record.txt", s);
    EXPECT_EQ(out.reason, StopReason::EndOfFile);
    EXPECT_EQ(out.passed, 2);
    EXPECT_EQ(s.m_best[1], 3);
    EXPECT_EQ(s.m_best[2], 10);
}

// Streams head, `count` copies of `fill`, then tail into a file, a megabyte at a time.
void WriteLarge(const std::string& path, const std::string& head, char fill, std::size_t count,
                const std::string& tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    auto put = [&](const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            ASSERT_GT(n, 0);
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    };
    put(head.data(), head.size());
    const std::string block(1 << 20, fill);
    for (std::size_t left = count; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        put(block.data(), n);
        left -= n;
    }
    put(tail.data(), tail.size());
    ::close(fd);
}

long MaxRssKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(HostileContent, SixtyFourMegabyteTokensAndDigitRunsEndInBoundedMemory) {
    constexpr std::size_t k64MB = std::size_t{64} << 20;
    const std::string example = test::kWorkedExample;
    const std::string beforeTotal = example.substr(0, example.size() - 6);  // up to "10\r\n\r\n"
    const std::string secondLine = "12 .. .. ..\r\n";
    const auto afterFirstLine = example.find(secondLine) + secondLine.size();
    struct Case {
        const char* name;
        std::string head;
        char fill;
        std::string tail;
        StopReason reason;
        int passed;
    };
    const std::vector<Case> cases = {
        {"one 64 MB field token, only its first two characters count",
         example.substr(0, afterFirstLine) + ".2 .. .1", '2',
         " .." + example.substr(afterFirstLine + 12), StopReason::EndOfFile, 1},
        {"64 MB of text where N should be", "", 'x', "", StopReason::DiskCountNotNumber, 0},
        {"64 MB of digits as N", "", '9', "\r\n", StopReason::DiskCountTooLarge, 0},
        {"64 MB of zeros before N = 2", "", '0', example.substr(0), StopReason::EndOfFile, 1},
        {"64 MB of digits as S", "2\r\n", '7', "\r\n", StopReason::MissingSnapshotCount, 0},
        {"64 MB of digits as T", beforeTotal, '1', "\r\n", StopReason::MissingTotal, 0},
        {"64 MB of zeros before T = 10", beforeTotal, '0', "10\r\n", StopReason::EndOfFile, 1},
        {"64 MB of spaces after a record", example, ' ', example, StopReason::EndOfFile, 2},
    };
    TempDir dir;
    const std::string path = dir / "record.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLarge(path, c.head, c.fill, k64MB, c.tail);
        const test::ChildReport report = test::RunInChild(
            [&](std::string& failures) {
                const long before = MaxRssKilobytes();
                engine::PuzzleState s;
                s.InitTables();
                const LoadOutcome out = LoadRecordsFromFile(path, s);
                const long grown = MaxRssKilobytes() - before;
                if (out.reason != c.reason)
                    failures += std::string("stopped: ") + Describe(out.reason) + "\n";
                CHILD_CHECK(failures, out.passed == c.passed);
                CHILD_CHECK(failures, s.m_best[2] == (c.passed > 0 ? 10 : 21));
                if (grown >= 32 * 1024)
                    failures += "peak memory grew by " + std::to_string(grown) + " kB\n";
            },
            60);
        EXPECT_TRUE(report.exited) << "child died with signal " << report.signal;
        EXPECT_EQ(report.failures, "");
    }
}

// Replays text and checks what must hold whatever the text was.
void ReplayAnything(const std::string& text, const char* what) {
    SCOPED_TRACE(what);
    engine::PuzzleState s;
    s.InitTables();
    MemorySource source(text);
    const LoadOutcome out = ReplayRecords(source, s);
    EXPECT_GE(out.passed, 0);
    EXPECT_EQ(s.m_mark[0], 0);
    for (int i = 0; i < engine::kTableSize; ++i) {
        EXPECT_LE(s.m_best[i], s.m_estimate[i]) << "entry " << i;
        // Replay follows the move rule, so nothing can beat the known minimum.
        if (s.m_target[i] != 0) {
            EXPECT_GE(s.m_best[i], s.m_target[i]) << "entry " << i;
        }
        if (i > engine::kMaxDisks) {
            EXPECT_EQ(s.m_best[i], s.m_estimate[i]) << "entry " << i;
        }
    }
    EXPECT_LE(out.stopOffset, static_cast<std::int64_t>(text.size()));
}

TEST(HostileContent, RandomBytesAndDamagedLogsNeverCrashOrBeatTheMinimum) {
    const std::uint64_t seed = test::SeedFromEnvironment(0x6a7ba6e);
    SCOPED_TRACE(test::SeedNote(seed));
    std::mt19937_64 rng(seed);
    // A valid log of many games to damage.
    engine::Table best = pz::test::FreshGame(0).m_best;
    std::string valid;
    for (int i = 0; i < 300; ++i) {
        const engine::PuzzleState g =
            test::RandomGame(1 + i % 6, 5 + i % 40, seed + static_cast<std::uint64_t>(i), best);
        valid += FormatGameRecord(g.m_nDisks, g.m_history, g.m_pos[0]);
    }
    ReplayAnything(valid, "the undamaged log");
    const std::string alphabet = "0123456789.-+ \r\n\tABW12..  \n";
    for (int round = 0; round < 40; ++round) {
        std::string bytes(1 + rng() % 200000, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        ReplayAnything(bytes, "random bytes");
        for (char& c : bytes) c = alphabet[rng() % alphabet.size()];
        ReplayAnything(bytes, "random characters of the format");
        std::string damaged = valid;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int f = 0; f < flips; ++f) {
            damaged[rng() % damaged.size()] = alphabet[rng() % alphabet.size()];
        }
        ReplayAnything(damaged, "a damaged valid log");
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace pz::records
