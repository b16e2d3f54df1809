// Saving when the system lets us down: a failing or short file operation at
// every point of a save, a file size limit, a full file system and a process
// killed mid-save. Whatever happens, the log holds either its old content or
// the old content followed by the new game record, and keeps its mode; also
// when it is written in place because it cannot be replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"
#include "records/TokenReader.h"

namespace pz::records {
namespace {

using test::SaveRecordToFile;
using test::TempDir;

constexpr mode_t kLogMode = 0640;

// Earlier content larger than one copy chunk, with bare LF and CR LF lines,
// that loads to its end and whose last total has no line end after it.
std::string OldContent() {
    std::string old = "1\n3\n1 . . .\n. . 1 .\n. . . 1\n3\n\n";
    while (old.size() < 70000) old += test::kWorkedExample;
    old += "2\n8\n12 .. .. ..\n.2 .. .1 ..\n.. .2 .1 ..\n.. .2 .. .1\n.. .. .2 .1\n"
           ".. .1 .2 ..\n.. .1 .. .2\n.. .. .. 12\n10";
    return old;
}

// The same content as the writer would leave it: CR LF line ends only, so an
// in-place save only appends. It does not end in white space.
std::string CrLfContent() { return NormalizeLineEnds(OldContent()); }

engine::PuzzleState NewGame() {
    engine::Table best;
    engine::PuzzleState start;
    start.InitTables();
    best = start.m_best;
    return test::RandomGame(12, 200, 7, best);
}

// What the log may hold after a save: `before` untouched, or `after`; or,
// written in place on a disk without room for the CRs its bare line feeds
// gain, `appended`: the old content as it was with the record behind it.
struct Expectation {
    std::string before;
    std::string after;
    std::string appended;
};

// Where the old content does not end in white space, a line end goes before the record.
Expectation Expect(const std::string& old, const engine::PuzzleState& game) {
    const bool endsInSpace = !old.empty() && IsSpace(static_cast<unsigned char>(old.back()));
    const std::string gap = old.empty() || endsInSpace ? "" : "\r\n";
    const std::string record = FormatGameRecord(game.m_nDisks, game.m_history, game.m_pos[0]);
    return {old, NormalizeLineEnds(old) + gap + record, old + gap + record};
}

// A second name of the log, where a scene gives it one.
constexpr const char* kOtherName = "record.link";

// Checks the log after a save that reported `result`; returns the problems found.
std::string CheckLog(const std::string& dir, const Expectation& e, SaveResult result,
                     bool allowStaleTemp = false) {
    std::string problems;
    const std::string path = dir + "/record.txt";
    const std::string content = test::ReadFile(path);
    const std::string other = dir + "/" + kOtherName;
    if (test::Exists(other)) {
        const struct stat a = test::Stat(path);
        const struct stat b = test::Stat(other);
        if (a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
            problems += "the log's two names were split\n";
        }
    }
    const bool saved = result == SaveResult::Saved || result == SaveResult::SavedNotDurable;
    if (saved ? content != e.after && content != e.appended : content != e.before) {
        problems += std::string("after ") + test::Name(result) + " the log holds " +
                    std::to_string(content.size()) +
                    " bytes, neither its old content nor old content + new record\n";
    }
    if ((test::Stat(path).st_mode & 07777) != kLogMode) problems += "the log's mode changed\n";
    if (!allowStaleTemp) {
        std::vector<std::string> others;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "record.txt" && name != kOtherName) others.push_back(name);
        }
        if (!others.empty()) problems += "left behind: " + others.front() + "\n";
    }
    return problems;
}

// Passes every call to the real system, except that the k-th one fails, or
// (for writes) is cut short, or is interrupted.
class FaultyFileSystem final : public FileSystem {
public:
    enum class Fault { Fail, ShortThenFull, ShortOnly, Interrupt };
    // With refuseNewFiles, no file can be created, as in a directory the
    // player may not write into.
    FaultyFileSystem(int k, Fault fault, bool refuseNewFiles = false)
        : m_k(k), m_fault(fault), m_refuseNewFiles(refuseNewFiles) {}

