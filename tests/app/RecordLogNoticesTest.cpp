// What the player is told about the record log: a failed save in a message
// box with the file's name and the reason in Chinese, a damaged tail set
// aside, a long wait in the status bar (and nothing for a short one), and a
// log that stops loading early, once, in a message box in Chinese at start-up.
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

// The player reads these in Chinese, as every other text of the game: the
// only Latin letters are those of the files' names.
bool AllChinese(QString text, const QStringList& names = {QStringLiteral("record.txt")}) {
    for (const QString& name : names) text.remove(name);
    for (QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return false;
    }
    return true;
}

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
    EXPECT_TRUE(text.contains(RecordLogNotices::StopText(report.load)));
    EXPECT_TRUE(AllChinese(text, {QStringLiteral("./record.txt.damaged-20261217-101500"),
                                  QStringLiteral("record.txt")}))
        << text.toStdString();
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

TEST_F(RecordLogNoticesInAWindow, ALogThatStopsEarlyIsToldOnceInABoxInChinese) {
    records::LoadOutcome whole;
    notices.ReportLoad(whole);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.reports.isEmpty());

    struct Case {
        records::StopReason reason;
        const char* figures;  // what the reason must say of this game record
    };
    const Case cases[] = {
        {records::StopReason::DiskCountNotNumber, ""},
        {records::StopReason::DiskCountTooLarge, ""},
        {records::StopReason::DiskCountOutOfRange, "圆盘数 40 "},
        {records::StopReason::MissingSnapshotCount, ""},
        {records::StopReason::MissingField, ""},
        {records::StopReason::TwoDestinations, ""},
        {records::StopReason::TwoSources, ""},
        {records::StopReason::NothingChanged, ""},
        {records::StopReason::MoveRefused, ""},
        {records::StopReason::MissingTotal, ""},
        {records::StopReason::TotalMismatch, "总步数是 11，重放得到 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(records::Describe(c.reason));
        dialogs.reports.clear();
        records::LoadOutcome early;
        early.reason = c.reason;
        early.failed.startLine = 25;
        early.failed.n = 40;
        early.failed.t = 11;
        early.failed.replayed = 10;
        notices.ReportLoad(early);
        EXPECT_TRUE(dialogs.reports.isEmpty()) << "shown before the event loop runs";
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.reports.size(), 1);
        const QString text = dialogs.reports.front();
        const QString reason = RecordLogNotices::StopText(early);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(text.contains(QStringLiteral("“record.txt”从第 25 行起已损坏（") + reason +
                                  QStringLiteral("）")))
            << text.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.figures))) << reason.toStdString();
        EXPECT_TRUE(AllChinese(text)) << text.toStdString();
        EXPECT_EQ(StatusText(), QString());
    }
}

}  // namespace
}  // namespace pz::app
