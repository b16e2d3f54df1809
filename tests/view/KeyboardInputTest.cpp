// A loaded history stepped by keys is drawn as its positions, nothing held.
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

// A view with its own recorders, shown at the picture's size.
struct ShownView {
    pz::test::RecordingMessenger messages;
    pz::test::RecordingLog log;
    std::unique_ptr<CpzView> view;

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
    std::vector<int> Marked() const {
        std::vector<int> disks;
        for (int d = 1; d <= s().m_nDisks; ++d)
            if (s().m_mark[d] != 0) disks.push_back(d);
        return disks;
    }
};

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
