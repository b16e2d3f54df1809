// Logs the player may not read or write: left exactly as they are, while play
// goes on. Run as an unprivileged user (the child drops to nobody when the
// suite runs as root), and as root, which must respect a read-only log too.
// And logs the player may write although they cannot be replaced, or whose
// name is not a file yet: saved all the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Games.h"
#include "Recorders.h"
#include "TestSupport.h"
#include "records/FileRecordLog.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::records {
namespace {

using test::SaveRecordToFile;
using test::TempDir;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr uid_t kOther = 12345;  // a user and group the player is not
const std::string kOld = "1\r\n3\r\n1 . . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n";

// Plays one disk 0 -> 2 -> 3 (3 moves, beating 8) with the log at path.
void PlayOneDiskGame(const std::string& path, std::string& failures) {
    FileRecordLog log(path);
    pz::test::RecordingMessenger messages;
    engine::PlayServices io{messages, log};
    engine::PuzzleState s;
    engine::StartPlay(s, io);
    pz::test::PickAndPut(s, 1, 2, io);
    pz::test::PickAndPut(s, 1, 3, io);
    CHILD_CHECK(failures, (messages.shown == std::vector<std::string>{"n=1", "n=1: 3"}));
    CHILD_CHECK(failures, s.m_best[1] == 3);
    // Play goes on: a new game starts and moves as usual.
    engine::ChooseDiskCount(s, 2, messages);
    pz::test::PickAndPut(s, 1, 1, io);
    CHILD_CHECK(failures, s.m_pos[0] == 1);
}

void WriteAs(const std::string& path, const std::string& bytes, mode_t mode, uid_t uid, gid_t gid) {
    test::WriteFile(path, bytes, mode);
    if (::geteuid() == 0 && ::chown(path.c_str(), uid, gid) != 0)
        throw std::runtime_error("chown failed");
    ::chmod(path.c_str(), mode);  // chown may have cleared set-id bits
}

bool CanReadDespiteMode(const std::string& dir) {
    const std::string probe = dir + "/probe";
    test::WriteFile(probe, "x", 0200);
    const int fd = ::open(probe.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return fd >= 0;
}

TEST(Permissions, UnprivilegedPlayerLeavesLogsItMayNotWriteAlone) {
    TempDir top;
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const std::string home = top / "home";
    const std::string locked = top / "locked";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const uid_t uid = root ? kNobody : ::geteuid();
    const gid_t gid = root ? kNogroup : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);
        ASSERT_EQ(::chown(locked.c_str(), uid, gid), 0);
    }
    WriteAs(home + "/readonly.txt", kOld, 0444, uid, gid);
    WriteAs(home + "/writeonly.txt", kOld, 0200, uid, gid);
    // Only root can give the player's directory a file that someone else owns.
    if (root) WriteAs(home + "/rootowned.txt", kOld, 0644, 0, 0);
    WriteAs(locked + "/record.txt", kOld, 0644, uid, gid);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);

    const test::ChildReport report = test::RunInChild([&](std::string& failures) {
        if (root) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
                failures = std::string("skip: cannot become nobody: ") + std::strerror(errno);
                return;
            }
        }
        if (CanReadDespiteMode(home)) {
            failures =
                "skip: this user reads files whose mode forbids it, so it is not unprivileged";
            return;
        }
        engine::PuzzleState s = pz::test::FreshGame(1);
        s.m_pos[0] = 3;
        CHILD_CHECK(failures, SaveRecordToFile(home + "/readonly.txt", s) == SaveResult::LeftAlone);
        CHILD_CHECK(failures,
                    SaveRecordToFile(home + "/writeonly.txt", s) == SaveResult::LeftAlone);
        if (root)
            CHILD_CHECK(failures,
                        SaveRecordToFile(home + "/rootowned.txt", s) == SaveResult::LeftAlone);
        // Writable, so saved although nothing can be made beside it.
        CHILD_CHECK(failures, SaveRecordToFile(locked + "/record.txt", s) == SaveResult::Saved);
        PlayOneDiskGame(home + "/readonly.txt", failures);
        PlayOneDiskGame(home + "/writeonly.txt", failures);
        PlayOneDiskGame(locked + "/record.txt", failures);
        engine::PuzzleState fresh;
        fresh.InitTables();
        CHILD_CHECK(failures, LoadRecordsFromFile(home + "/writeonly.txt", fresh).reason ==
                                  StopReason::CannotOpen);
        CHILD_CHECK(failures, LoadRecordsFromFile(home + "/readonly.txt", fresh).passed == 1);
    });
    if (report.failures.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.failures;
    EXPECT_TRUE(report.exited) << "child died with signal " << report.signal;
    EXPECT_EQ(report.failures, "");

    // Checked as ourselves, who may read everything the child could not.
    std::vector<std::pair<std::string, mode_t>> untouched = {{home + "/readonly.txt", 0444},
                                                             {home + "/writeonly.txt", 0200}};
    if (root) untouched.emplace_back(home + "/rootowned.txt", 0644);
    for (const auto& [path, mode] : untouched) {
        SCOPED_TRACE(path.substr(top.path().size()));
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(test::ReadFile(path), kOld);
        ::chmod(path.c_str(), mode);
        EXPECT_EQ(test::Stat(path).st_mode & 07777, mode);
    }
    // The direct save above; the game played after it did not beat the stored best.
    engine::PuzzleState s = pz::test::FreshGame(1);
    s.m_pos[0] = 3;
    EXPECT_EQ(test::ReadFile(locked + "/record.txt"), kOld + FormatGameRecord(1, s.m_history, 3));
    EXPECT_EQ(test::Stat(locked + "/record.txt").st_mode & 07777, 0644u);
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(top.OtherEntries({"home", "locked"}), std::vector<std::string>{});
}

