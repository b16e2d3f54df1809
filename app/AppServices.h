// Everything the application asks of the outside, made once in main() and
// handed to CpzApp as one value (the tests hand it stand-ins). Each service
// must outlive the application.
#pragma once

#include <functional>

#include "app/AppDialogs.h"
#include "engine/Play.h"

class QWidget;

namespace pz::app {

struct AppServices {
    AppDialogs& dialogs;
    engine::Messenger& messenger;  // the game's messages
    engine::RecordLog& records;    // the record log the game loads and saves
    // Told the main window once it exists, before the first message: the
    // program's message box stands over it. Empty where nothing needs it.
    std::function<void(QWidget* mainWindow)> mainWindowMade;
};

}  // namespace pz::app
