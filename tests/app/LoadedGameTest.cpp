// Starts on a loaded game (--solution, --replay), stepping it by mouse and by
// the history keys, leaving it, and the hint behind H.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include "AppFakes.h"
#include "app/CommandLine.h"
#include "app/CommandTable.h"
#include "app/HintGiver.h"
#include "app/OpeningGame.h"
#include "solver/Hint.h"
#include "solver/KnownSolution.h"

namespace pz::app {
namespace {

using testing::Capture;
using testing::RunningShell;

// PZ_RECORD_FIXTURES has to expand to a string literal, since it is joined to the "/" at compile
// time. File names go through Latin-1, so they must stay within that character set.
QString Fixture(const char* name) {
    return QStringLiteral(PZ_RECORD_FIXTURES "/") + QString::fromLatin1(name);
}

// Empty board: above every disk of a small game, on peg 2.
const QPoint kEmptyBoard(500, 100);

// The shell is not a member here, because each test starts its own with different arguments.
// Inside this namespace the class hides any outer LoadedGame, which is why the engine's type is
// written engine::LoadedGame below.
class LoadedGame : public testing::CleanProfileTest {};

// Presses on disks are given in picture pixels: wait until the window has
// grown to show the picture 1:1.
bool BoardAtFullSize(const RunningShell& shell) {
    // The wait keeps the event loop running, so the resize can take place while the scale is
    // polled for up to 5 seconds. On a timeout the sizes are reported and false is returned, so
    // that a caller's ASSERT_TRUE stops before pressing at wrong pixels.
    const bool full = QTest::qWaitFor([&] { return shell.View().Scale().Identity(); }, 5000);
    if (!full) {
        ADD_FAILURE() << "view " << shell.View().width() << "x" << shell.View().height()
                      << ", frame " << shell.Frame().width() << "x" << shell.Frame().height();
    }
    return full;
}

// The press point of disk d where it stands: its peg, one level above every
// larger disk on that peg.
QPoint DiskPoint(const engine::PuzzleState& s, int d) {
    // Example: with 3 disks on peg 0, disk 1 has two larger ones below it, so its level is 3 and
    // its point is (100, 609). Disk 3 has none below it and gives (100, 649).
    const int peg = s.m_pos[d];
    int level = 1;
    // Counting starts at d + 1 because a higher number means a larger disk. Entry 0 of m_pos is
    // the move counter, not a disk, so d must be at least 1.
    for (int e = d + 1; e <= s.m_nDisks; ++e) level += s.m_pos[e] == peg ? 1 : 0;
    // Peg columns are 200 pixels wide with the press in their middle, and a level is 20 pixels
    // high, counted upwards from y 669.
    return {200 * peg + 100, 669 - 20 * level};
}

TEST_F(LoadedGame, SolutionStartsAtItsOpeningAndStepsByClicksAsRedoAndUndo) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start({"--solution", "3"}));
    const engine::LoadedGame solution = solver::KnownSolutionGame(3);
    EXPECT_EQ(shell.messenger.shown, std::vector<std::string>{"n=3"});
    EXPECT_EQ(shell.Game().m_nDisks, 3);
    EXPECT_EQ(shell.Game().m_history, solution.history);
    EXPECT_EQ(shell.Game().m_nCursor, 0);
    // The history begins with the opening position, so it holds one entry more than there are
    // steps.
    const int last = static_cast<int>(solution.history.size()) - 1;
    const QString of = QStringLiteral("，共 %1 步").arg(last);
    EXPECT_EQ(shell.Frame().StepPaneText(), QStringLiteral("最佳解法：第 0 步") + of);

    for (int step = 1; step <= last; ++step) {
        QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, kEmptyBoard);
        // An ASSERT, because after one missed step each later comparison in the loop would fail as
        // well.
        ASSERT_EQ(shell.Game().m_nCursor, step);
        // The title line draws the counter of the position on the board.
        EXPECT_EQ(shell.Game().m_pos[0], solution.history[step][0]);
        EXPECT_EQ(shell.Frame().StepPaneText(),
                  QStringLiteral("最佳解法：第 %1 步").arg(step) + of);
    }
    EXPECT_TRUE(shell.Game().IsSolved(3));
    QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, kEmptyBoard);  // nothing left to redo
    EXPECT_EQ(shell.Game().m_nCursor, last);
    // The right button steps back, the counterpart of the left button's step forward on the same
    // empty spot.
    QTest::mouseClick(&shell.View(), Qt::RightButton, {}, kEmptyBoard);
    EXPECT_EQ(shell.Game().m_nCursor, last - 1);
    // Stepping onto the solved position shows nothing and writes nothing.
    EXPECT_EQ(shell.messenger.shown.size(), 1u);
    EXPECT_EQ(shell.records.saves, 0);
    EXPECT_TRUE(shell.View().SteppingLoadedGame());
}

