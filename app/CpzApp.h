// The application: start-up, the one document and main window, the profile
// with its recent-file list, and the commands of the application and the
// document (file commands, printing, About). The game is the view's alone:
// none of these commands touches it or "record.txt".
#pragma once

#include <QObject>
#include <QPrinter>
#include <QStringList>
#include <memory>

#include "app/AppDialogs.h"
#include "app/CpzDoc.h"
#include "platform/Profile.h"
#include "platform/RecentFiles.h"

namespace pz::engine {
class Messenger;
class RecordLog;
}  // namespace pz::engine

namespace pz::app {

class CMainFrame;

class CpzApp : public QObject {
    Q_OBJECT

public:
    // The program: every outside service is made here, once: Qt's dialogs, a
    // modal message box over the main window and "record.txt" in the current
    // directory. The QApplication must exist already.
    CpzApp();
    // The same with the services given; they must outlive the application.
    CpzApp(AppDialogs& dialogs, pz::engine::Messenger& messenger, pz::engine::RecordLog& records);
    ~CpzApp() override;

    // The start-up: profile, command line, document and main window (whose
    // view shows "n=1" while the window is still hidden), then the window is
    // shown. False when the program should end now, with ExitCode().
    bool InitInstance(const QStringList& args);
    int ExitCode() const { return m_exitCode; }

    CMainFrame* Frame() const { return m_frame.get(); }
    const CpzDoc& Document() const { return m_doc; }
    const platform::RecentFiles& Recent() const { return m_recent; }
    QPrinter& Printer() { return m_printer; }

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
    void CreateFrame();
    void ConnectCommands();
    bool OpenDocumentFile(const QString& path);
    bool SaveDocumentAs(const QString& path);
    void AddToRecentFiles(const QString& path);
    bool PrintDirect(const QString& printerName);

    // The real services when this application made them, else empty. The
    // record log is destroyed after the frame, and its destruction waits for
    // a save under way: closing the window loses no record.
    std::unique_ptr<AppDialogs> m_ownDialogs;
    std::unique_ptr<pz::engine::Messenger> m_ownMessenger;
    std::unique_ptr<pz::engine::RecordLog> m_ownRecords;
    AppDialogs* m_dialogs;
    pz::engine::Messenger* m_messenger;
    pz::engine::RecordLog* m_records;
    platform::Profile m_profile;
    platform::RecentFiles m_recent;
    CpzDoc m_doc;
    QPrinter m_printer;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_makesMessageBox = false;
    int m_exitCode = 0;
};

}  // namespace pz::app