    int Open(const char* path, int flags, mode_t mode) override {
        if (Trip(false)) return Fail(EIO);
        if (m_refuseNewFiles && (flags & O_CREAT) != 0) return Fail(EACCES);
        return m_real.Open(path, flags, mode);
    }
    ssize_t Read(int fd, void* buf, size_t count) override {
        if (Trip(true)) {
            if (m_fault == Fault::Interrupt) return Fail(EINTR);
            if (m_fault == Fault::Fail) return Fail(EIO);
            return m_real.Read(fd, buf, count / 2 + 1 < count ? count / 2 + 1 : count);
        }
        return m_real.Read(fd, buf, count);
    }
    ssize_t Pread(int fd, void* buf, size_t count, off_t offset) override {
        if (Trip(true)) {
            if (m_fault == Fault::Interrupt) return Fail(EINTR);
            if (m_fault == Fault::Fail) return Fail(EIO);
            return m_real.Pread(fd, buf, count / 2 + 1 < count ? count / 2 + 1 : count, offset);
        }
        return m_real.Pread(fd, buf, count, offset);
    }
    ssize_t Write(int fd, const void* buf, size_t count) override {
        if (m_full) return Fail(ENOSPC);
        if (Trip(true)) {
            if (m_fault == Fault::Interrupt) return Fail(EINTR);
            if (m_fault == Fault::Fail) return Fail(ENOSPC);
            m_full = m_fault == Fault::ShortThenFull;
            return m_real.Write(fd, buf, count / 2);
        }
        return m_real.Write(fd, buf, count);
    }
    ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset) override {
        if (m_full) {
            // A full disk still takes bytes over the ones the file already has.
            struct stat st {};
            if (m_real.Fstat(fd, &st) != 0 || offset >= st.st_size) return Fail(ENOSPC);
            const size_t room = static_cast<size_t>(st.st_size - offset);
            return m_real.Pwrite(fd, buf, std::min(count, room), offset);
        }
        if (Trip(true)) {
            if (m_fault == Fault::Interrupt) return Fail(EINTR);
            if (m_fault == Fault::Fail) return Fail(ENOSPC);
            m_full = m_fault == Fault::ShortThenFull;
            return m_real.Pwrite(fd, buf, count / 2, offset);
        }
        return m_real.Pwrite(fd, buf, count, offset);
    }
    int Ftruncate(int fd, off_t length) override {
        return Trip(false) ? Fail(EIO) : m_real.Ftruncate(fd, length);
    }
    int Fstat(int fd, struct stat* st) override {
        return Trip(false) ? Fail(EIO) : m_real.Fstat(fd, st);
    }
    int Fchmod(int fd, mode_t mode) override {
        return Trip(false) ? Fail(EPERM) : m_real.Fchmod(fd, mode);
    }
    int Fchown(int fd, uid_t uid, gid_t gid) override {
        return Trip(false) ? Fail(EPERM) : m_real.Fchown(fd, uid, gid);
    }
    int Fsync(int fd) override { return Trip(false) ? Fail(EIO) : m_real.Fsync(fd); }
    int Close(int fd) override {
        if (Trip(false)) {
            m_real.Close(fd);  // Linux frees the descriptor even when close reports an error
            return Fail(EIO);
        }
        return m_real.Close(fd);
    }
    int Rename(const char* from, const char* to) override {
        return Trip(false) ? Fail(EXDEV) : m_real.Rename(from, to);
    }
    int Unlink(const char* path) override { return Trip(false) ? Fail(EIO) : m_real.Unlink(path); }
    int Link(const char* from, const char* to) override {
        return Trip(false) ? Fail(EIO) : m_real.Link(from, to);
    }
    int Flock(int fd, int operation) override {
        return Trip(false) ? Fail(EIO) : m_real.Flock(fd, operation);
    }
    int LockExclusive(int fd, std::chrono::milliseconds wait) override {
        return Trip(false) ? Fail(EIO) : m_real.LockExclusive(fd, wait);
    }
    ssize_t Readlink(const char* path, char* buf, size_t size) override {
        return Trip(false) ? Fail(EIO) : m_real.Readlink(path, buf, size);
    }
    int Lstat(const char* path, struct stat* st) override {
        return Trip(false) ? Fail(EIO) : m_real.Lstat(path, st);
    }
    int Stat(const char* path, struct stat* st) override {
        return Trip(false) ? Fail(EIO) : m_real.Stat(path, st);
    }
    int Access(const char* path, int mode) override {
        return Trip(false) ? Fail(EIO) : m_real.Access(path, mode);
    }
    int ListDirectory(const char* path, std::vector<std::string>& names) override {
        return Trip(false) ? Fail(EIO) : m_real.ListDirectory(path, names);
    }
    int Kill(pid_t pid, int signal) override {
        return Trip(false) ? Fail(EPERM) : m_real.Kill(pid, signal);
    }

    bool reached() const { return m_calls >= m_k; }

