#include "platform/LockKeys.h"

#include <QCoreApplication>

#include "platform/LockKeysX11.h"

namespace pz::platform {

LockState LocksOf(unsigned locked, const LockModifiers& modifiers) {
    return {(locked & modifiers.caps) != 0, (locked & modifiers.num) != 0,
            (locked & modifiers.scroll) != 0};
}

LockKeys::LockKeys(QObject* parent) : QObject(parent), m_keyboard(X11Keyboard::Open()) {
    if (!m_keyboard) return;
    // Watching before reading, so no change falls between the two.
    QCoreApplication::instance()->installNativeEventFilter(this);
    ReadKeymap();
}

LockKeys::~LockKeys() = default;

void LockKeys::ReadKeymap() {
    m_modifiers = m_keyboard->LockModifiersOfKeymap();
    m_locked = m_keyboard->LockedModifiers();
    Set(LocksOf(m_locked, m_modifiers));
}

bool LockKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const X11Keyboard::News news = m_keyboard->Examine(message);
    if (news.keymapChanged) {
        ReadKeymap();
    } else if (news.lockedChanged) {
        m_locked = news.locked;
        Set(LocksOf(m_locked, m_modifiers));
    }
    // Qt keeps its own keyboard state from the same events.
    return false;
}

void LockKeys::Set(const LockState& state) {
    if (state == m_state) return;
    m_state = state;
    emit Changed(m_state);
}

}  // namespace pz::platform
