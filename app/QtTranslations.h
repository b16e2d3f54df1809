// The framework's own texts (buttons of message boxes, the print, page setup
// and file dialogs, the print preview window) in Chinese, like the program's
// menus and prompts, whatever the user's locale: the program speaks one
// language. Qt's catalogue comes from the system's Qt translations.
#pragma once

#include <QTranslator>
#include <memory>

namespace pz::app {

// Makes the program's language, zh_CN, the locale in which Qt writes dates,
// sizes and numbers for the player, whatever the user's locale.
void UseProgramLocale();

// Installs Qt's zh_CN catalogue in the running application and returns it;
// it stays in use until the returned object is destroyed. Null when the
// catalogue is not installed: Qt's texts then stay English.
std::unique_ptr<QTranslator> InstallQtTranslations();

}  // namespace pz::app
