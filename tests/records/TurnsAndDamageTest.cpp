// Every record kept and every failure told: a save waits its turn behind
// another program's lock however long it is held, many savers of a large log
// are all served, a damaged tail is set aside byte for byte before the new
// record goes in, and a save that fails for good says why and keeps its
// record until the end, where it is written beside the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "records/BackgroundRecordLog.h"
#include "records/FileRecordLog.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::records {
namespace {

using test::SaveRecordToFile;
using test::TempDir;
using Clock = std::chrono::steady_clock;

using test::Load;
using test::OneDiskWalk;
using test::RecordOf;
using test::WorkedGame;

// A child that takes the log's lock, says so on the pipe, holds it for
// `seconds` and ends. Returns its pid once the lock is held.
pid_t HoldLockInChild(const std::string& path, unsigned seconds) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        ::sleep(seconds);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the child never took the lock";
    ::close(ready[0]);
    return pid;
}

// Notes what the game's log tells, from its worker thread.
class NotingListener final : public SaveListener {
public:
    void OnWaiting() override { ++waits; }
    void OnSaved(const SaveReport& report, int keptNow) override {
        ++saves;
        last = report;
        kept = keptNow;
    }
    std::atomic<int> waits{0};
    std::atomic<int> saves{0};
    std::atomic<int> kept{0};
    SaveReport last;
};

TEST(Turns, TheGamesSaveWaitsForALockHeldTwelveSecondsAndLandsAfterIt) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    test::WriteFile(path, test::kWorkedExample);
    const pid_t holder = HoldLockInChild(path, 12);
    NotingListener listener;
    const engine::PuzzleState game = OneDiskWalk(1);
    const auto started = Clock::now();
    {
        BackgroundRecordLog log(std::make_unique<FileRecordLog>(path));
        log.SetListener(&listener);
        log.SaveRecord(game);
        // Still held: nothing written yet, and the worker told that it waits.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_EQ(test::ReadFile(path), test::kWorkedExample);
        EXPECT_EQ(listener.waits.load(), 1);
        log.WaitForSaves();
    }
    const auto waited = Clock::now() - started;
    EXPECT_GE(waited, std::chrono::seconds(10)) << "the save did not wait for the lock";
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(listener.saves.load(), 1);
    EXPECT_TRUE(listener.last.saved()) << listener.last.Reason();
    EXPECT_EQ(test::ReadFile(path), std::string(test::kWorkedExample) + RecordOf(game));
    EXPECT_EQ(Load(path).reason, StopReason::EndOfFile);
}

TEST(Turns, ABoundedWaitGivesUpWithItsOwnResultAndReason) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    test::WriteFile(path, test::kWorkedExample);
    const pid_t holder = HoldLockInChild(path, 4);
    SaveOptions options;
    options.lockWait = std::chrono::milliseconds(700);
    const auto started = Clock::now();
    const SaveReport report = SaveGameRecord(path, OneDiskWalk(0), options);
    const auto waited = Clock::now() - started;
    EXPECT_EQ(report.result, SaveResult::LockTimedOut);
    EXPECT_EQ(report.Reason(), "another program held its lock for more than 1 s");
    EXPECT_GE(waited, std::chrono::milliseconds(650));
    EXPECT_LT(waited, std::chrono::seconds(3)) << "the wait was not bounded";
    EXPECT_EQ(test::ReadFile(path), test::kWorkedExample);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// Ten processes save at once into a 200 MB log with a second name, so each
// writes in place after loading the whole log under the lock: every one is
// served, none gives up, and the log loads to its end with all of them.
TEST(Turns, TenSaversOfA200MegabyteHardLinkedLogAllLand) {
    constexpr int kSavers = 10;
    TempDir dir;
    const std::string path = dir / "record.txt";
    std::string old;
    old.reserve(std::size_t{200} << 20);
    while (old.size() < (std::size_t{200} << 20)) old += test::kWorkedExample;
    const int oldRecords = static_cast<int>(old.size() / 116);
    test::WriteFile(path, old);
    std::string().swap(old);
    ASSERT_EQ(::link(path.c_str(), (dir / "other").c_str()), 0);

    std::vector<engine::PuzzleState> games;
    for (int i = 0; i < kSavers; ++i) games.push_back(OneDiskWalk(i));
    int landed = 0;
    for (int result : test::SaveAtOnce(path, games)) {
        EXPECT_EQ(result, static_cast<int>(SaveResult::Saved));
        landed += result == static_cast<int>(SaveResult::Saved);
    }
    EXPECT_EQ(landed, kSavers);
    const LoadOutcome out = Load(path);
    EXPECT_EQ(out.reason, StopReason::EndOfFile) << Describe(out.reason);
    EXPECT_EQ(out.passed, oldRecords + kSavers);
    EXPECT_EQ(test::Stat(path).st_ino, test::Stat(dir / "other").st_ino);
}

