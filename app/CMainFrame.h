// The main window: a fixed 1024 x 768 frame at the top left of the screen (of
// the part its panels leave free),
// titled "Puzzle of 4-Viv Azivo Zudov" whatever document is open, with the
// menu, the toolbar, the status bar and the board view in the middle.
//
// The board is never cut off or covered: where the window manager's frame and
// the bars leave the view less than the picture (CpzView::BoardSize()), the
// window grows by exactly what the view lacks and stays fixed at that size.
// It never grows past the room its screen has (what the desktop's panels leave
// free): there the view draws the whole picture smaller instead. This is
// looked at again whenever a bar is shown, hidden, docked or floated, once the
// window manager's frame is known, and whenever the screen, its size, its
// scale factor or its panels change.
//
// The frame is made in two steps, so the application can set up the services
// that need the window (the message box stands over it) before the view runs
// its start of play. Create() makes the board view first, so its start of play
// (and the "n=1" message) has run before the toolbar and status bar exist and
// long before the window is shown. The frame handles only its own commands (the bar
// toggles); the others are exposed as actions for CpzApp to connect. A command
// nobody connects stays disabled, and so does its shortcut.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QStringList>
#include <functional>
#include <map>

#include "platform/LockKeys.h"

class QAction;
class QLabel;
class QMenu;
class QScreen;
class QWindow;
class QTimer;
class QToolBar;

namespace pz::engine {
class Messenger;
class RecordLog;
}  // namespace pz::engine

namespace pz::view {
class CpzView;
}  // namespace pz::view

namespace pz::app {

struct Command;
struct OpeningGame;
class HintGiver;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kOuterWidth = 1024;
    static constexpr int kOuterHeight = 768;
    static constexpr int kRecentFileSlots = 4;

    // The empty window, placed and sized, titled, not yet shown.
    CMainFrame();
    ~CMainFrame() override;

    // The view, handed `messenger` and `records`, then the menus, toolbar and
    // status bar. Called once, before the window is shown. With `opening`
    // the view starts on that game (--solution, --replay) and the status bar
    // shows which of its steps is on the board while it is stepped.
    void Create(pz::engine::Messenger& messenger, pz::engine::RecordLog& records,
                const OpeningGame* opening = nullptr);

    view::CpzView& View() const { return *m_view; }
    QToolBar& ToolBar() const { return *m_toolBar; }
    // The action of a command id (menu item, button and shortcuts); null for
    // ids the frame does not carry.
    QAction* Action(int id) const;

    // Shows the list's entries in place of the greyed "最近的文件".
    void SetRecentFiles(const QStringList& paths);

    // The prompt of the board, in the first pane while the pointer rests on
    // it, as a menu item's is: how to play from the keyboard.
    static QString BoardPrompt();

    // What the status bar's first pane shows: the prompt of the item under the
    // pointer, else "就绪".
    QString FirstPaneText() const;
    // The texts of the CAP, NUM and SCRL panes ("" while the lock is off).
    QStringList IndicatorTexts() const;
    // The step pane: "最佳解法：第 3 步，共 7 步" while a loaded game is
    // stepped, else "" (and the pane hidden).
    QString StepPaneText() const;

    // The keys of the history and the hint (Right, Left, Home, End, H), as a
    // player presses them; they belong to no menu. So do the play keys 1 to 4
    // and Escape, which go to the view (CpzView::OnPegKey, OnEscapeKey).
    void StepForward();
    void StepBack();
    void GoToFirst();
    void GoToLast();
    // Shows the hint for the board's position in the first pane.
    void ShowHint();
    HintGiver& Hints() const { return *m_hints; }

signals:
    void RecentFileChosen(int index);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddCommand(const Command& command);
    void CreateMenus();
    void AddRecentFileSlots(QMenu& menu, QAction* placeholder);
    void CreateToolBar();
    void CreateStatusBar();
    void ShowLocks(const platform::LockState& state);
    void CreateKeys();
    // A shortcut of the window, as the Edit menu's commands leave them.
    void AddKey(QKeyCombination key, std::function<void()> handler);
    // After the board changed: the step pane follows, a hint shown for the
    // position before is taken away.
    void FollowBoard();
    // Soon, once no mouse button is held (a toolbar may be in the middle of a
    // drag), fits the window to the board.
    void ScheduleFit();
    void FitToBoard();
    // Follows the screen the window is on and the room it leaves.
    void FollowScreen();
    void WatchScreen(QScreen* screen);
    void Refit();

    view::CpzView* m_view = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_idlePane = nullptr;
    QLabel* m_indicators[3] = {};
    QLabel* m_stepPane = nullptr;
    QString m_openingName;
    HintGiver* m_hints = nullptr;
    QString m_hintShown;         // the hint text in the first pane, empty when none
    bool m_hintAwaited = false;  // a hint waits for its distance table
    QAction* m_recentPlaceholder = nullptr;
    QAction* m_recentSlots[kRecentFileSlots] = {};
    std::map<int, QAction*> m_actions;
    platform::LockKeys* m_lockKeys = nullptr;
    QTimer* m_fitTimer = nullptr;
    QSize m_requestedSize;  // the last client size FitToBoard asked for
    QWindow* m_followedWindow = nullptr;
    QList<QMetaObject::Connection> m_screenConnections;
};

}  // namespace pz::app
