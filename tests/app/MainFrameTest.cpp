// The main window as the player meets it: the menu tree with its texts, order
// and enabled states, the toolbar, the status bar's prompts and lock panes,
// the bar toggles, the fixed geometry, and the shortcuts that must not reach
// the game.
#include <gtest/gtest.h>

#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "AppFakes.h"
#include "app/CommandTable.h"
#include "view/CpzView.h"

namespace pz::app {
namespace {

using testing::RunningShell;

// "text" for an enabled item, "text [off]" for a greyed one, "[x]" appended
// while checked; "-" for a separator. Hidden items are left out.
QStringList Describe(const QMenu& menu) {
    QStringList items;
    for (QAction* action : menu.actions()) {
        if (!action->isVisible()) continue;
        if (action->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        QString item = action->text();
        if (!action->isEnabled()) item += QStringLiteral(" [off]");
        if (action->isChecked()) item += QStringLiteral(" [x]");
        items << item;
    }
    return items;
}

QMenu* MenuNamed(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

class MainFrame : public testing::CleanProfileTest {
protected:
    void SetUp() override {
        CleanProfileTest::SetUp();
        ASSERT_TRUE(shell.Start());
    }

    RunningShell shell;
};

TEST_F(MainFrame, MenuTreeHasItsTextsInOrderWithUnhandledCommandsGreyed) {
    QMenuBar* bar = shell.Frame().menuBar();
    QStringList titles;
    for (QAction* action : bar->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"文件(&F)", "编辑(&E)", "视图(&V)", "帮助(&H)"}));

    const struct {
        const char* title;
        QStringList items;
    } menus[] = {
        {"文件(&F)",
         {"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "保存(&S)\tCtrl+S", "另存为(&A)...", "-",
          "打印(&P)...\tCtrl+P", "打印预览(&V)", "打印设置(&R)...", "-", "最近的文件 [off]", "-",
          "退出(&X)"}},
        {"编辑(&E)",
         {"撤消(&U)\tCtrl+Z [off]", "-", "剪切(&T)\tCtrl+X [off]", "复制(&C)\tCtrl+C [off]",
          "粘贴(&P)\tCtrl+V [off]"}},
        {"视图(&V)", {"工具栏(&T) [x]", "状态栏(&S) [x]"}},
        {"帮助(&H)", {"关于 pz(&A)..."}},
    };
    for (const auto& expected : menus) {
        QMenu* menu = MenuNamed(bar, QString::fromUtf8(expected.title));
        ASSERT_NE(menu, nullptr) << expected.title;
        EXPECT_EQ(Describe(*menu), expected.items) << expected.title;
    }
}

TEST_F(MainFrame, EveryItemCarriesItsPromptAndToolbarButtonsTheirTooltips) {
    const struct {
        int id;
        const char* prompt;
        const char* tip;
    } cases[] = {
        {ID_FILE_NEW, "创建新文档", "新建"},
        {ID_FILE_OPEN, "打开现有文档", "打开"},
        {ID_FILE_SAVE, "保存活动文档", "保存"},
        {ID_FILE_SAVE_AS, "用新名称保存活动文档", nullptr},
        {ID_FILE_PRINT, "打印活动文档", "打印"},
        {ID_FILE_PRINT_PREVIEW, "显示整页", nullptr},
        {ID_FILE_PRINT_SETUP, "更改打印机选项和打印选项", nullptr},
        {ID_APP_EXIT, "退出应用程序；提示保存文档", nullptr},
        {ID_EDIT_UNDO, "撤消上一操作", nullptr},
        {ID_EDIT_CUT, "剪切选定内容并将其放到剪贴板上", "剪切"},
        {ID_EDIT_COPY, "复制选定内容并将其放到剪贴板上", "复制"},
        {ID_EDIT_PASTE, "插入剪贴板内容", "粘贴"},
        {ID_VIEW_TOOLBAR, "显示或隐藏工具栏", nullptr},
        {ID_VIEW_STATUS_BAR, "显示或隐藏状态栏", nullptr},
        {ID_APP_ABOUT, "显示程序信息、版本号和版权", "关于"},
    };
    for (const auto& c : cases) {
        QAction* action = shell.Frame().Action(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(c.prompt)) << c.id;
        if (c.tip) {
            EXPECT_EQ(action->toolTip(), QString::fromUtf8(c.tip)) << c.id;
        }
    }
}

TEST_F(MainFrame, ToolbarHoldsTenItemsWithDistinctImagesAndEditButtonsDisabled) {
    QToolBar& bar = shell.Frame().ToolBar();
    const int expected[] = {ID_FILE_NEW,   ID_FILE_OPEN, ID_FILE_SAVE,  0,
                            ID_EDIT_CUT,   ID_EDIT_COPY, ID_EDIT_PASTE, 0,
                            ID_FILE_PRINT, ID_APP_ABOUT};
    const QList<QAction*> actions = bar.actions();
    ASSERT_EQ(actions.size(), 10);
    QList<QImage> images;
    for (int i = 0; i < 10; ++i) {
        if (expected[i] == 0) {
            EXPECT_TRUE(actions[i]->isSeparator()) << "item " << i + 1;
            continue;
        }
        EXPECT_EQ(actions[i]->data().toInt(), expected[i]) << "item " << i + 1;
        const QImage image = actions[i]->icon().pixmap(QSize(16, 15)).toImage();
        EXPECT_FALSE(image.isNull()) << "item " << i + 1;
        EXPECT_FALSE(images.contains(image)) << "item " << i + 1 << " repeats an image";
        images << image;
        const bool editing = expected[i] == ID_EDIT_CUT || expected[i] == ID_EDIT_COPY ||
                             expected[i] == ID_EDIT_PASTE;
        EXPECT_EQ(actions[i]->isEnabled(), !editing) << "item " << i + 1;
    }
    EXPECT_EQ(bar.iconSize(), QSize(16, 15));
    EXPECT_TRUE(bar.isMovable());
    EXPECT_TRUE(bar.isFloatable());
    EXPECT_EQ(bar.allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(shell.Frame().toolBarArea(&bar), Qt::TopToolBarArea);
}

TEST_F(MainFrame, HoveringAButtonShowsItsPromptThenReady) {
    EXPECT_EQ(shell.Frame().FirstPaneText(), QStringLiteral("就绪"));
    auto* about = qobject_cast<QToolButton*>(
        shell.Frame().ToolBar().widgetForAction(shell.Frame().Action(ID_APP_ABOUT)));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->toolTip(), QStringLiteral("关于"));

    // The pointer entering and leaving the button, as the window system reports it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), about->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(about, &enter);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return shell.Frame().FirstPaneText() == QStringLiteral("显示程序信息、版本号和版权");
        },
        2000))
        << shell.Frame().FirstPaneText().toStdString();

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(about, &leave);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shell.Frame().FirstPaneText() == QStringLiteral("就绪"); }, 2000))
        << shell.Frame().FirstPaneText().toStdString();
}

