// A crash in the middle of a save that writes a hard-linked log in place (and,
// for the set-aside of a damaged tail, of one that replaces the log): at
// every call that changes the disk, the saver dies, half of that write done.
// The next save then finds every earlier record still in the log, byte for
// byte, bare line feeds and all; a damaged tail is in exactly one file beside
// it, whole; what the dead save tore off is set aside whole too; and a lock
// file the dead saver left is taken over.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::records {
namespace {

using test::TempDir;

constexpr int kCrashed = 99;

// Passes every call to the real system, but the k-th call that changes the
// disk ends the process: a write after half its bytes went in, any other
// call before it is made. Flock, where it is asked to, fails with ENOLCK.
class CrashingFileSystem final : public PosixFileSystem {
public:
    CrashingFileSystem(int k, bool flock) : m_k(k), m_flock(flock) {}
    ssize_t Write(int fd, const void* buf, size_t count) override {
        if (Due()) Die(PosixFileSystem::Write(fd, buf, count / 2));
        return PosixFileSystem::Write(fd, buf, count);
    }
    ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset) override {
        if (Due()) Die(PosixFileSystem::Pwrite(fd, buf, count / 2, offset));
        return PosixFileSystem::Pwrite(fd, buf, count, offset);
    }
    int Ftruncate(int fd, off_t length) override {
        if (Due()) Die(0);
        return PosixFileSystem::Ftruncate(fd, length);
    }
    int Fsync(int fd) override {
        if (Due()) Die(0);
        return PosixFileSystem::Fsync(fd);
    }
    int Link(const char* from, const char* to) override {
        if (Due()) Die(0);
        return PosixFileSystem::Link(from, to);
    }
    int Rename(const char* from, const char* to) override {
        if (Due()) Die(0);
        return PosixFileSystem::Rename(from, to);
    }
    int Unlink(const char* path) override {
        if (Due()) Die(0);
        return PosixFileSystem::Unlink(path);
    }
    int Flock(int fd, int operation) override {
        if (m_flock) return PosixFileSystem::Flock(fd, operation);
        errno = ENOLCK;
        return -1;
    }

private:
    bool Due() { return ++m_calls == m_k; }
    [[noreturn]] static void Die(ssize_t) { ::_exit(kCrashed); }

    int m_k;
    bool m_flock;
    int m_calls = 0;
};

// Earlier records with bare line feeds, as a log edited by hand has them.
std::string BareLineFeedRecords() {
    std::string lf;
    for (char c : std::string(test::kWorkedExample)) {
        if (c != '\r') lf += c;
    }
    std::string log;
    while (log.size() < 20000) log += lf;
    return log;
}

// The contents of the files set aside beside the log, sorted.
std::vector<std::string> SetAside(const TempDir& dir) {
    std::vector<std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("record.txt.damaged-", 0) == 0) {
            contents.push_back(test::ReadFile(entry.path().string()));
        }
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

struct Scene {
    const char* name;
    std::string damage;  // a torn tail behind the earlier records
    bool copiedBefore;   // a save that stopped earlier left its copy beside the log
    bool replaced;       // no second name, CR LF only: the save replaces the log
};