private:
    // Counts the calls this fault kind applies to; true at the k-th.
    bool Trip(bool readOrWrite) {
        const bool counts = m_fault == Fault::Fail || readOrWrite;
        if (!counts) return false;
        return ++m_calls == m_k;
    }
    static int Fail(int error) {
        errno = error;
        return -1;
    }

    PosixFileSystem& m_real = RealFileSystem();
    int m_k;
    Fault m_fault;
    bool m_refuseNewFiles;
    int m_calls = 0;
    bool m_full = false;
};

// The logs a save meets: one it replaces, and ones it must write in place
// because no file can be made beside them or because they have a second name.
// Both kinds of earlier content, with bare line feeds and with CR LF only, are
// only appended to in place; replaced, the bare line feeds gain their CRs.
struct Scene {
    const char* name;
    std::string old;
    bool refuseNewFiles;
    bool hardLinked;
    bool inPlace;
};

std::vector<Scene> Scenes() {
    return {{"replaced", OldContent(), false, false, false},
            {"no file beside it, bare line feeds", OldContent(), true, false, true},
            {"no file beside it, CR LF", CrLfContent(), true, false, true},
            {"hard-linked, bare line feeds", OldContent(), false, true, true},
            {"hard-linked, CR LF", CrLfContent(), false, true, true}};
}

void SetUpScene(const TempDir& dir, const Scene& scene) {
    test::WriteFile(dir / "record.txt", scene.old, kLogMode);
    if (scene.hardLinked) {
        ASSERT_EQ(::link((dir / "record.txt").c_str(), (dir / kOtherName).c_str()), 0);
    }
}

void FailEveryOperation(const Scene& scene) {
    const std::string& old = scene.old;
    const engine::PuzzleState game = NewGame();
    const Expectation e = Expect(old, game);
    using Fault = FaultyFileSystem::Fault;
    for (Fault fault : {Fault::Fail, Fault::ShortThenFull, Fault::ShortOnly, Fault::Interrupt}) {
        int failedSaves = 0;
        int k = 1;
        for (;; ++k) {
            SCOPED_TRACE("fault kind " + std::to_string(static_cast<int>(fault)) + ", call " +
                         std::to_string(k));
            TempDir dir;
            SetUpScene(dir, scene);
            FaultyFileSystem fs(k, fault, scene.refuseNewFiles);
            const SaveResult result = SaveRecordToFile(dir / "record.txt", game, fs);
            EXPECT_EQ(CheckLog(dir.path(), e, result), "");
            if (!fs.reached()) {
                EXPECT_EQ(result, SaveResult::Saved) << "a save without any fault must succeed";
                break;
            }
            if (fault == Fault::ShortOnly || fault == Fault::Interrupt) {
                EXPECT_EQ(result, SaveResult::Saved) << "a short or interrupted call is no failure";
            }
            failedSaves += result == SaveResult::Failed || result == SaveResult::LeftAlone;
            ASSERT_LT(k, 10000) << "the save never completes";
        }
        EXPECT_GT(k, 3);
        if (fault == Fault::Fail || fault == Fault::ShortThenFull) {
            EXPECT_GT(failedSaves, 0);
        }
    }
}

TEST(SaveFaults, EveryFailingOrShortOperationLeavesOldOrNewLog) {
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        FailEveryOperation(scene);
    }
}

