// The one font face of the board's labels, at a size given in tenths of a point.
//
// Every label uses DejaVu Sans Mono (Debian package fonts-dejavu-core): a
// monospaced face keeps the "%9d" columns of the table aligned digit under
// digit, and naming one packaged face makes every machine draw the same
// picture. Glyphs are not anti-aliased (see DrawingSurface).
//
// Building a QFont and its metrics is the costly part of a label, so a
// PointFont is made once and kept by whoever draws many labels.
#pragma once

#include <QFont>
#include <QFontMetrics>

namespace pz::platform {

inline constexpr const char* kLabelFontFamily = "DejaVu Sans Mono";

// Tenths of a point to pixels at 96 dots per inch, rounded to nearest:
// 140 -> 19, 760 -> 101.
constexpr int PixelsOfPointSize(int tenthsOfPoint) {
    return (tenthsOfPoint * 96 + 360) / 720;
}

class PointFont {
public:
    explicit PointFont(int tenthsOfPoint);

    int tenthsOfPoint() const { return m_tenths; }
    int pixelSize() const { return m_font.pixelSize(); }
    const QFont& font() const { return m_font; }
    const QFontMetrics& metrics() const { return m_metrics; }

private:
    int m_tenths;
    QFont m_font;
    QFontMetrics m_metrics;
};

}  // namespace pz::platform
