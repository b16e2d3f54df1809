#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Games.h"
#include "Recorders.h"
#include "engine/Play.h"

namespace pz::engine {
namespace {

class PlayTest : public ::testing::Test {
protected:
    test::RecordingMessenger messages;
    test::RecordingLog log;
    PlayServices io{messages, log};
    PuzzleState s;

    void SetUp() override { StartPlay(s, io); }
    void PickAndPut(int d, int t) { test::PickAndPut(s, d, t, io); }
};

TEST_F(PlayTest, StartOfPlayLoadsRecordsAndShowsOneDisk) {
    EXPECT_EQ(log.loads, 1);
    EXPECT_EQ(s.m_nDisks, 1);
    EXPECT_EQ(s.m_history.size(), 1u);
    EXPECT_EQ(s.m_pos[0], 0);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"n=1"});
    EXPECT_STREQ(kMessageCaption, "4-Viv Azivo Zudov");
}

TEST_F(PlayTest, LoadedBestsSurviveTheStart) {
    PuzzleState fresh;
    log.bestsToLoad = {{2, 10}};
    StartPlay(fresh, io);
    EXPECT_EQ(fresh.m_best[2], 10);
    EXPECT_EQ(fresh.m_best[3], 42);
}

TEST_F(PlayTest, ChooseDiskCountClampsAndRestarts) {
    struct Case {
        int row;
        int disks;
        const char* text;
    };
    for (const Case& c :
         {Case{40, 32, "n=32"}, Case{0, 0, "n=0"}, Case{5, 5, "n=5"}, Case{-3, 0, "n=0"}}) {
        ChooseDiskCount(s, c.row, messages);
        EXPECT_EQ(s.m_nDisks, c.disks);
        EXPECT_EQ(messages.shown.back(), c.text);
        EXPECT_EQ(s.m_history.size(), 1u);
        EXPECT_EQ(s.m_history[0].size(), static_cast<std::size_t>(c.disks + 1));
    }
    // Choosing the count already in play starts the game again and drops a held group.
    PickAndPut(1, 2);
    SelectGroup(s, 5);
    ChooseDiskCount(s, 5, messages);
    EXPECT_EQ(s.m_pos[0], 0);
    EXPECT_EQ(s.m_history.size(), 1u);
    EXPECT_EQ(s.m_mark, Table{});
}

