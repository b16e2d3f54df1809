// What the player is told about the record log, which otherwise works out of
// sight on its own thread: a save that waits long for another program's, a
// save that failed (with the reason and the file's name; the record is kept
// and tried again), a damaged tail set aside, a log that stops loading early,
// and records that had to be written beside the log at the end. Every text is
// in the program's Chinese; what is more than a few words goes in a message
// box, which shows it whole on any screen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "records/BackgroundRecordLog.h"

class QMainWindow;

namespace pz::app {

class AppDialogs;

class RecordLogNotices final : public QObject, public records::SaveListener {
    Q_OBJECT

public:
    // How long a save may wait for another program before the status bar says so.
    static constexpr int kWaitShownAfterMs = 3000;

    // `logName` is the log's name as the player knows it ("record.txt").
    RecordLogNotices(AppDialogs& dialogs, QString logName);

    // Where the status bar and the message boxes go; null before the window exists.
    void SetWindow(QMainWindow* window);

    // Called on the log's worker thread; each hands its news to this object's thread.
    void OnWaiting() override;
    void OnSaved(const records::SaveReport& report, int kept) override;

    // At start-up: a log that stops loading early is told once, in a message
    // box over the window, as soon as the event loop runs (where a signal
    // ends the box and the program together).
    void ReportLoad(const records::LoadOutcome& load);
    // At the end: where the records that are not in the log went (or why they could not).
    // Shown in a message box where `showBox`, always on standard error.
    void ReportFinished(const records::BackgroundRecordLog::Finished& finished, bool showBox);
    // The program's exit status when records reached only the unsaved file
    // beside the log, or not even that: a script that ran the game learns
    // that the log lacks them.
    static constexpr int kUnsavedStatus = 3;

    // The texts, in the program's Chinese, for the tests and for the boxes.
    static QString ReasonText(const records::SaveReport& report);
    // Why loading stopped early, with the figures that make it concrete.
    static QString StopText(const records::LoadOutcome& load);
    QString FailureText(const records::SaveReport& report) const;
    QString SetAsideText(const records::SaveReport& report) const;
    QString LoadText(const records::LoadOutcome& load) const;
    QString WaitingText() const;

    // What the status bar shows now that came from here; empty for nothing.
    QString StatusText() const { return m_status; }

private:
    void ShowStatus(const QString& text);
    void Saved(const records::SaveReport& report, int kept);

    AppDialogs& m_dialogs;
    QString m_logName;
    QPointer<QMainWindow> m_window;
    QTimer m_waitTimer;  // runs while a save waits, until the wait is worth telling
    bool m_saving = false;
    QString m_status;
};

}  // namespace pz::app
