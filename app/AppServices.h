// Everything the application asks of the outside, made once in main() and
// handed to CpzApp as one value (the tests hand it stand-ins). Each service
// must outlive the application.
#pragma once

#include <QString>
#include <functional>

#include "app/AppDialogs.h"
#include "engine/Play.h"

class QWidget;

namespace pz::app {

struct AppServices {
    AppDialogs& dialogs;
    engine::Messenger& messenger;  // the game's messages
    engine::RecordLog& records;    // the record log the game loads and saves
    // The file that log is kept in: Save and Save As never write over it,
    // by whatever name or link it is chosen.
    QString recordLogFile;
    // Told the main window once it exists, before the first message: the
    // program's message box stands over it. Empty where nothing needs it.
    std::function<void(QWidget* mainWindow)> mainWindowMade;
    // True once the program was asked from outside to end (a signal). The
    // start-up asks after every step that can wait on the player; once it is
    // true the window is never shown. Empty where nothing can ask.
    std::function<bool()> endAsked;
};

}  // namespace pz::app
