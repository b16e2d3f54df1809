// Start-up, the document commands, the recent-file list across restarts and
// the About box, driven through the same actions the menus trigger.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "AppFakes.h"
#include "app/CAboutDlg.h"
#include "app/CommandTable.h"

namespace pz::app {
namespace {

using testing::RunningShell;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool AnyMainFrameVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CMainFrame*>(w) && w->isVisible()) return true;
    return false;
}

class Application : public testing::CleanProfileTest {
protected:
    void SetUp() override {
        CleanProfileTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    void Trigger(RunningShell& shell, int id) const { shell.Frame().Action(id)->trigger(); }

    QTemporaryDir dir;
};

TEST_F(Application, PlainStartShowsNEquals1WhileTheWindowIsHiddenThenShowsIt) {
    RunningShell shell;
    std::vector<bool> windowVisibleDuringMessage;
    shell.messenger.onMessage = [&](const std::string&) {
        windowVisibleDuringMessage.push_back(AnyMainFrameVisible());
    };
    ASSERT_TRUE(shell.Start());
    EXPECT_EQ(shell.messenger.shown, std::vector<std::string>{"n=1"});
    EXPECT_EQ(windowVisibleDuringMessage, std::vector<bool>{false});
    EXPECT_TRUE(shell.Frame().isVisible());
    EXPECT_EQ(shell.records.loads, 1);
    EXPECT_EQ(shell.app->Document().Title(), QStringLiteral("Untitled"));
    EXPECT_TRUE(shell.dialogs.reports.isEmpty());
}

TEST_F(Application, MissingFileOnTheCommandLineEndsTheProgramWithoutItsWindow) {
    RunningShell shell;
    std::vector<std::string> order;
    shell.messenger.onMessage = [&](const std::string& m) { order.push_back("game: " + m); };
    shell.dialogs.onReport = [&](const QString&) {
        order.push_back("shell: file");
        EXPECT_FALSE(AnyMainFrameVisible());
    };
    EXPECT_FALSE(shell.Start({Path("missing.pz")}));
    EXPECT_EQ(order, (std::vector<std::string>{"game: n=1", "shell: file"}));
    ASSERT_EQ(shell.dialogs.reports.size(), 1);
    EXPECT_TRUE(shell.dialogs.reports[0].contains(QStringLiteral("missing.pz")));
    EXPECT_EQ(shell.app->Frame(), nullptr);
    EXPECT_NE(shell.app->ExitCode(), 0);
    EXPECT_FALSE(AnyMainFrameVisible());
}

// Counts how often a main window is shown, however briefly.
class MainFrameShows : public QObject {
public:
    MainFrameShows() { qApp->installEventFilter(this); }
    ~MainFrameShows() override { qApp->removeEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<CMainFrame*>(watched)) ++shows;
        return false;
    }
};

// A signal while the first message is up ends that message's loop only; the
// start-up must notice and end before the window appears, as File > Exit would.
TEST_F(Application, AnEndAskedWhileTheFirstMessageIsUpEndsTheStartWithoutTheWindow) {
    struct Case {
        const char* name;
        QStringList args;
        std::string message;
    };
    for (const Case& c :
         {Case{"plain start", {}, "n=1"}, Case{"a loaded solution", {"--solution", "3"}, "n=3"},
          Case{"a file named", {Path("missing.pz")}, "n=1"}}) {
        SCOPED_TRACE(c.name);
        MainFrameShows watch;
        RunningShell shell;
        bool asked = false;
        shell.endAsked = [&] { return asked; };
        shell.messenger.onMessage = [&](const std::string&) { asked = true; };
        EXPECT_FALSE(shell.Start(c.args));
        EXPECT_EQ(shell.app->ExitCode(), 0);
        EXPECT_EQ(shell.messenger.shown, std::vector<std::string>{c.message});
        EXPECT_EQ(shell.app->Frame(), nullptr);
        EXPECT_EQ(watch.shows, 0);
        EXPECT_TRUE(shell.dialogs.reports.isEmpty()) << "the named file was still opened";
    }
    // Not asked: the same start shows the window.
    MainFrameShows watch;
    RunningShell shell;
    shell.endAsked = [] { return false; };
    ASSERT_TRUE(shell.Start());
    EXPECT_EQ(watch.shows, 1);
}

