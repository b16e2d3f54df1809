#include "app/CpzApp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <utility>

#include "app/BoardPrinting.h"
#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CommandLine.h"
#include "app/CommandTable.h"
#include "view/CpzView.h"

namespace pz::app {
namespace {

// Why a document could not be opened or saved ("open", "save"), for the message box.
QString FileFailure(const char* verb, const QString& path, const QString& error) {
    return QStringLiteral("Cannot %1 \"%2\".\n%3")
        .arg(QLatin1String(verb), QDir::toNativeSeparators(path), error);
}

}  // namespace

CpzApp::CpzApp(const AppServices& services)
    : m_dialogs(&services.dialogs), m_messenger(&services.messenger), m_records(&services.records),
      m_mainWindowMade(services.mainWindowMade), m_endAsked(services.endAsked),
      m_recordLogPath(services.recordLogFile), m_printer(QPrinter::HighResolution) {}

CpzApp::~CpzApp() = default;

bool CpzApp::InitInstance(const QStringList& args) {
    m_recent.Load(m_profile);

    const CommandLine line = CommandLine::Parse(args);
    switch (line.action) {
    case CommandLine::Action::Register:
        // Nothing of this program needs registering.
        return false;
    case CommandLine::Action::Unregister: m_profile.RemoveAll(); return false;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        // Answered by main() before any window exists.
        return false;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "pz: %s (pz --help says more)\n",
                     line.error.toLocal8Bit().constData());
        m_exitCode = CommandLine::kUsageStatus;
        return false;
    case CommandLine::Action::Solution:
    case CommandLine::Action::Replay:
        if (!m_opening) {
            QString error;
            m_opening = OpeningFor(line, &error);
            if (!m_opening) {
                std::fprintf(stderr, "pz: %s\n", error.toLocal8Bit().constData());
                m_exitCode = 1;
                return false;
            }
        }
        break;
    default: break;
    }

    // The frame is built hidden; its view runs the start of play, "n=1"
    // included, before this returns.
    CreateFrame(m_opening ? &*m_opening : nullptr);
    m_doc.OnNewDocument();
    // A signal during the first message ends that message's own event loop
    // only: the program's loop has not begun, and would begin afresh.
    if (EndAsked()) {
        m_frame.reset();
        return false;
    }
    const bool fileNamed = line.action == CommandLine::Action::FileOpen ||
                           line.action == CommandLine::Action::FilePrint ||
                           line.action == CommandLine::Action::FilePrintTo;
    if (fileNamed && !OpenDocumentFile(line.fileName)) {
        // The file named on the command line could not be opened: the message
        // has been shown; the program ends without its window.
        m_frame.reset();
        m_exitCode = 1;
        return false;
    }
    if (line.action == CommandLine::Action::FilePrint ||
        line.action == CommandLine::Action::FilePrintTo) {
        // Printed from the hidden window, which is never shown.
        if (!PrintDirect(line.printerName)) m_exitCode = 1;
        m_frame.reset();
        return false;
    }
    if (EndAsked()) {  // or since, while the named file was opened
        m_frame.reset();
        return false;
    }
    m_frame->show();
    m_frame->update();
    return true;
}

void CpzApp::CreateFrame(const OpeningGame* opening) {
    m_frame = std::make_unique<CMainFrame>();
    // The view shows its first message while the frame is made.
    if (m_mainWindowMade) m_mainWindowMade(m_frame.get());
    m_frame->Create(*m_messenger, *m_records, opening);
    m_frame->SetRecentFiles(m_recent.Entries());
    ConnectCommands();
}

