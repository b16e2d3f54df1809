// Which of Qt's window-system platforms the program runs on, decided before
// the QApplication is made.
//
// On a desktop that offers both an X display and Wayland (a Wayland desktop
// with Xwayland), the program runs on X11: there the window keeps the place,
// the fixed size and the title bar the program gives it, and the locked lock
// keys can be read. Wayland alone gives Wayland. A platform the user chose
// with QT_QPA_PLATFORM (or Qt's -platform option) always stands.
#pragma once

#include <QByteArray>
#include <functional>

namespace pz::platform {

// The value for QT_QPA_PLATFORM that makes the choice, or empty when Qt's own
// choice stands. `variable` reads an environment variable ("" when unset).
QByteArray ChooseQtPlatform(const std::function<QByteArray(const char*)>& variable);

// Makes the choice for this process's environment; call before the QApplication.
void ApplyQtPlatformChoice();

}  // namespace pz::platform