TEST_F(Application, FileOnTheCommandLineBecomesTheDocumentUnread) {
    ASSERT_TRUE(WriteFile(Path("given.txt"), "keep me"));
    RunningShell shell;
    ASSERT_TRUE(shell.Start({Path("given.txt")}));
    EXPECT_EQ(shell.app->Document().PathName(), Path("given.txt"));
    EXPECT_EQ(shell.Frame().windowTitle(), QStringLiteral("Puzzle of 4-Viv Azivo Zudov"));
    EXPECT_EQ(shell.app->Recent().Entries(), QStringList{Path("given.txt")});
    EXPECT_EQ(ReadAll(Path("given.txt")), QByteArray("keep me"));
}

TEST_F(Application, PrintSwitchPrintsFromTheHiddenWindowAndEnds) {
    ASSERT_TRUE(WriteFile(Path("doc.pz"), "x"));
    RunningShell shell;
    bool everShown = false;
    shell.dialogs.onReport = [&](const QString&) { everShown |= AnyMainFrameVisible(); };
    EXPECT_FALSE(shell.Start({QStringLiteral("-p"), Path("doc.pz")}));
    EXPECT_EQ(shell.messenger.shown, std::vector<std::string>{"n=1"});
    EXPECT_FALSE(everShown);
    EXPECT_EQ(shell.app->Frame(), nullptr);
    EXPECT_FALSE(AnyMainFrameVisible());
    EXPECT_EQ(ReadAll(Path("doc.pz")), QByteArray("x"));
}

TEST_F(Application, RegistrationSwitchesEndAtOnceAndUnregisterForgetsTheProfile) {
    ASSERT_TRUE(WriteFile(Path("a"), ""));
    {
        RunningShell shell;
        ASSERT_TRUE(shell.Start({Path("a")}));
    }
    {
        RunningShell shell;
        EXPECT_FALSE(shell.Start({QStringLiteral("-Register")}));
        EXPECT_EQ(shell.app->ExitCode(), 0);
        EXPECT_TRUE(shell.messenger.shown.empty()) << "no game was started";
        EXPECT_EQ(shell.app->Recent().Entries(), QStringList{Path("a")});
    }
    {
        RunningShell shell;
        EXPECT_FALSE(shell.Start({QStringLiteral("-Unregister")}));
        EXPECT_TRUE(shell.messenger.shown.empty());
    }
    RunningShell shell;
    ASSERT_TRUE(shell.Start());
    EXPECT_TRUE(shell.app->Recent().IsEmpty());
}

TEST_F(Application, DocumentCommandsLeaveTheGameAndTheRecordLogAlone) {
    ASSERT_TRUE(WriteFile(Path("notes.txt"), "someone's notes"));
    ASSERT_TRUE(WriteFile(Path("record.txt"), "not ours to read here"));
    RunningShell shell;
    ASSERT_TRUE(shell.Start());
    ASSERT_TRUE(shell.Activate());
    shell.PlayOneMove();
    QTest::mouseClick(&shell.View(), Qt::LeftButton, {}, QPoint(300, 650));  // hold disk 1
    ASSERT_EQ(shell.Game().m_pos[1], 1);
    const testing::GameView before = testing::Capture(shell.Game());

    Trigger(shell, ID_FILE_NEW);
    EXPECT_TRUE(testing::Capture(shell.Game()) == before) << "New";

    shell.dialogs.openAnswers = {Path("notes.txt")};
    Trigger(shell, ID_FILE_OPEN);
    EXPECT_TRUE(testing::Capture(shell.Game()) == before) << "Open";
    shell.dialogs.openAnswers = {Path("record.txt")};
    Trigger(shell, ID_FILE_OPEN);
    EXPECT_TRUE(testing::Capture(shell.Game()) == before) << "Open record.txt";

    shell.dialogs.saveAnswers = {Path("saved.pz")};
    Trigger(shell, ID_FILE_SAVE_AS);
    EXPECT_TRUE(testing::Capture(shell.Game()) == before) << "Save As";

    EXPECT_EQ(shell.records.loads, 1) << "only the start of play reads the log";
    EXPECT_EQ(shell.records.saves, 0);
    EXPECT_EQ(ReadAll(Path("record.txt")), QByteArray("not ours to read here"));
    EXPECT_EQ(ReadAll(Path("notes.txt")), QByteArray("someone's notes"));
    EXPECT_TRUE(shell.dialogs.reports.isEmpty()) << shell.dialogs.reports.join('|').toStdString();
    EXPECT_EQ(shell.Frame().windowTitle(), QStringLiteral("Puzzle of 4-Viv Azivo Zudov"));
    EXPECT_TRUE(shell.Frame().isVisible());
}

