// Mouse play on the real widget: presses and releases go through the window
// system path (QTest on the window), as a player's would.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "ModalWatcher.h"
#include "Recorders.h"
#include "platform/MessageBoxMessenger.h"
#include "records/FileRecordLog.h"
#include "view/CpzView.h"

namespace {

// Counts the paint events the view receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class PointerInput : public ::testing::Test {
protected:
    pz::test::RecordingMessenger messages;
    pz::test::RecordingLog log;
    pz::view::CpzView view{nullptr, messages, log};
    PaintCounter counter;

    void SetUp() override {
        view.resize(pz::view::CpzView::BoardSize());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.installEventFilter(&counter);
    }

    const pz::engine::PuzzleState& s() const { return view.state(); }
    bool Holding() const { return s().m_mark[0] != 0; }

    void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(view.windowHandle(), b, {}, QPoint(x, y));
    }
    void Release(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(view.windowHandle(), b, {}, QPoint(x, y));
    }
    void Click(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        Press(x, y, b);
        Release(x, y, b);
    }
    // Peg of the largest-to-smallest disks 1..n, for compact expectations.
    std::vector<int> Pegs() const {
        return std::vector<int>(s().m_pos.begin() + 1, s().m_pos.begin() + 1 + s().m_nDisks);
    }
};

TEST_F(PointerInput, StartOfPlayHasOneDiskAndShowedN1Once) {
    EXPECT_EQ(messages.shown, std::vector<std::string>{"n=1"});
    EXPECT_EQ(s().m_nDisks, 1);
    EXPECT_EQ(view.sizeHint(), pz::view::CpzView::BoardSize());
}

// A press at x = 841 and beyond chooses a disk count; 800..840 is a gap that
// leaves even a held group alone; 799 is still peg 3.
TEST_F(PointerInput, ZonesOfALeftPressWhileHolding) {
    struct Case {
        int x;
        bool held;
        int disks, pegOfDisk1;
    };
    for (const Case c : {Case{799, false, 1, 3}, Case{800, true, 1, 0}, Case{840, true, 1, 0},
                         Case{841, false, 2, 0}}) {
        Click(900, 24);  // a fresh game with one disk
        Click(100, 650);
        ASSERT_TRUE(Holding());
        Press(c.x, 44);
        EXPECT_EQ(Holding(), c.held) << "x = " << c.x;
        EXPECT_EQ(s().m_nDisks, c.disks) << "x = " << c.x;
        EXPECT_EQ(s().m_pos[1], c.pegOfDisk1) << "x = " << c.x;
        Release(c.x, 44);
    }
}

TEST_F(PointerInput, CountColumnRowsFromY) {
    struct Case {
        int y, disks;
    };
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{23, 0}, Case{24, 1}, Case{43, 1}, Case{44, 2},
                         Case{663, 32}, Case{664, 32}, Case{690, 32}}) {
        Click(841, c.y);
        EXPECT_EQ(s().m_nDisks, c.disks) << "y = " << c.y;
        EXPECT_EQ(messages.shown.back(), "n=" + std::to_string(c.disks)) << "y = " << c.y;
    }
}

// With a group held, a press anywhere on the board puts it down on the peg
// under the pointer, the title line and below the bases included.
TEST_F(PointerInput, HeldGroupGoesDownOnThePegUnderThePointerAnywhere) {
    struct Case {
        int x, y, peg;
        int counter;
    };
    for (const Case c :
         {Case{199, 5, 0, 0}, Case{200, 5, 1, 1}, Case{450, 690, 2, 2}, Case{600, 300, 3, 8}}) {
        Click(900, 24);
        Click(100, 650);
        Click(c.x, c.y);
        EXPECT_FALSE(Holding()) << c.x << "," << c.y;
        EXPECT_EQ(s().m_pos[1], c.peg) << c.x << "," << c.y;
        EXPECT_EQ(s().m_pos[0], c.counter) << c.x << "," << c.y;
    }
}

