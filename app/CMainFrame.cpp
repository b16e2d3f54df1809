#include "app/CMainFrame.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/CommandTable.h"
#include "app/GreyedItemPrompts.h"
#include "app/HintGiver.h"
#include "app/OpeningGame.h"
#include "app/Resources.h"
#include "platform/RecentFiles.h"
#include "view/CpzView.h"

namespace pz::app {

// QT_LOGGING_RULES="pz.frame.debug=true" writes what the status bar is told
// to show (the hints) to standard error.
Q_LOGGING_CATEGORY(lcFrame, "pz.frame", QtWarningMsg)

CMainFrame::CMainFrame()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(FrameTitle());
    setWindowIcon(AppIcon());
    // Place and size the window before the view exists, so the view's first
    // message is centred where the window will appear: the top left of what
    // the desktop's panels leave free, and no larger than that.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    move(room.topLeft());
    setFixedSize(QSize(kOuterWidth, kOuterHeight).boundedTo(room.size()));
}

void CMainFrame::Create(pz::engine::Messenger& messenger, pz::engine::RecordLog& records,
                        const OpeningGame* opening) {
    if (opening) {
        m_view = new view::CpzView(this, messenger, records, opening->game);
        m_openingName = opening->name;
    } else {
        m_view = new view::CpzView(this, messenger, records);
    }
    setCentralWidget(m_view);
    // Every change of the bars shows as a new size of the view.
    m_view->installEventFilter(this);
    // Docking without animation, so the view's size is final at once.
    setAnimated(false);

    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    connect(m_fitTimer, &QTimer::timeout, this, &CMainFrame::FitToBoard);

    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateKeys();
    connect(m_view, &view::CpzView::BoardChanged, this, &CMainFrame::FollowBoard);
    FollowBoard();
}

void CMainFrame::CreateKeys() {
    // Shortcuts of the window, not actions of a menu: the Edit menu's
    // commands stay as they are, and no key is taken from them.
    const std::pair<QKeyCombination, void (CMainFrame::*)()> keys[] = {
        {QKeyCombination(Qt::Key_Right), &CMainFrame::StepForward},
        {QKeyCombination(Qt::Key_Left), &CMainFrame::StepBack},
        {QKeyCombination(Qt::Key_Home), &CMainFrame::GoToFirst},
        {QKeyCombination(Qt::Key_End), &CMainFrame::GoToLast},
        {QKeyCombination(Qt::Key_H), &CMainFrame::ShowHint},
    };
    for (const auto& [key, handler] : keys) AddKey(key, [this, handler] { (this->*handler)(); });
    // The play keys: 1 to 4 (on the main keys or the keypad) are the pegs from
    // left to right, Escape puts a held group back.
    for (int peg = 0; peg < engine::kPegCount; ++peg) {
        const auto digit = Qt::Key(Qt::Key_1 + peg);
        for (QKeyCombination key : {QKeyCombination(digit), Qt::KeypadModifier | digit})
            AddKey(key, [this, peg] { m_view->OnPegKey(peg); });
    }
    AddKey(QKeyCombination(Qt::Key_Escape), [this] { m_view->OnEscapeKey(); });
    m_view->setStatusTip(BoardPrompt());
    m_hints = new HintGiver(this);
    connect(m_hints, &HintGiver::TableReady, this, [this](int n) {
        if (m_hintAwaited && m_view->state().m_nDisks == n) ShowHint();
    });
}

void CMainFrame::AddKey(QKeyCombination key, std::function<void()> handler) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(handler));
}

QString CMainFrame::BoardPrompt() {
    // Short enough for the first pane of an 800-pixel window beside the step pane.
    return QStringLiteral(
        "1～4 键是四根柱子：按一下拿起，再按同一键多拿一个，另一键放下，Esc 放回");
}

void CMainFrame::StepForward() { m_view->StepForward(); }
void CMainFrame::StepBack() { m_view->StepBack(); }
void CMainFrame::GoToFirst() { m_view->GoToFirst(); }
void CMainFrame::GoToLast() { m_view->GoToLast(); }

