// Answers a modal message box from inside its own event loop, so a test can
// call code that blocks on one. Polls for the active modal widget; once a box
// is up it runs `whileOpen` (once), then presses OK. Gives up after a few
// seconds so a missing or unclosable box fails the test instead of hanging it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SeenBox {
    std::string caption;
    std::string text;
    int buttons = 0;
    bool hasOk = false;
};

class ModalWatcher {
public:
    // `whileOpen` returns true once it is done; it is called on every poll
    // until then, so it may wait for something the box's loop delivers.
    explicit ModalWatcher(std::function<bool(QMessageBox&)> whileOpen = {})
        : m_whileOpen(std::move(whileOpen)) {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }

    void Stop() { m_timer.stop(); }
    const std::vector<SeenBox>& seen() const { return m_seen; }
    bool gaveUp() const { return m_gaveUp; }

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            m_doneWithThisBox = false;
            return;
        }
        if (!m_doneWithThisBox) {
            m_doneWithThisBox = !m_whileOpen || m_whileOpen(*box);
            if (!m_doneWithThisBox && m_clock.elapsed() < 5000) return;
            m_gaveUp = !m_doneWithThisBox;
        }
        m_seen.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                          static_cast<int>(box->buttons().size()),
                          box->button(QMessageBox::Ok) != nullptr});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
        m_doneWithThisBox = false;
    }

    std::function<bool(QMessageBox&)> m_whileOpen;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<SeenBox> m_seen;
    bool m_doneWithThisBox = false;
    bool m_gaveUp = false;
};

// A `whileOpen` for "the box serves paints and blocks presses": presses the
// left button at `at` on `widget` through the window system, as a player's
// press would come, asks for a repaint, and is done once `paints` has grown.
inline std::function<bool(QMessageBox&)> PressThenAwaitRepaint(QWidget& widget, QPoint at,
                                                               const int& paints) {
    auto paintsBefore = std::make_shared<int>(-1);
    return [&widget, at, &paints, paintsBefore](QMessageBox&) {
        if (*paintsBefore < 0) {
            *paintsBefore = paints;
            QTest::mouseClick(widget.windowHandle(), Qt::LeftButton, {}, at);
            widget.update();
            return false;
        }
        return paints > *paintsBefore;
    };
}
