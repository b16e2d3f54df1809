// Where flock cannot lock the log, saves take turns under a lock file beside
// it, "record.txt.lock": one that a live process holds is waited for and the
// wait told with its holder, one that a dead process of this host left is
// taken over, even by many savers at once, and one held on another host is
// never taken. Where no lock file can be made either, the save fails and says
// so; it never writes unlocked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "records/LockFile.h"
#include "records/RecordWriter.h"

namespace pz::records {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

std::string HostName() {
    char name[256] = {};
    EXPECT_EQ(::gethostname(name, sizeof name - 1), 0);
    return name;
}

// The pid of a process of this host that has ended.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
    return pid;
}

// A child that waits until it is killed.
class RunningProcess {
public:
    RunningProcess() : m_pid(::fork()) {
        if (m_pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~RunningProcess() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

// A log with the worked example, and the file system that cannot flock it.
struct Scene {
    TempDir dir;
    std::string log = dir / "record.txt";
    std::string lock = dir / "record.txt.lock";
    test::NoFlockFileSystem fs{ENOLCK};
    Scene() { test::WriteFile(log, test::kWorkedExample); }
    SaveReport Save(std::chrono::milliseconds wait) {
        SaveOptions options;
        options.lockWait = wait;
        options.onWaiting = [this] { ++waits; };
        return SaveGameRecord(log, test::OneDiskWalk(0), options, fs);
    }
    int waits = 0;
};

TEST(LockFile, AHolderThatMayStillRunIsWaitedForAndNamedWhenTheWaitRunsOut) {
    const RunningProcess running;
    struct Case {
        const char* name;
        std::string content;
        time_t age;
        std::string holder;  // what the report names
    };
    const std::vector<Case> cases = {
        {"a running process of this host", HostName() + " " + std::to_string(running.pid()) + "\n",
         0, "host " + HostName() + ", process " + std::to_string(running.pid())},
        // Nothing here can tell whether a process of another host still runs.
        {"an ended process of another host",
         "elsewhere.example " + std::to_string(EndedProcess()) + "\n", 3600,
         "host elsewhere.example, process "},
        {"a young file that names no holder (its maker is writing it)", "", 0,
         "a lock file that names no holder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        test::WriteFile(scene.lock, c.content);
        if (c.age > 0) test::AgeBy(scene.lock, c.age);
        const auto started = std::chrono::steady_clock::now();
        const SaveReport report = scene.Save(300ms);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
        EXPECT_EQ(report.result, SaveResult::LockTimedOut) << test::Name(report.result);
        EXPECT_EQ(scene.waits, 1);
        EXPECT_NE(report.Reason().find("record.txt.lock: " + c.holder), std::string::npos)
            << report.Reason();
        EXPECT_EQ(test::ReadFile(scene.log), test::kWorkedExample);
        EXPECT_EQ(test::ReadFile(scene.lock), c.content) << "another holder's lock was touched";
        EXPECT_EQ(scene.dir.OtherEntries({"record.txt", "record.txt.lock"}),
                  std::vector<std::string>{});
    }
}

TEST(LockFile, ALockLeftByAProcessThatDiedHereIsTakenOver) {
    const pid_t ended = EndedProcess();
    struct Case {
        const char* name;
        std::string file;  // which of the locks was left
        std::string content;
        time_t age;
    };
    const RunningProcess later;
    const std::vector<Case> cases = {
        {"its lock", "record.txt.lock", HostName() + " " + std::to_string(ended) + "\n", 0},
        // Its process number now belongs to a process that started at
        // another time than the holder.
        {"its number given again", "record.txt.lock",
         HostName() + " " + std::to_string(later.pid()) + " 1\n", 0},
        {"an old file that names no holder", "record.txt.lock", "", 60},
        {"garbage, old", "record.txt.lock", "not a holder at all", 60},
        // A saver that died while it took over a stale lock.
        {"both its lock and the break lock", "record.txt.lock.break",
         HostName() + " " + std::to_string(ended) + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        test::WriteFile(scene.lock, HostName() + " " + std::to_string(ended) + "\n");
        test::WriteFile(scene.dir / c.file, c.content);
        if (c.age > 0) test::AgeBy(scene.dir / c.file, c.age);
        const SaveReport report = scene.Save(5s);
        EXPECT_EQ(report.result, SaveResult::Saved) << report.Reason();
        EXPECT_EQ(test::ReadFile(scene.log),
                  std::string(test::kWorkedExample) + test::RecordOf(test::OneDiskWalk(0)));
        EXPECT_FALSE(test::Exists(scene.lock)) << "the lock was not released";
        EXPECT_FALSE(test::Exists(scene.lock + ".break")) << "the break lock was not released";
    }
}

// Many savers find the same stale lock at once: one of them takes it over,
// and no one removes another's fresh lock, so every record lands once.
TEST(LockFile, EightSaversAtAStaleLockAllLandInTurn) {
    constexpr int kSavers = 8;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Scene scene;
        test::WriteFile(scene.lock, HostName() + " " + std::to_string(EndedProcess()) + "\n");
        std::vector<engine::PuzzleState> games;
        for (int i = 0; i < kSavers; ++i) games.push_back(test::OneDiskWalk(i));
        for (int result : test::SaveAtOnce(scene.log, games, scene.fs, 20s)) {
            EXPECT_EQ(result, static_cast<int>(SaveResult::Saved));
        }
        const std::string content = test::ReadFile(scene.log);
        std::size_t expected = std::strlen(test::kWorkedExample);
        for (int i = 0; i < kSavers; ++i) {
            const std::string record = test::RecordOf(test::OneDiskWalk(i));
            expected += record.size();
            EXPECT_NE(content.find(record), std::string::npos) << "walk " << i << " is missing";
        }
        EXPECT_EQ(content.size(), expected);
        EXPECT_EQ(test::Load(scene.log).passed, 1 + kSavers);
        EXPECT_EQ(scene.dir.OtherEntries({"record.txt"}), std::vector<std::string>{});
        if (HasFailure()) return;
    }
}

// No flock, and no file can be made beside the log (a folder the player may
// not write into, a full disk): the save fails with that reason, the log as
// it was.
class NoLockFileSystem final : public PosixFileSystem {
public:
    explicit NoLockFileSystem(int error) : m_error(error) {}
    int Open(const char* path, int flags, mode_t mode) override {
        const std::string name = path;
        const bool lockFile = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
        if ((flags & O_CREAT) != 0 && lockFile) {
            errno = m_error;
            return -1;
        }
        return PosixFileSystem::Open(path, flags, mode);
    }
    int Flock(int, int) override {
        errno = ENOLCK;
        return -1;
    }

private:
    int m_error;
};

TEST(LockFile, WhereNoLockFileCanBeMadeTheSaveFailsAndSaysWhy) {
    for (int error : {EACCES, ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        TempDir dir;
        test::WriteFile(dir / "record.txt", test::kWorkedExample);
        NoLockFileSystem fs(error);
        const SaveReport report = SaveGameRecord(dir / "record.txt", test::OneDiskWalk(0), {}, fs);
        EXPECT_EQ(report.result, SaveResult::Failed);
        EXPECT_EQ(report.error, error);
        EXPECT_EQ(report.Reason(),
                  std::string("its file system has no locks, and no lock file can be made beside "
                              "it: ") +
                      std::strerror(error));
        EXPECT_EQ(test::ReadFile(dir / "record.txt"), test::kWorkedExample);
        EXPECT_EQ(dir.OtherEntries({"record.txt"}), std::vector<std::string>{});
    }
}

// What the lock file holds, and that releasing it removes only its own file.
TEST(LockFile, HoldsItsHostAndProcessAndRemovesOnlyItsOwnFile) {
    TempDir dir;
    const std::string path = dir / "record.txt.lock";
    LockFile first(RealFileSystem(), path);
    ASSERT_EQ(first.TryTake(), 0);
    const std::string content = test::ReadFile(path);
    const std::string holder = HostName() + " " + std::to_string(::getpid()) + " ";
    ASSERT_EQ(content.compare(0, holder.size(), holder), 0) << content;
    // The time this process started, within the run of the tests.
    const long long started = std::atoll(content.c_str() + holder.size());
    EXPECT_LE(started, static_cast<long long>(::time(nullptr)));
    EXPECT_GT(started, static_cast<long long>(::time(nullptr)) - 24 * 3600);
    EXPECT_EQ(content.back(), '\n');
    EXPECT_EQ(LockFileContent(), content);
    // This process is alive: a second holder waits, also in the same process.
    LockFile second(RealFileSystem(), path);
    EXPECT_EQ(second.TryTake(), EEXIST);
    EXPECT_EQ(second.holder(), "host " + HostName() + ", process " + std::to_string(::getpid()));
    // Someone removed the file and another saver made a new one: it is not ours to remove.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    test::WriteFile(path, "elsewhere.example 1\n");
    first.Release();
    EXPECT_EQ(test::ReadFile(path), "elsewhere.example 1\n");
}

}  // namespace
}  // namespace pz::records