TEST_F(LoadedGame, HistoryKeysStepAndJumpWithoutTouchingTheEditMenu) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start({"--solution", "4"}));
    ASSERT_TRUE(shell.Activate());
    QAction* undo = shell.Frame().Action(ID_EDIT_UNDO);
    ASSERT_NE(undo, nullptr);
    // The undo item's state and keys are compared with what they were before the stepping, so this
    // test does not depend on what the start-up state is.
    const bool undoEnabled = undo->isEnabled();
    const QList<QKeySequence> undoKeys = undo->shortcuts();
    QSignalSpy undoTriggered(undo, &QAction::triggered);
    const int last = static_cast<int>(shell.Game().m_history.size()) - 1;

    struct Case {
        Qt::Key key;
        int cursor;
    };
    // The cases run on one game and build on each other: 0 to 1, 2, back to 1, then to the end.
    // Right at the last position and Left at the first must leave the cursor where it is.
    for (const Case& c : {Case{Qt::Key_Right, 1}, Case{Qt::Key_Right, 2}, Case{Qt::Key_Left, 1},
                          Case{Qt::Key_End, last}, Case{Qt::Key_Right, last}, Case{Qt::Key_Home, 0},
                          Case{Qt::Key_Left, 0}}) {
        QTest::keyClick(&shell.Frame(), c.key);
        EXPECT_EQ(shell.Game().m_nCursor, c.cursor) << "after key " << c.key;
        // The snapshot's length sets how much of m_pos is compared, so m_pos may be longer but not
        // shorter than a snapshot.
        const engine::Snapshot& shown = shell.Game().m_history[shell.Game().m_nCursor];
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), shell.Game().m_pos.begin()));
    }
    EXPECT_EQ(undo->isEnabled(), undoEnabled);
    EXPECT_EQ(undo->shortcuts(), undoKeys);
    // The spy shows that Left and Home do their stepping without going through the Edit menu's
    // undo action.
    EXPECT_EQ(undoTriggered.count(), 0);
    EXPECT_EQ(shell.records.saves, 0);
}

TEST_F(LoadedGame, AMoveOfThePlayersOwnLeavesTheSolutionForAnOrdinaryGame) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start({"--solution", "3"}));
    ASSERT_TRUE(BoardAtFullSize(shell));
    QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, kEmptyBoard);
    ASSERT_EQ(shell.Game().m_nCursor, 1);
    // The first move of a 3-disk solution takes disk 1 off peg 0; a step of
    // disk 1 alone one peg back toward peg 0 is the player's own.
    const int peg = shell.Game().m_pos[1];
    // The target below is peg - 1, so disk 1 must have left peg 0 or the second press would fall
    // outside the board.
    ASSERT_NE(peg, 0);
    // A move takes two presses: the first picks the disk up, the second puts it down on the peg
    // whose column is pressed.
    QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, DiskPoint(shell.Game(), 1));
    QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, QPoint(200 * (peg - 1) + 100, 300));
    // The own move is made from position 1, so it becomes position 2 and replaces what followed.
    // The history is then the opening, the solution's first step and this move: 3 entries.
    EXPECT_EQ(shell.Game().m_nCursor, 2);
    EXPECT_EQ(shell.Game().m_history.size(), 3u) << "the solution's later positions were kept";
    EXPECT_FALSE(shell.View().SteppingLoadedGame());
    EXPECT_EQ(shell.Frame().StepPaneText(), QString());
    // From here on it is an ordinary game: an empty-board click has nothing to redo.
    QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, kEmptyBoard);
    EXPECT_EQ(shell.Game().m_nCursor, 2);
}

