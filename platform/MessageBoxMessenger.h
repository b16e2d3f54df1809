// The game's messages as a modal message box: caption "4-Viv Azivo Zudov", the
// text, one OK button, at least as wide as the caption needs in a title bar.
// ShowMessage returns only once the box is dismissed. While it is open the
// whole application is blocked for input (so no press reaches the board), while
// paint requests are still served by the box's own event loop.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

#include "engine/Play.h"

namespace pz::platform {

class MessageBoxMessenger final : public engine::Messenger {
public:
    // The box is centred over the window that holds `owner` at the time it is
    // shown; with no owner it stands on its own.
    explicit MessageBoxMessenger(QWidget* owner = nullptr) : m_owner(owner) {}
    // The owner of the boxes shown from now on (the main window, once it exists).
    void SetOwner(QWidget* owner) { m_owner = owner; }
    void ShowMessage(const std::string& text) override;

    // The least width, in pixels, at which a window manager's title bar shows
    // `caption` whole: the box is never narrower.
    static int CaptionRoom(const QString& caption);

private:
    QPointer<QWidget> m_owner;
};

}  // namespace pz::platform