TEST(Permissions, RootKeepsReadOnlyLogsAndOtherUsersOwnershipAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: checks what root does to other users' logs";
    TempDir dir;
    engine::PuzzleState s = pz::test::FreshGame(1);
    s.m_pos[0] = 3;
    const std::string added = FormatGameRecord(1, s.m_history, 3);

    WriteAs(dir / "readonly.txt", kOld, 0444, 0, 0);
    EXPECT_EQ(SaveRecordToFile(dir / "readonly.txt", s), SaveResult::LeftAlone);
    EXPECT_EQ(test::ReadFile(dir / "readonly.txt"), kOld);
    EXPECT_EQ(test::Stat(dir / "readonly.txt").st_mode & 07777, 0444u);

    for (mode_t mode : {mode_t{0640}, mode_t{0200}, mode_t{06750}, mode_t{02660}}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        WriteAs(dir / "theirs.txt", kOld, mode, kNobody, kNogroup);
        EXPECT_EQ(SaveRecordToFile(dir / "theirs.txt", s), SaveResult::Saved);
        EXPECT_EQ(test::ReadFile(dir / "theirs.txt"), kOld + added);
        const struct stat st = test::Stat(dir / "theirs.txt");
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNogroup);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    EXPECT_EQ(dir.OtherEntries({"readonly.txt", "theirs.txt"}), std::vector<std::string>{});
}

// Notes the widest rights the file being written had while bytes went into it.
class ModeWatchingFileSystem final : public PosixFileSystem {
public:
    ssize_t Write(int fd, const void* buf, size_t count) override {
        struct stat st {};
        if (::fstat(fd, &st) == 0) widest |= st.st_mode & 0777;
        return PosixFileSystem::Write(fd, buf, count);
    }
    ssize_t Pwrite(int fd, const void* buf, size_t count, off_t offset) override {
        struct stat st {};
        if (::fstat(fd, &st) == 0) widest |= st.st_mode & 0777;
        return PosixFileSystem::Pwrite(fd, buf, count, offset);
    }
    mode_t widest = 0;
};

TEST(Permissions, APrivateLogIsNeverCopiedWhereOthersCanReadIt) {
    TempDir dir;
    engine::PuzzleState s = pz::test::FreshGame(1);
    s.m_pos[0] = 3;
    const mode_t mask = ::umask(022);
    test::WriteFile(dir / "record.txt", kOld, 0600);
    ModeWatchingFileSystem watch;
    EXPECT_EQ(SaveRecordToFile(dir / "record.txt", s, watch), SaveResult::Saved);
    EXPECT_EQ(watch.widest & 077, 0u) << "the copy was readable by others while it was written";
    EXPECT_EQ(test::Stat(dir / "record.txt").st_mode & 07777, 0600u);

    // A new log gets the rights of any new file.
    ModeWatchingFileSystem fresh;
    EXPECT_EQ(SaveRecordToFile(dir / "new.txt", s, fresh), SaveResult::Saved);
    EXPECT_EQ(test::Stat(dir / "new.txt").st_mode & 07777, 0644u);
    ::umask(mask);
}

