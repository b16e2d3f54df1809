#include "platform/LockKeysX11.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <cstdint>
#include <cstring>

#if QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XKBproto.h>
#endif

namespace pz::platform {

#if QT_CONFIG(xcb)

namespace {

Display* AppDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// The modifiers the modifier map binds to the keys that carry `symbol`.
unsigned ModifiersOfSymbol(XkbDescPtr keymap, KeySym symbol) {
    unsigned modifiers = 0;
    for (int key = keymap->min_key_code; key <= keymap->max_key_code; ++key) {
        const KeySym* symbols = XkbKeySymsPtr(keymap, key);
        for (int i = 0; i < XkbKeyNumSyms(keymap, key); ++i) {
            if (symbols[i] == symbol) modifiers |= keymap->map->modmap[key];
        }
    }
    return modifiers;
}

constexpr int kMappingNotify = 34;  // the core protocol's keymap change

}  // namespace

std::unique_ptr<X11Keyboard> X11Keyboard::Open() {
    Display* display = AppDisplay();
    if (!display) return nullptr;
    int opcode = 0, eventBase = 0, errorBase = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor))
        return nullptr;
    // Added to whatever Qt selected for itself on the same connection.
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask,
                          XkbModifierLockMask);
    const unsigned long keymapNews = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    XkbSelectEvents(display, XkbUseCoreKbd, keymapNews, keymapNews);
    return std::unique_ptr<X11Keyboard>(new X11Keyboard(display, eventBase));
}

LockModifiers X11Keyboard::LockModifiersOfKeymap() const {
    auto* display = static_cast<Display*>(m_display);
    LockModifiers modifiers;
    // Asked afresh: Xlib's own copy of the keymap is not kept up to date,
    // because Qt reads the events.
    XkbDescPtr keymap =
        XkbGetMap(display, XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    if (!keymap) return modifiers;
    modifiers.caps = ModifiersOfSymbol(keymap, XK_Caps_Lock);
    modifiers.num = ModifiersOfSymbol(keymap, XK_Num_Lock);
    modifiers.scroll = ModifiersOfSymbol(keymap, XK_Scroll_Lock);
    XkbFreeKeyboard(keymap, 0, True);
    return modifiers;
}

unsigned X11Keyboard::LockedModifiers() const {
    XkbStateRec state{};
    if (XkbGetState(static_cast<Display*>(m_display), XkbUseCoreKbd, &state) != Success) return 0;
    return state.locked_mods;
}

X11Keyboard::News X11Keyboard::Examine(const void* event) const {
    News news;
    const auto* bytes = static_cast<const std::uint8_t*>(event);
    const int type = bytes[0] & 0x7f;  // the top bit marks events sent by a client
    if (type == kMappingNotify) {
        news.keymapChanged = true;
    } else if (type == m_eventBase) {
        switch (bytes[1]) {  // the extension's own event type
        case XkbStateNotify: {
            xkbStateNotify state;
            std::memcpy(&state, event, sizeof state);
            news.lockedChanged = true;
            news.locked = state.lockedMods;
            break;
        }
        case XkbMapNotify:
        case XkbNewKeyboardNotify: news.keymapChanged = true; break;
        default: break;
        }
    }
    return news;
}

#else

std::unique_ptr<X11Keyboard> X11Keyboard::Open() { return nullptr; }
LockModifiers X11Keyboard::LockModifiersOfKeymap() const { return {}; }
unsigned X11Keyboard::LockedModifiers() const { return 0; }
X11Keyboard::News X11Keyboard::Examine(const void*) const { return {}; }

#endif

}  // namespace pz::platform
