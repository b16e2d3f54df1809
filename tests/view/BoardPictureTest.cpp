// The picture, read back pixel by pixel from a rendered board.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "Games.h"
#include "Recorders.h"
#include "engine/Play.h"
#include "platform/DrawingSurface.h"
#include "platform/PointFont.h"
#include "view/BoardColours.h"
#include "view/BoardGeometry.h"
#include "view/BoardPainter.h"
#include "view/CpzView.h"

namespace pz::view {
namespace {

const QColor kStale(128, 128, 128);  // what the surface held before the pass
const QColor kWhiteQ(Qt::white);
const QColor kBlack(Qt::black);

QColor Q(Rgb c) { return QColor(c.r, c.g, c.b); }

std::string Name(QColor c) {
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " +
           std::to_string(c.blue()) + ")";
}

class BoardPicture : public ::testing::Test {
protected:
    BoardPainter painter;

    QImage Render(const engine::PuzzleState& s) {
        QImage image(CpzView::BoardSize(), QImage::Format_RGB32);
        image.fill(kStale);
        QPainter qp(&image);
        platform::DrawingSurface surface(qp);
        painter.Draw(surface, s);
        return image;
    }

    // Every colour found in the rectangle.
    static std::set<QRgb> ColoursIn(const QImage& image, QRect r) {
        std::set<QRgb> found;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) found.insert(image.pixel(x, y));
        return found;
    }
};

TEST_F(BoardPicture, EmptyBoardIsWhiteWithTitleBasesAndTable) {
    const QImage image = Render(test::FreshGame(0));
    // The erase stroke wiped the stale picture out to the corners.
    for (QPoint p : {QPoint(0, 0), QPoint(1020, 0), QPoint(0, 690), QPoint(1020, 690),
                     QPoint(500, 300), QPoint(830, 680)}) {
        EXPECT_EQ(image.pixelColor(p), kWhiteQ) << p.x() << "," << p.y();
    }
    // Peg bases: 5-wide lines from (200q + 20, 660) to (200q + 180, 660).
    for (int q = 0; q < 4; ++q) {
        const int left = 200 * q + 18, right = 200 * q + 182;
        EXPECT_EQ(ColoursIn(image, QRect(QPoint(left, 658), QPoint(right, 662))),
                  std::set<QRgb>{kBlack.rgb()})
            << "base " << q;
        for (QPoint p : {QPoint(left - 1, 660), QPoint(right + 1, 660), QPoint(200 * q + 100, 657),
                         QPoint(200 * q + 100, 663)}) {
            EXPECT_EQ(image.pixelColor(p), kWhiteQ) << "beside base " << q;
        }
    }
    // The title: (85, 170, 255) on white, from (20, 0), 101 px high.
    const QRect title(20, 0, 700, 101);
    EXPECT_EQ(ColoursIn(image, title), (std::set<QRgb>{Q(kTitleColour).rgb(), kWhiteQ.rgb()}));
    EXPECT_EQ(image.pixelColor(19, 50), kWhiteQ);
    // No disk anywhere on the board.
    EXPECT_EQ(ColoursIn(image, QRect(0, 102, 800, 555)), std::set<QRgb>{kWhiteQ.rgb()});
}

TEST_F(BoardPicture, TenDigitCounterMakesTheTitleLongerButNotIntoTheTable) {
    engine::PuzzleState s = test::FreshGame(3);
    const platform::PointFont titleFont(kTitlePointSize);
    const int fifteen = 20 + titleFont.TextWidth(QStringLiteral("n= 3:         0"));
    auto titleInkRightOf = [&](const QImage& image) {
        return ColoursIn(image, QRect(QPoint(fifteen, 0), QPoint(839, 100)))
                   .count(Q(kTitleColour).rgb()) > 0;
    };
    EXPECT_FALSE(titleInkRightOf(Render(s)));
    s.m_pos[0] = 1073741824;
    EXPECT_TRUE(titleInkRightOf(Render(s)));
}

// Text colour of table rows from (B, E, T); E and T are the game's own tables.
TEST_F(BoardPicture, TableRowsAreColouredByHowCloseTheBestComesToTheMinimum) {
    struct Case {
        int row;
        std::int32_t best;  // -1: leave the estimate
        Rgb colour;
    };
    const Rgb green{0, 255, 0}, lime{170, 255, 0}, orange{255, 170, 0}, red{255, 0, 0};
    const Case table[] = {
        {0, -1, green},  // 0 moves for no disks is the minimum
        {1, 3, green},        {1, 4, lime},       {1, 5, orange},
        {1, 7, orange},       {1, -1, red},  // T = 3, T + sqrt(T) = 4.73, E = 8
        {16, 1560, green},    {16, 1599, lime},   {16, 1600, orange},
        {16, -1, red},  // T = 1560, T + sqrt(T) = 1599.5
        {17, -1, red},        {17, 7620, orange}, {17, 1, orange},  // no minimum given
        {32, 211877, orange}, {32, -1, red},
    };
    const engine::PuzzleState start = test::FreshGame(1);
    ASSERT_EQ(start.m_estimate[17], 7621);
    ASSERT_EQ(start.m_target[16], 1560);
    for (const Case& c : table) {
        engine::PuzzleState s = start;
        if (c.best >= 0) s.m_best[c.row] = c.best;
        const QImage image = Render(s);
        const QRect cell(840, TableRowTop(c.row), 170, 19);
        EXPECT_EQ(ColoursIn(image, cell), (std::set<QRgb>{Q(c.colour).rgb(), kWhiteQ.rgb()}))
            << "row " << c.row << " best " << s.m_best[c.row] << ": expected " << Name(Q(c.colour));
    }
}

// Where a disk stands and whether it is marked, and what that must look like.
struct DiskSpot {
    int disk, peg, level;
    bool marked;
    int above = 0;  // the disk standing on this one, 0 for none
};

class DiskPicture : public BoardPicture {
protected:
    // The outline ring is the outline colour everywhere, but for its top row,
    // which the outline of a disk standing on it may cover; the inside is the
    // background (fill colour when marked, else white) except for the number's
    // ink; just outside the ring is not the disk's.
    void ExpectDisk(const QImage& image, const DiskSpot& spot) {
        SCOPED_TRACE("disk " + std::to_string(spot.disk));
        const int top = DiskTop(spot.level);
        const Corners p = DiskOutlinePath(spot.peg, spot.disk, top);
        const QColor ink = Q(DiskOutlineColour(spot.disk));
        const QColor back = spot.marked ? Q(DiskFillColour(spot.disk)) : kWhiteQ;
        const QRect outer(QPoint(p.left - 1, p.top - 1), QPoint(p.right + 1, p.bottom + 1));
        const QRect inside(QPoint(p.left + 2, p.top + 2), QPoint(p.right - 2, p.bottom - 2));
        int inkInside = 0;
        int firstInkX = 10000;
        for (int y = outer.top(); y <= outer.bottom(); ++y) {
            for (int x = outer.left(); x <= outer.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (!inside.contains(x, y)) {
                    if (y == outer.top() && spot.above != 0 &&
                        c == Q(DiskOutlineColour(spot.above)))
                        continue;
                    ASSERT_EQ(c, ink) << "outline at " << x << "," << y;
                } else if (c == ink) {
                    ++inkInside;
                    firstInkX = std::min(firstInkX, x);
                } else {
                    ASSERT_EQ(c, back) << "inside at " << x << "," << y << " is " << Name(c);
                }
            }
        }
        EXPECT_GT(inkInside, 10) << "no number drawn";
        // The number's cell starts at 200q + 96 for one digit, 200q + 92 for two.
        const int labelX = 200 * spot.peg + (spot.disk <= 9 ? 96 : 92);
        EXPECT_GE(firstInkX, labelX);
        EXPECT_LE(firstInkX, labelX + 3);
        for (int y = outer.top(); y <= outer.bottom(); ++y) {
            EXPECT_NE(image.pixelColor(outer.left() - 1, y), ink);
            EXPECT_NE(image.pixelColor(outer.right() + 1, y), ink);
        }
    }
};

TEST_F(DiskPicture, MarkedAndUnmarkedDisksOfEveryColour) {
    // Disks 1..12 spread over the pegs, every second one marked.
    engine::PuzzleState s = test::FreshGame(12);
    std::vector<DiskSpot> spots;
    int level[4] = {0, 0, 0, 0};
    for (int d = 12; d >= 1; --d) {
        const int peg = d % 4;
        s.m_pos[d] = peg;
        s.m_mark[d] = d % 2;
        spots.push_back({d, peg, ++level[peg], d % 2 == 1, d > 4 ? d - 4 : 0});
    }
    const QImage image = Render(s);
    for (const DiskSpot& spot : spots) ExpectDisk(image, spot);
}

TEST_F(DiskPicture, ThirtyTwoMarkedDisksOnOnePegReachOverTheTitle) {
    engine::PuzzleState s = test::FreshGame(32);
    for (int d = 0; d <= 32; ++d) s.m_mark[d] = 1;
    s.m_mark[1] = 0;  // the top disk unmarked, for contrast
    for (int d = 1; d <= 32; ++d) s.m_pos[d] = 3;
    const QImage image = Render(s);
    for (int d = 1; d <= 32; ++d) ExpectDisk(image, {d, 3, 33 - d, d != 1, d - 1});
    // The top disk's outline starts at y = 20, drawn over the title line.
    EXPECT_EQ(DiskTop(32), 20);
    EXPECT_EQ(image.pixelColor(688, 19), Q(DiskOutlineColour(1)));
    EXPECT_EQ(image.pixelColor(688, 18), kWhiteQ);
    // Disk 32 spans x = 625..775 at the bottom.
    EXPECT_EQ(image.pixelColor(625, 649), Q(DiskOutlineColour(32)));
    EXPECT_EQ(image.pixelColor(624, 649), kWhiteQ);
    EXPECT_EQ(image.pixelColor(775, 649), Q(DiskOutlineColour(32)));
}

TEST_F(DiskPicture, GapsInTheNumbersLeaveNoGapsInTheStack) {
    engine::PuzzleState s = test::FreshGame(5);
    s.m_pos[5] = 1;
    s.m_pos[4] = 2;
    s.m_pos[2] = 1;  // peg 0 keeps 3 and 1, peg 1 holds 5 and 2
    const QImage image = Render(s);
    ExpectDisk(image, {3, 0, 1, false, 1});
    ExpectDisk(image, {1, 0, 2, false});
    ExpectDisk(image, {5, 1, 1, false, 2});
    ExpectDisk(image, {2, 1, 2, false});
    ExpectDisk(image, {4, 2, 1, false});
}

// On a screen of device-pixel ratio 2 every client pixel becomes a crisp 2 x 2
// block: no blended edges on lines, fills or text.
TEST_F(BoardPicture, CrispAtDevicePixelRatioTwo) {
    engine::PuzzleState s = test::FreshGame(3);
    s.m_mark[2] = 1;
    const QImage one = Render(s);
    QImage two(CpzView::BoardSize() * 2, QImage::Format_RGB32);
    two.setDevicePixelRatio(2.0);
    two.fill(kStale);
    {
        QPainter qp(&two);
        platform::DrawingSurface surface(qp);
        painter.Draw(surface, s);
    }
    // Lines and fills: the same colours, block for block (beside the numbers,
    // whose glyphs are drawn anew at the finer resolution).
    for (const QRect area :
         {QRect(0, 595, 96, 71), QRect(110, 595, 690, 71), QRect(0, 659, 800, 7)}) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        ASSERT_EQ(two.pixel(2 * x + dx, 2 * y + dy), one.pixel(x, y))
                            << "client pixel " << x << "," << y;
    }
    // Text is drawn at the finer resolution, still in two colours only.
    const QRect row(2 * 840, 2 * TableRowTop(5), 2 * 140, 2 * 19);
    EXPECT_EQ(ColoursIn(two, row),
              (std::set<QRgb>{Q(TableRowColour(s.m_best[5], s.m_estimate[5], s.m_target[5])).rgb(),
                              kWhiteQ.rgb()}));
}

// The window shows exactly what RenderBoard draws, pass after pass.
TEST_F(BoardPicture, WindowShowsWhatRenderBoardDraws) {
    test::RecordingMessenger messages;
    test::RecordingLog log;
    CpzView view(nullptr, messages, log);
    view.resize(CpzView::BoardSize());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Pick up disk 1 so there is a marked disk on the window.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(100, 650));
    ASSERT_EQ(view.state().m_mark[1], 1);

    QImage rendered(CpzView::BoardSize(), QImage::Format_RGB32);
    rendered.fill(kStale);
    {
        QPainter qp(&rendered);
        view.RenderBoard(qp);
    }
    const QImage grabbed = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(grabbed, rendered);
    EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32), grabbed);
    EXPECT_EQ(grabbed.pixelColor(100, 649), Q(DiskFillColour(1)));
}

}  // namespace
}  // namespace pz::view
