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
        const Corners p = DiskOutlinePath(c.peg, c.disk, DiskTop(1));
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

}  // namespace
}  // namespace pz::view