TEST_F(PlayTest, DiskAtLevelCountsFromTheBottom) {
    ChooseDiskCount(s, 3, messages);
    EXPECT_EQ(DiskAtLevel(s, 0, 1), 3);
    EXPECT_EQ(DiskAtLevel(s, 0, 2), 2);
    EXPECT_EQ(DiskAtLevel(s, 0, 3), 1);
    EXPECT_EQ(DiskAtLevel(s, 0, 4), 0);
    EXPECT_EQ(DiskAtLevel(s, 0, 0), 0);
    EXPECT_EQ(DiskAtLevel(s, 0, -2), 0);
    EXPECT_EQ(DiskAtLevel(s, 1, 1), 0);
    // Levels far out of range are refused like the near ones, without an overflow.
    constexpr int kMin = std::numeric_limits<int>::min();
    for (int level : {kMin, kMin + 1, -1000, 33, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(level);
        for (int peg = 0; peg < 4; ++peg) EXPECT_EQ(DiskAtLevel(s, peg, level), 0);
    }
}

TEST_F(PlayTest, SelectGroupTakesTheDiskAndSmallerOnesOfItsPeg) {
    ChooseDiskCount(s, 3, messages);
    PickAndPut(1, 2);  // disk 1 to peg 2
    SelectGroup(s, 3);
    EXPECT_EQ(s.m_mark[0], 1);
    EXPECT_EQ(s.m_mark[3], 1);
    EXPECT_EQ(s.m_mark[2], 1);
    EXPECT_EQ(s.m_mark[1], 0) << "disk 1 stands on another peg";
}

TEST_F(PlayTest, OneDiskGameBeatsTheEstimateAndIsSaved) {
    for (int peg : {1, 2, 3}) PickAndPut(1, peg);
    EXPECT_EQ(messages.shown.back(), "n=1: 3");
    EXPECT_EQ(s.m_best[1], 3);
    ASSERT_EQ(log.savedHistories.size(), 1u);
    EXPECT_EQ(log.savedHistories[0].size(), 4u);
    EXPECT_EQ(log.savedTotals[0], 3);

    // Equal count: the message comes, nothing is saved.
    ChooseDiskCount(s, 1, messages);
    PickAndPut(1, 2);
    PickAndPut(1, 3);
    EXPECT_EQ(messages.shown.back(), "n=1: 3");
    EXPECT_EQ(log.savedHistories.size(), 1u);

    // On the solved board, a put-down on the same peg moves nothing but repeats the message.
    const std::size_t before = messages.shown.size();
    PickAndPut(1, 3);
    EXPECT_EQ(messages.shown.size(), before + 1);
    EXPECT_EQ(messages.shown.back(), "n=1: 3");
    EXPECT_EQ(log.savedHistories.size(), 1u);
}

// The record reaches the log before the solved message, so a program ended
// while the message is up keeps it; the best count changes only after it.
TEST_F(PlayTest, TheRecordIsHandedOverBeforeTheSolvedMessageAndTheBestAfterIt) {
    int savesWhileUp = -1;
    std::int32_t bestWhileUp = -1;
    messages.onMessage = [&](const std::string& text) {
        if (text != "n=1: 3") return;
        savesWhileUp = log.saves;
        bestWhileUp = s.m_best[1];
    };
    for (int peg : {1, 2, 3}) PickAndPut(1, peg);
    EXPECT_EQ(savesWhileUp, 1);
    EXPECT_EQ(bestWhileUp, 8) << "the table changed before the message was dismissed";
    EXPECT_EQ(s.m_best[1], 3);
}

TEST_F(PlayTest, HighlightLeftByALostReleaseDoesNotJoinTheNextGroup) {
    ChooseDiskCount(s, 3, messages);
    SelectGroup(s, 1);
    MoveHeldGroup(s, 3, io);  // disk 1 highlighted on peg 3; its release never came
    SelectGroup(s, 2);
    EXPECT_EQ(s.m_mark[1], 0) << "disk 1 stands on another peg";
    EXPECT_EQ(s.m_mark[2], 1);
    MoveHeldGroup(s, 2, io);
    EXPECT_EQ(s.m_pos[1], 3) << "only the picked-up disk moves";
    EXPECT_EQ(s.m_pos[2], 2);
    EXPECT_EQ(s.m_pos[0], 8 + 2);
}

// Dropping is not a put-down: on a solved board it neither congratulates
// again nor saves, and it leaves no highlight behind.
TEST_F(PlayTest, DropGroupPutsTheGroupBackWithoutAMoveOrAMessage) {
    PickAndPut(1, 1);
    PickAndPut(1, 2);
    PickAndPut(1, 3);
    ASSERT_TRUE(s.IsSolved(1));
    const std::size_t messagesBefore = messages.shown.size();
    const int savesBefore = log.saves;
    const PuzzleState before = s;
    EXPECT_FALSE(DropGroup(s)) << "nothing was held";
    SelectGroup(s, 1);
    EXPECT_TRUE(DropGroup(s));
    EXPECT_EQ(s.m_mark, Table{});
    EXPECT_EQ(s.m_pos, before.m_pos);
    EXPECT_EQ(s.m_history, before.m_history);
    EXPECT_EQ(s.m_nCursor, before.m_nCursor);
    EXPECT_EQ(messages.shown.size(), messagesBefore);
    EXPECT_EQ(log.saves, savesBefore);
}

TEST_F(PlayTest, StateMachineOfHoldingHighlightAndIdle) {
    ChooseDiskCount(s, 3, messages);
    // Holding at the opening position: undo cannot step and the group stays held.
    SelectGroup(s, 3);
    EXPECT_FALSE(Undo(s));
    EXPECT_EQ(s.m_mark[0], 1);
    EXPECT_FALSE(ClearMarks(s)) << "a release while holding clears nothing";
    EXPECT_EQ(s.m_mark[3], 1);

    // Put-down on a refused peg: silent, group stays highlighted until the release.
    MoveHeldGroup(s, 1, io);
    EXPECT_EQ(s.m_mark[0], 0);
    EXPECT_EQ(s.m_mark[1] + s.m_mark[2] + s.m_mark[3], 3);
    EXPECT_EQ(s.m_history.size(), 1u);
    EXPECT_TRUE(ClearMarks(s));
    EXPECT_EQ(s.m_mark, Table{});

    SelectGroup(s, 3);
    MoveHeldGroup(s, 2, io);  // 26
    EXPECT_EQ(s.m_pos[0], 26);
    ClearMarks(s);
    PickAndPut(1, 3);  // 27

    // Holding with history behind: undo steps back, drops the group, highlights what moved.
    SelectGroup(s, 2);
    EXPECT_TRUE(Undo(s));
    EXPECT_EQ(s.m_mark[0], 0);
    EXPECT_EQ(s.m_mark[1], 1);
    EXPECT_EQ(s.m_mark[2], 0);
    EXPECT_EQ(s.m_pos[0], 26);
    EXPECT_TRUE(ClearMarks(s));

    EXPECT_TRUE(Undo(s));
    EXPECT_EQ(s.m_pos[0], 0);
    EXPECT_TRUE(Redo(s));
    EXPECT_TRUE(Redo(s));
    EXPECT_FALSE(Redo(s));
    EXPECT_EQ(s.m_pos[0], 27);

    // A move after an undo discards what could have been redone.
    Undo(s);
    PickAndPut(1, 0);
    EXPECT_EQ(s.m_history.size(), 3u);
    EXPECT_FALSE(Redo(s));
}

TEST_F(PlayTest, RedoOntoSolvedPositionShowsNothing) {
    for (int peg : {1, 2, 3}) PickAndPut(1, peg);
    const std::size_t shown = messages.shown.size();
    Undo(s);
    Redo(s);
    EXPECT_TRUE(s.IsSolved(1));
    EXPECT_EQ(messages.shown.size(), shown);
    EXPECT_EQ(log.savedHistories.size(), 1u);
}

TEST_F(PlayTest, EmptyBoardOffersNothingToPickUp) {
    ChooseDiskCount(s, 0, messages);
    EXPECT_EQ(DiskAtLevel(s, 0, 1), 0);
    EXPECT_FALSE(Redo(s));
    SelectGroup(s, 1);
    EXPECT_EQ(s.m_mark[0], 0);
}

// One disk carried from peg 0 to peg 3 by three single steps.
LoadedGame OneDiskStepByStep() { return {1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}}; }

