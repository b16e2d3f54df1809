// The board: the one view of the game. It owns the only PuzzleState, draws the
// whole picture and turns mouse presses and releases into play operations.
//
// Layout is fixed, in client pixels: pegs at x = 0..799 (200 a peg), the table
// of best counts from x = 840, everything inside 0..1020 x 0..690
// (view/BoardGeometry.h has the details). A view smaller than that shows the
// whole picture scaled down, and presses map back to these pixels
// (view/BoardScale.h).
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include "engine/Play.h"
#include "engine/PuzzleState.h"
#include "view/BoardGeometry.h"
#include "view/BoardPainter.h"
#include "view/BoardScale.h"

class QPainter;

namespace pz::view {

class CpzView : public QWidget {
    Q_OBJECT

public:
    // Runs the start of play before it returns: the stored records are
    // replayed and "n=1" is shown, so that message comes before the board is
    // first painted. The view keeps the two services, which must outlive it;
    // the application makes the real ones.
    CpzView(QWidget* parent, engine::Messenger& messenger, engine::RecordLog& records);
    // The same with `opening` (the best known solution, a game record) on the
    // board at its first position in place of the one-disk game; the start's
    // message is "n=%d" with its disk count.
    CpzView(QWidget* parent, engine::Messenger& messenger, engine::RecordLog& records,
            const engine::LoadedGame& opening);
    ~CpzView() override;

    const engine::PuzzleState& state() const { return m_state; }

    // True from a start with a loaded game until the player leaves it: a move
    // of their own (which drops the positions after it) or a new disk count.
    // Stepping, by mouse or key, keeps it.
    bool SteppingLoadedGame() const { return m_steppingLoaded; }

    // The history keys. Each redraws when it moved the cursor and says so;
    // none shows a message or writes the record log. Forward and back are
    // the left click on empty board and the right click. A key has no
    // release, so each clears the highlight of what moved as the click's
    // release would: the board shows the position alone.
    bool StepForward();
    bool StepBack();
    bool GoToFirst();
    bool GoToLast();

    // The play keys, beside the mouse: the digit of peg t (1 to 4 for pegs 0
    // to 3) and Escape. Each is a whole click, press and release: it runs the
    // play operation a click would, clears the highlight and redraws.
    // With nothing held, the digit picks up the top disk of peg t (SelectGroup,
    // as a click on that disk); with a group held on peg t, the disk below the
    // group joins it (SelectGroup of that disk, as a click on it with nothing
    // held); with a group held elsewhere, it puts the group down on peg t
    // (as a click on that peg: MoveHeldGroup, its rule, costs, solved message
    // and record). False, changing nothing, when there is no disk to take.
    bool OnPegKey(int t);
    // Escape puts a held group back where it stands (DropGroup); false when
    // nothing is held.
    bool OnEscapeKey();

    // The extent of the picture in client pixels (what printing scales to a page).
    static QSize BoardSize() { return {kBoardWidth, kBoardHeight}; }
    // The view asks for the picture's size but sets no minimum: a minimum
    // would keep the window's layout from making room for a toolbar docked at
    // a side. The main frame grows the window instead until the view has it.
    QSize sizeHint() const override { return BoardSize(); }

    // Where the picture goes in the view as it is now: 1:1 at the top left
    // when the view holds it, else scaled down to fit, centred. Presses map
    // back through the same placement.
    BoardScale Scale() const;

    // Draws the whole picture with `painter`, in client pixel units, exactly as
    // on the window. Printing and print preview use this.
    void RenderBoard(QPainter& painter) const;

    // Redraws the whole picture on the window and returns once it is painted.
    // Does nothing while the view is hidden; it is painted when first shown.
    void OnDraw();

signals:
    // After every redraw that a press, a release or a key asked for: the
    // position, the history or the marks may have changed.
    void BoardChanged();

protected:
    // The four mouse handlers, in client pixels. Each repaints before it returns
    // when its operation calls for it.
    void OnLButtonDown(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonUp(int x, int y);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The second press of a double press arrives here and is not played.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A message comes in the middle of an operation, after the state changed
    // and before the handler's own repaint. This asks for a repaint first, so
    // whatever paints the board while the box is open draws the state of that
    // moment, not the picture from before the press.
    class RepaintFirst final : public engine::Messenger {
    public:
        RepaintFirst(QWidget& view, engine::Messenger& shown) : m_view(view), m_shown(shown) {}
        void ShowMessage(const std::string& text) override;

    private:
        QWidget& m_view;
        engine::Messenger& m_shown;
    };

    void UseWhiteBackground();
    // Release of either button: clears a highlight, leaves a held group alone.
    void OnButtonUp();
    // After a key's operation: when it changed something, the release's
    // ClearMarks and a redraw. Returns `changed`.
    bool KeyDone(bool changed);
    // Puts the held group down on peg t. While a loaded game is stepped, a
    // put-down that moves nothing is not a move of the player's: it leaves the
    // loaded game as it is, and on its solved last position it neither shows
    // the solved message nor saves the game, which the player did not play.
    void PutDown(int t);
    // Tells the debug log where the picture went, once per new placement.
    void LogPlacement(const BoardScale& scale);
    engine::PlayServices Services() { return {m_messenger, m_records}; }

    RepaintFirst m_messenger;
    engine::RecordLog& m_records;
    mutable BoardPainter m_painter;  // keeps its fonts across passes
    engine::PuzzleState m_state;
    QString m_loggedPlacement;
    bool m_steppingLoaded = false;
};

}  // namespace pz::view