// The board's prompt tells how to play from the keyboard, and is read whole
// in the first pane (on the 800 x 600 screen too, where the window is
// narrowest), also beside the widest step pane of a loaded game.
TEST_F(MainFrame, PointerOnTheBoardShowsHowToPlayFromTheKeyboardWhole) {
    const QString prompt = CMainFrame::BoardPrompt();
    EXPECT_TRUE(prompt.contains(QStringLiteral("1～4")) && prompt.contains(QStringLiteral("Esc")));
    RunningShell loaded;
    ASSERT_TRUE(loaded.Start({"--solution", "20"}));
    loaded.View().GoToLast();
    for (RunningShell* running : {&shell, &loaded}) {
        CMainFrame& frame = running->Frame();
        SCOPED_TRACE(frame.StepPaneText().toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.isVisible(); }, 2000));
        view::CpzView& board = running->View();
        QEnterEvent enter(QPointF(500, 100), QPointF(500, 100),
                          board.mapToGlobal(QPointF(500, 100)));
        QApplication::sendEvent(&board, &enter);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame.FirstPaneText() == prompt; }, 2000))
            << frame.FirstPaneText().toStdString();
        QApplication::processEvents();
        const auto* pane = frame.statusBar()->findChild<QLabel*>(QStringLiteral("idlePane"));
        ASSERT_NE(pane, nullptr);
        EXPECT_LE(frame.statusBar()->fontMetrics().horizontalAdvance(prompt), pane->width())
            << "the window is " << frame.width() << " wide";

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&board, &leave);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return frame.FirstPaneText() == QStringLiteral("就绪"); }, 2000));
    }
}

