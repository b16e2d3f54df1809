// The application: start-up, the one document and main window, the profile
// with its recent-file list, and the commands of the application and the
// document (file commands, printing, About). The game is the view's alone:
// none of these commands touches it or "record.txt".
#pragma once

#include <QObject>
#include <QPrinter>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/AppServices.h"
#include "app/CpzDoc.h"
#include "app/OpeningGame.h"
#include "platform/Profile.h"
#include "platform/RecentFiles.h"

namespace pz::app {

class CMainFrame;

class CpzApp : public QObject {
    Q_OBJECT

public:
    // The program with the services made in main(). The QApplication must
    // exist already.
    explicit CpzApp(const AppServices& services);
    ~CpzApp() override;

    // The start-up: profile, command line, document and main window (whose
    // view shows "n=1" while the window is still hidden), then the window is
    // shown. False when the program should end now, with ExitCode().
    // With --solution or --replay on the line, the window opens on that game;
    // a record log that does not load ends the start with exit status 1, the
    // loader's reason on standard error and no window, and a malformed option
    // with status 2. OpeningGame() is asked only when SetOpening gave none.
    // An end asked while a message waited on the player ("n=1" included)
    // ends the start with status 0, the window never shown.
    bool InitInstance(const QStringList& args);
    // The game to open on, made beforehand (main() makes it before Qt starts,
    // so a log that does not load needs no display).
    void SetOpening(OpeningGame opening) { m_opening = std::move(opening); }
    int ExitCode() const { return m_exitCode; }

    CMainFrame* Frame() const { return m_frame.get(); }
    const CpzDoc& Document() const { return m_doc; }
    const platform::RecentFiles& Recent() const { return m_recent; }

    // The command handlers, connected to the frame's actions.
    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    void OnOpenRecentFile(int index);
    void OnFileSave();
    void OnFileSaveAs();
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    void OnAppExit();

private:
    void CreateFrame(const OpeningGame* opening);
    void ConnectCommands();
    bool OpenDocumentFile(const QString& path);
    bool SaveDocumentAs(const QString& path);
    void AddToRecentFiles(const QString& path);
    bool PrintDirect(const QString& printerName);
    bool EndAsked() const { return m_endAsked && m_endAsked(); }

    AppDialogs* m_dialogs;
    pz::engine::Messenger* m_messenger;
    pz::engine::RecordLog* m_records;
    std::function<void(QWidget* mainWindow)> m_mainWindowMade;
    std::function<bool()> m_endAsked;
    QString m_recordLogPath;  // the game's record log, which the document never writes
    platform::Profile m_profile;
    platform::RecentFiles m_recent;
    CpzDoc m_doc;
    QPrinter m_printer;
    std::unique_ptr<CMainFrame> m_frame;
    int m_exitCode = 0;
    std::optional<OpeningGame> m_opening;
};

}  // namespace pz::app
