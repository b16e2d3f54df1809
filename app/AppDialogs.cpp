#include "app/AppDialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "app/CommandTable.h"

namespace pz::app {

namespace {

// The Size and Date Modified columns written in the program's locale: the
// file system model writes them in the system's, which may not be Chinese.
class LocalisedColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole &&
            (index.column() == FileDialog::kSizeColumn ||
             index.column() == FileDialog::kDateColumn)) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == FileDialog::kDateColumn)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

FileDialog::FileDialog(QWidget* parent, const QString& caption, const QString& proposed)
    : QFileDialog(parent, caption, proposed, QStringLiteral("所有文件 (*)")) {
    // Qt's own dialog, not the desktop's, so it speaks the program's language
    // whatever the user's locale. It leaves the current directory alone, so
    // "record.txt" is always the one in the folder the program was started from.
    setOption(QFileDialog::DontUseNativeDialog);
    setProxyModel(new LocalisedColumns(this));
    if (QTreeView* details = Details()) {
        // Each column as wide as the longest text it shows in the program's
        // language: Qt's own widths are those of English texts.
        QHeaderView* header = details->header();
        const QFontMetrics metrics = details->fontMetrics();
        const int padding = 2 * details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
        const QLocale locale;
        const QString widest[] = {
            QString(),  // the name column keeps its width
            locale.formattedDataSize(qint64(999'990'000'000)),
            QCoreApplication::translate("QAbstractFileIconProvider", "%1 File")
                .arg(QStringLiteral("jpeg")),
            locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat),
        };
        for (int column = kSizeColumn; column <= kDateColumn; ++column) {
            const int text = metrics.horizontalAdvance(widest[column]) + padding;
            header->resizeSection(column, std::max({header->sectionSize(column), text,
                                                    header->sectionSizeHint(column)}));
        }
    }
}

QTreeView* FileDialog::Details() const {
    return findChild<QTreeView*>(QStringLiteral("treeView"));
}

void FileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    // Opens wide enough for every column of the detail view.
    QTreeView* details = Details();
    if (!details) return;
    const int lacking = details->header()->length() - details->viewport()->width();
    if (lacking > 0) resize(width() + lacking, height());
}

void QtAppDialogs::Report(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, AppName(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString QtAppDialogs::ChooseFileToOpen(QWidget* parent) {
    FileDialog dialog(parent, QStringLiteral("打开"), QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString QtAppDialogs::ChooseFileToSave(QWidget* parent, const QString& proposed) {
    // QFileDialog asks before it accepts the name of an existing file.
    FileDialog dialog(parent, QStringLiteral("另存为"), proposed);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

bool QtAppDialogs::ConfirmPrint(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtAppDialogs::Preview(QWidget* parent, QPrinter& printer,
                           const std::function<void(QPrinter&)>& paint) {
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&paint](QPrinter* target) { paint(*target); });
    dialog.exec();
}

void QtAppDialogs::PrintSetup(QWidget* parent, QPrinter& printer) {
    QPageSetupDialog dialog(&printer, parent);
    dialog.exec();
}

}  // namespace pz::app
