// The fixed layout of the board in client pixels, origin top left, y downward,
// shared by the drawing and the pointer input. Pure functions, no widget.
//
//   pegs       peg q owns columns x = 200q .. 200q + 199, q = 0..3
//   bases      a line from (200q + 20, 660) to (200q + 180, 660)
//   levels     level k (1 = bottom) is drawn from y = 660 - 20k and pressed in
//              the band y = 660 - 20k .. 679 - 20k
//   table      row n (0..32) has its text top at (840, 20n + 4)
//   zones      x < 800 board, 800 <= x <= 840 gap, x > 840 count column
//   extent     everything drawn lies in x = 0..1020, y = 0..690
#pragma once

namespace pz::view {

struct Point {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(Point, Point) = default;
};

inline constexpr int kBoardWidth = 1021;
inline constexpr int kBoardHeight = 691;
inline constexpr int kPegPitch = 200;
inline constexpr int kBoardRight = 800;       // first x of the gap
inline constexpr int kCountColumnLeft = 840;  // last x of the gap
inline constexpr int kBaseY = 660;
inline constexpr int kLevelHeight = 20;
inline constexpr int kTableX = 840;
inline constexpr int kTitleX = 20;
inline constexpr int kTitleY = 0;
inline constexpr int kTitlePointSize = 760;
inline constexpr int kLabelPointSize = 140;

enum class Zone { Board, Gap, CountColumn };

constexpr Zone ZoneOfX(int x) {
    if (x > kCountColumnLeft) return Zone::CountColumn;
    if (x < kBoardRight) return Zone::Board;
    return Zone::Gap;
}

// Peg of a press in the board zone.
constexpr int PegOfX(int x) { return x / kPegPitch; }

// Level of a press: 33 at y = 0..19, 1 at y = 640..659, <= 0 from y = 660 on.
constexpr int LevelOfY(int y) { return 33 - y / kLevelHeight; }

// Row of a press in the count column; truncation makes y = 0..3 row 0 too.
// Rows above 32 are the play operation's to limit.
constexpr int CountRowOfY(int y) { return (y - 4) / kLevelHeight; }

constexpr int TableRowTop(int n) { return kLevelHeight * n + 4; }

// Top y of a disk drawn at `level` (1 = bottom): 640, 620, ...
constexpr int DiskTop(int level) { return kBaseY - kLevelHeight * level; }

// The press at x hits disk d on peg t: the full width of its 3-wide outline.
constexpr bool HitsDisk(int t, int d, int x) {
    return kPegPitch * t - 2 * d + 88 < x && x < kPegPitch * t + 2 * d + 112;
}

// The corners of a rectangle of pixels, both included.
struct Corners {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Corners of the path of a disk's outline; the outline is 20 + 4d wide and
// centred on its peg.
constexpr Corners DiskOutlinePath(int q, int d, int top) {
    return {kPegPitch * q + 90 - 2 * d, top, kPegPitch * q + 110 + 2 * d, top + 18};
}

// The pixels a marked disk's fill covers, exactly the inside of its outline:
// the same as 1-wide lines at y = top + 2 .. top + 16 from x = 200q + 92 - 2d
// to 200q + 109 + 2d, each leaving its end point unpainted.
constexpr Corners DiskFillArea(int q, int d, int top) {
    return {kPegPitch * q + 92 - 2 * d, top + 2, kPegPitch * q + 108 + 2 * d, top + 16};
}

// Top-left of a disk's number: one digit sits 4 px further right than two.
constexpr Point LabelPosition(int q, int d, int top) {
    return {kPegPitch * q + (d <= 9 ? 96 : 92), top};
}

}  // namespace pz::view
