// What the record log's tests share beyond tests/support: the worked example
// of a two-disk game solved in ten moves, a file system without flock, and the
// names of a save's results.
// The support's helpers are found here too, so the tests can say test::X.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "Children.h"
#include "Files.h"
#include "Games.h"
#include "engine/Play.h"
#include "engine/PuzzleState.h"
#include "records/FileSystem.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::records::test {

using namespace pz::test;

// The two-disk game solved in ten moves, as the writer puts it on disk (116 bytes).
inline constexpr const char* kWorkedExample =
    "2\r\n8\r\n"
    "12 .. .. ..\r\n"
    ".2 .. .1 ..\r\n"
    ".. .2 .1 ..\r\n"
    ".. .2 .. .1\r\n"
    ".. .. .2 .1\r\n"
    ".. .1 .2 ..\r\n"
    ".. .1 .. .2\r\n"
    ".. .. .. 12\r\n"
    "10\r\n\r\n";
// The same game as a list of (disk picked up, peg it is put down on).
inline const std::vector<std::pair<int, int>> kWorkedExampleMoves = {{1, 2}, {2, 1}, {1, 3}, {2, 2},
                                                                     {1, 1}, {2, 3}, {1, 3}};

// The worked two-disk game played by the rule: 10 moves, its record is
// kWorkedExample.
inline engine::PuzzleState WorkedGame() {
    engine::PuzzleState s = FreshGame(2);
    for (auto [d, t] : kWorkedExampleMoves) {
        engine::SelectGroup(s, d);
        s.ApplyGroupMove(2, t);
        s.PushSnapshot();
        s.m_mark.fill(0);
    }
    return s;
}

// How the log at path loads from the starting best counts.
inline LoadOutcome Load(const std::string& path) {
    engine::PuzzleState s;
    s.InitTables();
    return LoadRecordsFromFile(path, s);
}

// A file system whose flock cannot lock anything, failing with `error`:
// ENOLCK where there is no lock manager, EBADF where the lock wants a
// descriptor of another kind. Everything else is the real thing.
class NoFlockFileSystem final : public PosixFileSystem {
public:
    explicit NoFlockFileSystem(int error) : m_error(error) {}
    int Flock(int, int) override {
        errno = m_error;
        return -1;
    }
    int LockExclusive(int, std::chrono::milliseconds) override {
        errno = m_error;
        return -1;
    }

private:
    int m_error;
};

// The game record of a game, as the writer puts it on disk.
inline std::string RecordOf(const engine::PuzzleState& s) {
    return FormatGameRecord(s.m_nDisks, s.m_history, s.m_pos[0]);
}

// A save of s through the game's writer, for the tests that need only its result.
inline SaveResult SaveRecordToFile(const std::string& path, const engine::PuzzleState& s,
                                   FileSystem& fs = RealFileSystem(),
                                   std::chrono::milliseconds lockWait = kWaitForever) {
    SaveOptions options;
    options.lockWait = lockWait;
    return SaveGameRecord(path, s, options, fs).result;
}

// Forks one child per game; all of them save into the log at path at once,
// through `fs`, when the parent closes the start pipe. Returns the children's
// exit statuses (their SaveResult), -1 for a child that did not exit.
inline std::vector<int> SaveAtOnce(const std::string& path,
                                   const std::vector<engine::PuzzleState>& games,
                                   FileSystem& fs = RealFileSystem(),
                                   std::chrono::milliseconds lockWait = kWaitForever) {
    int start[2];
    EXPECT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (const engine::PuzzleState& game : games) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char byte = 0;
            while (::read(start[0], &byte, 1) < 0 && errno == EINTR) {}
            ::_exit(static_cast<int>(SaveRecordToFile(path, game, fs, lockWait)));
        }
        EXPECT_GT(pid, 0);
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // every child sees end of file at once
    std::vector<int> results;
    for (pid_t pid : children) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return results;
}

// The name of a save's result, for failure messages.
inline const char* Name(SaveResult r) {
    switch (r) {
    case SaveResult::Saved: return "Saved";
    case SaveResult::LeftAlone: return "LeftAlone";
    case SaveResult::Failed: return "Failed";
    case SaveResult::SavedNotDurable: return "SavedNotDurable";
    case SaveResult::NotBetter: return "NotBetter";
    case SaveResult::LockTimedOut: return "LockTimedOut";
    case SaveResult::SetAsideFailed: return "SetAsideFailed";
    case SaveResult::DoesNotReplay: return "DoesNotReplay";
    }
    return "?";
}

}  // namespace pz::records::test
