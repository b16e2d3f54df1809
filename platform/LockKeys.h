// The state of Caps Lock, Num Lock and Scroll Lock for the status bar.
//
// On X11 it comes from the X keyboard extension: which modifier each lock key
// locks (read from the server's keymap) and which modifiers are locked now,
// read once at the start and then kept by the server's notices of every change
// of the locked modifiers or the keymap. So a lock switched on before the
// program started, or while another window had the focus, shows, nothing is
// polled, and the idle program never wakes. The locked modifiers stay right
// under Xwayland, where the keyboard's indicators may not.
//
// Where the platform does not tell (Wayland, the offscreen platform), every
// lock stays off: a pane that cannot be known stays blank rather than guess.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <memory>

namespace pz::platform {

struct LockState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    friend bool operator==(const LockState&, const LockState&) = default;
};

// The modifier bits each lock key locks in the keymap; 0 for a lock key that
// locks none (Scroll Lock on the usual X keymap), which is then never on.
struct LockModifiers {
    unsigned caps = 0;
    unsigned num = 0;
    unsigned scroll = 0;
};

// The locks that the locked modifier bits `locked` switch on.
LockState LocksOf(unsigned locked, const LockModifiers& modifiers);

class X11Keyboard;

class LockKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Reads the state and watches the server's notices when the platform is X11.
    explicit LockKeys(QObject* parent = nullptr);
    ~LockKeys() override;

    LockState State() const { return m_state; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Changed(pz::platform::LockState state);

private:
    void ReadKeymap();
    void Set(const LockState& state);

    std::unique_ptr<X11Keyboard> m_keyboard;  // null when the platform is not X11
    LockModifiers m_modifiers;
    unsigned m_locked = 0;
    LockState m_state;
};

}  // namespace pz::platform
