// Qt's own windows speak the program's language: the button of the game's
// message box and the print preview window are Chinese once the program has
// installed Qt's catalogue, while the game's own texts stay as they are.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "app/AppDialogs.h"
#include "app/QtTranslations.h"
#include "platform/MessageBoxMessenger.h"

namespace pz::app {
namespace {

bool HasLatinLetter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

TEST(QtTranslations, GameMessageBoxHasAChineseButtonAndKeepsItsOwnTexts) {
    const auto translator = InstallQtTranslations();
    ASSERT_NE(translator, nullptr) << "Qt's zh_CN catalogue is not installed";

    QString caption, text, button;
    int buttons = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        caption = box->windowTitle();
        text = box->text();
        buttons = int(box->buttons().size());
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            button = ok->text();
            ok->click();
        } else {
            box->reject();
        }
    });
    poll.start(10);
    pz::platform::MessageBoxMessenger messenger;
    messenger.ShowMessage("n=%d: %d");
    poll.stop();

    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(button, QStringLiteral("确定"));
    EXPECT_EQ(caption, QStringLiteral("4-Viv Azivo Zudov"));
    EXPECT_EQ(text, QStringLiteral("n=%d: %d"));
}

TEST(QtTranslations, PrintPreviewWindowIsChinese) {
    const auto translator = InstallQtTranslations();
    ASSERT_NE(translator, nullptr) << "Qt's zh_CN catalogue is not installed";

    QPrinter printer;
    QPrintPreviewDialog preview(&printer);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("打印预览"));
    // Every command of its toolbar: page steps, zoom, orientation, print.
    int named = 0;
    for (const QAction* action : preview.findChildren<QAction*>()) {
        const QString label = action->text();
        if (label.isEmpty()) continue;
        ++named;
        EXPECT_FALSE(HasLatinLetter(label)) << "English text: " << label.toStdString();
    }
    EXPECT_GE(named, 10);
}

TEST(QtTranslations, WithoutTheCatalogueQtSpeaksEnglishAgain) {
    // The catalogue is in use only while the returned object lives.
    InstallQtTranslations().reset();
    QPrinter printer;
    QPrintPreviewDialog preview(&printer);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Print Preview"));
}

TEST(QtTranslations, FileDialogWritesSizesAndDatesInChineseAndShowsEveryColumnWhole) {
    // The tests run in the C locale, as a player's desktop may be English.
    const QLocale before;
    UseProgramLocale();
    const auto translator = InstallQtTranslations();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("board.pz")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(2048, 'x')), 2048);
    ASSERT_TRUE(file.flush());
    const QDateTime stamp(QDate(2026, 12, 15), QTime(9, 5));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    FileDialog dialog(nullptr, QStringLiteral("另存为"), dir.filePath(QStringLiteral("x.pz")));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QTreeView* details = dialog.Details();
    ASSERT_NE(details, nullptr);
    QAbstractItemModel* files = details->model();
    int row = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex root = details->rootIndex();
        for (int r = 0; r < files->rowCount(root); ++r) {
            if (files->index(r, 0, root).data().toString() == QStringLiteral("board.pz")) row = r;
        }
        return row >= 0;
    }, 5000));
    const auto cell = [&](int column) {
        return files->index(row, column, details->rootIndex()).data().toString();
    };
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    EXPECT_EQ(cell(FileDialog::kSizeColumn).toStdString(),
              chinese.formattedDataSize(2048).toStdString());
    EXPECT_EQ(cell(FileDialog::kDateColumn).toStdString(),
              chinese.toString(stamp, QLocale::ShortFormat).toStdString());
    EXPECT_NE(cell(FileDialog::kDateColumn), QLocale::c().toString(stamp, QLocale::ShortFormat));

    QHeaderView* header = details->header();
    EXPECT_LE(header->length(), details->viewport()->width()) << "the columns run past the view";
    for (int column = FileDialog::kSizeColumn; column <= FileDialog::kDateColumn; ++column) {
        // What the view would give the column to show its header and texts whole.
        const int opened = header->sectionSize(column);
        details->resizeColumnToContents(column);
        EXPECT_GE(opened, header->sectionSize(column))
            << "column " << column << ": " << cell(column).toStdString();
    }
    dialog.reject();
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace pz::app