void CMainFrame::ShowHint() {
    const QString text = m_hints->HintFor(m_view->state());
    m_hintAwaited = text == HintGiver::WorkingText();
    m_hintShown = text;
    statusBar()->showMessage(text);
    qCDebug(lcFrame).noquote() << "status:" << text;
}

void CMainFrame::FollowBoard() {
    const engine::PuzzleState& s = m_view->state();
    const bool stepping = m_view->SteppingLoadedGame();
    m_stepPane->setVisible(stepping);
    m_stepPane->setText(stepping ? QStringLiteral("%1：第 %2 步，共 %3 步")
                                       .arg(m_openingName)
                                       .arg(s.m_nCursor)
                                       .arg(s.m_history.size() - 1)
                                 : QString());
    // A hint belongs to the position it was asked on.
    if (!m_hintShown.isEmpty() && statusBar()->currentMessage() == m_hintShown)
        statusBar()->clearMessage();
    m_hintShown.clear();
    m_hintAwaited = false;
}

QString CMainFrame::StepPaneText() const {
    return m_stepPane->isHidden() ? QString() : m_stepPane->text();
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddCommand(const Command& command) {
    auto* action = new QAction(QString::fromUtf8(command.menuText), this);
    action->setObjectName(QString::fromLatin1(command.name));
    action->setData(int(command.id));
    // Toolbar images stay on the toolbar; the menus are text only.
    action->setIconVisibleInMenu(false);
    action->setStatusTip(QString::fromUtf8(command.prompt));
    if (command.tip) action->setToolTip(QString::fromUtf8(command.tip));
    QList<QKeySequence> shortcuts;
    for (QKeyCombination keys : command.keys) {
        if (keys != QKeyCombination()) shortcuts.append(QKeySequence(keys));
    }
    action->setShortcuts(shortcuts);
    // Disabled until someone handles the command; the frame handles its own.
    action->setEnabled(command.handledBy == HandledBy::Frame);
    action->setCheckable(command.handledBy == HandledBy::Frame);
    m_actions[command.id] = action;
    return action;
}

QAction* CMainFrame::Action(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenus() {
    const std::pair<Menu, QString> menus[] = {
        {Menu::File, QStringLiteral("文件(&F)")},
        {Menu::Edit, QStringLiteral("编辑(&E)")},
        {Menu::View, QStringLiteral("视图(&V)")},
        {Menu::Help, QStringLiteral("帮助(&H)")},
    };
    std::map<Menu, QMenu*> menuOf;
    for (const auto& [menu, title] : menus) menuOf[menu] = menuBar()->addMenu(title);

    for (const Command& command : CommandTable()) {
        QAction* action = AddCommand(command);
        if (command.menu == Menu::None) {
            // Shortcuts only: the frame carries the action so its keys work.
            addAction(action);
            continue;
        }
        QMenu* menu = menuOf[command.menu];
        if (command.menuGapBefore) menu->addSeparator();
        menu->addAction(action);
        if (command.id == ID_FILE_MRU_FILE1) AddRecentFileSlots(*menu, action);
    }

    auto* greyedPrompts = new GreyedItemPrompts(this);
    for (const auto& [menu, title] : menus) greyedPrompts->Watch(menuOf[menu]);
}

void CMainFrame::AddRecentFileSlots(QMenu& menu, QAction* placeholder) {
    m_recentPlaceholder = placeholder;
    for (int i = 0; i < kRecentFileSlots; ++i) {
        auto* slot = new QAction(this);
        slot->setObjectName(QStringLiteral("ID_FILE_MRU_FILE%1").arg(i + 1));
        slot->setData(int(ID_FILE_MRU_FILE1) + i);
        slot->setStatusTip(Prompt(ID_FILE_MRU_FILE1 + i));
        slot->setVisible(false);
        connect(slot, &QAction::triggered, this, [this, i] { emit RecentFileChosen(i); });
        m_recentSlots[i] = slot;
        menu.addAction(slot);
    }
}

void CMainFrame::CreateToolBar() {
    m_toolBar = new QToolBar(QStringLiteral("工具栏"), this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Buttons in the order of their images; the separators take none.
    std::vector<const Command*> buttons;
    for (const Command& command : CommandTable()) {
        if (command.toolbarImage >= 0) buttons.push_back(&command);
    }
    std::sort(buttons.begin(), buttons.end(),
              [](const Command* a, const Command* b) { return a->toolbarImage < b->toolbarImage; });
    for (const Command* command : buttons) {
        if (command->toolbarGapBefore) m_toolBar->addSeparator();
        QAction* action = Action(command->id);
        action->setIcon(QIcon(ToolbarImage(command->toolbarImage)));
        m_toolBar->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    QAction* toggle = Action(ID_VIEW_TOOLBAR);
    toggle->setChecked(true);
    connect(toggle, &QAction::toggled, m_toolBar, &QToolBar::setVisible);
    // Closing a floating toolbar hides it too; keep the check mark honest.
    connect(m_toolBar, &QToolBar::visibilityChanged, toggle, [this, toggle](bool) {
        if (isVisible()) toggle->setChecked(!m_toolBar->isHidden());
    });
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(false);
    m_idlePane = new QLabel(LoadString(IDS_IDLE_MESSAGE), bar);
    m_idlePane->setObjectName(QStringLiteral("idlePane"));
    bar->addWidget(m_idlePane, 1);
    m_stepPane = new QLabel(bar);
    m_stepPane->setObjectName(QStringLiteral("stepPane"));
    m_stepPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_stepPane->setVisible(false);
    bar->addPermanentWidget(m_stepPane);
    const int ids[] = {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    const char* const names[] = {"ID_INDICATOR_CAPS", "ID_INDICATOR_NUM", "ID_INDICATOR_SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QString::fromLatin1(names[i]));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // As wide as its text, whether shown or blank.
        const int margin = 2 * (pane->frameWidth() + pane->margin()) + 8;
        pane->setFixedWidth(pane->fontMetrics().horizontalAdvance(LoadString(ids[i])) + margin);
        bar->addPermanentWidget(pane);
        m_indicators[i] = pane;
    }
    QAction* toggle = Action(ID_VIEW_STATUS_BAR);
    toggle->setChecked(true);
    connect(toggle, &QAction::toggled, bar, &QStatusBar::setVisible);

    m_lockKeys = new platform::LockKeys(this);
    connect(m_lockKeys, &platform::LockKeys::Changed, this, &CMainFrame::ShowLocks);
    ShowLocks(m_lockKeys->State());
}

void CMainFrame::ShowLocks(const platform::LockState& state) {
    const bool on[] = {state.caps, state.num, state.scroll};
    const int ids[] = {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    for (int i = 0; i < 3; ++i) m_indicators[i]->setText(on[i] ? LoadString(ids[i]) : QString());
}

void CMainFrame::SetRecentFiles(const QStringList& paths) {
    const QString here = QDir::currentPath();
    for (int i = 0; i < kRecentFileSlots; ++i) {
        QAction* slot = m_recentSlots[i];
        const bool used = i < paths.size();
        slot->setVisible(used);
        slot->setEnabled(used);
        slot->setText(used ? platform::RecentFiles::MenuText(i, paths[i], here) : QString());
    }
    m_recentPlaceholder->setVisible(paths.isEmpty());
}

QString CMainFrame::FirstPaneText() const {
    const QString message = statusBar()->currentMessage();
    return message.isEmpty() ? m_idlePane->text() : message;
}

QStringList CMainFrame::IndicatorTexts() const {
    return {m_indicators[0]->text(), m_indicators[1]->text(), m_indicators[2]->text()};
}

bool CMainFrame::event(QEvent* e) {
    const bool result = QMainWindow::event(e);
    switch (e->type()) {
    case QEvent::Show:
        FollowScreen();
        FitToBoard();
        // A window manager adds its frame after mapping; look again then.
        QTimer::singleShot(0, this, &CMainFrame::ScheduleFit);
        QTimer::singleShot(200, this, &CMainFrame::ScheduleFit);
        QTimer::singleShot(1000, this, &CMainFrame::ScheduleFit);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::LayoutRequest: ScheduleFit(); break;
    default: break;
    }
    return result;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_view && e->type() == QEvent::Resize) ScheduleFit();
    return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::FollowScreen() {
    QWindow* window = windowHandle();
    if (!window || m_followedWindow == window) return;
    m_followedWindow = window;
    connect(window, &QWindow::screenChanged, this, &CMainFrame::WatchScreen);
    WatchScreen(window->screen());
}

void CMainFrame::WatchScreen(QScreen* screen) {
    for (const QMetaObject::Connection& c : m_screenConnections) disconnect(c);
    m_screenConnections.clear();
    // The room changes with the screen's size, its scale factor and the
    // panels on it; each asks for a new fit.
    m_requestedSize = QSize();
    if (screen) {
        m_screenConnections = {
            connect(screen, &QScreen::availableGeometryChanged, this, &CMainFrame::Refit),
            connect(screen, &QScreen::geometryChanged, this, &CMainFrame::Refit),
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &CMainFrame::Refit),
        };
    }
    ScheduleFit();
}

void CMainFrame::Refit() {
    m_requestedSize = QSize();
    ScheduleFit();
}

void CMainFrame::ScheduleFit() {
    if (isVisible() && !m_fitTimer->isActive()) m_fitTimer->start(0);
}

void CMainFrame::FitToBoard() {
    if (!isVisible()) return;
    // While a button is held a toolbar may be dragged over a dock area;
    // resizing under it would move the areas. Look again after the drop.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        m_fitTimer->start(100);
        return;
    }
    if (QLayout* frameLayout = layout()) frameLayout->activate();
    // The window manager's frame is known only once the window is mapped
    // (the platform window asks for it each time); without a window manager
    // it is empty. The bars' share is whatever of the client area the view
    // does not get.
    QWindow* window = windowHandle();
    const QMargins margins = window ? window->frameMargins() : QMargins();
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize bars = size() - m_view->size();
    // Never more than the room the screen's panels leave: what the 1:1
    // picture would need beyond that, the view makes up by drawing it smaller.
    const QScreen* screen = window ? window->screen() : this->screen();
    QRect room = screen ? screen->availableGeometry() : QRect(QPoint(), size() + frame);
    // At a fractional scale factor the window system's sizes come back
    // rounded to logical pixels, either way: a pixel more for the view and a
    // pixel less of the room absorb that.
    const qreal ratio = devicePixelRatioF();
    const int rounding = ratio != std::floor(ratio) ? 1 : 0;
    room.adjust(0, 0, -rounding, -rounding);
    const QSize needed = view::CpzView::BoardSize() + bars + frame + QSize(rounding, rounding);
    const QSize outer = QSize(kOuterWidth, kOuterHeight).expandedTo(needed).boundedTo(room.size());
    const QSize inner = outer - frame;
    // The frame stays where it is, moved only as far as it takes to bring it
    // back inside the room.
    const QPoint framePosition = window ? window->framePosition() : pos();
    const QPoint inside(std::clamp(framePosition.x(), room.left(),
                                   std::max(room.left(), room.right() + 1 - outer.width())),
                        std::clamp(framePosition.y(), room.top(),
                                   std::max(room.top(), room.bottom() + 1 - outer.height())));
    if (!inner.isValid()) return;
    if (size() == inner) {
        if (inside != framePosition && window) window->setFramePosition(inside);
        return;
    }
    // Asked once per size: a window manager that keeps the window smaller is
    // not asked again on every resize it answers with.
    if (inner == m_requestedSize) return;
    m_requestedSize = inner;
    // A resize places the client area, not the frame, where it was; put the
    // frame back, or the caption could end up above the screen.
    setFixedSize(inner);
    if (window) window->setFramePosition(inside);
}

}  // namespace pz::app