// Logs torn in the middle of their last game record, at several points, on
// the path that replaces the log and on the one that writes it in place.
TEST(DamagedTail, TheNextSaveSetsItAsideByteForByteAndTheLogLoadsToItsEnd) {
    const std::string whole = std::string(test::kWorkedExample) + test::kWorkedExample;
    const std::string next = RecordOf(OneDiskWalk(2));
    struct Tear {
        const char* name;
        std::size_t keep;  // bytes of the third record that reached the disk
    };
    const std::vector<Tear> tears = {{"after its disk count", 3},
                                     {"inside a snapshot line", 20},
                                     {"before its total", 101},
                                     {"a total cut short", 111}};
    for (bool inPlace : {false, true}) {
        for (const Tear& tear : tears) {
            SCOPED_TRACE(std::string(inPlace ? "in place, " : "replaced, ") + tear.name);
            TempDir dir;
            const std::string path = dir / "record.txt";
            const std::string torn = std::string(test::kWorkedExample).substr(0, tear.keep);
            // A torn total "1" of "10" would still be a number; the game
            // record only stops loading when it does not match.
            test::WriteFile(path, whole + torn);
            if (inPlace) {
                ASSERT_EQ(::link(path.c_str(), (dir / "other").c_str()), 0);
            }
            ASSERT_EQ(Load(path).passed, 2);

            const SaveReport report = SaveGameRecord(path, OneDiskWalk(2));
            ASSERT_EQ(report.result, SaveResult::Saved) << report.Reason();
            EXPECT_TRUE(report.load.stoppedEarly());
            EXPECT_EQ(report.setAsideFrom, static_cast<std::int64_t>(whole.size()));
            EXPECT_EQ(report.setAsideBytes, torn.size());
            ASSERT_EQ(std::filesystem::path(report.setAside).parent_path(),
                      std::filesystem::path(dir.path()));
            EXPECT_EQ(std::filesystem::path(report.setAside).filename().string().rfind(
                          "record.txt.damaged-", 0),
                      0u);
            EXPECT_EQ(test::ReadFile(report.setAside), torn) << "not set aside byte for byte";
            EXPECT_EQ(test::ReadFile(path), whole + next);
            const LoadOutcome out = Load(path);
            EXPECT_EQ(out.reason, StopReason::EndOfFile) << Describe(out.reason);
            EXPECT_EQ(out.passed, 3);
            if (inPlace) {
                EXPECT_EQ(test::Stat(path).st_ino, test::Stat(dir / "other").st_ino);
            }
            // The save after it finds nothing more to set aside.
            const SaveReport again = SaveGameRecord(path, OneDiskWalk(3));
            EXPECT_EQ(again.result, SaveResult::Saved);
            EXPECT_EQ(again.setAside, "");
            EXPECT_EQ(Load(path).passed, 4);
        }
    }
}

// Text that is no game record at all, before any record: the whole file is
// set aside, none of it is lost, and the log starts again with the record.
TEST(DamagedTail, ALogThatIsNoRecordAtAllIsSetAsideWhole) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    const std::string notes = "my notes\nabout the game\n";
    test::WriteFile(path, notes);
    const SaveReport report = SaveGameRecord(path, WorkedGame());
    ASSERT_EQ(report.result, SaveResult::Saved) << report.Reason();
    EXPECT_EQ(test::ReadFile(report.setAside), notes);
    EXPECT_EQ(test::ReadFile(path), test::kWorkedExample);
}

