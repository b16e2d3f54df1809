#include "view/BoardGeometry.h"

#include <gtest/gtest.h>

namespace pz::view {
namespace {

// The hit test spans the full width of the 3-wide outline, bounds strict.
TEST(BoardGeometry, HitTestCoversTheOutlineAndNothingBeside) {
    struct Case {
        int peg, disk, firstX, lastX;
    };
    for (const Case c : {Case{0, 1, 87, 113}, Case{0, 32, 25, 175}, Case{3, 32, 625, 775},
                         Case{2, 10, 469, 531}}) {
        EXPECT_TRUE(HitsDisk(c.peg, c.disk, c.firstX)) << c.disk << " on " << c.peg;
        EXPECT_TRUE(HitsDisk(c.peg, c.disk, c.lastX)) << c.disk << " on " << c.peg;
        EXPECT_FALSE(HitsDisk(c.peg, c.disk, c.firstX - 1)) << c.disk << " on " << c.peg;
        EXPECT_FALSE(HitsDisk(c.peg, c.disk, c.lastX + 1)) << c.disk << " on " << c.peg;
        // The outline's outermost pixels are the hit test's bounds.
        const DiskPath p = DiskOutlinePath(c.peg, c.disk, DiskTop(1));
        EXPECT_EQ(p.left - 1, c.firstX);
        EXPECT_EQ(p.right + 1, c.lastX);
    }
}

// The level band of a press is the band the disk is drawn in, plus the row
// just above its outline: a press on a disk's top pixel row belongs to the
// level above.
TEST(BoardGeometry, LevelBandsMatchWhereDisksAreDrawn) {
    for (int level = 1; level <= 33; ++level) {
        const int top = DiskTop(level);
        EXPECT_EQ(LevelOfY(top), level);
        EXPECT_EQ(LevelOfY(top + 19), level);
        if (top > 0) {
            EXPECT_EQ(LevelOfY(top - 1), level + 1);
        }
    }
    EXPECT_EQ(DiskTop(1), 640);
    EXPECT_LE(LevelOfY(660), 0);
}

TEST(BoardGeometry, DiskColoursRepeatEverySixDisks) {
    struct Case {
        int dMod6;
        Rgb outline, fill;
    };
    const Case table[] = {
        {1, {170, 0, 0}, {255, 85, 85}},    {2, {170, 170, 0}, {255, 255, 85}},
        {3, {0, 170, 0}, {85, 255, 85}},    {4, {0, 170, 170}, {85, 255, 255}},
        {5, {0, 0, 170}, {85, 85, 255}},    {0, {170, 0, 170}, {255, 85, 255}},
    };
    for (const Case& c : table) {
        for (int d = c.dMod6 == 0 ? 6 : c.dMod6; d <= 32; d += 6) {
            EXPECT_EQ(DiskOutlineColour(d), c.outline) << "disk " << d;
            EXPECT_EQ(DiskFillColour(d), c.fill) << "disk " << d;
        }
    }
}

}  // namespace
}  // namespace pz::view