TEST_F(LoadedGame, PuttingAGroupBackOnTheSolvedLastPositionNeitherCongratulatesNorSaves) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start({"--solution", "2"}));
    ASSERT_TRUE(shell.Activate());
    ASSERT_TRUE(BoardAtFullSize(shell));
    QTest::keyClick(&shell.Frame(), Qt::Key_End);
    ASSERT_TRUE(shell.Game().IsSolved(2));
    // Without this condition the test would prove little: a total that does not beat the best
    // might go unsaved for that reason alone.
    ASSERT_LT(shell.Game().m_pos[0], shell.Game().m_best[2]) << "the solution would beat the best";
    // The highlight End left is cleared by the releases; nothing else changes.
    const engine::PuzzleState before = shell.Game();
    // x 700 is the middle of peg 3 and y 649 its lowest level, so the press takes the larger disk
    // with the smaller one on top. The second press, higher in the same column, puts both back
    // where they were.
    QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, QPoint(700, 669 - 20));
    QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, QPoint(700, 300));
    EXPECT_EQ(shell.Game().m_pos, before.m_pos);
    EXPECT_EQ(shell.Game().m_best, before.m_best);
    EXPECT_EQ(shell.Game().m_history, before.m_history);
    EXPECT_EQ(shell.Game().m_nCursor, before.m_nCursor);
    EXPECT_EQ(shell.Game().m_mark[0], 0) << "the group is put down";
    EXPECT_EQ(shell.messenger.shown.size(), 1u);
    EXPECT_EQ(shell.records.saves, 0);
    EXPECT_TRUE(shell.View().SteppingLoadedGame());
}

TEST_F(LoadedGame, ReplayLoadsTheGameRecordAsTheLoaderReplaysIt) {
    struct Case {
        const char* name;
        QStringList args;
        int disks;
        std::size_t positions;
        int total;
        QString stepName;
    };
    const QString log = Fixture("valid-lf.txt");
    // Without --game the last record is taken, here number 4. The total is the counter in the last
    // position, which need not equal the number of steps: record 1 has 8 positions, thus 7 steps,
    // but a total of 10.
    for (const Case& c : {Case{"first", {"--replay", log, "--game", "1"}, 2, 8, 10, "记录 1"},
                          Case{"last by default", {"--replay", log}, 1, 4, 3, "记录 4"},
                          Case{"value after =", {"--replay=" + log, "--game=4"}, 1, 4, 3, "记录 4"},
                          Case{"good game before a damaged one",
                               {"--replay", Fixture("damaged-move-refused.txt"), "--game", "1"},
                               1,
                               4,
                               3,
                               "记录 1"}}) {
        // A new shell for each case, so no game or window carries over from the one before.
        RunningShell shell;
        ASSERT_TRUE(shell.Start(c.args)) << c.name;
        EXPECT_EQ(shell.Game().m_nDisks, c.disks) << c.name;
        EXPECT_EQ(shell.Game().m_history.size(), c.positions) << c.name;
        EXPECT_EQ(shell.Game().m_history.back()[0], c.total) << c.name;
        EXPECT_TRUE(
            shell.Frame().StepPaneText().startsWith(c.stepName + QStringLiteral("：第 0 步")))
            << c.name << ": " << shell.Frame().StepPaneText().toStdString();
    }
}

TEST_F(LoadedGame, AReplayThatDoesNotLoadGivesTheLoadersReasonAndNoWindow) {
    struct Case {
        const char* name;
        QString file;
        int game;
        QString says;
    };
    // Game 0 stands for no number given and asks for the last record. The damaged file fails for
    // game 2 and for the last one, while its game 1 still loads, as the test above shows.
    for (const Case& c :
         {Case{"no such file", Fixture("none.txt"), 0, "the file cannot be opened"},
          Case{"damaged record", Fixture("damaged-move-refused.txt"), 2, "stops loading at game 2"},
          Case{"damaged, the last asked for", Fixture("damaged-move-refused.txt"), 0,
               "stops loading at game 2"},
          Case{"game past the end", Fixture("valid-lf.txt"), 5,
               "holds 4 game records; there is no game 5"},
          Case{"no game record", Fixture("empty.txt"), 0, "holds no game record"}}) {
        QString error;
        // Called directly, without a shell, so that the reason can be read from the error string.
        EXPECT_FALSE(ReplayOpening(c.file, c.game, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.says)) << c.name << ": " << error.toStdString();
    }
    // The same failure through the whole start-up: Start returns false, the exit code is 1, and
    // neither a window nor a message appears.
    RunningShell shell;
    EXPECT_FALSE(shell.Start({"--replay", Fixture("damaged-move-refused.txt")}));
    EXPECT_EQ(shell.app->ExitCode(), 1);
    EXPECT_EQ(shell.app->Frame(), nullptr);
    EXPECT_TRUE(shell.messenger.shown.empty());
}

