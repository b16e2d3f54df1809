// What the player is told about the record log: a failed save in a message
// box with the file's name and the reason in Chinese, a damaged tail set
// aside, a long wait in the status bar (and nothing for a short one), and a
// log that stops loading early, once, in the status bar at start-up.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <cerrno>

#include "AppFakes.h"
#include "app/RecordLogNotices.h"

namespace pz::app {
namespace {

using testing::FakeDialogs;

records::SaveReport Failed(records::SaveResult result, int error) {
    records::SaveReport report;
    report.result = result;
    report.error = error;
    report.call = "write";
    return report;
}

TEST(RecordLogNotices, AFailedSaveIsToldInABoxWithTheFileAndTheReason) {
    struct Case {
        const char* name;
        records::SaveReport report;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a directory", Failed(records::SaveResult::LeftAlone, EISDIR), "它是一个目录"},
        {"read-only", Failed(records::SaveResult::LeftAlone, EROFS), "它是只读文件"},
        {"a full disk", Failed(records::SaveResult::Failed, ENOSPC), "磁盘已满"},
        {"no right", Failed(records::SaveResult::LeftAlone, EACCES), "没有写入权限"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDialogs dialogs;
        RecordLogNotices notices(dialogs, QStringLiteral("record.txt"));
        notices.OnSaved(c.report, 1);  // as from the worker thread: queued
        EXPECT_TRUE(dialogs.reports.isEmpty());
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.reports.size(), 1);
        const QString text = dialogs.reports.front();
        EXPECT_TRUE(text.contains(QStringLiteral("“record.txt”"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("纪录已保留"))) << text.toStdString();
    }
}

TEST(RecordLogNotices, ADamagedTailSetAsideIsToldWithWhereItWent) {
    FakeDialogs dialogs;
    RecordLogNotices notices(dialogs, QStringLiteral("record.txt"));
    records::SaveReport report;
    report.result = records::SaveResult::Saved;
    report.setAside = "./record.txt.damaged-20261217-101500";
    report.setAsideBytes = 42;
    report.load.reason = records::StopReason::MissingField;
    report.load.failed.startLine = 13;
    notices.OnSaved(report, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.reports.size(), 1);
    const QString text = dialogs.reports.front();
    EXPECT_TRUE(text.contains(QStringLiteral("record.txt.damaged-20261217-101500")));
    EXPECT_TRUE(text.contains(QStringLiteral("42 字节")));
    EXPECT_TRUE(text.contains(QStringLiteral("第 13 行")));
}

// The notices of a main window, with dialogs that only note what they show.
class RecordLogNoticesInAWindow : public ::testing::Test {
protected:
    RecordLogNoticesInAWindow() { notices.SetWindow(&window); }
    QString StatusText() const { return window.statusBar()->currentMessage(); }

    FakeDialogs dialogs;
    QMainWindow window;
    RecordLogNotices notices{dialogs, QStringLiteral("record.txt")};
};

TEST_F(RecordLogNoticesInAWindow, OnlyALongWaitShowsInTheStatusBarAndTheSaveClearsIt) {
    records::SaveReport saved;
    saved.result = records::SaveResult::Saved;

    // A short wait: nothing shows.
    notices.OnWaiting();
    QTest::qWait(300);
    notices.OnSaved(saved, 0);
    QTest::qWait(RecordLogNotices::kWaitShownAfterMs + 300);
    EXPECT_EQ(StatusText(), QString());

    // A long one: the status bar says so until the save is done.
    notices.OnWaiting();
    QTest::qWait(RecordLogNotices::kWaitShownAfterMs + 300);
    EXPECT_EQ(StatusText(), notices.WaitingText());
    notices.OnSaved(saved, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(StatusText(), QString());
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

TEST_F(RecordLogNoticesInAWindow, ALogThatStopsEarlyIsToldInTheStatusBar) {
    records::LoadOutcome whole;
    notices.ReportLoad(whole);
    EXPECT_EQ(StatusText(), QString());
    records::LoadOutcome early;
    early.reason = records::StopReason::TotalMismatch;
    early.failed.startLine = 25;
    early.failed.t = 11;
    early.failed.replayed = 10;
    notices.ReportLoad(early);
    const QString text = StatusText();
    EXPECT_TRUE(text.contains(QStringLiteral("第 25 行"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("recorded 11, replayed 10"))) << text.toStdString();
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

}  // namespace
}  // namespace pz::app