TEST_F(Application, SaveAsWritesZeroBytesAndSaveNeverEmptiesAnOpenedFile) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start());

    // Save of a new document is Save As, proposing "Untitled".
    shell.dialogs.saveAnswers = {Path("new.pz")};
    Trigger(shell, ID_FILE_SAVE);
    EXPECT_EQ(shell.dialogs.proposedNames, QStringList{"Untitled"});
    ASSERT_TRUE(QFile::exists(Path("new.pz")));
    EXPECT_EQ(QFileInfo(Path("new.pz")).size(), 0);
    EXPECT_EQ(shell.app->Document().PathName(), Path("new.pz"));

    // Save As over a file with content (the dialog has asked) empties it.
    ASSERT_TRUE(WriteFile(Path("old.pz"), "old content"));
    shell.dialogs.saveAnswers = {Path("old.pz")};
    Trigger(shell, ID_FILE_SAVE_AS);
    EXPECT_EQ(QFileInfo(Path("old.pz")).size(), 0);

    // Save of a document saved by us writes the file again, still empty,
    // without a dialog.
    const qsizetype dialogsSoFar = shell.dialogs.proposedNames.size();
    ASSERT_TRUE(QFile::remove(Path("old.pz")));
    Trigger(shell, ID_FILE_SAVE);
    EXPECT_EQ(shell.dialogs.proposedNames.size(), dialogsSoFar);
    ASSERT_TRUE(QFile::exists(Path("old.pz")));
    EXPECT_EQ(QFileInfo(Path("old.pz")).size(), 0);

    // Save of an opened file asks for a name; cancelled, the file keeps its bytes.
    ASSERT_TRUE(WriteFile(Path("theirs.txt"), "precious"));
    shell.dialogs.openAnswers = {Path("theirs.txt")};
    Trigger(shell, ID_FILE_OPEN);
    Trigger(shell, ID_FILE_SAVE);
    EXPECT_EQ(shell.dialogs.proposedNames.size(), dialogsSoFar + 1);
    EXPECT_EQ(shell.dialogs.proposedNames.last(), Path("theirs.txt"));
    EXPECT_EQ(ReadAll(Path("theirs.txt")), QByteArray("precious"));

    // Save As into a folder that does not exist reports and changes nothing.
    shell.dialogs.saveAnswers = {Path("no/such/dir/x.pz")};
    Trigger(shell, ID_FILE_SAVE_AS);
    EXPECT_EQ(shell.dialogs.reports.size(), 1);
    EXPECT_EQ(shell.app->Document().PathName(), Path("theirs.txt"));
}

