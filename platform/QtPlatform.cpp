#include "platform/QtPlatform.h"

#include <QtGlobal>

namespace pz::platform {

QByteArray ChooseQtPlatform(const std::function<QByteArray(const char*)>& variable) {
    if (!variable("QT_QPA_PLATFORM").isEmpty() || variable("DISPLAY").isEmpty()) return {};
    // Qt itself would try Wayland first wherever a Wayland display or session
    // is announced. Should the X display not answer, Wayland is still tried.
    const bool waylandOffered =
        !variable("WAYLAND_DISPLAY").isEmpty() || variable("XDG_SESSION_TYPE") == "wayland";
    return waylandOffered ? QByteArrayLiteral("xcb;wayland") : QByteArrayLiteral("xcb");
}

void ApplyQtPlatformChoice() {
    const QByteArray choice =
        ChooseQtPlatform([](const char* name) { return qgetenv(name); });
    if (!choice.isEmpty()) qputenv("QT_QPA_PLATFORM", choice);
}

}  // namespace pz::platform