// Nothing held: a press picks up the disk whose outline it hits within the
// level band, otherwise it is a redo.
TEST_F(PointerInput, HitTestBoundsOfAPickUp) {
    struct Case {
        int disks, x, y;
        bool picks;
    };
    const Case table[] = {
        {1, 87, 650, true},    {1, 86, 650, false},  {1, 113, 650, true},  {1, 114, 650, false},
        {1, 100, 640, true},   {1, 100, 659, true},  {1, 100, 639, false},  // level 2: none
        {1, 100, 660, false},                                               // below the base
        {32, 25, 650, true},   {32, 24, 650, false}, {32, 175, 650, true}, {32, 176, 650, false},
        {32, 100, 20, true},   {32, 100, 39, true},  // disk 1, the top one, at level 32
        {32, 100, 19, false},                        // its outline's top row: level 33
        {32, 300, 650, false},                       // an empty peg
    };
    for (const Case& c : table) {
        Click(900, 4 + 20 * c.disks);
        Click(c.x, c.y);
        EXPECT_EQ(Holding(), c.picks) << c.disks << " disks, " << c.x << "," << c.y;
    }
}

TEST_F(PointerInput, PickUpTakesTheDiskAndEverySmallerOneOnItsPeg) {
    Click(900, 54);   // 2 disks
    Click(100, 650);  // disk 2, at the bottom
    EXPECT_EQ(s().m_mark[1], 1);
    EXPECT_EQ(s().m_mark[2], 1);
    Click(500, 100);  // two-peg jump of two disks: 8
    EXPECT_EQ(Pegs(), (std::vector<int>{2, 2}));
    EXPECT_EQ(s().m_pos[0], 8);
}

TEST_F(PointerInput, UndoRedoAndRelease) {
    Click(100, 650);
    Press(300, 650);  // disk 1 steps to peg 1
    EXPECT_EQ(s().m_mark[1], 1) << "the group stays marked while the button is down";
    Release(300, 650);
    EXPECT_EQ(s().m_mark[1], 0);

    Press(900, 300, Qt::RightButton);  // a right press anywhere is an undo
    EXPECT_EQ(s().m_pos[1], 0);
    EXPECT_EQ(s().m_mark[1], 1) << "the disk that moved back is highlighted";
    Release(900, 300, Qt::RightButton);
    EXPECT_EQ(s().m_mark[1], 0);

    Press(500, 100);  // empty board: redo
    EXPECT_EQ(s().m_pos[1], 1);
    EXPECT_EQ(s().m_mark[1], 1);
    Release(500, 100);
    Click(500, 100);  // nothing left to redo
    EXPECT_EQ(s().m_nCursor, 1);

    Click(300, 650);  // pick up again, then undo while holding: the group drops
    ASSERT_TRUE(Holding());
    Click(10, 10, Qt::RightButton);
    EXPECT_FALSE(Holding());
    EXPECT_EQ(s().m_pos[1], 0);

    Click(100, 650);  // at the opening position an undo keeps the group held
    Click(10, 10, Qt::RightButton);
    EXPECT_TRUE(Holding());
}

// A press grabs the pointer, so the release of a drag off the window still
// comes to the view; only a release over the view clears the highlight.
TEST_F(PointerInput, ReleaseOutsideTheViewKeepsTheMarks) {
    const int w = view.width();
    const int h = view.height();
    const QPoint outside[] = {{-1, 300}, {w, 300}, {300, -1}, {300, h}, {w + 200, h + 50}};
    Click(100, 650);  // pick disk 1 up
    Press(300, 650);  // and put it down on peg 1: marked until the release
    ASSERT_EQ(s().m_mark[1], 1);
    for (const QPoint& at : outside) {
        const int paintsBefore = counter.paints;
        Release(at.x(), at.y());
        EXPECT_EQ(s().m_mark[1], 1) << "release at " << at.x() << "," << at.y();
        EXPECT_EQ(counter.paints, paintsBefore) << "nothing to repaint";
        Press(820, 100);  // the gap: a press that only repaints, for the next release
    }
    Release(w - 1, h - 1);  // the corner pixel is still over the view
    EXPECT_EQ(s().m_mark[1], 0);

    Press(900, 300, Qt::RightButton);  // undo: disk 1 back on peg 0, highlighted
    ASSERT_EQ(s().m_mark[1], 1);
    Release(w + 5, 300, Qt::RightButton);
    EXPECT_EQ(s().m_mark[1], 1) << "right button released off the view";
    Press(820, 100);
    Release(0, 0);
    EXPECT_EQ(s().m_mark[1], 0);
}

