#include "view/BoardPainter.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <cstdio>

#include "view/BoardColours.h"
#include "view/BoardGeometry.h"

namespace pz::view {

namespace {
// Room for the longest text of the board, "n=%2d: %9d" with any int.
constexpr int kTextBufferSize = 99;

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }
QColor Low8Bits(Rgb c) { return QColor(c.r & 0xFF, c.g & 0xFF, c.b & 0xFF); }

const platform::Pen kErasePen{700, ToQColor(kWhite)};
const platform::Pen kBasePen{5, ToQColor(kBaseColour)};

platform::Pen OutlinePen(int d) { return {3, ToQColor(DiskOutlineColour(d))}; }
platform::Pen FillPen(int d) { return {1, ToQColor(DiskFillColour(d))}; }

// "n=%2d: %9d": the title line and every table row.
void FormatCountLine(char (&buffer)[kTextBufferSize], int n, int count) {
    std::snprintf(buffer, sizeof buffer, "n=%2d: %9d", n, count);
}
}  // namespace

BoardPainter::BoardPainter() = default;
BoardPainter::~BoardPainter() = default;

const platform::PointFont& BoardPainter::FontOf(int pointSize) {
    for (const auto& font : m_fonts) {
        if (font->tenthsOfPoint() == pointSize) return *font;
    }
    m_fonts.push_back(std::make_unique<platform::PointFont>(pointSize));
    return *m_fonts.back();
}

void BoardPainter::DrawLabel(const char* text, int x, int y, int pointSize, Rgb ink, Rgb back) {
    if (m_surface == nullptr) return;
    m_surface->TextOut(x, y, QString::fromLatin1(text), FontOf(pointSize), Low8Bits(ink),
                       Low8Bits(back));
}

void BoardPainter::Draw(platform::DrawingSurface& surface, const engine::PuzzleState& s) {
    m_surface = &surface;
    char text[kTextBufferSize];

    // The erase stroke whitens at least x = 0..1020, y = -10..690: the whole picture.
    surface.Line({0, 340}, {1020, 340}, kErasePen);

    FormatCountLine(text, s.m_nDisks, s.m_pos[0]);
    DrawLabel(text, kTitleX, kTitleY, kTitlePointSize, kTitleColour, kWhite);

    for (int x = 20; x < kBoardRight; x += kPegPitch) {
        surface.Line({x, kBaseY}, {x + 160, kBaseY}, kBasePen);
    }

    for (int n = 0; n <= engine::kMaxDisks; ++n) {
        FormatCountLine(text, n, s.m_best[n]);
        const Rgb ink = TableRowColour(s.m_best[n], s.m_estimate[n], s.m_target[n]);
        DrawLabel(text, kTableX, TableRowTop(n), kLabelPointSize, ink, kWhite);
    }

    DrawDisks(s);
    m_surface = nullptr;
}

// Bottom-up per peg, largest first, one level per disk found: no gaps even
// where numbers are missing. Fill, then number, then the outline over both.
void BoardPainter::DrawDisks(const engine::PuzzleState& s) {
    char text[kTextBufferSize];
    for (int q = 0; q < engine::kPegCount; ++q) {
        int top = DiskTop(1);
        for (int d = s.m_nDisks; d >= 1; --d) {
            if (s.m_pos[d] != q) continue;
            std::snprintf(text, sizeof text, "%d", d);
            const Rgb ink = DiskOutlineColour(d);
            const Point label = LabelPosition(q, d, top);
            if (s.m_mark[d] != 0) {
                // The 15 fill lines, each leaving its end point out, in one go.
                const Corners fill = DiskFillArea(q, d, top);
                m_surface->Fill(QRect(QPoint(fill.left, fill.top), QPoint(fill.right, fill.bottom)),
                                FillPen(d).colour);
                DrawLabel(text, label.x, label.y, kLabelPointSize, ink, DiskFillColour(d));
            } else {
                DrawLabel(text, label.x, label.y, kLabelPointSize, ink, kWhite);
            }
            const platform::Pen outline = OutlinePen(d);
            const Corners p = DiskOutlinePath(q, d, top);
            m_surface->Line({p.left, p.top}, {p.right, p.top}, outline);
            m_surface->Line({p.right, p.top}, {p.right, p.bottom}, outline);
            m_surface->Line({p.right, p.bottom}, {p.left, p.bottom}, outline);
            m_surface->Line({p.left, p.bottom}, {p.left, p.top}, outline);
            top -= kLevelHeight;
        }
    }
}

}  // namespace pz::view
