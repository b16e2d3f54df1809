// The X11 side of LockKeys, kept apart because Xlib's macros (KeyPress,
// None, Bool ...) clash with Qt's names.
#pragma once

#include <memory>

#include "platform/LockKeys.h"

namespace pz::platform {

// The application's keyboard through the X keyboard extension (XKB).
class X11Keyboard {
public:
    // The keyboard of the application's X display with the server's notices
    // of locked modifier and keymap changes selected; null when the platform
    // is not xcb or the server has no keyboard extension.
    static std::unique_ptr<X11Keyboard> Open();

    // The modifiers that the Caps_Lock, Num_Lock and Scroll_Lock keys lock,
    // from the server's current keymap.
    LockModifiers LockModifiersOfKeymap() const;
    // The modifiers locked now.
    unsigned LockedModifiers() const;

    // What one event from the server (an xcb_generic_event_t) says.
    struct News {
        bool lockedChanged = false;
        unsigned locked = 0;  // the locked modifiers, when lockedChanged
        bool keymapChanged = false;
    };
    News Examine(const void* event) const;

private:
    X11Keyboard(void* display, int eventBase) : m_display(display), m_eventBase(eventBase) {}

    void* m_display;
    int m_eventBase;  // the first event code of the keyboard extension
};

}  // namespace pz::platform