// The save in a child whose files may not grow beyond `limit` bytes. Whether
// SIGXFSZ is ignored or left at its default action, which kills, the save
// must live to say that it failed, and leave no temporary file behind.
void SweepFileSizeLimit(bool ignoreSignal, const Scene& scene) {
    const std::string& old = scene.old;
    const engine::PuzzleState game = NewGame();
    const Expectation e = Expect(old, game);
    const std::int64_t before = static_cast<std::int64_t>(e.before.size());
    const std::int64_t normalized = static_cast<std::int64_t>(NormalizeLineEnds(old).size());
    const std::int64_t appended = static_cast<std::int64_t>(e.appended.size());
    const std::int64_t after = static_cast<std::int64_t>(e.after.size());
    std::vector<std::int64_t> limits = {0, 1, 4096, 65536, 65537};
    for (std::int64_t base : {before, normalized, appended, after}) {
        for (std::int64_t delta = -3; delta <= 3; ++delta) limits.push_back(base + delta);
    }
    for (int i = 1; i < 16; ++i) limits.push_back(normalized + (after - normalized) * i / 16);

    for (std::int64_t limit : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit) +
                     (ignoreSignal ? ", SIGXFSZ ignored" : ", SIGXFSZ default"));
        TempDir dir;
        SetUpScene(dir, scene);
        int exitCode = -1;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
            const rlimit lim{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            // Call 0 never comes: no fault, only what the scene refuses.
            FaultyFileSystem fs(0, FaultyFileSystem::Fault::Fail, scene.refuseNewFiles);
            ::_exit(static_cast<int>(SaveRecordToFile(dir / "record.txt", game, fs)));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // In place, the save only appends, which needs fewer bytes than a
        // copy whose bare line feeds gained their CRs.
        const bool fits = limit >= (scene.inPlace ? appended : after);
        ASSERT_TRUE(WIFEXITED(status)) << "the save died of signal " << WTERMSIG(status);
        exitCode = WEXITSTATUS(status);
        if (fits) {
            EXPECT_EQ(exitCode, static_cast<int>(SaveResult::Saved));
            EXPECT_EQ(CheckLog(dir.path(), e, SaveResult::Saved), "");
        } else {
            // In place, a save that would not fit must not begin; replacing,
            // its temporary file goes again.
            EXPECT_EQ(exitCode, static_cast<int>(SaveResult::Failed));
            EXPECT_EQ(CheckLog(dir.path(), e, SaveResult::Failed), "");
        }
    }
}

TEST(SaveFaults, FileSizeLimitWithSignalIgnored) {
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        SweepFileSizeLimit(true, scene);
    }
}

TEST(SaveFaults, FileSizeLimitWithSignalAtItsDefaultDoesNotKillTheSave) {
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        SweepFileSizeLimit(false, scene);
    }
}