// A repaint is finished before the handler returns, and only when called for.
TEST_F(PointerInput, RepaintsAtOnceExactlyWhenTheOperationCallsForIt) {
    auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        QMouseEvent event(type, at, view.mapToGlobal(at), button, held, {});
        const int before = counter.paints;
        QApplication::sendEvent(&view, &event);
        return counter.paints - before;  // no event processed in between
    };
    const auto press = QEvent::MouseButtonPress;
    const auto release = QEvent::MouseButtonRelease;
    EXPECT_EQ(send(press, Qt::LeftButton, {820, 100}), 1) << "a press in the gap repaints";
    EXPECT_EQ(send(press, Qt::RightButton, {100, 650}), 0) << "nothing to undo";
    EXPECT_EQ(send(press, Qt::LeftButton, {100, 650}), 1) << "pick-up";
    EXPECT_EQ(send(release, Qt::LeftButton, {100, 650}), 0) << "release while holding";
    EXPECT_EQ(send(press, Qt::LeftButton, {300, 650}), 1) << "put-down";
    EXPECT_EQ(send(release, Qt::LeftButton, {300, 650}), 1) << "release clears the marks";
    EXPECT_EQ(send(release, Qt::RightButton, {300, 650}), 1) << "also with no mark set";
    EXPECT_EQ(send(press, Qt::RightButton, {300, 650}), 1) << "undo that steps back";
    EXPECT_EQ(send(press, Qt::LeftButton, {900, 44}), 1) << "count column";
    EXPECT_EQ(send(press, Qt::MiddleButton, {100, 650}), 0) << "the middle button plays nothing";
}

TEST_F(PointerInput, SecondPressOfADoublePressIsIgnored) {
    // The first press picks disk 1 up; a second single press would put it back
    // down (and so drop it), the double press's second press must not.
    const int paintsBefore = counter.paints;
    QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(100, 650));
    EXPECT_TRUE(Holding());
    EXPECT_EQ(counter.paints - paintsBefore, 1) << "only the first press repaints";

    // Its release is handled as usual: after a put-down it clears the marks.
    Click(300, 650);
    QTest::mouseDClick(view.windowHandle(), Qt::RightButton, {}, QPoint(300, 650));
    EXPECT_EQ(s().m_nCursor, 0) << "one undo, not two";
    EXPECT_EQ(s().m_mark[1], 0) << "the last release cleared the highlight";
}

// A whole 2-disk game by clicks, ending in the worked example of the record file.
TEST(PointerGame, TwoDiskGameByClicksWritesItsRecord) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        pz::test::RecordingMessenger messages;
        pz::records::FileRecordLog records;  // the real record log, "record.txt" here
        pz::view::CpzView view(nullptr, messages, records);
        view.resize(pz::view::CpzView::BoardSize());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto click = [&](int x, int y) {
            QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(x, y));
        };
        auto move = [&](int from, int level, int to) {
            click(200 * from + 100, 659 - 20 * level + 10);  // mid-band of the level
            click(200 * to + 100, 300);
        };
        click(900, 54);  // 2 disks
        move(0, 2, 2);   // disk 1 jumps to peg 2: 2
        move(0, 1, 1);   // disk 2 to peg 1: 3
        move(2, 1, 3);   // disk 1 to peg 3: 4
        move(1, 1, 2);   // disk 2 to peg 2: 5
        move(3, 1, 1);   // disk 1 jumps to peg 1: 7
        move(2, 1, 3);   // disk 2 to peg 3: 8
        move(1, 1, 3);   // disk 1 jumps to peg 3: 10
        EXPECT_EQ(messages.shown.back(), "n=2: 10");
        EXPECT_EQ(view.state().m_best[2], 10);
    }
    QFile record(QStringLiteral("record.txt"));
    const bool opened = record.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? record.readAll() : QByteArray();
    record.close();
    QDir::setCurrent(home);
    ASSERT_TRUE(opened) << "no record.txt written";
    const QByteArray expected =
        "2\r\n8\r\n"
        "12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n"
        ".. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n"
        "10\r\n\r\n";
    EXPECT_EQ(expected.size(), 116);
    EXPECT_EQ(bytes, expected);
}