// The digits on the main keys and on the keypad, and Escape, reach the board
// through the window's shortcuts, whatever in the window has the focus.
TEST_F(MainFrame, PlayKeysReachTheBoardAndWinAGame) {
    ASSERT_TRUE(shell.Activate());
    const engine::PuzzleState& s = shell.Game();
    QTest::keyClick(&shell.Frame(), Qt::Key_1);
    EXPECT_EQ(s.m_mark[0], 1) << "1 picks up the disk on peg 0";
    QTest::keyClick(&shell.Frame(), Qt::Key_Escape);
    EXPECT_EQ(s.m_mark[0], 0) << "Escape puts it back";
    EXPECT_EQ(s.m_pos[1], 0);
    QTest::keyClick(&shell.Frame(), Qt::Key_1, Qt::KeypadModifier);
    QTest::keyClick(&shell.Frame(), Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(s.m_pos[1], 1) << "the keypad's digits are the same pegs";
    for (Qt::Key key : {Qt::Key_2, Qt::Key_3, Qt::Key_3, Qt::Key_4})
        QTest::keyClick(&shell.Frame(), key);
    EXPECT_EQ(shell.messenger.shown.back(), "n=1: 3");
    EXPECT_EQ(shell.records.saves, 1);
    EXPECT_EQ(s.m_mark, engine::Table{}) << "nothing held or marked after the last key";
}

// The pointer resting on a menu item, greyed or not, shows its prompt in the
// first pane; moving on to another item shows that one's, leaving the menu
// gives "就绪" back.
TEST_F(MainFrame, PointerOnAMenuItemShowsItsPromptAlsoWhenGreyed) {
    ASSERT_TRUE(shell.Activate());
    QMenuBar* bar = shell.Frame().menuBar();
    auto itemNamed = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->isVisible() && action->text() == text) return action;
        return nullptr;
    };
    const struct {
        const char* menu;
        const char* item;
        bool greyed;
        const char* prompt;
    } steps[] = {
        {"文件(&F)", "最近的文件", true, "打开此文档"},
        {"文件(&F)", "新建(&N)\tCtrl+N", false, "创建新文档"},
        {"文件(&F)", "最近的文件", true, "打开此文档"},
        {"文件(&F)", "新建(&N)\tCtrl+N", false, "创建新文档"},  // back to the same item
        {"编辑(&E)", "撤消(&U)\tCtrl+Z", true, "撤消上一操作"},
        {"编辑(&E)", "粘贴(&P)\tCtrl+V", true, "插入剪贴板内容"},
        {"帮助(&H)", "关于 pz(&A)...", false, "显示程序信息、版本号和版权"},
    };
    for (const auto& step : steps) {
        QMenu* menu = MenuNamed(bar, QString::fromUtf8(step.menu));
        ASSERT_NE(menu, nullptr) << step.menu;
        QAction* item = itemNamed(menu, QString::fromUtf8(step.item));
        ASSERT_NE(item, nullptr) << step.item;
        EXPECT_EQ(!item->isEnabled(), step.greyed) << step.item;
        if (!menu->isVisible()) {
            for (QMenu* open : bar->findChildren<QMenu*>()) open->hide();
            menu->popup(bar->mapToGlobal(QPoint(0, bar->height())));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << step.menu;
        }
        const QPoint centre = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, centre - QPoint(0, 2));
        QTest::mouseMove(menu, centre);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return shell.Frame().FirstPaneText() == QString::fromUtf8(step.prompt); }, 2000))
            << step.item << ": " << shell.Frame().FirstPaneText().toStdString();
    }
    for (QMenu* open : bar->findChildren<QMenu*>()) open->hide();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shell.Frame().FirstPaneText() == QStringLiteral("就绪"); }, 2000))
        << shell.Frame().FirstPaneText().toStdString();
}

TEST_F(MainFrame, LockPanesStayBlankWhereThePlatformDoesNotTellTheLocks) {
    // Offscreen, as on Wayland, the program cannot know whether a lock was on
    // before it started, so counting presses would guess: the panes stay blank.
    ASSERT_TRUE(shell.Activate());
    EXPECT_EQ(shell.Frame().IndicatorTexts(), (QStringList{"", "", ""}));
    QWindow* window = shell.Frame().windowHandle();
    for (Qt::Key key : {Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_ScrollLock}) {
        QTest::keyClick(window, key);
        EXPECT_EQ(shell.Frame().IndicatorTexts(), (QStringList{"", "", ""})) << int(key);
    }
}

