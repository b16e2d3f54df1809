// Play from the keyboard beside the mouse: each key sequence leaves the board,
// the history, the messages and the record exactly as the clicks it stands for;
// and a loaded history stepped by keys is drawn as its positions, nothing held.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Recorders.h"
#include "view/CpzView.h"

namespace {

using pz::engine::PuzzleState;
using pz::view::CpzView;

QPoint DiskAt(int peg, int level) { return {200 * peg + 100, 669 - 20 * level}; }  // mid-band
QPoint PegAt(int peg) { return {200 * peg + 100, 300}; }
QPoint CountRow(int n) { return {900, 20 * n + 10}; }

// A view with its own recorders, shown at the picture's size.
struct ShownView {
    pz::test::RecordingMessenger messages;
    pz::test::RecordingLog log;
    std::unique_ptr<CpzView> view;

    ShownView() : view(std::make_unique<CpzView>(nullptr, messages, log)) { Show(); }
    explicit ShownView(const pz::engine::LoadedGame& game)
        : view(std::make_unique<CpzView>(nullptr, messages, log, game)) {
        Show();
    }
    void Show() {
        view->resize(CpzView::BoardSize());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    const PuzzleState& s() const { return view->state(); }
    void Click(QPoint at) { QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at); }
    // '1' to '4' are the digits of pegs 0 to 3, 'e' is Escape.
    void Keys(const std::string& keys) {
        for (char key : keys) {
            if (key == 'e') {
                view->OnEscapeKey();
            } else {
                view->OnPegKey(key - '1');
            }
        }
    }
    std::vector<int> Marked() const {
        std::vector<int> disks;
        for (int d = 1; d <= s().m_nDisks; ++d)
            if (s().m_mark[d] != 0) disks.push_back(d);
        return disks;
    }
};

// Everything of the two games a player could see or get back to.
void ExpectSameGame(const ShownView& byKeys, const ShownView& byClicks) {
    EXPECT_EQ(byKeys.s().m_pos, byClicks.s().m_pos);
    EXPECT_EQ(byKeys.s().m_mark, byClicks.s().m_mark);
    EXPECT_EQ(byKeys.s().m_best, byClicks.s().m_best);
    EXPECT_EQ(byKeys.s().m_history, byClicks.s().m_history);
    EXPECT_EQ(byKeys.s().m_nCursor, byClicks.s().m_nCursor);
    EXPECT_EQ(byKeys.messages.shown, byClicks.messages.shown);
    EXPECT_EQ(byKeys.log.savedHistories, byClicks.log.savedHistories);
    EXPECT_EQ(byKeys.log.savedTotals, byClicks.log.savedTotals);
}

TEST(KeyboardInput, EachKeySequenceDoesWhatItsClicksDo) {
    struct Case {
        const char* name;
        int disks;
        std::string keys;
        std::vector<QPoint> clicks;
        std::vector<int> held;  // the group held afterwards, smallest first
    };
    const std::vector<Case> cases = {
        {"a digit picks up the top disk", 3, "1", {DiskAt(0, 3)}, {1}},
        {"the same digit takes the next disk down", 3, "11", {DiskAt(0, 2)}, {1, 2}},
        {"and the next, down to the base", 3, "111", {DiskAt(0, 1)}, {1, 2, 3}},
        {"below the base there is none", 3, "1111", {DiskAt(0, 1)}, {1, 2, 3}},
        {"another digit puts it down: a step", 3, "12", {DiskAt(0, 3), PegAt(1)}, {}},
        {"a two-peg jump", 3, "13", {DiskAt(0, 3), PegAt(2)}, {}},
        {"a three-peg jump", 3, "14", {DiskAt(0, 3), PegAt(3)}, {}},
        {"a group of two jumps", 3, "113", {DiskAt(0, 2), PegAt(2)}, {}},
        {"a group of two may not step", 3, "112", {DiskAt(0, 2), PegAt(1)}, {}},
        {"a put-down the rule refuses",
         3,
         "1212",
         {DiskAt(0, 3), PegAt(1), DiskAt(0, 2), PegAt(1)},
         {}},
        {"held again after a move", 3, "122", {DiskAt(0, 3), PegAt(1), DiskAt(1, 1)}, {1}},
        {"Escape puts the group back", 3, "11e", {}, {}},
        {"Escape with nothing held", 3, "e", {}, {}},
        {"a digit of an empty peg with nothing held", 3, "2", {}, {}},
        {"a one-disk game won",
         1,
         "122334",
         {DiskAt(0, 1), PegAt(1), DiskAt(1, 1), PegAt(2), DiskAt(2, 1), PegAt(3)},
         {}},
        {"the solved board picked up and put back", 1, "1414e", {DiskAt(0, 1), PegAt(3)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownView byKeys, byClicks;
        byKeys.Click(CountRow(c.disks));
        byClicks.Click(CountRow(c.disks));
        byKeys.Keys(c.keys);
        for (QPoint at : c.clicks) byClicks.Click(at);
        ExpectSameGame(byKeys, byClicks);
        EXPECT_EQ(byKeys.s().m_mark[0] != 0, !c.held.empty());
        EXPECT_EQ(byKeys.Marked(), c.held);
    }
}

// The best known 3-disk game of 14 moves, each "disk from to": that disk and
// every smaller one on its peg go.
TEST(KeyboardInput, AThreeDiskGameWonByKeysSavesTheRecordOfTheSameGameByClicks) {
    struct Move {
        int disk, from, to;
    };
    const Move moves[] = {{1, 0, 2}, {2, 0, 1}, {1, 2, 3}, {2, 1, 2}, {1, 3, 2},
                          {3, 0, 1}, {1, 2, 0}, {2, 2, 3}, {3, 1, 2}, {2, 3, 1},
                          {3, 2, 3}, {2, 1, 3}, {1, 0, 2}, {1, 2, 3}};
    ShownView byKeys, byClicks;
    byKeys.Click(CountRow(3));
    byClicks.Click(CountRow(3));
    for (const Move& m : moves) {
        // The group is the disk and those above it: one press of its peg's
        // digit for each; the clicks take the disk at its level.
        int group = 0, level = 0;
        for (int d = 1; d <= 3; ++d) {
            if (byClicks.s().m_pos[d] != m.from) continue;
            if (d <= m.disk) ++group;
            if (d >= m.disk) ++level;
        }
        byKeys.Keys(std::string(group, char('1' + m.from)) + char('1' + m.to));
        byClicks.Click(DiskAt(m.from, level));
        byClicks.Click(PegAt(m.to));
    }
    ExpectSameGame(byKeys, byClicks);
    EXPECT_EQ(byKeys.messages.shown.back(), "n=3: 19");
    ASSERT_EQ(byKeys.log.saves, 1);
    EXPECT_EQ(byKeys.log.savedHistories.front().size(), 15u);
}

// The worked two-disk game of the record file, as a loaded history.
pz::engine::LoadedGame WorkedGame() {
    return {
        2,
        {{0, 0, 0}, {2, 2, 0}, {3, 2, 1}, {4, 3, 1}, {5, 3, 2}, {7, 1, 2}, {8, 1, 3}, {10, 3, 3}}};
}

// Pixels of the board (the pegs, left of the table, whose red rows may blend
// into the same colours) in the fill colours of disks 1 and 2, which only a
// marked disk shows.
int FilledPixels(CpzView& view) {
    const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int filled = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < std::min(picture.width(), 800); ++x) {
            const QRgb p = picture.pixel(x, y);
            filled += p == qRgb(255, 85, 85) || p == qRgb(255, 255, 85);
        }
    }
    return filled;
}

TEST(HistoryKeys, ALoadedHistoryIsDrawnAsItsPositionsWithNothingHeld) {
    const pz::engine::LoadedGame game = WorkedGame();
    ShownView shown(game);
    CpzView& view = *shown.view;
    struct Step {
        const char* key;
        bool (CpzView::*press)();
        int cursor;
    };
    const Step steps[] = {
        {"End", &CpzView::GoToLast, 7},      {"Left", &CpzView::StepBack, 6},
        {"Home", &CpzView::GoToFirst, 0},    {"Right", &CpzView::StepForward, 1},
        {"Right", &CpzView::StepForward, 2}, {"End", &CpzView::GoToLast, 7},
        {"Left", &CpzView::StepBack, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        EXPECT_TRUE((view.*step.press)());
        ASSERT_EQ(shown.s().m_nCursor, step.cursor);
        const pz::engine::Snapshot& position = game.history[step.cursor];
        EXPECT_TRUE(std::equal(position.begin(), position.end(), shown.s().m_pos.begin()));
        EXPECT_EQ(shown.s().m_mark, pz::engine::Table{});
        EXPECT_EQ(FilledPixels(view), 0);
    }
    EXPECT_TRUE(view.SteppingLoadedGame());
}

TEST(HistoryKeys, AGroupHeldStaysHeldWhereTheKeyCannotStep) {
    ShownView shown(WorkedGame());
    CpzView& view = *shown.view;
    shown.Click(DiskAt(0, 2));  // disk 1, on disk 2
    EXPECT_FALSE(view.GoToFirst());
    EXPECT_FALSE(view.StepBack());
    EXPECT_EQ(shown.Marked(), std::vector<int>{1});
    EXPECT_EQ(shown.s().m_mark[0], 1);
    EXPECT_GT(FilledPixels(view), 0) << "the held disk is drawn filled";
    // A step that moves drops the group, as a click's undo or redo does.
    EXPECT_TRUE(view.GoToLast());
    EXPECT_EQ(shown.s().m_mark, pz::engine::Table{});
    EXPECT_EQ(FilledPixels(view), 0);
}

}  // namespace
