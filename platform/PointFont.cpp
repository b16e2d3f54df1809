#include "platform/PointFont.h"

#include <algorithm>

namespace pz::platform {

namespace {
QFont MakeLabelFont(int tenthsOfPoint) {
    QFont font(QString::fromLatin1(kLabelFontFamily));
    font.setStyleHint(QFont::Monospace, QFont::NoAntialias);
    font.setFixedPitch(true);
    font.setStretch(kLabelFontStretch);
    font.setPixelSize(std::max(1, PixelsOfPointSize(tenthsOfPoint)));
    return font;
}

int BaselineInEm(const QFontMetrics& metrics, int em) {
    const int full = std::max(1, metrics.ascent() + metrics.descent());
    return (em * metrics.ascent() + full / 2) / full;
}
}  // namespace

PointFont::PointFont(int tenthsOfPoint)
    : m_tenths(tenthsOfPoint),
      m_font(MakeLabelFont(tenthsOfPoint)),
      m_metrics(m_font),
      m_baseline(BaselineInEm(m_metrics, m_font.pixelSize())) {}

}  // namespace pz::platform
