// The board: the one view of the game. It owns the only PuzzleState, draws the
// whole picture and turns mouse presses and releases into play operations.
//
// Layout is fixed, in client pixels: pegs at x = 0..799 (200 a peg), the table
// of best counts from x = 840, everything inside 0..1020 x 0..690.
#pragma once

#include <QSize>
#include <QWidget>
#include <memory>

#include "engine/Play.h"
#include "engine/PuzzleState.h"

class QPainter;

class CpzView : public QWidget {
    Q_OBJECT

public:
    // Runs the start of play before it returns: the stored records are
    // replayed and "n=1" is shown, so that message comes before the board is
    // first painted. Null services mean the real ones: a modal message box
    // over this view's window, and "record.txt" in the current directory.
    explicit CpzView(QWidget* parent = nullptr, pz::Messenger* messenger = nullptr,
                     pz::RecordLog* records = nullptr);
    ~CpzView() override;

    const pz::PuzzleState& state() const { return m_state; }

    // The extent of the picture in client pixels (what printing scales to a page).
    static QSize BoardSize() { return {1021, 691}; }

    // Draws the whole picture with `painter`, in client pixel units, exactly as
    // on the window. Printing and print preview use this.
    void RenderBoard(QPainter& painter) const;

private:
    pz::PuzzleState m_state;
};
