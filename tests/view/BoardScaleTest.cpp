// The picture scaled down into a view too small for it: a press at the place
// where a peg column, a table row or a disk level is drawn must be taken for
// that column, row or level, at every scale and pixel ratio.
#include "view/BoardScale.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "Recorders.h"
#include "view/CpzView.h"

namespace pz::view {
namespace {

struct Fitting {
    double factor;  // the picture's scale in the view
    double ratio;   // device pixels per logical pixel
    double spareX;  // logical pixels the view has beyond the scaled picture
    double spareY;
};

// Logical view sizes that make each factor, some with a strip to spare.
constexpr Fitting kFittings[] = {
    {1.0, 1.0, 0, 0},   {1.0, 1.5, 3, 40}, {0.9, 1.0, 0, 0}, {0.9, 1.0, 57, 0},
    {0.75, 1.0, 0, 13}, {0.75, 2.0, 0, 0}, {0.6, 1.0, 0, 0}, {0.6, 1.25, 101, 0},
    {0.5, 1.0, 0, 0},   {0.5, 1.5, 0, 77}, {0.9, 1.5, 0, 0}, {0.6, 2.0, 33, 0},
};

BoardScale FitOf(const Fitting& f) {
    return BoardScale::Fit(kBoardWidth * f.factor + f.spareX, kBoardHeight * f.factor + f.spareY,
                           f.ratio);
}

// A press on the device pixel that shows picture pixel (x, y), as the window
// system reports it: in logical pixels.
Point PressAt(const BoardScale& scale, int x, int y) {
    const Point device = scale.ToDevice(x, y);
    return scale.ToBoard(device.x / scale.PixelRatio(), device.y / scale.PixelRatio());
}

TEST(BoardScale, CentresOfPegsRowsAndLevelsMapBackToThemselves) {
    for (const Fitting& f : kFittings) {
        const BoardScale scale = FitOf(f);
        SCOPED_TRACE(testing::Message() << "factor " << f.factor << ", pixel ratio " << f.ratio
                                        << ", spare " << f.spareX << " x " << f.spareY);
        EXPECT_EQ(scale.Identity(), f.factor == 1.0);
        for (int peg = 0; peg < 4; ++peg) {
            const int x = kPegPitch * peg + kPegPitch / 2;
            for (int level = 1; level <= 33; ++level) {
                const int y = DiskTop(level) + kLevelHeight / 2;
                const Point p = PressAt(scale, x, y);
                EXPECT_EQ(ZoneOfX(p.x), Zone::Board) << "peg " << peg << " level " << level;
                EXPECT_EQ(PegOfX(p.x), peg) << "level " << level;
                EXPECT_EQ(LevelOfY(p.y), level) << "peg " << peg;
            }
        }
        for (int row = 0; row <= 32; ++row) {
            const Point p = PressAt(scale, kTableX + 90, TableRowTop(row) + kLevelHeight / 2);
            EXPECT_EQ(ZoneOfX(p.x), Zone::CountColumn) << "row " << row;
            EXPECT_EQ(CountRowOfY(p.y), row);
        }
        EXPECT_EQ(ZoneOfX(PressAt(scale, 820, 300).x), Zone::Gap);
    }
}

// The scaled picture keeps its shape, lies inside the view and is centred in
// whatever strip is left.
TEST(BoardScale, FitsInsideTheViewOneFactorForBothAxesCentred) {
    for (const Fitting& f : kFittings) {
        if (f.factor == 1.0) continue;
        const BoardScale s = FitOf(f);
        SCOPED_TRACE(testing::Message() << "factor " << f.factor << ", pixel ratio " << f.ratio);
        const double viewW = (kBoardWidth * f.factor + f.spareX) * f.ratio;
        const double viewH = (kBoardHeight * f.factor + f.spareY) * f.ratio;
        EXPECT_LE(s.DeviceLeft() + s.DeviceWidth(), viewW + 0.5);
        EXPECT_LE(s.DeviceTop() + s.DeviceHeight(), viewH + 0.5);
        EXPECT_NEAR(s.DeviceWidth(), kBoardWidth * f.factor * f.ratio, 0.5);
        EXPECT_NEAR(s.DeviceHeight(), kBoardHeight * f.factor * f.ratio, 0.5);
        EXPECT_NEAR(s.DeviceLeft(), f.spareX * f.ratio / 2, 1.0);
        EXPECT_NEAR(s.DeviceTop(), f.spareY * f.ratio / 2, 1.0);
    }
}

// A view that holds the whole picture keeps today's placement and presses.
TEST(BoardScale, AViewLargeEnoughShowsThePictureOneToOneAtItsTopLeft) {
    for (const BoardScale s : {BoardScale::Fit(1021, 691, 1), BoardScale::Fit(1500, 900, 1),
                               BoardScale::Fit(1021, 691, 1.5)}) {
        EXPECT_TRUE(s.Identity());
        EXPECT_EQ(s.ToBoard(0, 0), (Point{0, 0}));
        EXPECT_EQ(s.ToBoard(799, 659), (Point{799, 659}));
        EXPECT_EQ(s.ToBoard(1020.4, 690.6), (Point{1020, 691}));
    }
    EXPECT_FALSE(BoardScale::Fit(1020, 691, 1).Identity());
    EXPECT_FALSE(BoardScale::Fit(1021, 690, 1).Identity());
}

// Presses in the strip beside a centred picture still land on the board's
// own coordinates, never negative ones.
TEST(BoardScale, PressesInTheStripAreNeverNegative) {
    const BoardScale s = BoardScale::Fit(900, 300, 1);
    ASSERT_GT(s.DeviceLeft(), 100);
    EXPECT_EQ(s.ToBoard(0, 0).x, 0);
    EXPECT_EQ(s.ToBoard(5, 299).x, 0);
    EXPECT_EQ(BoardScale::Fit(300, 600, 1).ToBoard(150, 0).y, 0);
    EXPECT_GE(s.ToBoard(899, 299).x, 1020);
}

// The real widget, smaller than the picture: it shows the whole picture
// shrunk (the peg bases dark where they are drawn, the strip white) and plays
// a one-disk game by presses at the drawn places.
TEST(BoardScaleView, ASmallViewShowsTheWholePictureAndPlaysWhereItIsDrawn) {
    test::RecordingMessenger messages;
    test::RecordingLog log;
    CpzView view(nullptr, messages, log);
    view.resize(700, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const BoardScale scale = view.Scale();
    ASSERT_FALSE(scale.Identity());
    ASSERT_EQ(scale.PixelRatio(), 1.0);

    const QImage shot = view.grab().toImage();
    for (int peg = 0; peg < 4; ++peg) {
        const Point base = scale.ToDevice(kPegPitch * peg + 150, kBaseY);
        EXPECT_LT(qGray(shot.pixel(base.x, base.y)), 96) << "base of peg " << peg;
    }
    // Disk 1 on peg 0 in its colour (170, 0, 0): reddish at its left edge.
    const Point disk = scale.ToDevice(89, DiskTop(1) + 9);
    const QRgb edge = shot.pixel(disk.x, disk.y);
    EXPECT_GT(qRed(edge), qGreen(edge) + 40) << "disk 1's outline";
    // The strip beside the centred picture is the view's white.
    ASSERT_GT(scale.DeviceLeft(), 2);
    EXPECT_EQ(shot.pixel(1, 200), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(view.width() - 2, 200), qRgb(255, 255, 255));

    auto click = [&](int x, int y) {
        const Point at = scale.ToDevice(x, y);
        QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(at.x, at.y));
    };
    for (int peg = 1; peg <= 3; ++peg) {
        click(kPegPitch * (peg - 1) + 100, DiskTop(1) + 9);  // pick up disk 1
        EXPECT_EQ(view.state().m_mark[0], 1) << "disk 1 picked up on peg " << peg - 1;
        click(kPegPitch * peg + 100, 300);  // and put it down one peg on
        EXPECT_EQ(view.state().m_pos[1], peg);
    }
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"n=1", "n=1: 3"}));
    EXPECT_EQ(log.saves, 1);
}

}  // namespace
}  // namespace pz::view
