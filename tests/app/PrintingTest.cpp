// Printing puts the board on the page: the same picture as on the window,
// scaled to the page and centred, and a PDF printer gets a real page.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "AppFakes.h"
#include "app/BoardPrinting.h"
#include "app/CommandTable.h"

namespace pz::app {
namespace {

using testing::RunningShell;

// Bounding box of the pixels that are not white.
QRect InkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
    return box;
}

QImage BlankPage(QSize size) {
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

TEST(BoardOnPage, FillsThePageWidthOrHeightKeepingTheBoardsShapeAndCentres) {
    // A board whose picture is a solid rectangle over its whole extent.
    const QSize board(100, 50);
    auto solid = [&](QPainter& p) { p.fillRect(QRect(QPoint(0, 0), board), Qt::black); };
    const struct {
        QSize page;
        QRect ink;
    } cases[] = {
        {{200, 100}, {0, 0, 200, 100}},    // same shape: fills the page
        {{200, 300}, {0, 100, 200, 100}},  // tall page: full width, centred vertically
        {{400, 100}, {100, 0, 200, 100}},  // wide page: full height, centred horizontally
        {{50, 25}, {0, 0, 50, 25}},        // smaller than the board: scaled down
    };
    for (const auto& c : cases) {
        QImage page = BlankPage(c.page);
        QPainter painter(&page);
        DrawBoardOnPage(painter, QRect(QPoint(0, 0), c.page), board, solid);
        painter.end();
        EXPECT_EQ(InkBox(page), c.ink) << c.page.width() << "x" << c.page.height();
    }
}

TEST(BoardOnPage, NothingDrawnOutsideTheBoardsExtent) {
    const struct {
        QRect place;
        QSize board;
    } cases[] = {{QRect(0, 0, 300, 300), QSize(100, 100)},
                 {QRect(100, 100, 100, 100), QSize(10, 10)}};
    for (const auto& c : cases) {
        QImage page = BlankPage({300, 300});
        QPainter painter(&page);
        DrawBoardOnPage(painter, c.place, c.board,
                        [](QPainter& p) { p.fillRect(-50, -50, 400, 400, Qt::black); });
        painter.end();
        EXPECT_EQ(InkBox(page), c.place);
    }
}

class Printing : public testing::CleanProfileTest {
protected:
    void SetUp() override {
        CleanProfileTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(shell.Start());
    }

    QTemporaryDir dir;
    RunningShell shell;
};

TEST_F(Printing, TheRealBoardOnAPageHasTheBoardsInkAcrossThePage) {
    // The page a printer gets, drawn the way PrintBoard draws it.
    const QSize pageSize(2100, 2970);
    QImage page = BlankPage(pageSize);
    QPainter painter(&page);
    const view::CpzView& view = shell.View();
    DrawBoardOnPage(painter, QRect(QPoint(0, 0), pageSize), view::CpzView::BoardSize(),
                    [&](QPainter& p) { view.RenderBoard(p); });
    painter.end();
    const QRect ink = InkBox(page);
    ASSERT_FALSE(ink.isEmpty()) << "blank page";
    // The title starts near the left edge and the table reaches near the
    // right one, both scaled by the page's width.
    EXPECT_LT(ink.left(), pageSize.width() / 10);
    EXPECT_GT(ink.right(), pageSize.width() * 8 / 10);
    // Centred vertically: ink only within the board's scaled band.
    const int band =
        view::CpzView::BoardSize().height() * pageSize.width() / view::CpzView::BoardSize().width();
    EXPECT_GE(ink.top(), (pageSize.height() - band) / 2 - 1);
    EXPECT_LE(ink.bottom(), (pageSize.height() + band) / 2 + 1);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(Printing, PrintAndPreviewCommandsGiveOnePdfPageWithTheBoard) {
    shell.dialogs.printToFile = dir.filePath(QStringLiteral("print.pdf"));
    shell.Frame().Action(ID_FILE_PRINT)->trigger();
    shell.dialogs.previewToFile = dir.filePath(QStringLiteral("preview.pdf"));
    shell.Frame().Action(ID_FILE_PRINT_PREVIEW)->trigger();
    EXPECT_TRUE(shell.dialogs.reports.isEmpty());

    // An empty page of the same printer, for scale.
    const QString emptyPath = dir.filePath(QStringLiteral("empty.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(emptyPath);
        ASSERT_TRUE(PrintBoard(printer, view::CpzView::BoardSize(), [](QPainter&) {}));
    }
    const QByteArray empty = ReadAll(emptyPath);

    for (const char* name : {"print.pdf", "preview.pdf"}) {
        const QByteArray pdf = ReadAll(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(pdf.startsWith("%PDF-")) << name;
        EXPECT_EQ(
            pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1)
            << name;
        // The board's lines, texts and fonts make it far bigger than an empty page.
        EXPECT_GT(pdf.size(), empty.size() + 2000)
            << name << " " << pdf.size() << " vs " << empty.size();
    }
}

// Output of a poppler tool run on `pdf`; empty when it could not run.
QString PopplerOutput(const char* tool, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromUtf8(tool), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Data lines of a poppler listing: what follows its "---" ruler line.
QStringList ListedRows(const QString& listing) {
    QStringList lines = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    while (!lines.isEmpty() && !lines.first().startsWith(QStringLiteral("---")))
        lines.removeFirst();
    if (!lines.isEmpty()) lines.removeFirst();
    return lines;
}

TEST_F(Printing, PrintedNumbersAreTextInTheBoardsFontWithNoBitmaps) {
    const QString path = dir.filePath(QStringLiteral("board.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        ASSERT_TRUE(PrintBoard(printer, shell.View()));
    }
    const QByteArray pdf = ReadAll(path);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pdf.count("/Subtype /Image"), 0) << "labels printed as bitmaps";
    EXPECT_GT(pdf.count("/FontFile2"), 0) << "no embedded font";

    // As a reader of the file sees it.
    const QString fonts = PopplerOutput("pdffonts", {path});
    ASSERT_FALSE(fonts.isEmpty()) << "pdffonts did not run (package poppler-utils)";
    const QStringList fontRows = ListedRows(fonts);
    ASSERT_FALSE(fontRows.isEmpty()) << fonts.toStdString();
    for (const QString& row : fontRows)
        EXPECT_TRUE(row.contains(QStringLiteral("DejaVuSansMono"))) << row.toStdString();
    const QString images = PopplerOutput("pdfimages", {QStringLiteral("-list"), path});
    ASSERT_FALSE(images.isEmpty()) << "pdfimages did not run (package poppler-utils)";
    EXPECT_EQ(ListedRows(images), QStringList()) << images.toStdString();
}

TEST_F(Printing, CancelledPrintDialogPrintsNothingAndSetupOnlyShowsItsDialog) {
    shell.Frame().Action(ID_FILE_PRINT)->trigger();
    EXPECT_EQ(shell.dialogs.printDialogs, 1);
    EXPECT_TRUE(shell.dialogs.reports.isEmpty());
    shell.Frame().Action(ID_FILE_PRINT_SETUP)->trigger();
    EXPECT_EQ(shell.dialogs.setups, 1);
}

}  // namespace
}  // namespace pz::app
