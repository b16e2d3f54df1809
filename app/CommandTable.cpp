#include "app/CommandTable.h"

#include <algorithm>
#include <iterator>

namespace pz::app {

namespace {

// Menu order; each command built in one row, as the main frame reads it.
// Kept one command a row, read as a table.
// clang-format off
const Command kCommands[] = {
    {ID_FILE_NEW, "ID_FILE_NEW", Menu::File, false, "新建(&N)\tCtrl+N",
     {Qt::CTRL | Qt::Key_N}, "创建新文档", "新建", 0, false, HandledBy::App},
    {ID_FILE_OPEN, "ID_FILE_OPEN", Menu::File, false, "打开(&O)...\tCtrl+O",
     {Qt::CTRL | Qt::Key_O}, "打开现有文档", "打开", 1, false, HandledBy::App},
    {ID_FILE_SAVE, "ID_FILE_SAVE", Menu::File, false, "保存(&S)\tCtrl+S",
     {Qt::CTRL | Qt::Key_S}, "保存活动文档", "保存", 2, false, HandledBy::App},
    {ID_FILE_SAVE_AS, "ID_FILE_SAVE_AS", Menu::File, false, "另存为(&A)...", {},
     "用新名称保存活动文档", "另存为", -1, false, HandledBy::App},
    {ID_FILE_PRINT, "ID_FILE_PRINT", Menu::File, true, "打印(&P)...\tCtrl+P",
     {Qt::CTRL | Qt::Key_P}, "打印活动文档", "打印", 6, true, HandledBy::App},
    {ID_FILE_PRINT_PREVIEW, "ID_FILE_PRINT_PREVIEW", Menu::File, false, "打印预览(&V)", {},
     "显示整页", "打印预览", -1, false, HandledBy::App},
    {ID_FILE_PRINT_SETUP, "ID_FILE_PRINT_SETUP", Menu::File, false, "打印设置(&R)...", {},
     "更改打印机选项和打印选项", "打印设置", -1, false, HandledBy::App},
    // Greyed while the recent-file list is empty; the entries take its place.
    {ID_FILE_MRU_FILE1, "ID_FILE_MRU_FILE1", Menu::File, true, "最近的文件", {}, "打开此文档",
     nullptr, -1, false, HandledBy::Nobody},
    {ID_APP_EXIT, "ID_APP_EXIT", Menu::File, true, "退出(&X)", {},
     "退出应用程序；提示保存文档", "退出", -1, false, HandledBy::App},
    // The editing commands have nothing to edit: the game is played with the
    // mouse and the play keys, and its undo is the right button or Left.
    {ID_EDIT_UNDO, "ID_EDIT_UNDO", Menu::Edit, false, "撤消(&U)\tCtrl+Z",
     {Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace}, "撤消上一操作", "撤消", -1, false,
     HandledBy::Nobody},
    {ID_EDIT_CUT, "ID_EDIT_CUT", Menu::Edit, true, "剪切(&T)\tCtrl+X",
     {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete}, "剪切选定内容并将其放到剪贴板上",
     "剪切", 3, true, HandledBy::Nobody},
    {ID_EDIT_COPY, "ID_EDIT_COPY", Menu::Edit, false, "复制(&C)\tCtrl+C",
     {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert}, "复制选定内容并将其放到剪贴板上",
     "复制", 4, false, HandledBy::Nobody},
    {ID_EDIT_PASTE, "ID_EDIT_PASTE", Menu::Edit, false, "粘贴(&P)\tCtrl+V",
     {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert}, "插入剪贴板内容", "粘贴", 5, false,
     HandledBy::Nobody},
    {ID_VIEW_TOOLBAR, "ID_VIEW_TOOLBAR", Menu::View, false, "工具栏(&T)", {},
     "显示或隐藏工具栏", "切换工具栏", -1, false, HandledBy::Frame},
    {ID_VIEW_STATUS_BAR, "ID_VIEW_STATUS_BAR", Menu::View, false, "状态栏(&S)", {},
     "显示或隐藏状态栏", "切换状态栏", -1, false, HandledBy::Frame},
    {ID_APP_ABOUT, "ID_APP_ABOUT", Menu::Help, false, "关于 pz(&A)...", {},
     "显示程序信息、版本号和版权", "关于", 7, false, HandledBy::App},
    // Pane switching has no menu item; the view is never split, so it stays off.
    {ID_NEXT_PANE, "ID_NEXT_PANE", Menu::None, false, "", {QKeyCombination(Qt::Key_F6)},
     "切换到下一个窗格", "下一窗格", -1, false, HandledBy::Nobody},
    {ID_PREV_PANE, "ID_PREV_PANE", Menu::None, false, "", {Qt::SHIFT | Qt::Key_F6},
     "切换回上一个窗格", "上一窗格", -1, false, HandledBy::Nobody},
};
// clang-format on

struct StringEntry {
    int id;
    const char* text;  // UTF-8
};

// The rest of the string table, sorted by id. Besides the names, the ready
// text and the lock panes, it holds texts no window of this program shows (a
// close, find or split command, the system menu's prompts); they stay so the
// table is whole.
constexpr StringEntry kStrings[] = {
    {128, "pz\n\npz\n\n\npz.Document\npz.Document"},  // the document string
    {IDS_APP_TITLE, "pz"},
    {IDS_IDLE_MESSAGE, "就绪"},
    {57602, "关闭活动文档\n关闭"},
    {57605, "更改打印选项\n页面设置"},
    {57617, "打开此文档"},
    {57618, "打开此文档"},
    {57619, "打开此文档"},
    {57620, "打开此文档"},
    {57621, "打开此文档"},
    {57622, "打开此文档"},
    {57623, "打开此文档"},
    {57624, "打开此文档"},
    {57625, "打开此文档"},
    {57626, "打开此文档"},
    {57627, "打开此文档"},
    {57628, "打开此文档"},
    {57629, "打开此文档"},
    {57630, "打开此文档"},
    {57631, "打开此文档"},
    {57632, "清除选定内容\n清除"},
    {57633, "清除全部内容\n全部清除"},
    {57636, "查找指定的文本\n查找"},
    {57640, "重复上一操作\n重复"},
    {57641, "用其他文本替换特定的文本\n替换"},
    {57642, "选定整个文档\n全选"},
    {57644, "恢复上次撤消的操作\n重做"},
    {57653, "将活动窗口拆分为多个窗格\n拆分"},
    {59136, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {59140, "OVR"},
    {59141, "REC"},
    {61184, "更改窗口大小"},
    {61185, "更改窗口位置"},
    {61186, "将窗口缩小为图标"},
    {61187, "使窗口最大化显示"},
    {61188, "切换到下一个文档窗口"},
    {61189, "切换到前一个文档窗口"},
    {61190, "关闭活动窗口并提示保存文档"},
    {61202, "将窗口恢复到正常大小"},
    {61203, "激活任务列表"},
    {61445, "关闭打印预览模式\n取消预览"},
};

constexpr bool ById(const StringEntry& a, const StringEntry& b) { return a.id < b.id; }
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings), ById));

}  // namespace

std::span<const Command> CommandTable() { return kCommands; }

const Command* FindCommand(int id) {
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [id](const Command& c) { return c.id == id; });
    return it == std::end(kCommands) ? nullptr : &*it;
}

QString LoadString(int id) {
    if (const Command* command = FindCommand(id)) {
        QString text = QString::fromUtf8(command->prompt);
        if (command->tip) text += QLatin1Char('\n') + QString::fromUtf8(command->tip);
        return text;
    }
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const StringEntry& e, int key) { return e.id < key; });
    if (it == std::end(kStrings) || it->id != id) return {};
    return QString::fromUtf8(it->text);
}

QString Prompt(int id) { return LoadString(id).section(QLatin1Char('\n'), 0, 0); }

QString FrameTitle() { return QStringLiteral("Puzzle of 4-Viv Azivo Zudov"); }

QString AppName() { return LoadString(IDS_APP_TITLE); }

}  // namespace pz::app