TEST_F(Application, SaveNeverWritesOverTheRecordLogByAnyName) {
    // The game's log is "record.txt" in the current directory.
    const QString log = QDir::current().absoluteFilePath(QStringLiteral("record.txt"));
    const QByteArray games("1\r\n4\r\n1 . . .\r\n. 1 . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n");
    ASSERT_TRUE(WriteFile(log, games));
    ASSERT_TRUE(QFile::link(log, Path("link-to-log.txt")));
    RunningShell shell;
    ASSERT_TRUE(shell.Start());

    // Save As onto the log by its own name, by a relative name and through a
    // symbolic link: each is refused with the message, the log keeps its
    // bytes and the document stays without a file.
    const QString names[] = {log, QStringLiteral("record.txt"), Path("link-to-log.txt")};
    for (const QString& name : names) {
        shell.dialogs.reports.clear();
        shell.dialogs.saveAnswers = {name};
        Trigger(shell, ID_FILE_SAVE_AS);
        EXPECT_EQ(ReadAll(log), games) << name.toStdString();
        ASSERT_EQ(shell.dialogs.reports.size(), 1) << name.toStdString();
        EXPECT_TRUE(shell.dialogs.reports[0].contains(QStringLiteral("保存着本游戏的记录")))
            << shell.dialogs.reports[0].toStdString();
        EXPECT_TRUE(shell.app->Document().PathName().isEmpty()) << name.toStdString();
        EXPECT_TRUE(shell.app->Recent().IsEmpty()) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(Path("link-to-log.txt")).isSymLink());

    // Saving elsewhere still writes the empty document.
    shell.dialogs.reports.clear();
    shell.dialogs.saveAnswers = {Path("elsewhere.pz")};
    Trigger(shell, ID_FILE_SAVE_AS);
    EXPECT_TRUE(shell.dialogs.reports.isEmpty());
    EXPECT_EQ(QFileInfo(Path("elsewhere.pz")).size(), 0);
    EXPECT_EQ(shell.app->Document().PathName(), Path("elsewhere.pz"));

    // Saved while no log existed, the document's file became the log when a
    // game beat the best; Save (which asks nothing) leaves it alone then.
    ASSERT_TRUE(QFile::remove(log));
    shell.dialogs.saveAnswers = {log};
    Trigger(shell, ID_FILE_SAVE_AS);
    EXPECT_EQ(shell.app->Document().PathName(), log);
    ASSERT_TRUE(WriteFile(log, games));
    shell.dialogs.reports.clear();
    Trigger(shell, ID_FILE_SAVE);
    EXPECT_EQ(ReadAll(log), games);
    EXPECT_EQ(shell.dialogs.reports.size(), 1);
    ASSERT_TRUE(QFile::remove(log));
}

TEST_F(Application, OpenOfAnUnreadableFileReportsAndKeepsTheDocument) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start());
    shell.dialogs.openAnswers = {Path("gone.txt")};
    Trigger(shell, ID_FILE_OPEN);
    EXPECT_EQ(shell.dialogs.reports.size(), 1);
    EXPECT_TRUE(shell.app->Document().PathName().isEmpty());
    EXPECT_TRUE(shell.app->Recent().IsEmpty());
    EXPECT_TRUE(shell.Frame().isVisible());
}

QStringList RecentMenuTexts(CMainFrame& frame) {
    QMenu* file = frame.menuBar()->actions().first()->menu();
    QStringList texts;
    for (QAction* a : file->actions()) {
        const int id = a->data().toInt();
        if (a->isVisible() && id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE16)
            texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]"));
    }
    return texts;
}