// Mounts a small tmpfs on dir inside a private mount namespace of this (child) process.
bool MountSmallTmpfs(const std::string& dir, const char* options, std::string& why) {
    if (::unshare(CLONE_NEWNS) != 0) {
        why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("making mounts private: ") + std::strerror(errno);
        return false;
    }
    if (::mount("pz-records-test", dir.c_str(), "tmpfs", 0, options) != 0) {
        why = std::string("mount tmpfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

constexpr const char* kSkip = "skip: ";

// Runs body in a child process with a tmpfs of `size` mounted on mountPoint,
// seen by that child alone. Where no small tmpfs can be mounted here, the
// report's failures begin with kSkip and say why.
test::ChildReport OnSmallTmpfs(const TempDir& mountPoint, const char* size,
                               const std::function<void(std::string& failures)>& body) {
    const std::string options = std::string("size=") + size + ",mode=0755";
    return test::RunInChild([&](std::string& failures) {
        std::string why;
        if (!MountSmallTmpfs(mountPoint.path(), options.c_str(), why)) {
            failures = kSkip + why;
            return;
        }
        body(failures);
    });
}

TEST(SaveFaults, FullFileSystemAtEveryPage) {
    TempDir mountPoint;
    const std::string old = OldContent();
    const engine::PuzzleState game = NewGame();
    const Expectation e = Expect(old, game);
    const std::int64_t pagesForNew = static_cast<std::int64_t>((e.after.size() + 4095) / 4096);
    const test::ChildReport report = OnSmallTmpfs(mountPoint, "512k", [&](std::string& failures) {
        const std::string dir = mountPoint.path() + "/d";
        int saved = 0;
        int failed = 0;
        for (std::int64_t freePages = 0; freePages <= pagesForNew + 2; ++freePages) {
            ::mkdir(dir.c_str(), 0755);
            test::WriteFile(dir + "/record.txt", old, kLogMode);
            // Fill every page, then hand back exactly freePages of them.
            const std::string filler = mountPoint.path() + "/filler";
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const std::string page(4096, 'f');
            off_t size = 0;
            while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size()))
                size += 4096;
            CHILD_CHECK(failures, ::ftruncate(fd, size - freePages * 4096) == 0);
            ::close(fd);
            const SaveResult result = SaveRecordToFile(dir + "/record.txt", game);
            const std::string problems = CheckLog(dir, e, result);
            if (!problems.empty()) {
                failures += "with " + std::to_string(freePages) + " free pages: " + problems;
            }
            saved += result == SaveResult::Saved;
            failed += result == SaveResult::Failed;
            ::unlink(filler.c_str());
            ::unlink((dir + "/record.txt").c_str());
        }
        CHILD_CHECK(failures, saved > 0);
        CHILD_CHECK(failures, failed > 0);

        // No inode left for the temporary file: the log, which is there, is written in place.
        CHILD_CHECK(failures, ::umount(mountPoint.path().c_str()) == 0);
        CHILD_CHECK(failures, ::mount("pz-records-test", mountPoint.path().c_str(), "tmpfs", 0,
                                      "size=512k,nr_inodes=2,mode=0755") == 0);
        test::WriteFile(mountPoint.path() + "/record.txt", old, kLogMode);
        const SaveResult result = SaveRecordToFile(mountPoint.path() + "/record.txt", game);
        CHILD_CHECK(failures, result == SaveResult::Saved);
        const std::string problems = CheckLog(mountPoint.path(), e, result);
        if (!problems.empty()) failures += "without inodes: " + problems;
    });
    if (report.failures.rfind(kSkip, 0) == 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here, so no full file system: "
                     << report.failures;
    }
    EXPECT_TRUE(report.exited) << "child died with signal " << report.signal;
    EXPECT_EQ(report.failures, "");
}

// Passes every call to the real system, except that writes into a new file
// fail with `error` once `room` bytes have gone into new files: a disk with
// less free space than the log. Bytes written over or after the end of an
// existing file go in, as far as the record itself fits.
class NoRoomFileSystem final : public PosixFileSystem {
public:
    NoRoomFileSystem(std::size_t room, int error) : m_room(room), m_error(error) {}
    ssize_t Write(int fd, const void* buf, size_t count) override {
        if (m_room == 0) {
            errno = m_error;
            return -1;
        }
        const ssize_t put = PosixFileSystem::Write(fd, buf, std::min(count, m_room));
        if (put > 0) m_room -= static_cast<std::size_t>(put);
        return put;
    }

private:
    std::size_t m_room;
    int m_error;
};

// Checks that the log at path holds `expected` and loads to its end with
// `records` game records; returns the problems found.
std::string CheckLoadsWhole(const std::string& path, const std::string& expected, int records) {
    std::string problems;
    if (test::ReadFile(path) != expected) problems += "the log is not old content + record\n";
    engine::PuzzleState s;
    s.InitTables();
    const LoadOutcome out = LoadRecordsFromFile(path, s);
    if (out.reason != StopReason::EndOfFile) problems += std::string(Describe(out.reason)) + "\n";
    if (out.passed != records) problems += std::to_string(out.passed) + " records passed\n";
    return problems;
}

// A game priced with the best counts that logs of worked examples leave.
engine::PuzzleState GameAfterWorkedExamples() {
    engine::PuzzleState start;
    start.InitTables();
    engine::Table best = start.m_best;
    best[2] = 10;
    return test::RandomGame(12, 200, 7, best);
}

// A valid log with CR LF line ends as the writer leaves it, and the same with
// bare line feeds, which a save that replaces the log turns into CR LF and a
// save in place leaves as they are.
std::string ValidLog(int copies, bool bareLineFeeds) {
    std::string log;
    for (int i = 0; i < copies; ++i) log += test::kWorkedExample;
    if (!bareLineFeeds) return log;
    std::string lf;
    for (char c : log) {
        if (c != '\r') lf += c;
    }
    return lf;
}

TEST(SaveFaults, NoRoomForASecondCopyAppendsInPlace) {
    const engine::PuzzleState game = GameAfterWorkedExamples();
    const std::string record = FormatGameRecord(game.m_nDisks, game.m_history, game.m_pos[0]);
    for (int error : {ENOSPC, EDQUOT}) {
        for (bool bare : {false, true}) {
            SCOPED_TRACE(std::string(error == ENOSPC ? "ENOSPC" : "EDQUOT") +
                         (bare ? ", bare line feeds" : ", CR LF"));
            TempDir dir;
            constexpr int kCopies = 360;  // about 41 KB
            const std::string old = ValidLog(kCopies, bare);
            test::WriteFile(dir / "record.txt", old, kLogMode);
            // Room for less than half the log, but for far more than the record.
            NoRoomFileSystem fs(old.size() / 2, error);
            EXPECT_EQ(SaveRecordToFile(dir / "record.txt", game, fs), SaveResult::Saved);
            // In place: the old bytes as they were, bare line feeds and all.
            EXPECT_EQ(CheckLoadsWhole(dir / "record.txt", old + record, kCopies + 1), "");
            EXPECT_EQ(test::Stat(dir / "record.txt").st_mode & 07777, kLogMode);
            EXPECT_EQ(dir.OtherEntries({"record.txt"}), std::vector<std::string>{})
                << "the partial copy was left behind";
        }
    }
}

// A disk with room for the record alone, not for the carriage returns that a
// log with bare line feeds would gain: writes past `room` bytes beyond the
// log's old end fail, in new files and in the log alike.
class RecordOnlyRoomFileSystem final : public PosixFileSystem {
public:
    RecordOnlyRoomFileSystem(off_t oldSize, std::size_t room) : m_end(oldSize + static_cast<off_t>(room)) {}
    ssize_t Write(int, const void*, size_t) override {
        errno = ENOSPC;
        return -1;
    }
    ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset) override {
        if (offset + static_cast<off_t>(count) > m_end) {
            errno = ENOSPC;
            return -1;
        }
        return PosixFileSystem::Pwrite(fd, buf, count, offset);
    }

private:
    off_t m_end;
};