TEST(InPlaceCrash, EveryEarlierRecordSurvivesACrashAtEveryWrite) {
    const std::string bare = BareLineFeedRecords();
    const std::string crLf = NormalizeLineEnds(bare);
    int earlierRecords = 0;
    {
        TempDir probe;
        test::WriteFile(probe / "record.txt", bare);
        earlierRecords = test::Load(probe / "record.txt").passed;
        ASSERT_GT(earlierRecords, 100);
    }
    const std::string torn = std::string(test::kWorkedExample).substr(0, 50);
    const engine::PuzzleState crashing = test::OneDiskWalk(3);
    const engine::PuzzleState next = test::OneDiskWalk(5);
    // The set-aside is the same on the path that replaces the log.
    const std::vector<Scene> scenes = {
        {"earlier records only", "", false, false},
        {"a torn tail behind them", torn, false, false},
        {"a torn tail already copied beside the log", torn, true, false},
        {"replaced: a torn tail behind them", torn, false, true},
        {"replaced: a torn tail already copied beside the log", torn, true, true}};
    for (bool flock : {true, false}) {
        SCOPED_TRACE(flock ? "under flock" : "under the lock file");
        for (const Scene& scene : scenes) {
            SCOPED_TRACE(scene.name);
            const std::string& earlier = scene.replaced ? crLf : bare;
            int k = 1;
            for (;; ++k) {
                SCOPED_TRACE("crash at call " + std::to_string(k));
                ASSERT_LT(k, 1000) << "the save never completes";
                TempDir dir;
                const std::string log = dir / "record.txt";
                test::WriteFile(log, earlier + scene.damage);
                if (!scene.replaced) {
                    ASSERT_EQ(::link(log.c_str(), (dir / "record.link").c_str()), 0);
                }
                if (scene.copiedBefore) test::WriteFile(log + ".damaged-20261217-101500", torn);

                const pid_t pid = ::fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    CrashingFileSystem fs(k, flock);
                    ::_exit(static_cast<int>(test::SaveRecordToFile(log, crashing, fs)));
                }
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                ASSERT_TRUE(WIFEXITED(status));
                const bool crashed = WEXITSTATUS(status) == kCrashed;
                if (!crashed) {
                    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(SaveResult::Saved));
                }

                // What the dead save left: the earlier bytes, and behind them
                // what its write had got to.
                const std::string left = test::ReadFile(log);
                ASSERT_EQ(left.compare(0, earlier.size(), earlier), 0)
                    << "the crash changed the earlier records";
                const std::string behind = left.substr(earlier.size());
                const LoadOutcome leftLoad = test::Load(log);

                // A lock file the dead saver was writing names no holder; it
                // is taken over once 10 s old, which it is made to be.
                if (test::Exists(log + ".lock")) {
                    const std::string held = test::ReadFile(log + ".lock");
                    if (held.empty() || held.back() != '\n') test::AgeBy(log + ".lock", 60);
                }
                // The next save, on the same file system, finds and mends it.
                test::NoFlockFileSystem noFlock(ENOLCK);
                const SaveReport report =
                    SaveGameRecord(log, next, {}, flock ? RealFileSystem() : noFlock);
                ASSERT_TRUE(report.saved()) << report.Reason();
                const std::string after = test::ReadFile(log);
                EXPECT_EQ(after.compare(0, earlier.size(), earlier), 0);
                const LoadOutcome out = test::Load(log);
                EXPECT_EQ(out.reason, StopReason::EndOfFile) << Describe(out.reason);
                std::vector<std::string> expected;
                if (!scene.damage.empty()) expected.push_back(scene.damage);
                if (leftLoad.stoppedEarly()) {
                    EXPECT_EQ(leftLoad.failed.startOffset,
                              static_cast<std::int64_t>(earlier.size()));
                    EXPECT_EQ(after, earlier + test::RecordOf(next));
                    if (behind != scene.damage) expected.push_back(behind);
                    EXPECT_EQ(out.passed, earlierRecords + 1);
                } else {
                    // The dead save's record was whole: it stays.
                    EXPECT_EQ(after, left + test::RecordOf(next));
                    EXPECT_EQ(out.passed, leftLoad.passed + 1);
                }
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(SetAside(dir), expected)
                    << "each set-aside must leave one whole copy, and only one";
                EXPECT_FALSE(test::Exists(log + ".lock")) << "the dead saver's lock is still there";
                if (!scene.replaced) {
                    EXPECT_EQ(test::Stat(log).st_ino, test::Stat(dir / "record.link").st_ino);
                }
                if (HasFailure()) return;
                if (!crashed) break;
            }
            EXPECT_GT(k, 2) << "the crash points did not cover the save";
        }
    }
}

}  // namespace
}  // namespace pz::records