TEST_F(Application, RecentFilesSurviveARestartAndAGoneEntryIsDroppedWhenChosen) {
    for (const char* name : {"1.pz", "2.pz", "3.pz", "4.pz", "5.pz"})
        ASSERT_TRUE(WriteFile(Path(name), ""));
    {
        RunningShell shell;
        ASSERT_TRUE(shell.Start());
        EXPECT_EQ(RecentMenuTexts(shell.Frame()), QStringList{"最近的文件 [off]"});
        for (const char* name : {"1.pz", "2.pz", "3.pz"}) {
            shell.dialogs.openAnswers = {Path(name)};
            Trigger(shell, ID_FILE_OPEN);
        }
        shell.dialogs.saveAnswers = {Path("4.pz")};
        Trigger(shell, ID_FILE_SAVE_AS);
        shell.dialogs.openAnswers = {Path("5.pz")};
        Trigger(shell, ID_FILE_OPEN);
    }

    RunningShell shell;
    ASSERT_TRUE(shell.Start());
    const QString d = QDir::toNativeSeparators(dir.path());
    EXPECT_EQ(RecentMenuTexts(shell.Frame()),
              (QStringList{"&1 " + d + "/5.pz", "&2 " + d + "/4.pz", "&3 " + d + "/3.pz",
                           "&4 " + d + "/2.pz"}));

    // Entry 2 has gone from the disk: choosing it reports and drops it.
    ASSERT_TRUE(QFile::remove(Path("4.pz")));
    emit shell.Frame().RecentFileChosen(1);
    EXPECT_EQ(shell.dialogs.reports.size(), 1);
    EXPECT_EQ(shell.app->Recent().Entries(),
              (QStringList{Path("5.pz"), Path("3.pz"), Path("2.pz")}));

    // Choosing an entry that exists opens it and moves it to the top.
    QMenu* file = shell.Frame().menuBar()->actions().first()->menu();
    for (QAction* a : file->actions())
        if (a->data().toInt() == ID_FILE_MRU_FILE1 + 2 && a->isVisible()) a->trigger();
    EXPECT_EQ(shell.app->Document().PathName(), Path("2.pz"));
    EXPECT_EQ(shell.app->Recent().Entries().first(), Path("2.pz"));
}

TEST_F(Application, AboutBoxShowsItsCaptionIconTextsAndButtonCentredOverTheWindow) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start());
    struct Seen {
        QString caption, version, second, button;
        bool iconShown = false, isDefault = false;
        QPoint centre;
    } seen;
    bool closed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (!box || closed) return;
        seen.caption = box->windowTitle();
        seen.version = box->findChild<QLabel*>(QStringLiteral("version"))->text();
        seen.second = box->findChild<QLabel*>(QStringLiteral("second"))->text();
        auto* icon = box->findChild<QLabel*>(QStringLiteral("icon"));
        seen.iconShown = !icon->pixmap().isNull();
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("ok"));
        seen.button = ok->text();
        seen.isDefault = ok->isDefault();
        seen.centre = box->frameGeometry().center();
        closed = true;
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start(20);
    QTimer::singleShot(5000, [&] {
        if (auto* w = QApplication::activeModalWidget()) w->close();
    });
    Trigger(shell, ID_APP_ABOUT);
    ASSERT_TRUE(closed) << "no About box appeared";
    EXPECT_EQ(seen.caption, QStringLiteral("关于 pz"));
    EXPECT_EQ(seen.version, QStringLiteral("pz 1.0 版"));
    EXPECT_FALSE(seen.second.isEmpty());
    EXPECT_TRUE(seen.iconShown);
    EXPECT_EQ(seen.button, QStringLiteral("确定"));
    EXPECT_TRUE(seen.isDefault);
    const QPoint frameCentre = shell.Frame().frameGeometry().center();
    EXPECT_LE((seen.centre - frameCentre).manhattanLength(), 2)
        << seen.centre.x() << "," << seen.centre.y();
}

TEST_F(Application, ExitClosesTheWindowWithoutAQuestionAndWritesNothing) {
    RunningShell shell;
    ASSERT_TRUE(shell.Start());
    shell.PlayOneMove();
    const QStringList before = QDir(QDir::currentPath()).entryList(QDir::Files);
    Trigger(shell, ID_APP_EXIT);
    EXPECT_FALSE(shell.Frame().isVisible());
    EXPECT_TRUE(shell.dialogs.reports.isEmpty());
    EXPECT_EQ(shell.records.saves, 0);
    EXPECT_EQ(QDir(QDir::currentPath()).entryList(QDir::Files), before);
}

}  // namespace
}  // namespace pz::app