void CpzApp::ConnectCommands() {
    // The commands the table gives to the application (HandledBy::App).
    const std::pair<CommandId, void (CpzApp::*)()> handlers[] = {
        {ID_FILE_NEW, &CpzApp::OnFileNew},
        {ID_FILE_OPEN, &CpzApp::OnFileOpen},
        {ID_FILE_SAVE, &CpzApp::OnFileSave},
        {ID_FILE_SAVE_AS, &CpzApp::OnFileSaveAs},
        {ID_FILE_PRINT, &CpzApp::OnFilePrint},
        {ID_FILE_PRINT_PREVIEW, &CpzApp::OnFilePrintPreview},
        {ID_FILE_PRINT_SETUP, &CpzApp::OnFilePrintSetup},
        {ID_APP_EXIT, &CpzApp::OnAppExit},
        {ID_APP_ABOUT, &CpzApp::OnAppAbout},
    };
    for (const auto& [id, handler] : handlers) {
        QAction* action = m_frame->Action(id);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    connect(m_frame.get(), &CMainFrame::RecentFileChosen, this, &CpzApp::OnOpenRecentFile);
}

void CpzApp::OnAppAbout() {
    CAboutDlg aboutDlg(m_frame.get());
    aboutDlg.exec();
}

void CpzApp::OnFileNew() {
    // The document is never modified, so there is nothing to ask; the board
    // is only repainted.
    m_doc.OnNewDocument();
    m_frame->update();
}

void CpzApp::OnFileOpen() {
    const QString path = m_dialogs->ChooseFileToOpen(m_frame.get());
    if (!path.isEmpty()) OpenDocumentFile(path);
}

void CpzApp::OnOpenRecentFile(int index) {
    if (index < 0 || index >= m_recent.Entries().size()) return;
    const QString path = m_recent.Entries()[index];
    if (!OpenDocumentFile(path)) {
        m_recent.Remove(index);
        m_recent.Save(m_profile);
        m_frame->SetRecentFiles(m_recent.Entries());
    }
}

void CpzApp::OnFileSave() {
    // A file written by Save As holds our empty document and may be written
    // again. A file that came from Open holds someone else's content, which
    // this document never read: saving goes through Save As instead, so that
    // content is replaced only after the user chose and confirmed it.
    if (m_doc.PathName().isEmpty() || m_doc.FileCameFromOpen()) {
        OnFileSaveAs();
        return;
    }
    SaveDocumentAs(m_doc.PathName());
}

void CpzApp::OnFileSaveAs() {
    const QString proposed = m_doc.PathName().isEmpty() ? m_doc.Title() : m_doc.PathName();
    const QString path = m_dialogs->ChooseFileToSave(m_frame.get(), proposed);
    if (!path.isEmpty()) SaveDocumentAs(path);
}

void CpzApp::OnFilePrint() {
    if (!m_dialogs->ConfirmPrint(m_frame.get(), m_printer)) return;
    if (!PrintBoard(m_printer, m_frame->View()))
        m_dialogs->Report(m_frame.get(), QStringLiteral("Printing failed."));
}

void CpzApp::OnFilePrintPreview() {
    const view::CpzView& view = m_frame->View();
    m_dialogs->Preview(m_frame.get(), m_printer,
                       [&view](QPrinter& printer) { PrintBoard(printer, view); });
}

void CpzApp::OnFilePrintSetup() { m_dialogs->PrintSetup(m_frame.get(), m_printer); }

void CpzApp::OnAppExit() {
    // Nothing to save and nothing to ask.
    m_frame->close();
}

bool CpzApp::OpenDocumentFile(const QString& path) {
    QString error;
    if (!m_doc.OnOpenDocument(path, &error)) {
        m_dialogs->Report(m_frame.get(), FileFailure("open", path, error));
        return false;
    }
    AddToRecentFiles(m_doc.PathName());
    m_frame->update();
    return true;
}

bool CpzApp::SaveDocumentAs(const QString& path) {
    // The empty document would replace every game record: whatever name or
    // link leads to the record log, it is left alone and nothing is written.
    if (IsSameFile(path, m_recordLogPath)) {
        m_dialogs->Report(m_frame.get(), QStringLiteral("“%1”保存着本游戏的记录，该文件保持原样。\n"
                                                        "请用其他文件名保存文档。")
                                             .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    QString error;
    if (!m_doc.OnSaveDocument(path, &error)) {
        m_dialogs->Report(m_frame.get(), FileFailure("save", path, error));
        return false;
    }
    AddToRecentFiles(m_doc.PathName());
    return true;
}

void CpzApp::AddToRecentFiles(const QString& path) {
    m_recent.Add(path);
    // Written at once, so the list survives however the program ends.
    m_recent.Save(m_profile);
    m_frame->SetRecentFiles(m_recent.Entries());
}

bool CpzApp::PrintDirect(const QString& printerName) {
    if (!printerName.isEmpty()) m_printer.setPrinterName(printerName);
    if (!PrintBoard(m_printer, m_frame->View())) {
        m_dialogs->Report(nullptr, QStringLiteral("Printing failed."));
        return false;
    }
    return true;
}

}  // namespace pz::app
