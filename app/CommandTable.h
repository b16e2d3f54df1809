// The program's commands, one row each, and its string table. The menus, the
// toolbar, the shortcuts, the status bar prompts, the tooltips, the actions'
// object names and which commands are enabled are all built from the rows of
// CommandTable(); to change what a command shows, change its row. The table
// knows no handler: the application connects its own where it is made.
// Texts are shown as they stand (Chinese, "&" before the access key, "\t"
// before the shortcut a menu item shows at its right).
#pragma once

#include <QKeyCombination>
#include <QString>
#include <span>

namespace pz::app {

// The ids this program uses. The rest of its string table is kept by number
// in CommandTable.cpp.
enum CommandId : int {
    IDS_APP_TITLE = 57344,
    IDS_IDLE_MESSAGE = 57345,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_FILE16 = 57631,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_INDICATOR_CAPS = 59137,
    ID_INDICATOR_NUM = 59138,
    ID_INDICATOR_SCRL = 59139,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

enum class Menu { None, File, Edit, View, Help };

// Who answers a command. One that nobody answers stays disabled, and so do its
// toolbar button and its shortcuts.
enum class HandledBy { Nobody, Frame, App };

struct Command {
    CommandId id;
    const char* name;    // object name of its action
    Menu menu;           // Menu::None: no menu item, shortcuts only
    bool menuGapBefore;  // a separator before its menu item
    const char* menuText;
    QKeyCombination keys[2];  // the shortcuts; an empty combination is none
    const char* prompt;       // first status bar pane while the pointer rests on it
    const char* tip;          // tooltip; nullptr for none
    int toolbarImage;         // image and place on the toolbar, -1 when not on it
    bool toolbarGapBefore;    // a separator before its button
    HandledBy handledBy;      // the application binds its own handlers
};

// Every command, in menu order (File, Edit, View, Help, then the ones with no
// menu item).
std::span<const Command> CommandTable();
// The row of `id`; nullptr for an id that is no command.
const Command* FindCommand(int id);

// The whole string with that id: a command's prompt and tooltip joined by
// "\n", or one of the other strings; empty for an id without a string.
QString LoadString(int id);
// The part before "\n": the status bar prompt of a menu item or button.
QString Prompt(int id);

// Window title of the main frame, whatever document is open.
QString FrameTitle();
// The application's name (IDS_APP_TITLE), caption of the app's own messages.
QString AppName();

}  // namespace pz::app