TEST_F(MainFrame, BarTogglesHideAndShowTheBarsAndGiveTheViewTheirSpace) {
    QApplication::processEvents();
    const int height = shell.View().height();
    const int toolbarHeight = shell.Frame().ToolBar().height();
    QAction* toolbar = shell.Frame().Action(ID_VIEW_TOOLBAR);
    QAction* statusbar = shell.Frame().Action(ID_VIEW_STATUS_BAR);

    toolbar->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(toolbar->isChecked());
    EXPECT_FALSE(shell.Frame().ToolBar().isVisible());
    const int withoutToolbar = shell.View().height();
    EXPECT_GT(withoutToolbar, height);

    statusbar->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(statusbar->isChecked());
    EXPECT_FALSE(shell.Frame().statusBar()->isVisible());
    EXPECT_GT(shell.View().height(), withoutToolbar);

    toolbar->trigger();
    statusbar->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_TRUE(statusbar->isChecked());
    EXPECT_TRUE(shell.Frame().ToolBar().isVisible());
    EXPECT_TRUE(shell.Frame().statusBar()->isVisible());
    EXPECT_EQ(shell.Frame().ToolBar().height(), toolbarHeight);
    EXPECT_EQ(shell.View().height(), height);
}

TEST_F(MainFrame, ToolbarDockedAtTheLeftGivesTheViewItsHeight) {
    const QSize before = shell.View().size();
    shell.Frame().addToolBar(Qt::LeftToolBarArea, &shell.Frame().ToolBar());
    QApplication::processEvents();
    EXPECT_EQ(shell.Frame().toolBarArea(&shell.Frame().ToolBar()), Qt::LeftToolBarArea);
    EXPECT_GT(shell.View().height(), before.height());
}

TEST_F(MainFrame, WindowIsFixedAt1024By768AtTheTopLeftWithoutMinimiseOrMaximise) {
    CMainFrame& frame = shell.Frame();
    EXPECT_TRUE(frame.isVisible());
    // The outer size counts whatever frame the platform reports; a dimension
    // grows beyond 1024 x 768 only by exactly what the view lacks of the board.
    const QSize board = view::CpzView::BoardSize();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QSize outer = frame.frameGeometry().size();
            const QSize view = shell.View().size();
            const bool width = outer.width() == 1024
                                   ? view.width() >= board.width()
                                   : outer.width() > 1024 && view.width() == board.width();
            const bool height = outer.height() == 768
                                    ? view.height() >= board.height()
                                    : outer.height() > 768 && view.height() == board.height();
            return frame.frameGeometry().topLeft() == QPoint(0, 0) && width && height;
        },
        2000))
        << frame.frameGeometry().x() << "," << frame.frameGeometry().y() << " "
        << frame.frameGeometry().width() << "x" << frame.frameGeometry().height() << ", view "
        << shell.View().width() << "x" << shell.View().height();
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Puzzle of 4-Viv Azivo Zudov"));
    const Qt::WindowFlags flags = frame.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(frame.windowIcon().isNull());
    // A dock on X draws the window's own icon: it must not be a 48 px one blown up.
    const QList<QSize> sizes = frame.windowIcon().availableSizes();
    for (int size : {16, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << "no " << size << " px window icon";
}

// Where the view shows on the frame's client area, and whether a bar lies on it.
struct Overlap {
    QRect view;
    QString coveredBy;
};

Overlap ViewOnFrame(const CMainFrame& frame) {
    const view::CpzView& view = frame.View();
    Overlap result{QRect(view.mapTo(&frame, QPoint(0, 0)), view.size()), QString()};
    const QWidget* bars[] = {&frame.ToolBar(), frame.statusBar(), frame.menuBar()};
    for (const QWidget* bar : bars)
        if (bar->isVisible() && !bar->isWindow() && bar->geometry().intersects(result.view))
            result.coveredBy = bar->objectName();
    return result;
}

// On any screen the window stays inside the room the screen has; the board is
// shown 1:1 where the room takes the 1:1 window, else scaled down whole, and a
// press where a table row is drawn chooses that row. So it stays with the
// toolbar docked at a side or at the bottom and with the bars hidden. The test
// runs on a large and on a small screen.
TEST_F(MainFrame, WindowStaysInsideItsScreenAndTheWholeBoardIsShown) {
    CMainFrame& frame = shell.Frame();
    const QRect room = frame.screen()->availableGeometry();
    const bool roomy = room.width() >= 1024 + 80 && room.height() >= 768 + 40;
    const struct {
        const char* bars;
        std::function<void()> arrange;
    } layouts[] = {
        {"as started", [] {}},
        {"toolbar at the left", [&] { frame.addToolBar(Qt::LeftToolBarArea, &frame.ToolBar()); }},
        {"toolbar at the bottom",
         [&] { frame.addToolBar(Qt::BottomToolBarArea, &frame.ToolBar()); }},
        {"bars hidden",
         [&] {
             frame.Action(ID_VIEW_STATUS_BAR)->trigger();
             frame.Action(ID_VIEW_TOOLBAR)->trigger();
         }},
    };
    int row = 3;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.bars);
        layout.arrange();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return room.contains(frame.frameGeometry()) &&
                       frame.size() == frame.minimumSize() &&
                       ViewOnFrame(frame).coveredBy.isEmpty();
            },
            2000))
            << "window " << frame.frameGeometry().width() << "x" << frame.frameGeometry().height()
            << " at " << frame.frameGeometry().x() << "," << frame.frameGeometry().y() << ", room "
            << room.width() << "x" << room.height();
        QApplication::processEvents();
        const view::BoardScale scale = shell.View().Scale();
        const QSize view = shell.View().size();
        EXPECT_EQ(scale.Identity(), roomy) << "view " << view.width() << "x" << view.height();
        if (!scale.Identity()) {
            // Inside the view, and as large as its tighter side allows.
            EXPECT_LE(scale.DeviceLeft() + scale.DeviceWidth(), view.width());
            EXPECT_LE(scale.DeviceTop() + scale.DeviceHeight(), view.height());
            EXPECT_TRUE(scale.DeviceWidth() >= view.width() - 1 ||
                        scale.DeviceHeight() >= view.height() - 1);
        }
        // A row of the table, pressed where it is drawn, through the window.
        const view::Point at = scale.ToDevice(900, view::TableRowTop(row) + 10);
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {},
                          shell.View().mapTo(&frame, QPoint(at.x, at.y)));
        EXPECT_EQ(shell.Game().m_nDisks, row);
        ++row;
    }
}

