#include "app/RecordLogNotices.h"

#include <QDir>
#include <QMainWindow>
#include <QMetaObject>
#include <QStatusBar>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/AppDialogs.h"

namespace pz::app {

namespace {

QString Native(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromLocal8Bit(path.c_str()));
}

}  // namespace

RecordLogNotices::RecordLogNotices(AppDialogs& dialogs, QString logName)
    : m_dialogs(dialogs), m_logName(std::move(logName)) {
    m_waitTimer.setSingleShot(true);
    m_waitTimer.setInterval(kWaitShownAfterMs);
    connect(&m_waitTimer, &QTimer::timeout, this, [this] {
        if (m_saving) ShowStatus(WaitingText());
    });
}

void RecordLogNotices::SetWindow(QMainWindow* window) { m_window = window; }

void RecordLogNotices::OnWaiting() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_saving = true;
            m_waitTimer.start();
        },
        Qt::QueuedConnection);
}

void RecordLogNotices::OnSaved(const records::SaveReport& report, int kept) {
    QMetaObject::invokeMethod(
        this, [this, report, kept] { Saved(report, kept); }, Qt::QueuedConnection);
}

void RecordLogNotices::Saved(const records::SaveReport& report, int kept) {
    m_saving = false;
    m_waitTimer.stop();
    if (m_status == WaitingText()) ShowStatus(QString());
    if (!report.setAside.empty() && report.saved()) {
        m_dialogs.Report(m_window, SetAsideText(report));
    }
    if (!report.saved()) {
        QString text = FailureText(report);
        if (kept > 1) text += QStringLiteral("\n共有 %1 条纪录等待保存。").arg(kept);
        std::fprintf(stderr, "pz: cannot save the record in %s: %s; it is kept and tried again\n",
                     m_logName.toLocal8Bit().constData(), report.Reason().c_str());
        m_dialogs.Report(m_window, text);
    }
}

QString RecordLogNotices::ReasonText(const records::SaveReport& report) {
    using records::SaveResult;
    if (report.result == SaveResult::LockTimedOut) return QStringLiteral("另一个程序一直锁着该文件");
    if (report.result == SaveResult::DoesNotReplay) {
        return QStringLiteral("另一个程序已降低了本局跳跃所用的最佳步数，本局在文件中已无法重放");
    }
    if (report.result == SaveResult::LeftAlone) {
        switch (report.error) {
        case EISDIR: return QStringLiteral("它是一个目录");
        case EINVAL: return QStringLiteral("它不是普通文件");
        case EROFS: return QStringLiteral("它是只读文件");
        case ENOENT: return QStringLiteral("它所在的目录不存在");
        case ELOOP: return QStringLiteral("它是循环的符号链接");
        default: break;
        }
    }
    QString reason;
    switch (report.error) {
    case EACCES:
    case EPERM: reason = QStringLiteral("没有写入权限"); break;
    case EROFS: reason = QStringLiteral("文件系统是只读的"); break;
    case ENOSPC: reason = QStringLiteral("磁盘已满"); break;
    case EDQUOT: reason = QStringLiteral("超出磁盘配额"); break;
    case EIO: reason = QStringLiteral("输入/输出错误"); break;
    case EFBIG: reason = QStringLiteral("文件超过大小限制"); break;
    default: break;
    }
    // The system's own words follow, for whoever looks the error up.
    const QString system = QString::fromLocal8Bit(report.Reason().c_str());
    if (report.result == SaveResult::SetAsideFailed) {
        reason = QStringLiteral("损坏的部分无法移出") +
                 (reason.isEmpty() ? QString() : QStringLiteral("，") + reason);
    }
    return reason.isEmpty() ? system : reason + QStringLiteral("（") + system + QStringLiteral("）");
}

