// Programs that save into one log at the same moment: two windows of the game,
// or scripts running the solver. Saves take turns, so every record is kept and
// the log loads to its end, on the path that replaces the log and on the one
// that writes it in place; and a saver killed while it holds its turn does not
// keep the others waiting.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::records {
namespace {

using test::SaveRecordToFile;
using test::TempDir;

constexpr mode_t kLogMode = 0640;

using test::OneDiskWalk;
using test::RecordOf;

// Valid earlier content, large enough that a save takes a moment.
std::string EarlierLog() {
    std::string old;
    while (old.size() < 300000) old += test::kWorkedExample;
    return old;
}

// Counts the places where `part` stands in `whole`.
int Occurrences(const std::string& whole, const std::string& part) {
    int count = 0;
    for (std::size_t at = whole.find(part); at != std::string::npos;
         at = whole.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

using test::SaveAtOnce;

// With flock, and where flock cannot lock (no lock manager, or a descriptor
// it will not lock), under the lock file beside the log.
TEST(ConcurrentSaves, EightProcessesAtOnceKeepEveryRecord) {
    constexpr int kSavers = 8;
    constexpr int kRounds = 20;
    const std::string old = EarlierLog();
    const int oldRecords = static_cast<int>(old.size() / 116);
    std::vector<engine::PuzzleState> games;
    std::size_t recordBytes = 0;
    for (int i = 0; i < kSavers; ++i) {
        games.push_back(OneDiskWalk(i));
        recordBytes += RecordOf(games.back()).size();
    }
    test::NoFlockFileSystem noLockManager(ENOLCK);
    test::NoFlockFileSystem wrongDescriptor(EBADF);
    const std::vector<std::pair<const char*, FileSystem*>> locks = {
        {"flock", &RealFileSystem()},
        {"flock fails with ENOLCK", &noLockManager},
        {"flock fails with EBADF", &wrongDescriptor}};
    for (const auto& [lockName, fs] : locks) {
        SCOPED_TRACE(lockName);
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(inPlace ? "in place (hard-linked log)" : "replacing the log");
            for (int round = 0; round < kRounds; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                TempDir dir;
                test::WriteFile(dir / "record.txt", old, kLogMode);
                if (inPlace) {
                    ASSERT_EQ(::link((dir / "record.txt").c_str(), (dir / "other").c_str()), 0);
                }

                const std::vector<int> results = SaveAtOnce(dir / "record.txt", games, *fs);
                for (int r : results) EXPECT_EQ(r, static_cast<int>(SaveResult::Saved));

                const std::string content = test::ReadFile(dir / "record.txt");
                ASSERT_EQ(content.size(), old.size() + recordBytes);
                EXPECT_EQ(content.compare(0, old.size(), old), 0) << "the earlier content changed";
                for (const engine::PuzzleState& game : games) {
                    EXPECT_EQ(Occurrences(content.substr(old.size()), RecordOf(game)), 1)
                        << "the record of a walk of " << game.m_history.size() << " snapshots";
                }
                const LoadOutcome out = test::Load(dir / "record.txt");
                EXPECT_EQ(out.reason, StopReason::EndOfFile) << Describe(out.reason);
                EXPECT_EQ(out.passed, oldRecords + kSavers);
                if (inPlace) {
                    EXPECT_EQ(test::Stat(dir / "record.txt").st_ino,
                              test::Stat(dir / "other").st_ino);
                }
                EXPECT_EQ(test::Stat(dir / "record.txt").st_mode & 07777, kLogMode);
                // No lock file is left either.
                EXPECT_EQ(dir.OtherEntries({"record.txt", "other"}), std::vector<std::string>{});
                if (HasFailure()) return;
            }
        }
    }
}

// Several saves into a log that does not exist yet: the first makes it, the
// others find it and append behind.
TEST(ConcurrentSaves, SavesIntoAMissingLogAllLand) {
    std::vector<engine::PuzzleState> games;
    for (int i = 0; i < 4; ++i) games.push_back(OneDiskWalk(i));
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        for (int r : SaveAtOnce(dir / "record.txt", games)) {
            EXPECT_EQ(r, static_cast<int>(SaveResult::Saved));
        }
        const std::string content = test::ReadFile(dir / "record.txt");
        for (const engine::PuzzleState& game : games)
            EXPECT_EQ(Occurrences(content, RecordOf(game)), 1);
        engine::PuzzleState s;
        s.InitTables();
        const LoadOutcome out = LoadRecordsFromFile(dir / "record.txt", s);
        EXPECT_EQ(out.reason, StopReason::EndOfFile);
        EXPECT_EQ(out.passed, 4);
        if (HasFailure()) return;
    }
}

// Passes everything to the real system, but stops the process for good at its
// first write of new bytes (into the temporary copy, or into the log in
// place), after telling `ready` that it got there: the save then holds its turn.
class StallingFileSystem final : public PosixFileSystem {
public:
    explicit StallingFileSystem(int ready) : m_ready(ready) {}
    ssize_t Write(int fd, const void* buf, size_t count) override {
        Stall();
        return PosixFileSystem::Write(fd, buf, count);
    }
    ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset) override {
        Stall();
        return PosixFileSystem::Pwrite(fd, buf, count, offset);
    }

private:
    void Stall() {
        const char byte = 1;
        (void)!::write(m_ready, &byte, 1);
        for (;;) ::pause();
    }
    int m_ready;
};

TEST(ConcurrentSaves, ASaverKilledWhileHoldingItsTurnDoesNotHoldUpTheNext) {
    const engine::PuzzleState stalled = OneDiskWalk(1);
    const engine::PuzzleState next = OneDiskWalk(2);
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place (hard-linked log)" : "replacing the log");
        TempDir dir;
        const std::string path = dir / "record.txt";
        test::WriteFile(path, test::kWorkedExample, kLogMode);
        if (inPlace) {
            ASSERT_EQ(::link(path.c_str(), (dir / "other").c_str()), 0);
        }
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            StallingFileSystem fs(ready[1]);
            ::_exit(static_cast<int>(SaveRecordToFile(path, stalled, fs)));
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the stalled saver never began to write";
        ::close(ready[0]);

        // While it holds its turn, a save that may not wait gives up and changes nothing.
        EXPECT_EQ(SaveRecordToFile(path, next, RealFileSystem(), std::chrono::milliseconds(0)),
                  SaveResult::LockTimedOut);
        EXPECT_EQ(test::ReadFile(path), test::kWorkedExample);

        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        // Its death gave the turn back: the same save that may not wait now goes through.
        EXPECT_EQ(SaveRecordToFile(path, next, RealFileSystem(), std::chrono::milliseconds(0)),
                  SaveResult::Saved);
        EXPECT_EQ(test::ReadFile(path), test::kWorkedExample + RecordOf(next));
        engine::PuzzleState s;
        s.InitTables();
        EXPECT_EQ(LoadRecordsFromFile(path, s).reason, StopReason::EndOfFile);
    }
}

}  // namespace
}  // namespace pz::records