// Two games saved by the game's log, one after the other, into a log that
// `make` has set up first (as a directory, read-only, ...); the first save is
// done when it is made.
struct TwoSaves {
    explicit TwoSaves(const std::function<void(const std::string&)>& make) {
        make(path);
        log.SetListener(&listener);
        log.SaveRecord(first);
        log.WaitForSaves();
    }
    void SaveSecond() {
        log.SaveRecord(second);
        log.WaitForSaves();
    }
    TempDir dir;
    const std::string path = dir / "record.txt";
    const engine::PuzzleState first = OneDiskWalk(0);
    const engine::PuzzleState second = OneDiskWalk(1);
    NotingListener listener;
    BackgroundRecordLog log{std::make_unique<FileRecordLog>(path)};
};

// A game priced with a best count that another program has lowered since
// would not replay behind the log's records and would hide every later one:
// it is not written, and the report says why.
TEST(FailedSaves, AGameThatNoLongerReplaysBehindTheLogIsNotWritten) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    // Lowers the best count for one disk from 8 to 3.
    const std::string log = RecordOf(OneDiskWalk(0));
    test::WriteFile(path, log);
    // One disk jumping three pegs at once, paid 8 with the table of the start.
    engine::PuzzleState game = test::FreshGame(1);
    game.m_mark[1] = 1;
    ASSERT_TRUE(game.ApplyGroupMove(1, 3).applied);
    game.PushSnapshot();
    ASSERT_EQ(game.m_pos[0], 8);
    // The game's log asks for the check.
    FileRecordLog file(path);
    const SaveReport report = file.Save(game, {});
    EXPECT_EQ(report.result, SaveResult::DoesNotReplay);
    EXPECT_NE(report.Reason().find("no longer replays"), std::string::npos);
    EXPECT_EQ(test::ReadFile(path), log);
}

// A save that fails for good: the report names the reason; through the game's
// log the record is kept, tried again at the next save and at the end, and
// what is still not in the log then goes to a file of its own beside it,
// which loads as a log.
TEST(FailedSaves, TheReasonIsToldAndTheRecordReachesTheUnsavedFileAtTheEnd) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        SaveResult result;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a directory", [](const std::string& p) { ::mkdir(p.c_str(), 0755); },
         SaveResult::LeftAlone, "it is a directory"},
        {"a read-only file",
         [](const std::string& p) { test::WriteFile(p, test::kWorkedExample, 0444); },
         SaveResult::LeftAlone, "it is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSaves saves(c.make);
        EXPECT_EQ(saves.listener.last.result, c.result);
        EXPECT_EQ(saves.listener.last.Reason(), c.reason);
        EXPECT_EQ(saves.listener.kept.load(), 1);
        // The next save tries the kept record again, before its own.
        saves.SaveSecond();
        EXPECT_EQ(saves.listener.kept.load(), 2);

        const BackgroundRecordLog::Finished end = saves.log.Finish(std::chrono::seconds(20));
        EXPECT_FALSE(end.abandoned);
        EXPECT_EQ(end.unsaved, 2);
        ASSERT_NE(end.unsavedFile, "");
        EXPECT_EQ(std::filesystem::path(end.unsavedFile).filename().string().rfind(
                      "record.txt.unsaved-", 0),
                  0u);
        EXPECT_EQ(test::ReadFile(end.unsavedFile), RecordOf(saves.first) + RecordOf(saves.second));
        const LoadOutcome out = Load(end.unsavedFile);
        EXPECT_EQ(out.reason, StopReason::EndOfFile);
        EXPECT_EQ(out.passed, 2);
    }
}

