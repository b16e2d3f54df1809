// The hint behind the key H: the next step of a shortest way from the board's
// position to the goal, as a line for the status bar. A hint never moves
// anything and never changes the count.
//
// Up to 13 disks it comes from a distance table over every position
// (solver/Hint.h), searched on a worker thread the first time a hint is asked
// for that disk count, so the window keeps answering; the table is kept while
// the disk count stays, and dropped for the next count asked about. Beyond 13
// disks it is the known solution's next step when the position lies on it.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "engine/PuzzleState.h"

namespace pz::solver {
class DistanceTable;
class KnownPath;
}  // namespace pz::solver

namespace pz::app {

class HintGiver : public QObject {
    Q_OBJECT

public:
    explicit HintGiver(QObject* parent = nullptr);
    // Stops a search under way and waits for its thread.
    ~HintGiver() override;

    // The hint for the position of s: the step, that the board is solved,
    // that no hint is known, or (while its table is searched) that it is
    // being worked out; in that last case TableReady follows.
    QString HintFor(const engine::PuzzleState& s);

    // The distance table for n disks is ready (on the thread of this object).
    bool TableReadyFor(int n) const;

    static QString StepText(int disk, int peg);
    static QString SolvedText();
    static QString UnknownText();
    static QString WorkingText();

signals:
    void TableReady(int n);

private:
    void StartTable(int n);
    void StopSearch();

    std::shared_ptr<const solver::DistanceTable> m_table;
    int m_searchedDisks = -1;  // the count of the search under way or done
    std::thread m_search;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::unique_ptr<solver::KnownPath> m_path;
};

}  // namespace pz::app