TEST_F(PlayTest, AStartOnALoadedGameShowsItsDiskCountAtItsOpening) {
    PuzzleState fresh;
    StartPlay(fresh, io, OneDiskStepByStep());
    EXPECT_EQ(messages.shown.back(), "n=1");
    EXPECT_EQ(log.loads, 2);
    EXPECT_EQ(fresh.m_nCursor, 0);
    EXPECT_EQ(fresh.m_history, OneDiskStepByStep().history);
    EXPECT_EQ(fresh.m_pos[1], 0);
}

TEST_F(PlayTest, LoadGameRefusesWhatNoGameCouldLeaveAndStartsAFreshOne) {
    struct Case {
        const char* name;
        LoadedGame game;
    };
    for (const Case& c :
         {Case{"no positions", {2, {}}},
          Case{"too many disks", {33, {std::vector<std::int32_t>(34, 0)}}},
          Case{"opening not at peg 0", {1, {{0, 1}, {1, 2}}}},
          Case{"short snapshot", {2, {{0, 0, 0}, {1, 1}}}}, Case{"peg 4", {1, {{0, 0}, {1, 4}}}},
          Case{"negative counter", {1, {{0, 0}, {-1, 1}}}}}) {
        EXPECT_FALSE(LoadGame(s, c.game)) << c.name;
        EXPECT_EQ(s.m_history.size(), 1u) << c.name;
        EXPECT_EQ(s.m_nCursor, 0) << c.name;
        EXPECT_EQ(s.m_nDisks, std::clamp(c.game.n, 0, kMaxDisks)) << c.name;
    }
}

TEST_F(PlayTest, GoToSnapshotJumpsTheCursorAndMarksWhatChanged) {
    ASSERT_TRUE(LoadGame(s, OneDiskStepByStep()));
    EXPECT_FALSE(GoToSnapshot(s, 0)) << "already there";
    EXPECT_FALSE(GoToSnapshot(s, 4));
    EXPECT_FALSE(GoToSnapshot(s, -1));
    EXPECT_TRUE(GoToSnapshot(s, 3));
    EXPECT_EQ(s.m_nCursor, 3);
    EXPECT_EQ(s.m_pos[0], 3);
    EXPECT_EQ(s.m_pos[1], 3);
    EXPECT_EQ(s.m_mark[1], 1);
    EXPECT_EQ(messages.shown.size(), 1u) << "stepping onto the solved position shows nothing";
    EXPECT_EQ(log.saves, 0);
    EXPECT_TRUE(GoToSnapshot(s, 0));
    EXPECT_EQ(s.m_pos[1], 0);
}

TEST_F(PlayTest, LeavingALoadedGameMidwayPlaysOnAsAnOrdinaryGame) {
    ASSERT_TRUE(LoadGame(s, OneDiskStepByStep()));
    ASSERT_TRUE(Redo(s));
    // From peg 1 straight to peg 3: a two-peg jump, cost 2, where the loaded
    // game went on step by step.
    PickAndPut(1, 3);
    EXPECT_EQ(s.m_history.size(), 3u);
    EXPECT_FALSE(Redo(s)) << "the loaded game's later positions are gone";
    EXPECT_EQ(s.m_pos[0], 3);
    ASSERT_EQ(log.saves, 1) << "a solved game that beats the best count is saved as always";
    EXPECT_EQ(log.savedHistories[0], (std::vector<Snapshot>{{0, 0}, {1, 1}, {3, 3}}));
    EXPECT_EQ(s.m_best[1], 3);
}

}  // namespace
}  // namespace pz::engine
