#include <QApplication>
#include <QMainWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "app/CommandLine.h"
#include "app/CpzApp.h"
#include "app/ExitSignals.h"
#include "app/OpeningGame.h"
#include "app/QtTranslations.h"
#include "app/RecordLogNotices.h"
#include "app/Resources.h"
#include "platform/MessageBoxMessenger.h"
#include "platform/Profile.h"
#include "platform/QtPlatform.h"
#include "records/BackgroundRecordLog.h"
#include "records/FileRecordLog.h"

namespace {

// The record log while the program runs, for an end that bypasses main()'s
// own: Qt calls exit() when the connection to the display is lost.
pz::records::BackgroundRecordLog* g_logToFinish = nullptr;

void FinishLogAtExit() {
    pz::records::BackgroundRecordLog* log = std::exchange(g_logToFinish, nullptr);
    if (log == nullptr) return;
    const auto finished = log->Finish(std::chrono::seconds(20));
    if (finished.unsaved > 0) {
        std::fprintf(stderr, "pz: %d record(s) could not be saved in record.txt; they are in %s\n",
                     finished.unsaved, finished.unsavedFile.c_str());
        std::fflush(stderr);
        std::_Exit(pz::app::RecordLogNotices::kUnsavedStatus);
    }
    if (finished.abandoned) std::_Exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
    // --help and --version are answered before Qt starts, so they need no
    // display and open no window.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const pz::app::CommandLine line = pz::app::CommandLine::Parse(args);
    const auto action = line.action;
    if (action == pz::app::CommandLine::Action::Help ||
        action == pz::app::CommandLine::Action::Version) {
        const QString text = action == pz::app::CommandLine::Action::Help
                                 ? pz::app::CommandLine::HelpText()
                                 : pz::app::CommandLine::VersionText(QStringLiteral(PZ_VERSION));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (action == pz::app::CommandLine::Action::UsageError) {
        std::fprintf(stderr, "pz: %s (pz --help says more)\n",
                     line.error.toLocal8Bit().constData());
        return pz::app::CommandLine::kUsageStatus;
    }
    // The game to open on is made before Qt starts, so a record log that does
    // not load is reported without a display and without a window.
    QString openingError;
    std::optional<pz::app::OpeningGame> opening = pz::app::OpeningFor(line, &openingError);
    if (action == pz::app::CommandLine::Action::Replay && !opening) {
        std::fprintf(stderr, "pz: %s\n", openingError.toLocal8Bit().constData());
        return 1;
    }

    // Decided before Qt picks its platform in the QApplication.
    pz::platform::ApplyQtPlatformChoice();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(pz::platform::Profile::OrganizationName());
    QApplication::setApplicationName(pz::platform::Profile::ApplicationName());
    QApplication::setApplicationVersion(QStringLiteral(PZ_VERSION));
    // The desktop entry's id, before any window exists: it becomes the app id
    // of every Wayland window, by which a dock matches window and launcher
    // (on X11 the entry's StartupWMClass names the window class, "pz").
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pzpuzzle.pz"));
    QApplication::setWindowIcon(pz::app::AppIcon());
    pz::app::UseProgramLocale();
    const auto qtTexts = pz::app::InstallQtTranslations();

    // Every outside service, made once and handed down: Qt's dialogs, the
    // modal message box over the main window and "record.txt" in the current
    // directory. The log saves on a worker thread, so the board answers at
    // once however large the log or however long another program holds it;
    // what the player must know of its saves is told by `notices`. Made
    // before the application, it outlives the window: once the event loop
    // has ended (File > Exit, the window closed, or SIGTERM, SIGINT or
    // SIGHUP), the saves still queued are finished, for at most kFinishBound,
    // and a record that is not in the log by then is written beside it.
    constexpr std::chrono::seconds kFinishBound{20};
    pz::app::QtAppDialogs dialogs;
    pz::platform::MessageBoxMessenger messageBox;
    pz::records::BackgroundRecordLog recordLog(
        std::make_unique<pz::records::FileRecordLog>(pz::records::kRecordFileName));
    pz::app::RecordLogNotices notices(dialogs, QString::fromLatin1(pz::records::kRecordFileName));
    recordLog.SetListener(&notices);
    g_logToFinish = &recordLog;
    std::atexit(FinishLogAtExit);
    const pz::app::ExitSignals exitSignals([] { QCoreApplication::exit(0); });
    int code = 0;
    {
        pz::app::CpzApp app({dialogs, messageBox, recordLog,
                             QString::fromLatin1(pz::records::kRecordFileName),
                             [&messageBox, &notices](QWidget* mainWindow) {
                                 messageBox.SetOwner(mainWindow);
                                 notices.SetWindow(qobject_cast<QMainWindow*>(mainWindow));
                             },
                             [] { return pz::app::ExitSignals::Received() != 0; }});
        if (opening) app.SetOpening(std::move(*opening));
        if (app.InitInstance(QApplication::arguments().mid(1))) {
            notices.ReportLoad(recordLog.LastLoad());
            code = QApplication::exec();
        } else {
            code = app.ExitCode();
        }
    }
    recordLog.SetListener(nullptr);
    g_logToFinish = nullptr;
    const auto finished = recordLog.Finish(kFinishBound);
    notices.ReportFinished(finished, pz::app::ExitSignals::Received() == 0);
    if (finished.unsaved > 0 && code == 0) code = pz::app::RecordLogNotices::kUnsavedStatus;
    if (finished.abandoned) {
        // A save is still running on its thread, which must not outlive the log.
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}