TEST_F(MainFrame, ToolbarDockedAtAnyEdgeLeavesTheViewTheWholeBoardUncovered) {
    CMainFrame& frame = shell.Frame();
    QToolBar& bar = frame.ToolBar();
    const QSize board = view::CpzView::BoardSize();
    const QSize startOuter = frame.frameGeometry().size();
    for (Qt::ToolBarArea area :
         {Qt::LeftToolBarArea, Qt::RightToolBarArea, Qt::BottomToolBarArea, Qt::TopToolBarArea}) {
        frame.addToolBar(area, &bar);
        // The dock is laid out from the event loop; give it every chance.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QSize view = shell.View().size();
                return view.width() >= board.width() && view.height() >= board.height() &&
                       ViewOnFrame(frame).coveredBy.isEmpty();
            },
            2000))
            << "area " << int(area) << ": view " << shell.View().width() << "x"
            << shell.View().height();
        EXPECT_EQ(frame.toolBarArea(&bar), area);
        const Overlap on = ViewOnFrame(frame);
        EXPECT_TRUE(on.coveredBy.isEmpty())
            << "area " << int(area) << ": covered by " << on.coveredBy.toStdString();
        EXPECT_TRUE(frame.rect().contains(on.view)) << "area " << int(area);
        const bool side = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
        if (side) {
            // The window is wider by exactly what the view lacked.
            EXPECT_EQ(shell.View().width(), board.width()) << "area " << int(area);
            EXPECT_GT(frame.frameGeometry().width(), 1024) << "area " << int(area);
        }
        EXPECT_EQ(frame.minimumSize(), frame.maximumSize()) << "area " << int(area);
    }
    // Back at the top, the window has its first size again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.frameGeometry().size() == startOuter; }, 2000))
        << frame.frameGeometry().width() << "x" << frame.frameGeometry().height();
}

