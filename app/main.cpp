#include <QApplication>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/CommandLine.h"
#include "app/CpzApp.h"
#include "app/OpeningGame.h"
#include "app/QtTranslations.h"
#include "app/Resources.h"
#include "platform/MessageBoxMessenger.h"
#include "platform/Profile.h"
#include "platform/QtPlatform.h"
#include "records/BackgroundRecordLog.h"
#include "records/FileRecordLog.h"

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
    QApplication::setWindowIcon(pz::app::AppIcon());
    pz::app::UseProgramLocale();
    const auto qtTexts = pz::app::InstallQtTranslations();

    // Every outside service, made once and handed down: Qt's dialogs, the
    // modal message box over the main window and "record.txt" in the current
    // directory. The log saves on a worker thread, so the board answers at
    // once however large the log; made before the application, it outlives
    // the window, and its end waits for a save under way: closing the window
    // loses no record.
    pz::app::QtAppDialogs dialogs;
    pz::platform::MessageBoxMessenger messageBox;
    pz::records::BackgroundRecordLog recordLog(
        std::make_unique<pz::records::FileRecordLog>(pz::records::kRecordFileName));
    pz::app::CpzApp app({dialogs, messageBox, recordLog,
                         QString::fromLatin1(pz::records::kRecordFileName),
                         [&messageBox](QWidget* mainWindow) { messageBox.SetOwner(mainWindow); }});
    if (opening) app.SetOpening(std::move(*opening));
    if (!app.InitInstance(QApplication::arguments().mid(1))) return app.ExitCode();
    return QApplication::exec();
}
