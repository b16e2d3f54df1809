// Stand-ins for the user and a started program with every outside service
// faked, so the app can be driven without modal boxes, file dialogs or a
// "record.txt".
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QSettings>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Recorders.h"
#include "app/AppDialogs.h"
#include "engine/Play.h"
#include "engine/PuzzleState.h"
#include "platform/Profile.h"

namespace pz::app::testing {

// Answers the app's dialogs from queues filled by the test; an empty queue
// answers "cancel".
class FakeDialogs : public AppDialogs {
public:
    void Report(QWidget*, const QString& text) override {
        reports.append(text);
        if (onReport) onReport(text);
    }
    QString ChooseFileToOpen(QWidget*) override { return Next(openAnswers); }
    QString ChooseFileToSave(QWidget*, const QString& proposed) override {
        proposedNames.append(proposed);
        return Next(saveAnswers);
    }
    bool ConfirmPrint(QWidget*, QPrinter& printer) override {
        ++printDialogs;
        if (printToFile.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printToFile);
        return true;
    }
    void Preview(QWidget*, QPrinter&, const std::function<void(QPrinter&)>& paint) override {
        ++previews;
        if (previewToFile.isEmpty()) return;
        QPrinter page(QPrinter::HighResolution);
        page.setOutputFormat(QPrinter::PdfFormat);
        page.setOutputFileName(previewToFile);
        paint(page);
    }
    void PrintSetup(QWidget*, QPrinter&) override { ++setups; }

    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    QString printToFile;
    QString previewToFile;
    QStringList reports;
    QStringList proposedNames;
    std::function<void(const QString&)> onReport;
    int printDialogs = 0;
    int previews = 0;
    int setups = 0;

private:
    static QString Next(std::deque<QString>& answers) {
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Empties the program's profile (in the tests' scratch folder).
inline void ClearProfile() { pz::platform::Profile().RemoveAll(); }

// A test that starts and ends with an empty profile.
class CleanProfileTest : public ::testing::Test {
protected:
    void SetUp() override { ClearProfile(); }
    void TearDown() override { ClearProfile(); }
};

// The parts of a game a player could see or get back to.
struct GameView {
    pz::engine::Table pos, mark, best;
    int disks, cursor;
    std::size_t historySize;
    friend bool operator==(const GameView&, const GameView&) = default;
};

inline GameView Capture(const pz::engine::PuzzleState& s) {
    return {s.m_pos, s.m_mark, s.m_best, s.m_nDisks, s.m_nCursor, s.m_history.size()};
}

}  // namespace pz::app::testing

#include <QTest>
#include <memory>

#include "app/CMainFrame.h"
#include "app/CpzApp.h"
#include "view/CpzView.h"

namespace pz::app::testing {

// A started program with every outside service faked. The app is declared
// last so it goes before the fakes it uses.
struct RunningShell {
    FakeDialogs dialogs;
    pz::test::RecordingMessenger messenger;
    pz::test::RecordingLog records;
    // Stands for a signal: true once the program was asked to end.
    std::function<bool()> endAsked;
    std::unique_ptr<CpzApp> app;

    bool Start(const QStringList& args = {}) {
        // The record log the guard of Save knows is "record.txt" in the current directory.
        app = std::make_unique<CpzApp>(
            AppServices{dialogs, messenger, records, QStringLiteral("record.txt"), {}, endAsked});
        return app->InitInstance(args);
    }
    CMainFrame& Frame() const { return *app->Frame(); }
    view::CpzView& View() const { return Frame().View(); }
    const pz::engine::PuzzleState& Game() const { return View().state(); }

    // Makes the frame the active window, so shortcuts reach it.
    bool Activate() const {
        Frame().activateWindow();
        return QTest::qWaitForWindowActive(&Frame());
    }

    // Moves disk 1 from peg 0 to peg 1 with two clicks, as a player would.
    void PlayOneMove() const {
        QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(100, 650));
        QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(300, 650));
    }
};

}  // namespace pz::app::testing