TEST(SaveFaults, ALogWithBareLineFeedsOnANearlyFullDiskStillGetsTheRecord) {
    const engine::PuzzleState game = GameAfterWorkedExamples();
    const std::string record = FormatGameRecord(game.m_nDisks, game.m_history, game.m_pos[0]);
    TempDir dir;
    constexpr int kCopies = 360;
    const std::string old = ValidLog(kCopies, true);
    test::WriteFile(dir / "record.txt", old, kLogMode);
    RecordOnlyRoomFileSystem fs(static_cast<off_t>(old.size()), record.size());
    const SaveReport report = SaveGameRecord(dir / "record.txt", game, {}, fs);
    EXPECT_EQ(report.result, SaveResult::Saved) << report.Reason();
    // Its line ends as they were, and the record behind them.
    EXPECT_EQ(CheckLoadsWhole(dir / "record.txt", old + record, kCopies + 1), "");
    EXPECT_EQ(dir.OtherEntries({"record.txt"}), std::vector<std::string>{});
}

// In place, a large log with bare line feeds keeps them, byte for byte, and
// the record is only appended; the loader reads both kinds of line end alike.
TEST(SaveFaults, InPlaceALargeLogWithBareLineFeedsKeepsThemAndGetsTheRecord) {
    const engine::PuzzleState game = GameAfterWorkedExamples();
    const std::string record = FormatGameRecord(game.m_nDisks, game.m_history, game.m_pos[0]);
    constexpr int kCopies = 150000;  // 17 MB
    const std::string old = ValidLog(1, true) + ValidLog(kCopies - 1, false);
    TempDir dir;
    test::WriteFile(dir / "record.txt", old, kLogMode);
    ASSERT_EQ(::link((dir / "record.txt").c_str(), (dir / kOtherName).c_str()), 0);
    EXPECT_EQ(SaveRecordToFile(dir / "record.txt", game), SaveResult::Saved);
    EXPECT_EQ(CheckLoadsWhole(dir / "record.txt", old + record, kCopies + 1), "");
}

