#include <gtest/gtest.h>

#include "platform/LockKeys.h"

namespace pz::platform {
namespace {

TEST(LockKeys, EachLockIsOnExactlyWhileItsModifierIsLocked) {
    // The usual X keymap: Caps_Lock locks Lock (0x02), Num_Lock Mod2 (0x10),
    // and Scroll_Lock either nothing or, mapped by the user, Mod3 (0x20).
    const LockModifiers usual{0x02, 0x10, 0};
    const LockModifiers withScroll{0x02, 0x10, 0x20};
    const struct {
        unsigned locked;
        LockModifiers modifiers;
        LockState state;
    } cases[] = {
        {0x00, usual, {false, false, false}},
        {0x02, usual, {true, false, false}},
        {0x01, usual, {false, false, false}},  // Shift locked is not Caps Lock
        {0x12, usual, {true, true, false}},
        // A lock key that locks nothing is never on, whatever else is locked.
        {0xff, usual, {true, true, false}},
        {0x20, withScroll, {false, false, true}},
        {0x30, withScroll, {false, true, true}},
        {0x01 | 0x04 | 0x08 | 0x40 | 0x80, withScroll, {false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocksOf(c.locked, c.modifiers), c.state) << "locked " << c.locked;
    }
}

}  // namespace
}  // namespace pz::platform
