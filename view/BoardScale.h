// Where the picture goes in a view, and which picture pixel a press is on.
//
// A view that holds the whole picture (kBoardWidth x kBoardHeight view
// pixels) shows it 1:1 at its top left, exactly as it always has. A smaller
// view (a small screen, a panel, a large scale factor) shows the whole picture
// scaled down by one factor in x and y, centred in the strip that is left over.
// The scaled picture is an image of whole device pixels; the mapping back uses
// that image's real size, so a press lands on the picture pixel drawn under it
// at every scale. Pure arithmetic, no widget.
#pragma once

#include <algorithm>
#include <cmath>

#include "view/BoardGeometry.h"

namespace pz::view {

class BoardScale {
public:
    // Fits the picture into a view of `width` x `height` logical pixels whose
    // device has `pixelRatio` device pixels to a logical one (> 0).
    static BoardScale Fit(double width, double height, double pixelRatio) {
        BoardScale s;
        s.m_ratio = pixelRatio > 0 ? pixelRatio : 1.0;
        if (width >= kBoardWidth && height >= kBoardHeight) return s;
        const double factor = std::max(0.0, std::min(width / kBoardWidth, height / kBoardHeight));
        s.m_identity = false;
        s.m_width = std::max(1, int(std::lround(kBoardWidth * factor * s.m_ratio)));
        s.m_height = std::max(1, int(std::lround(kBoardHeight * factor * s.m_ratio)));
        s.m_left = std::max(0, int(std::floor((width * s.m_ratio - s.m_width) / 2)));
        s.m_top = std::max(0, int(std::floor((height * s.m_ratio - s.m_height) / 2)));
        return s;
    }

    // The picture is drawn as it always was, unscaled at the view's top left.
    bool Identity() const { return m_identity; }
    // Device pixels of the view per picture pixel (the scale factor times the
    // pixel ratio); for a scaled picture, across its width.
    double DevicePixelsPerBoardPixel() const {
        return m_identity ? m_ratio : double(m_width) / kBoardWidth;
    }
    // The scaled picture's place in the view, in device pixels (whole ones).
    int DeviceLeft() const { return m_left; }
    int DeviceTop() const { return m_top; }
    int DeviceWidth() const {
        return m_identity ? int(std::lround(kBoardWidth * m_ratio)) : m_width;
    }
    int DeviceHeight() const {
        return m_identity ? int(std::lround(kBoardHeight * m_ratio)) : m_height;
    }
    double PixelRatio() const { return m_ratio; }

    // The picture pixel under a press at (x, y) in logical view pixels: the
    // one whose scaled image covers the centre of the device pixel pressed.
    // A press in the strip left of or above the picture counts as its first
    // column or row; beyond its right or bottom edge the picture's own rules
    // apply, as they do to a large view.
    Point ToBoard(double x, double y) const {
        if (m_identity) return {int(std::lround(x)), int(std::lround(y))};
        return {Back(x, m_left, m_width, kBoardWidth), Back(y, m_top, m_height, kBoardHeight)};
    }

    // The device pixel of the view that shows the centre of picture pixel
    // (x, y): where a player would press to hit it.
    Point ToDevice(int x, int y) const {
        if (m_identity) {
            return {int(std::floor((x + 0.5) * m_ratio)), int(std::floor((y + 0.5) * m_ratio))};
        }
        return {m_left + int(std::floor((x + 0.5) * m_width / kBoardWidth)),
                m_top + int(std::floor((y + 0.5) * m_height / kBoardHeight))};
    }

private:
    int Back(double logical, int offset, int scaledExtent, int boardExtent) const {
        const double device = std::round(logical * m_ratio);
        const double board = std::floor((device + 0.5 - offset) * boardExtent / scaledExtent);
        return std::max(0, int(board));
    }

    bool m_identity = true;
    double m_ratio = 1.0;
    int m_width = 0;  // the scaled picture, device pixels
    int m_height = 0;
    int m_left = 0;
    int m_top = 0;
};

}  // namespace pz::view