TEST_F(LoadedGame, HintUpToThirteenDisksComesFromTheTableAndMovesNothing) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start({"--solution", "5"}));
    ASSERT_TRUE(shell.Activate());
    QTest::keyClick(&shell.Frame(), Qt::Key_Right);
    QTest::keyClick(&shell.Frame(), Qt::Key_Right);
    const testing::GameView before = Capture(shell.Game());
    // The spy must exist before H is pressed, or a signal sent early would be missed and the wait
    // would run out.
    QSignalSpy ready(&shell.Frame().Hints(), &HintGiver::TableReady);
    QTest::keyClick(&shell.Frame(), Qt::Key_H);
    // The table is not there yet at the first request, so the pane shows a working text until
    // TableReady arrives.
    EXPECT_EQ(shell.Frame().FirstPaneText(), HintGiver::WorkingText());
    ASSERT_TRUE(ready.wait(20000));
    // The expected step comes from a table built here for the same position, independently of the
    // one the window keeps.
    const std::optional<solver::Move> step =
        solver::DistanceTable::Build(5).NextStep(solver::PositionOfPegs(shell.Game().m_pos, 5));
    // NextStep may give no move, and the lines below dereference the result.
    ASSERT_TRUE(step);
    EXPECT_EQ(shell.Frame().FirstPaneText(), HintGiver::StepText(step->disk, step->to));
    EXPECT_EQ(Capture(shell.Game()), before) << "a hint moved something";
    // Asked again, the kept table answers at once; a step takes the hint away.
    QTest::keyClick(&shell.Frame(), Qt::Key_H);
    EXPECT_EQ(shell.Frame().FirstPaneText(), HintGiver::StepText(step->disk, step->to));
    QTest::keyClick(&shell.Frame(), Qt::Key_Left);
    EXPECT_NE(shell.Frame().FirstPaneText(), HintGiver::StepText(step->disk, step->to));
    // On the solved position there is no step left to suggest, so H gives a text of its own.
    QTest::keyClick(&shell.Frame(), Qt::Key_End);
    QTest::keyClick(&shell.Frame(), Qt::Key_H);
    EXPECT_EQ(shell.Frame().FirstPaneText(), HintGiver::SolvedText());
}

TEST_F(LoadedGame, HintAtTwentyDisksFollowsTheKnownSolutionAndElseSaysNoneIsKnown) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start({"--solution", "20"}));
    ASSERT_TRUE(shell.Activate());
    const std::vector<solver::Move> steps = solver::KnownSolutionSteps(20);
    // No wait for TableReady here: at 20 disks the answer has to be in the pane as soon as the key
    // is handled.
    QTest::keyClick(&shell.Frame(), Qt::Key_H);
    EXPECT_EQ(shell.Frame().FirstPaneText(), HintGiver::StepText(steps[0].disk, steps[0].to));
    QTest::keyClick(&shell.Frame(), Qt::Key_End);
    // One step before the end, the hint must be the last step of the solution.
    QTest::keyClick(&shell.Frame(), Qt::Key_Left);
    QTest::keyClick(&shell.Frame(), Qt::Key_H);
    EXPECT_EQ(shell.Frame().FirstPaneText(),
              HintGiver::StepText(steps.back().disk, steps.back().to));
    // Off the path: the largest disk alone on peg 1, every other on peg 0.
    engine::PuzzleState off = shell.Game();
    // A separate HintGiver takes the altered copy directly, so the shell's game stays as it is.
    HintGiver hints;
    // Clearing m_pos puts the disks on peg 0 and the counter at zero; the next line then moves
    // disk 20 alone. Smaller disks would have to leave it first, so the known solution does not
    // pass through this position.
    off.m_pos = {};
    off.m_pos[20] = 1;
    EXPECT_EQ(hints.HintFor(off), HintGiver::UnknownText());
}

}  // namespace
}  // namespace pz::app
