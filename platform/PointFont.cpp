#include "platform/PointFont.h"

#include <algorithm>

namespace pz::platform {

namespace {
QFont MakeLabelFont(int tenthsOfPoint) {
    QFont font(QString::fromLatin1(kLabelFontFamily));
    font.setStyleHint(QFont::Monospace, QFont::NoAntialias);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setFixedPitch(true);
    font.setPixelSize(std::max(1, PixelsOfPointSize(tenthsOfPoint)));
    return font;
}
}  // namespace

PointFont::PointFont(int tenthsOfPoint)
    : m_tenths(tenthsOfPoint), m_font(MakeLabelFont(tenthsOfPoint)), m_metrics(m_font) {}

}  // namespace pz::platform