// With the real message box: "n=1" comes while the view is being made, before
// it is ever painted; while a box is open the board takes no press.
TEST(PointerWithMessageBox, BoxesComeFirstAndBlockTheBoard) {
    pz::test::RecordingLog log;
    PaintCounter counter;
    ModalWatcher startWatcher;
    pz::platform::MessageBoxMessenger messageBox;
    pz::view::CpzView view(nullptr, messageBox, log);
    startWatcher.Stop();
    ASSERT_EQ(startWatcher.seen().size(), 1u);
    EXPECT_EQ(startWatcher.seen()[0].text, "n=1");
    EXPECT_EQ(startWatcher.seen()[0].caption, "4-Viv Azivo Zudov");
    view.installEventFilter(&counter);
    view.resize(pz::view::CpzView::BoardSize());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_GT(counter.paints, 0);

    ModalWatcher countWatcher(PressThenAwaitRepaint(view, QPoint(100, 650), counter.paints));
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(900, 54));
    ASSERT_EQ(countWatcher.seen().size(), 1u);
    EXPECT_EQ(countWatcher.seen()[0].text, "n=2");
    EXPECT_FALSE(countWatcher.gaveUp()) << "the board was not repainted while the box was open";
    EXPECT_EQ(view.state().m_nDisks, 2);
    EXPECT_EQ(view.state().m_mark[0], 0) << "a press reached the board through the box";
}

// The picture the window shows, as the window system has it: what the view
// last painted, not what a fresh paint would draw.
QImage OnScreen(const QWidget& view) {
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The solved message comes in the middle of the put-down. While it is open the
// board behind it shows the solved position and its counter, not the board of
// the press before.
TEST(PointerWithMessageBox, BoardBehindTheSolvedMessageShowsTheSolvedPosition) {
    pz::test::RecordingLog log;
    ModalWatcher startWatcher;
    pz::platform::MessageBoxMessenger messageBox;
    pz::view::CpzView view(nullptr, messageBox, log);
    startWatcher.Stop();
    view.resize(pz::view::CpzView::BoardSize());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto click = [&](int x, int y) {
        QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(x, y));
    };
    click(100, 650);  // disk 1 to peg 1, then to peg 2
    click(300, 300);
    click(300, 650);
    click(500, 300);
    click(500, 650);  // picked up on peg 2: shown marked there
    const QRgb outline = qRgb(170, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    ASSERT_EQ(OnScreen(view).pixel(488, 649), outline) << "disk 1 not seen on peg 2";

    QImage behind;
    ModalWatcher solvedWatcher([&](QMessageBox&) {
        behind = OnScreen(view);
        return behind.pixel(688, 649) == outline;
    });
    click(700, 300);  // onto peg 3: solved
    ASSERT_EQ(solvedWatcher.seen().size(), 1u);
    EXPECT_EQ(solvedWatcher.seen()[0].text, "n=1: 3");
    EXPECT_FALSE(solvedWatcher.gaveUp()) << "the board behind the box never showed disk 1 on peg 3";
    ASSERT_FALSE(behind.isNull());
    EXPECT_EQ(behind.pixel(688, 649), outline) << "disk 1's outline on peg 3";
    EXPECT_EQ(behind.pixel(693, 649), qRgb(255, 85, 85)) << "still marked: the group just put down";
    EXPECT_EQ(behind.pixel(488, 649), white) << "peg 2 is empty";
    // The title line's counter reads 3: the same picture as a fresh pass of the
    // solved state draws there.
    const QRect title(20, 0, 780, 101);
    QImage fresh(pz::view::CpzView::BoardSize(), QImage::Format_RGB32);
    {
        QPainter painter(&fresh);
        view.RenderBoard(painter);
    }
    EXPECT_EQ(behind.copy(title), fresh.copy(title)) << "the title line is not the solved one";
}

}  // namespace