QString RecordLogNotices::StopText(const records::LoadOutcome& load) {
    using records::StopReason;
    switch (load.reason) {
    case StopReason::DiskCountNotNumber: return QStringLiteral("圆盘数不是数字");
    case StopReason::DiskCountTooLarge: return QStringLiteral("圆盘数的位数太多");
    case StopReason::DiskCountOutOfRange:
        return QStringLiteral("圆盘数 %1 不在 1 到 32 之间").arg(load.failed.n);
    case StopReason::MissingSnapshotCount: return QStringLiteral("读不出局面的行数");
    case StopReason::MissingField: return QStringLiteral("文件在一行局面的中间结束");
    case StopReason::TwoDestinations: return QStringLiteral("动过的圆盘去了两根不同的柱子");
    case StopReason::TwoSources: return QStringLiteral("动过的圆盘来自两根不同的柱子");
    case StopReason::NothingChanged: return QStringLiteral("一行局面和上一行完全相同");
    case StopReason::MoveRefused: return QStringLiteral("有一步不合移动规则");
    case StopReason::MissingTotal: return QStringLiteral("读不出总步数");
    case StopReason::TotalMismatch:
        return QStringLiteral("记下的总步数是 %1，重放得到 %2")
            .arg(load.failed.t)
            .arg(load.failed.replayed);
    case StopReason::EndOfFile:
    case StopReason::CannotOpen: break;
    }
    return QString();
}

QString RecordLogNotices::FailureText(const records::SaveReport& report) const {
    return QStringLiteral("无法把纪录保存到“%1”：%2。\n纪录已保留，下次保存时和退出时会再试。")
        .arg(m_logName, ReasonText(report));
}

QString RecordLogNotices::SetAsideText(const records::SaveReport& report) const {
    return QStringLiteral(
               "“%1”从第 %2 行起已损坏（%3），此后的纪录都无法读取。\n"
               "从那里起的 %4 字节已原样移到“%5”，新纪录已保存在“%1”中。")
        .arg(m_logName)
        .arg(report.load.failed.startLine)
        .arg(StopText(report.load))
        .arg(report.setAsideBytes)
        .arg(Native(report.setAside));
}

QString RecordLogNotices::LoadText(const records::LoadOutcome& load) const {
    return QStringLiteral(
               "“%1”从第 %2 行起已损坏（%3），从那里起的纪录都没有读入。\n"
               "下次保存新纪录时，损坏的部分会原样移到旁边的文件里。")
        .arg(m_logName)
        .arg(load.failed.startLine)
        .arg(StopText(load));
}

QString RecordLogNotices::WaitingText() const {
    return QStringLiteral("纪录正在等待“%1”：另一个程序正在写入该文件。").arg(m_logName);
}

void RecordLogNotices::ReportLoad(const records::LoadOutcome& load) {
    if (!load.stoppedEarly()) return;
    QMetaObject::invokeMethod(
        this, [this, text = LoadText(load)] { m_dialogs.Report(m_window, text); },
        Qt::QueuedConnection);
}

void RecordLogNotices::ReportFinished(const records::BackgroundRecordLog::Finished& finished,
                                      bool showBox) {
    if (finished.unsaved == 0) return;
    QString text;
    if (finished.unsavedFile.empty()) {
        std::fprintf(stderr, "pz: %d record(s) could not be saved in %s, nor beside it: %s\n",
                     finished.unsaved, m_logName.toLocal8Bit().constData(),
                     std::strerror(finished.error));
        text = QStringLiteral("有 %1 条纪录无法保存到“%2”，也无法写入旁边的文件（%3）。")
                   .arg(finished.unsaved)
                   .arg(m_logName, QString::fromLocal8Bit(std::strerror(finished.error)));
    } else {
        std::fprintf(stderr,
                     "pz: %d record(s) could not be saved in %s; they are in %s "
                     "(pz-records append %s adds them to the log)\n",
                     finished.unsaved, m_logName.toLocal8Bit().constData(),
                     finished.unsavedFile.c_str(), finished.unsavedFile.c_str());
        text = QStringLiteral("有 %1 条纪录无法保存到“%2”，已写入“%3”。\n"
                              "可用 pz-records check 检查该文件，用 pz-records append 把它追加到纪录文件。")
                   .arg(finished.unsaved)
                   .arg(m_logName, Native(finished.unsavedFile));
    }
    if (showBox) m_dialogs.Report(nullptr, text);
}

void RecordLogNotices::ShowStatus(const QString& text) {
    m_status = text;
    if (m_window.isNull()) return;
    if (text.isEmpty()) {
        m_window->statusBar()->clearMessage();
    } else {
        m_window->statusBar()->showMessage(text);
    }
}

}  // namespace pz::app