// The same on a real, small file system, where the log takes most of the space.
TEST(SaveFaults, LogLargerThanTheFreeSpaceOfASmallTmpfs) {
    TempDir mountPoint;
    const engine::PuzzleState game = GameAfterWorkedExamples();
    const std::string record = FormatGameRecord(game.m_nDisks, game.m_history, game.m_pos[0]);
    constexpr int kCopies = 5200;  // about 600 KB on a file system of 1 MB
    const std::string old = ValidLog(kCopies, false);
    const test::ChildReport report = OnSmallTmpfs(mountPoint, "1m", [&](std::string& failures) {
        const std::string path = mountPoint.path() + "/record.txt";
        test::WriteFile(path, old, kLogMode);
        struct statvfs fsStat {};
        CHILD_CHECK(failures, ::statvfs(mountPoint.path().c_str(), &fsStat) == 0);
        CHILD_CHECK(failures, fsStat.f_bavail * fsStat.f_frsize < old.size());
        CHILD_CHECK(failures, SaveRecordToFile(path, game) == SaveResult::Saved);
        failures += CheckLoadsWhole(path, old + record, kCopies + 1);
        const auto entries = std::filesystem::directory_iterator(mountPoint.path());
        CHILD_CHECK(failures, std::distance(begin(entries), end(entries)) == 1);
    });
    if (report.failures.rfind(kSkip, 0) == 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (the file-system fault above covers the "
                        "same path): "
                     << report.failures;
    }
    EXPECT_TRUE(report.exited) << "child died with signal " << report.signal;
    EXPECT_EQ(report.failures, "");
}

TEST(SaveFaults, KilledAtRandomMomentsDuringRepeatedSaves) {
    const std::uint64_t seed = test::SeedFromEnvironment(0xdead5eed);
    SCOPED_TRACE(test::SeedNote(seed));
    std::mt19937_64 rng(seed);
    // Valid earlier content, large enough that a save takes a while.
    std::string old;
    while (old.size() < 600000) old += test::kWorkedExample;
    engine::Table best = pz::test::FreshGame(0).m_best;
    best[2] = 10;  // what the earlier content leaves
    std::vector<engine::PuzzleState> games;
    std::vector<std::string> prefixes = {old};
    for (int i = 0; i < 24; ++i) {
        games.push_back(
            test::RandomGame(1 + i % 32, 10 + i, seed + static_cast<std::uint64_t>(i), best));
        const engine::PuzzleState& g = games.back();
        prefixes.push_back(prefixes.back() + FormatGameRecord(g.m_nDisks, g.m_history, g.m_pos[0]));
    }
    TempDir dir;
    // One uninterrupted run first: it must end with every record, and its
    // length spreads the kills below over the whole sequence of saves.
    test::WriteFile(dir / "record.txt", old, kLogMode);
    const auto started = std::chrono::steady_clock::now();
    for (const engine::PuzzleState& g : games)
        ASSERT_EQ(SaveRecordToFile(dir / "record.txt", g), SaveResult::Saved);
    const auto runMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count();
    ASSERT_EQ(test::ReadFile(dir / "record.txt"), prefixes.back());
    const std::uint64_t killWindow = static_cast<std::uint64_t>(runMicroseconds) * 11 / 10 + 1;
    int staleTemps = 0;
    std::vector<pid_t> children;
    std::vector<int> reached(prefixes.size(), 0);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::WriteFile(dir / "record.txt", old, kLogMode);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (const engine::PuzzleState& g : games) {
                if (SaveRecordToFile(dir / "record.txt", g) != SaveResult::Saved) ::_exit(1);
            }
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(rng() % killWindow));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
            << "a save failed without any fault";

        const std::string content = test::ReadFile(dir / "record.txt");
        std::size_t j = 0;
        while (j < prefixes.size() && prefixes[j] != content) ++j;
        ASSERT_LT(j, prefixes.size())
            << "the log holds " << content.size()
            << " bytes that are not the old content followed by whole records";
        ++reached[j];
        EXPECT_EQ(test::Stat(dir / "record.txt").st_mode & 07777, kLogMode);
        engine::PuzzleState s;
        s.InitTables();
        const LoadOutcome out = LoadRecordsFromFile(dir / "record.txt", s);
        EXPECT_EQ(out.reason, StopReason::EndOfFile) << Describe(out.reason);
        EXPECT_EQ(out.passed, static_cast<int>(old.size() / 116 + j));
        // Each save first clears what killed saves left over a minute ago (the
        // files are aged below as if that minute had passed), and a child
        // killed before that has made no file of its own: so at most one
        // temporary file remains, made by one of the children killed so far.
        children.push_back(pid);
        const std::vector<std::string> left = dir.OtherEntries({"record.txt"});
        EXPECT_LE(left.size(), 1u);
        for (const std::string& name : left) {
            bool known = false;
            for (pid_t child : children) {
                known = known || name.rfind(".record.txt." + std::to_string(child) + ".", 0) == 0;
            }
            EXPECT_TRUE(known) << "unexpected file " << name;
            test::AgeBy(dir / name, 120);
        }
        staleTemps += static_cast<int>(left.size());
    }
    ASSERT_EQ(SaveRecordToFile(dir / "record.txt", games[0]), SaveResult::Saved);
    EXPECT_EQ(dir.OtherEntries({"record.txt"}), std::vector<std::string>{});
    int distinct = 0;
    for (int count : reached) distinct += count > 0;
    EXPECT_GT(distinct, 3) << "the kills did not land at varied points";
    RecordProperty("stale_temporary_files", staleTemps);
}