// A process id that no process here has: that of a child that has ended.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::string LinkText(const std::string& path) {
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Logs a save cannot simply replace, and names that are no file yet: each ends
// as a plain rewrite of the log would leave it, the old content followed by the
// new record in the same file, or is left alone where that rewrite could not
// have written either. A row runs as root, or as the player: nobody when the
// suite runs as root, else ourselves.
TEST(Permissions, SavedWhereARewriteOfTheLogCouldSave) {
    const bool root = ::geteuid() == 0;
    const uid_t player = root ? kNobody : ::geteuid();
    const gid_t playerGroup = root ? kNogroup : ::getegid();
    engine::PuzzleState game = pz::test::FreshGame(1);
    game.m_pos[0] = 3;
    const std::string added = FormatGameRecord(1, game.m_history, 3);
    const std::string log = "record.txt";
    auto playerLog = [&](const std::string& dir) {
        WriteAs(dir + "/" + log, kOld, 0640, player, playerGroup);
    };
    // The log holds the old content and the new record, keeps its mode, owner
    // and group, and has no company but `others`.
    auto saved = [&](const std::string& dir, const std::vector<std::string>& others,
                     mode_t mode = 0640, uid_t uid = 0, gid_t gid = 0) {
        EXPECT_EQ(test::ReadFile(dir + "/" + log), kOld + added);
        const struct stat st = test::LStat(dir + "/" + log);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, uid != 0 ? uid : player);
        EXPECT_EQ(st.st_gid, gid != 0 ? gid : playerGroup);
        std::vector<std::string> expected = others;
        expected.push_back(log);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(dir), expected);
    };
    auto temporary = [](pid_t pid) { return ".record.txt." + std::to_string(pid) + ".1.tmp"; };
    // Process ids named by the temporary files, fixed when their rows are made.
    pid_t elsewhere = 0;
    pid_t ended = 0;
    // Who saves: root, or the player; for the last, root must make the scene.
    enum class As { Root, Player, PlayerAmongOthers };
    struct Row {
        const char* name;
        As as;
        std::function<void(const std::string& dir)> make;
        SaveResult expected;
        std::function<void(const std::string& dir)> check;
    };
    const std::vector<Row> rows = {
        {"writable log in a read-only directory, as root", As::Root,
         [&](const std::string& dir) {
             playerLog(dir);
             ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
         },
         SaveResult::Saved, [&](const std::string& dir) { saved(dir, {}); }},
        {"writable log in a read-only directory, as the player", As::Player,
         [&](const std::string& dir) {
             playerLog(dir);
             ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
         },
         SaveResult::Saved, [&](const std::string& dir) { saved(dir, {}); }},
        {"log with a second name", As::Player,
         [&](const std::string& dir) {
             playerLog(dir);
             ASSERT_EQ(::link((dir + "/" + log).c_str(), (dir + "/other.txt").c_str()), 0);
         },
         SaveResult::Saved,
         [&](const std::string& dir) {
             saved(dir, {"other.txt"});
             EXPECT_EQ(test::ReadFile(dir + "/other.txt"), kOld + added);
             EXPECT_EQ(test::Stat(dir + "/other.txt").st_ino, test::Stat(dir + "/" + log).st_ino);
         }},
        {"dangling link", As::Player,
         [&](const std::string& dir) {
             ASSERT_EQ(::mkdir((dir + "/store").c_str(), 0755), 0);
             if (root) {
                 ASSERT_EQ(::chown((dir + "/store").c_str(), player, playerGroup), 0);
             }
             ASSERT_EQ(::symlink("store/real.txt", (dir + "/" + log).c_str()), 0);
         },
         SaveResult::Saved,
         [&](const std::string& dir) {
             EXPECT_EQ(LinkText(dir + "/" + log), "store/real.txt");
             EXPECT_EQ(test::ReadFile(dir + "/store/real.txt"), added);
             const struct stat st = test::LStat(dir + "/store/real.txt");
             EXPECT_TRUE(S_ISREG(st.st_mode));
             EXPECT_EQ(st.st_mode & 07777, 0640u) << "the mode a new file gets under umask 027";
             EXPECT_EQ(st.st_uid, player);
             EXPECT_EQ(Entries(dir + "/store"), std::vector<std::string>{"real.txt"});
         }},
        {"link whose directory is missing", As::Player,
         [&](const std::string& dir) {
             ASSERT_EQ(::symlink("missing/real.txt", (dir + "/" + log).c_str()), 0);
         },
         SaveResult::LeftAlone,
         [&](const std::string& dir) {
             EXPECT_EQ(LinkText(dir + "/" + log), "missing/real.txt");
             EXPECT_EQ(Entries(dir), std::vector<std::string>{log});
         }},
        {"young temporary file of a process not running here", As::Player,
         [&](const std::string& dir) {
             // A save running on another machine that shares the folder.
             playerLog(dir);
             elsewhere = EndedProcess();
             WriteAs(dir + "/" + temporary(elsewhere), "partial", 0600, player, playerGroup);
             test::AgeBy(dir + "/" + temporary(elsewhere), 20);
         },
         SaveResult::Saved,
         [&](const std::string& dir) {
             saved(dir, {temporary(elsewhere)});
             EXPECT_EQ(test::ReadFile(dir + "/" + temporary(elsewhere)), "partial");
         }},
        {"old temporary file of a running process", As::Player,
         [&](const std::string& dir) {
             playerLog(dir);
             // Process 1 runs as long as the system does.
             WriteAs(dir + "/" + temporary(1), "partial", 0600, player, playerGroup);
             test::AgeBy(dir + "/" + temporary(1), 3600);
         },
         SaveResult::Saved,
         [&](const std::string& dir) {
             saved(dir, {temporary(1)});
             EXPECT_EQ(test::ReadFile(dir + "/" + temporary(1)), "partial");
         }},
        {"old temporary file of an ended process", As::Player,
         [&](const std::string& dir) {
             playerLog(dir);
             ended = EndedProcess();
             WriteAs(dir + "/" + temporary(ended), "partial", 0600, player, playerGroup);
             test::AgeBy(dir + "/" + temporary(ended), 120);
         },
         SaveResult::Saved, [&](const std::string& dir) { saved(dir, {}); }},
        {"another user's log, saved by the player", As::PlayerAmongOthers,
         [&](const std::string& dir) { WriteAs(dir + "/" + log, kOld, 0666, kOther, kOther); },
         SaveResult::Saved, [&](const std::string& dir) { saved(dir, {}, 0666, kOther, kOther); }},
        {"another user's log in a shared folder with the sticky bit", As::PlayerAmongOthers,
         [&](const std::string& dir) {
             WriteAs(dir + "/" + log, kOld, 0666, kOther, kOther);
             ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0);
             ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
         },
         SaveResult::Saved, [&](const std::string& dir) { saved(dir, {}, 0666, kOther, kOther); }},
        {"the player's log in a group the player is not in", As::PlayerAmongOthers,
         [&](const std::string& dir) { WriteAs(dir + "/" + log, kOld, 0660, player, kOther); },
         SaveResult::Saved, [&](const std::string& dir) { saved(dir, {}, 0660, player, kOther); }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without root the player's own rows still run, as this user.
        if (row.as != As::Player && !root) continue;
        TempDir top;
        ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
        const std::string dir = top / "d";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        if (root) {
            ASSERT_EQ(::chown(dir.c_str(), player, playerGroup), 0);
        }
        row.make(dir);
        const bool dropToPlayer = root && row.as != As::Root;
        const test::ChildReport report = test::RunInChild([&](std::string& failures) {
            if (dropToPlayer && (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 ||
                                 ::setuid(kNobody) != 0)) {
                failures = std::string("skip: cannot become nobody: ") + std::strerror(errno);
                return;
            }
            ::umask(027);
            const SaveResult result = SaveRecordToFile(dir + "/" + log, game);
            if (result != row.expected) {
                failures += std::string("the save reported ") + test::Name(result) + "\n";
            }
        });
        if (report.failures.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.failures;
        EXPECT_TRUE(report.exited) << "child died with signal " << report.signal;
        EXPECT_EQ(report.failures, "");
        ::chmod(dir.c_str(), 0755);
        row.check(dir);
    }
}

}  // namespace
}  // namespace pz::records
