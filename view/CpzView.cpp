#include "view/CpzView.h"

#include <QImage>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "platform/DrawingSurface.h"
#include "view/BoardGeometry.h"

namespace pz::view {

// QT_LOGGING_RULES="pz.view.debug=true" shows where the picture went.
Q_LOGGING_CATEGORY(lcView, "pz.view", QtWarningMsg)

CpzView::CpzView(QWidget* parent, engine::Messenger& messenger, engine::RecordLog& records)
    : QWidget(parent), m_messenger(*this, messenger), m_records(records) {
    UseWhiteBackground();
    engine::StartPlay(m_state, Services());
}

CpzView::CpzView(QWidget* parent, engine::Messenger& messenger, engine::RecordLog& records,
                 const engine::LoadedGame& opening)
    : QWidget(parent), m_messenger(*this, messenger), m_records(records) {
    UseWhiteBackground();
    engine::StartPlay(m_state, Services(), opening);
    m_steppingLoaded = m_state.m_history.size() > 1;
}

CpzView::~CpzView() = default;

void CpzView::UseWhiteBackground() {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

bool CpzView::StepForward() { return KeyDone(engine::Redo(m_state)); }

bool CpzView::StepBack() { return KeyDone(engine::Undo(m_state)); }

bool CpzView::GoToFirst() { return KeyDone(engine::GoToSnapshot(m_state, 0)); }

bool CpzView::GoToLast() {
    return KeyDone(engine::GoToSnapshot(m_state, static_cast<int>(m_state.m_history.size()) - 1));
}

bool CpzView::OnPegKey(int t) {
    if (t < 0 || t >= engine::kPegCount) return false;
    int onPeg = 0;
    int held = 0;
    int heldPeg = -1;
    for (int d = 1; d <= m_state.m_nDisks; ++d) {
        if (m_state.m_mark[0] != 0 && m_state.m_mark[d] != 0) {
            ++held;
            heldPeg = m_state.m_pos[d];
        }
        if (m_state.m_pos[d] == t) ++onPeg;
    }
    if (m_state.m_mark[0] != 0 && heldPeg != t) {
        PutDown(t);
        return KeyDone(true);
    }
    // Levels count from the base: the top disk is at level onPeg, and a held
    // group of `held` disks (the top ones) stands on the disk at onPeg - held.
    const int d = engine::DiskAtLevel(m_state, t, onPeg - held);
    if (d == 0) return false;
    engine::SelectGroup(m_state, d);
    return KeyDone(true);
}

bool CpzView::OnEscapeKey() { return KeyDone(engine::DropGroup(m_state)); }

bool CpzView::KeyDone(bool changed) {
    if (!changed) return false;
    engine::ClearMarks(m_state);  // the release
    OnDraw();
    return true;
}

// update(), not repaint(): the paint is served by the box's own event loop, or
// merges into the handler's repaint when no box waits.
void CpzView::RepaintFirst::ShowMessage(const std::string& text) {
    m_view.update();
    m_shown.ShowMessage(text);
}

void CpzView::RenderBoard(QPainter& painter) const {
    platform::DrawingSurface surface(painter);
    m_painter.Draw(surface, m_state);
}

// repaint(), not update(): the handlers rely on the picture being complete
// when this returns.
void CpzView::OnDraw() {
    repaint();
    emit BoardChanged();
}

BoardScale CpzView::Scale() const {
    return BoardScale::Fit(width(), height(), devicePixelRatioF());
}

void CpzView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const BoardScale scale = Scale();
    LogPlacement(scale);
    if (scale.Identity()) {
        RenderBoard(painter);
        return;
    }
    // The picture is drawn 1:1 at the device's pixel ratio, then shrunk as a
    // whole by area averaging: thin lines and small digits stay legible, where
    // drawing straight at a fractional scale would drop or smear them.
    const qreal ratio = scale.PixelRatio();
    QImage full((QSizeF(BoardSize()) * ratio).toSize(), QImage::Format_RGB32);
    full.setDevicePixelRatio(ratio);
    full.fill(Qt::white);
    {
        QPainter picture(&full);
        RenderBoard(picture);
    }
    QImage shown = full.scaled(scale.DeviceWidth(), scale.DeviceHeight(), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(scale.DeviceLeft() / ratio, scale.DeviceTop() / ratio), shown);
}

void CpzView::LogPlacement(const BoardScale& scale) {
    if (!lcView().isDebugEnabled()) return;
    // Device pixels from the top left of the window's client area, which is
    // what a screenshot tool measures from.
    const QPoint atWindow = mapTo(window(), QPoint(0, 0));
    const qreal ratio = scale.PixelRatio();
    const QString placement =
        QStringLiteral(
            "picture %1x%2 at %3,%4 in the window, %5 device pixels a picture pixel"
            " (view %6x%7 at pixel ratio %8)")
            .arg(scale.DeviceWidth())
            .arg(scale.DeviceHeight())
            .arg(qRound(atWindow.x() * ratio) + scale.DeviceLeft())
            .arg(qRound(atWindow.y() * ratio) + scale.DeviceTop())
            .arg(scale.DevicePixelsPerBoardPixel(), 0, 'f', 4)
            .arg(width())
            .arg(height())
            .arg(ratio);
    if (placement == m_loggedPlacement) return;
    m_loggedPlacement = placement;
    qCDebug(lcView).noquote() << placement;
}

void CpzView::OnLButtonDown(int x, int y) {
    const Zone zone = ZoneOfX(x);
    if (zone == Zone::CountColumn) {
        m_steppingLoaded = false;
        engine::ChooseDiskCount(m_state, CountRowOfY(y), m_messenger);
    } else if (zone == Zone::Board) {
        const int t = PegOfX(x);
        if (m_state.m_mark[0] != 0) {
            PutDown(t);
        } else {
            const int d = engine::DiskAtLevel(m_state, t, LevelOfY(y));
            if (d != 0 && HitsDisk(t, d, x)) {
                engine::SelectGroup(m_state, d);
            } else {
                engine::Redo(m_state);
            }
        }
    }
    OnDraw();  // whatever the press did, also nothing
}

void CpzView::PutDown(int t) {
    if (m_steppingLoaded) {
        // The rule only reads the board here; the position is put back.
        const engine::Table before = m_state.m_pos;
        const bool moves = m_state.ApplyGroupMove(m_state.m_nDisks, t).applied;
        m_state.m_pos = before;
        if (!moves) {
            m_state.m_mark[0] = 0;
            return;
        }
        m_steppingLoaded = false;
    }
    engine::MoveHeldGroup(m_state, t, Services());
}

void CpzView::OnRButtonDown(int, int) {
    if (engine::Undo(m_state)) OnDraw();
}

void CpzView::OnLButtonUp(int, int) { OnButtonUp(); }
void CpzView::OnRButtonUp(int, int) { OnButtonUp(); }

void CpzView::OnButtonUp() {
    if (engine::ClearMarks(m_state)) OnDraw();
}

void CpzView::mousePressEvent(QMouseEvent* event) {
    const Point p = Scale().ToBoard(event->position().x(), event->position().y());
    switch (event->button()) {
    case Qt::LeftButton: OnLButtonDown(p.x, p.y); break;
    case Qt::RightButton: OnRButtonDown(p.x, p.y); break;
    default: break;
    }
    event->accept();
}

void CpzView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Qt grabs the pointer on a press and sends the release here wherever it
    // happens; the game handles only releases over the board.
    if (!rect().contains(event->position().toPoint())) return;
    const Point p = Scale().ToBoard(event->position().x(), event->position().y());
    switch (event->button()) {
    case Qt::LeftButton: OnLButtonUp(p.x, p.y); break;
    case Qt::RightButton: OnRButtonUp(p.x, p.y); break;
    default: break;
    }
}

// QWidget's default treats it as one more press; a double press plays once.
void CpzView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace pz::view