TEST(SaveFaults, StaleTemporaryFilesOfEndedProcessesOnlyAreRemoved) {
    TempDir dir;
    test::WriteFile(dir / "record.txt", test::kWorkedExample, kLogMode);
    // A process that has ended, and one that still runs.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string endedPid = std::to_string(ended);
    const std::string gone = ".record.txt." + endedPid + ".3.tmp";
    const std::string busy = ".record.txt." + std::to_string(running) + ".1.tmp";
    // All but the young one are old enough to be taken if they were ours and abandoned.
    const std::string young = ".record.txt." + endedPid + ".4.tmp";
    const std::vector<std::string> keep = {busy,
                                           ".record.txt.x1.tmp",
                                           ".record.txt.7",
                                           "notes.tmp",
                                           ".record.txt." + endedPid + ".tmp",
                                           ".record.txt." + endedPid + "..tmp",
                                           ".record.txt." + endedPid + ".3x.tmp",
                                           ".record.txt." + endedPid + ".3.tmp.bak",
                                           ".record.txt.-" + endedPid + ".3.tmp"};
    test::WriteFile(dir / gone, "partial");
    test::AgeBy(dir / gone, 120);
    for (const std::string& name : keep) {
        test::WriteFile(dir / name, "other");
        test::AgeBy(dir / name, 120);
    }
    test::WriteFile(dir / young, "other");
    test::AgeBy(dir / young, 30);
    // A link named like one of ours is not ours.
    const std::string linked = ".record.txt." + endedPid + ".5.tmp";
    ASSERT_EQ(::symlink("notes.tmp", (dir / linked).c_str()), 0);
    test::AgeBy(dir / linked, 120);

    EXPECT_EQ(SaveRecordToFile(dir / "record.txt", NewGame()), SaveResult::Saved);
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    EXPECT_FALSE(test::Exists(dir / gone));
    for (const std::string& name : keep) EXPECT_EQ(test::ReadFile(dir / name), "other") << name;
    EXPECT_EQ(test::ReadFile(dir / young), "other");
    EXPECT_TRUE(S_ISLNK(test::LStat(dir / linked).st_mode));
}

}  // namespace
}  // namespace pz::records