// Past a file-size limit (ulimit -f), with SIGXFSZ at its default action,
// which kills: the game's save lives to tell why, leaves no temporary file,
// and at the end its record goes to the unsaved file, which is small enough.
TEST(FailedSaves, AFileSizeLimitIsToldAndTheRecordReachesTheUnsavedFile) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    std::string old;
    while (old.size() < 100000) old += test::kWorkedExample;
    test::WriteFile(path, old);
    const engine::PuzzleState game = OneDiskWalk(0);
    const test::ChildReport report = test::RunInChild([&](std::string& failures) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlim_t limit = old.size() + RecordOf(game).size() - 1;
        const rlimit lim{limit, limit};
        CHILD_CHECK(failures, ::setrlimit(RLIMIT_FSIZE, &lim) == 0);
        NotingListener listener;
        BackgroundRecordLog log(std::make_unique<FileRecordLog>(path));
        log.SetListener(&listener);
        log.SaveRecord(game);
        log.WaitForSaves();
        CHILD_CHECK(failures, listener.last.result == SaveResult::Failed);
        CHILD_CHECK(failures, listener.last.error == EFBIG);
        CHILD_CHECK(failures, listener.last.Reason() == "File too large (write)");
        const BackgroundRecordLog::Finished end = log.Finish(std::chrono::seconds(20));
        CHILD_CHECK(failures, end.unsaved == 1);
        CHILD_CHECK(failures, test::ReadFile(end.unsavedFile) == RecordOf(game));
    });
    EXPECT_TRUE(report.exited) << "the save died of signal " << report.signal;
    EXPECT_EQ(report.failures, "");
    EXPECT_EQ(test::ReadFile(path), old);
    const std::vector<std::string> left = dir.OtherEntries({"record.txt"});
    ASSERT_EQ(left.size(), 1u) << "a temporary file was left, or no unsaved file written";
    EXPECT_EQ(left.front().rfind("record.txt.unsaved-", 0), 0u) << left.front();
}

// A record kept after a failure lands with the next save once the cause is
// gone, in the order the games were won, and nothing is left for the end.
TEST(FailedSaves, AKeptRecordLandsWithTheNextSaveOnceTheLogCanBeWritten) {
    TwoSaves saves([](const std::string& p) { ::mkdir(p.c_str(), 0755); });
    EXPECT_EQ(saves.listener.kept.load(), 1);
    ::rmdir(saves.path.c_str());
    saves.SaveSecond();
    EXPECT_EQ(saves.listener.kept.load(), 0);
    EXPECT_TRUE(saves.listener.last.saved());
    EXPECT_EQ(test::ReadFile(saves.path), RecordOf(saves.first) + RecordOf(saves.second));
    EXPECT_EQ(saves.log.Finish(std::chrono::seconds(20)).unsaved, 0);
}

// Writes into new files stall for good: a save of a large log that the end
// of the program overtakes, half way through its temporary file.
class StallingFileSystem final : public PosixFileSystem {
public:
    ssize_t Write(int fd, const void* buf, size_t count) override {
        const ssize_t put = PosixFileSystem::Write(fd, buf, count / 2);
        ::sleep(60);
        return put;
    }
};

class StallingLog final : public ReportingRecordLog {
public:
    explicit StallingLog(std::string path) : m_path(std::move(path)) {}
    void LoadRecords(engine::PuzzleState&) override {}
    SaveReport Save(const engine::PuzzleState& s, const SaveOptions& options) override {
        return SaveGameRecord(m_path, s, options, m_fs);
    }
    const std::string& path() const override { return m_path; }

private:
    std::string m_path;
    StallingFileSystem m_fs;
};

// A save cut off by the end of the program leaves no temporary file, and its
// record goes beside the log.
TEST(FailedSaves, ASaveStoppedAtTheBoundLeavesNoTemporaryFileAndItsRecordIsKept) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    test::WriteFile(path, test::kWorkedExample);
    const engine::PuzzleState game = OneDiskWalk(1);
    // In a child, whose end leaves the stalled thread behind as the game's would.
    const test::ChildReport report = test::RunInChild([&](std::string& failures) {
        auto* log = new BackgroundRecordLog(std::make_unique<StallingLog>(path));
        log->SaveRecord(game);
        // Under way: its temporary file exists.
        bool temporary = false;
        for (int i = 0; i < 100 && !temporary; ++i) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                temporary |= entry.path().filename().string().rfind(".record.txt.", 0) == 0;
            }
            if (!temporary) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        CHILD_CHECK(failures, temporary);
        const BackgroundRecordLog::Finished end = log->Finish(std::chrono::milliseconds(300));
        CHILD_CHECK(failures, end.abandoned);
        CHILD_CHECK(failures, end.unsaved == 1);
        CHILD_CHECK(failures, test::ReadFile(end.unsavedFile) == RecordOf(game));
    });
    EXPECT_EQ(report.failures, "");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "record.txt" || name.rfind("record.txt.unsaved-", 0) == 0)
            << "left behind: " << name;
    }
    EXPECT_EQ(test::ReadFile(path), test::kWorkedExample);
}

}  // namespace
}  // namespace pz::records