TEST_F(MainFrame, TallBarsGrowTheWindowByWhatTheViewLacksAndPressesBelowReachTheView) {
    // A desktop with a large font: the bars take more height than 1024 x 768
    // leaves for the board.
    CMainFrame& frame = shell.Frame();
    QFont large = frame.font();
    large.setPixelSize(40);
    frame.menuBar()->setFont(large);
    frame.statusBar()->setFont(large);
    const QSize board = view::CpzView::BoardSize();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.View().height() == board.height(); }, 2000))
        << "view " << shell.View().width() << "x" << shell.View().height();
    EXPECT_GT(frame.frameGeometry().height(), 768);
    EXPECT_TRUE(ViewOnFrame(frame).coveredBy.isEmpty())
        << ViewOnFrame(frame).coveredBy.toStdString();

    // A press at the bottom of the count column, through the window as the
    // pointer would deliver it, chooses 32 disks.
    const QPoint bottom = shell.View().mapTo(&frame, QPoint(900, board.height() - 2));
    QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {}, bottom);
    EXPECT_EQ(shell.Game().m_nDisks, 32);
    EXPECT_EQ(shell.messenger.shown.back(), "n=32");

    // Hiding the bars gives their height back: the window shrinks to 1024 x 768.
    frame.Action(ID_VIEW_STATUS_BAR)->trigger();
    frame.Action(ID_VIEW_TOOLBAR)->trigger();
    frame.menuBar()->setFont(frame.font());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.frameGeometry().height() == 768; }, 2000))
        << frame.frameGeometry().width() << "x" << frame.frameGeometry().height();
    EXPECT_GE(shell.View().height(), board.height());
}

TEST_F(MainFrame, AcceleratorTableBindsFourteenKeysToTheirCommands) {
    const struct {
        QKeyCombination key;
        int id;
    } table[] = {
        {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},         {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
        {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},        {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
        {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},        {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
        {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},        {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
        {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO}, {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
        {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},   {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
        {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE}, {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    };
    int bound = 0;
    for (QAction* action : shell.Frame().findChildren<QAction*>()) {
        for (const QKeySequence& keys : action->shortcuts()) {
            ++bound;
            const auto* row = std::find_if(std::begin(table), std::end(table), [&](const auto& r) {
                return QKeySequence(r.key) == keys;
            });
            ASSERT_NE(row, std::end(table)) << "unexpected key " << keys.toString().toStdString();
            EXPECT_EQ(action->data().toInt(), row->id) << keys.toString().toStdString();
        }
    }
    EXPECT_EQ(bound, 14);
    // What a menu item shows at its right is the key that works.
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT, ID_EDIT_UNDO,
                   ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) {
        QAction* action = shell.Frame().Action(id);
        EXPECT_EQ(action->text().section(QLatin1Char('\t'), 1),
                  action->shortcuts().first().toString(QKeySequence::PortableText))
            << id;
    }
}

TEST_F(MainFrame, EditAndPaneShortcutsDoNothingToTheGameWhilePrintShortcutWorks) {
    ASSERT_TRUE(shell.Activate());
    shell.PlayOneMove();
    ASSERT_EQ(shell.Game().m_pos[1], 1) << "the click move did not happen";
    const testing::GameView before = testing::Capture(shell.Game());

    const QKeyCombination keys[] = {
        Qt::CTRL | Qt::Key_Z,       Qt::ALT | Qt::Key_Backspace, Qt::CTRL | Qt::Key_X,
        Qt::SHIFT | Qt::Key_Delete, Qt::CTRL | Qt::Key_C,        Qt::CTRL | Qt::Key_Insert,
        Qt::CTRL | Qt::Key_V,       Qt::SHIFT | Qt::Key_Insert,  QKeyCombination(Qt::Key_F6),
        Qt::SHIFT | Qt::Key_F6,
    };
    for (QKeyCombination key : keys) {
        QTest::keyClick(&shell.Frame(), key.key(), key.keyboardModifiers());
        EXPECT_TRUE(testing::Capture(shell.Game()) == before)
            << QKeySequence(key).toString().toStdString() << " changed the game";
    }
    EXPECT_EQ(shell.dialogs.printDialogs, 0);
    // A live shortcut, so the silence above is not just keys going nowhere.
    QTest::keyClick(&shell.Frame(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(shell.dialogs.printDialogs, 1);
}

}  // namespace
}  // namespace pz::app
