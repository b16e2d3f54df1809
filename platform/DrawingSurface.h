// The surface the board is drawn on: a thin layer over QPainter whose rules are
// written down here, so the picture never depends on how Qt happens to rasterise
// a wide pen or place a line of text.
//
// Rules every caller may rely on:
//  - Coordinates are integer client pixels, origin top left, y downward. They are
//    logical pixels: on a HiDPI screen Qt's device-pixel ratio scales them, and
//    since everything below is painted as whole rectangles, an integral ratio
//    keeps every edge crisp.
//  - Nothing is anti-aliased, neither lines nor glyphs: every pixel of a line is
//    the pen's colour, every pixel of a text cell is the text or the background
//    colour. (A printer or a PDF gets glyph outlines, which it renders itself.)
//  - Pens are solid, of a width >= 1 and a colour (Pen, a plain value).
//  - A line is horizontal or vertical (the board draws no other; a slanted one
//    is not drawn). With a 1-wide pen every pixel of it is painted except the
//    end point, so a line from (a, y) to (b, y), a < b, covers x = a .. b - 1.
//    With a pen of width w > 1 every pixel within h = w / 2 (rounded down) of
//    the line, in x and in y separately, is painted, end points included: a
//    square brush. A 3-wide line from (a, y) to (b, y) covers a-1..b+1 by y-1..y+1.
//  - Text is placed by the top-left corner of its cell. The cell is the text's
//    advance width by the font's em height (PointFont); it is first filled with
//    the background colour, then the glyphs are drawn on it. On a surface that
//    rasterises (a window, an image) the cell is a finished bitmap of screen
//    pixels; on any other (a printer, a PDF, a preview page) the glyphs are
//    drawn as text, so they keep the page's own resolution.
//  - Font sizes are in tenths of a point, converted at 96 dots per inch and
//    rounded to the nearest pixel (PointFont): 140 gives 19 px, 760 gives 101 px.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QStringView>

class QPainter;

namespace pz::platform {

class PointFont;

struct Pen {
    int width = 1;
    QColor colour;
};

class DrawingSurface {
public:
    // Draws through `painter` for as long as this surface lives; the painter's
    // anti-aliasing hints are switched off meanwhile and restored afterwards.
    explicit DrawingSurface(QPainter& painter);
    ~DrawingSurface();
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    void Line(QPoint from, QPoint to, const Pen& pen);
    // Paints exactly the pixels of `area`: the same as its rows drawn as
    // 1-wide lines from its left edge to one past its right edge, in one go.
    void Fill(const QRect& area, QColor colour);
    void TextOut(int x, int y, QStringView text, const PointFont& font, QColor textColour,
                 QColor backColour);

private:
    QPainter& m_painter;
};

}  // namespace pz::platform
