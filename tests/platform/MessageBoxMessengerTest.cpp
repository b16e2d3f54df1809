#include "platform/MessageBoxMessenger.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <algorithm>

#include "ModalWatcher.h"

namespace pz::platform {
namespace {

// A window that counts what reaches it.
class CountingWidget : public QWidget {
public:
    int paints = 0;
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(MessageBoxMessenger, ShowsCaptionTextAndOneOkAndWaitsForIt) {
    ModalWatcher watcher;
    MessageBoxMessenger messenger;
    messenger.ShowMessage("n=7: 123");
    ASSERT_EQ(watcher.seen().size(), 1u) << "ShowMessage returned without a box";
    const SeenBox& box = watcher.seen().front();
    EXPECT_EQ(box.caption, "4-Viv Azivo Zudov");
    EXPECT_EQ(box.text, "n=7: 123");
    EXPECT_EQ(box.buttons, 1);
    EXPECT_TRUE(box.hasOk);
}

// A window manager draws the caption bold and larger than Qt's own estimate
// and beside its buttons; the box must leave it that room, while its text and
// its one button stay as they are.
TEST(MessageBoxMessenger, BoxIsWideEnoughForItsCaptionInATitleBar) {
    QFont title = QApplication::font();
    title.setBold(true);
    title.setPointSizeF(std::max(title.pointSizeF(), 11.0));
    const int captionWidth = QFontMetrics(title).horizontalAdvance("4-Viv Azivo Zudov");
    for (const char* text : {"n=1", "n=32: 1073741824"}) {
        int width = 0;
        int labelHeight = 0;
        ModalWatcher watcher([&](QMessageBox& box) {
            width = box.width();
            for (QLabel* label : box.findChildren<QLabel*>())
                if (label->text() == QString::fromUtf8(text)) labelHeight = label->height();
            return true;
        });
        MessageBoxMessenger().ShowMessage(text);
        ASSERT_EQ(watcher.seen().size(), 1u) << text;
        EXPECT_EQ(watcher.seen()[0].buttons, 1) << text;
        // Room for the caption and at least three title-bar buttons.
        EXPECT_GE(width, captionWidth + 3 * 24) << text;
        EXPECT_GT(labelHeight, 0) << text << ": the text is not shown";
        EXPECT_LT(labelHeight, 2 * QFontMetrics(QApplication::font()).lineSpacing())
            << text << ": the text wraps";
    }
}

TEST(MessageBoxMessenger, WhileOpenPaintsAreServedAndPressesBlocked) {
    CountingWidget board;
    board.resize(200, 100);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    MessageBoxMessenger messenger(&board);

    ModalWatcher watcher(PressThenAwaitRepaint(board, QPoint(50, 50), board.paints));
    messenger.ShowMessage("n=2");

    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_FALSE(watcher.gaveUp()) << "no paint was served while the box was open";
    EXPECT_EQ(board.presses, 0) << "a press reached the window behind the box";

    // The same press reaches it once the box is gone.
    QTest::mouseClick(board.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(board.presses, 1);
}

}  // namespace
}  // namespace pz::platform
