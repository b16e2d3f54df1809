#include "platform/DrawingSurface.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "platform/PointFont.h"

namespace pz::platform {
namespace {

const QColor kPaper(Qt::white);
const QColor kInk(200, 30, 60);

QImage Draw(QSize size, const std::function<void(DrawingSurface&)>& draw) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter painter(&image);
    DrawingSurface surface(painter);
    draw(surface);
    return image;
}

// '#' for an inked pixel, '.' for paper, anything else '?'.
std::string Picture(const QImage& image) {
    std::string rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            rows += c == kInk ? '#' : c == kPaper ? '.' : '?';
        }
        rows += '\n';
    }
    return rows;
}

struct LineCase {
    const char* what;
    QPoint from, to;
    int width;
    const char* picture;  // 9 x 7 pixels
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, PaintsExactlyThePixelsTheRulesName) {
    const LineCase& c = GetParam();
    const QImage image = Draw({9, 7}, [&](DrawingSurface& s) {
        s.Line(c.from, c.to, Pen{c.width, kInk});
    });
    EXPECT_EQ(Picture(image), c.picture) << c.what;
}

// Kept one case a row.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    DrawingSurface, LineRules,
    ::testing::Values(
        LineCase{"1-wide rightward: the end point stays unpainted", {1, 1}, {6, 1}, 1,
                 ".........\n.#####...\n.........\n.........\n.........\n.........\n.........\n"},
        LineCase{"1-wide leftward: the end point is the left one", {6, 1}, {1, 1}, 1,
                 ".........\n..#####..\n.........\n.........\n.........\n.........\n.........\n"},
        LineCase{"1-wide downward", {2, 1}, {2, 5}, 1,
                 ".........\n..#......\n..#......\n..#......\n..#......\n.........\n.........\n"},
        LineCase{"1-wide of length 0 paints nothing", {4, 3}, {4, 3}, 1,
                 ".........\n.........\n.........\n.........\n.........\n.........\n.........\n"},
        LineCase{"3-wide: one pixel around the path, both ends included", {2, 3}, {6, 3}, 3,
                 ".........\n.........\n.#######.\n.#######.\n.#######.\n.........\n.........\n"},
        LineCase{"3-wide leftward covers the same pixels", {6, 3}, {2, 3}, 3,
                 ".........\n.........\n.#######.\n.#######.\n.#######.\n.........\n.........\n"},
        LineCase{"3-wide of length 0 is its square brush", {4, 3}, {4, 3}, 3,
                 ".........\n.........\n...###...\n...###...\n...###...\n.........\n.........\n"},
        LineCase{"5-wide: two pixels around the path", {4, 2}, {4, 4}, 5,
                 "..#####..\n..#####..\n..#####..\n..#####..\n..#####..\n..#####..\n..#####..\n"},
        LineCase{"a slanted line is not drawn", {2, 2}, {4, 4}, 3,
                 ".........\n.........\n.........\n.........\n.........\n.........\n.........\n"}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return "case" + std::to_string(param.index); });
// clang-format on

TEST(DrawingSurface, SwitchesSmoothingOffAndGivesItBack) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    {
        DrawingSurface surface(painter);
        surface.Line({3, 5}, {36, 5}, Pen{3, kInk});
        surface.Line({20, 8}, {20, 30}, Pen{1, kInk});
    }
    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ASSERT_TRUE(c == kInk || c == kPaper) << "blended pixel at " << x << "," << y;
        }
}

TEST(DrawingSurface, StaysCrispAtTwiceTheDevicePixelRatio) {
    QImage image(20, 12, QImage::Format_RGB32);
    image.setDevicePixelRatio(2.0);
    image.fill(kPaper);
    {
        QPainter painter(&image);
        DrawingSurface surface(painter);
        surface.Line({1, 1}, {6, 1}, Pen{1, kInk});
    }
    // Client pixels 1..5 of row 1 are device pixels 2..11 of rows 2 and 3.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inked = x >= 2 && x <= 11 && y >= 2 && y <= 3;
            EXPECT_EQ(image.pixelColor(x, y), inked ? kInk : kPaper) << x << "," << y;
        }
}

TEST(PointFont, ConvertsTenthsOfAPointAt96DotsPerInch) {
    struct Case {
        int tenths, pixels;
    };
    for (const Case c : {Case{140, 19}, Case{760, 101}, Case{720, 96}, Case{100, 13}}) {
        EXPECT_EQ(PixelsOfPointSize(c.tenths), c.pixels) << c.tenths;
        EXPECT_EQ(PointFont(c.tenths).pixelSize(), c.pixels) << c.tenths;
    }
}

TEST(PointFont, UsesThePackagedMonospacedFaceAtHalfAnEm) {
    const PointFont title(760);
    EXPECT_EQ(QFontInfo(title.font()).family(), QString::fromLatin1(kLabelFontFamily))
        << "install fonts-dejavu-core";
    // Digits and spaces share one advance, so "%9d" columns line up.
    EXPECT_EQ(title.TextWidth(QStringLiteral("1111")), title.TextWidth(QStringLiteral("    ")));
    // The longest title line, a 10-digit counter, ends before the table at x = 840.
    EXPECT_LT(20 + title.TextWidth(QStringLiteral("n=32: 1073741824")), 840);
    EXPECT_LE(title.cellHeight(), 101);
}

TEST(DrawingSurface, TextFillsItsWholeCellFromTheTopLeftCorner) {
    const QColor back(255, 255, 85);
    const PointFont font(140);
    const QString text = QStringLiteral("n=32");
    const QRect cell(7, 5, font.TextWidth(text), font.cellHeight());
    const QImage image = Draw({70, 34}, [&](DrawingSurface& s) {
        s.TextOut(cell.x(), cell.y(), text, font, kInk, back);
    });
    std::set<QRgb> inCell;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (cell.contains(x, y)) {
                inCell.insert(c.rgb());
            } else {
                ASSERT_EQ(c, kPaper) << "outside the cell at " << x << "," << y;
            }
        }
    // Opaque background and unblended glyphs: exactly two colours in the cell.
    EXPECT_EQ(inCell, (std::set<QRgb>{kInk.rgb(), back.rgb()}));
    EXPECT_EQ(cell.height(), 19);
}

}  // namespace
}  // namespace pz::platform
