#include "platform/DrawingSurface.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <utility>

#include "platform/PointFont.h"

namespace pz::platform {

namespace {
constexpr QPainter::RenderHints kSmoothing =
    QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;

// Half the side of the square brush of a wide pen.
int BrushRadius(const Pen& pen) { return pen.width / 2; }

// The pixels from a to b, both included, in whichever order they come.
QRect Span(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}
}  // namespace

DrawingSurface::DrawingSurface(QPainter& painter) : m_painter(painter) {
    m_painter.save();
    m_painter.setRenderHints(kSmoothing, false);
    m_painter.setBackgroundMode(Qt::TransparentMode);
}

DrawingSurface::~DrawingSurface() { m_painter.restore(); }

void DrawingSurface::Line(QPoint from, QPoint to, const Pen& pen) {
    if (from.x() != to.x() && from.y() != to.y()) return;  // slanted: not drawn
    if (pen.width <= 1) {
        if (from == to) return;  // the only pixel is the end point
        // Step the end point one pixel back toward the start.
        const int stepX = (to.x() > from.x()) - (to.x() < from.x());
        const int stepY = (to.y() > from.y()) - (to.y() < from.y());
        to -= QPoint(stepX, stepY);
        m_painter.fillRect(Span(from, to), pen.colour);
        return;
    }
    const int h = BrushRadius(pen);
    m_painter.fillRect(Span(from, to).adjusted(-h, -h, h, h), pen.colour);
}

void DrawingSurface::TextOut(int x, int y, QStringView text, const PointFont& font,
                             QColor textColour, QColor backColour) {
    const QPaintEngine* engine = m_painter.paintEngine();
    if (engine != nullptr && engine->type() != QPaintEngine::Raster) {
        // A printer, a PDF or a preview page: a finished cell would be a bitmap
        // of screen pixels blown up to the page; glyphs keep the page's resolution.
        const QString string = text.toString();
        m_painter.fillRect(QRect(x, y, font.TextWidth(string), font.cellHeight()), backColour);
        m_painter.setFont(font.font());
        m_painter.setPen(textColour);
        m_painter.drawText(QPoint(x, y + font.baseline()), string);
        return;
    }
    const qreal ratio = m_painter.device()->devicePixelRatio();
    m_painter.drawImage(QPoint(x, y), font.Cell(text.toString(), textColour, backColour, ratio));
}

void DrawingSurface::Fill(const QRect& area, QColor colour) { m_painter.fillRect(area, colour); }

}  // namespace pz::platform
