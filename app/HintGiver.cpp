#include "app/HintGiver.h"

#include <QMetaObject>

#include "solver/Hint.h"

namespace pz::app {

HintGiver::HintGiver(QObject* parent) : QObject(parent) {}

HintGiver::~HintGiver() { StopSearch(); }

void HintGiver::StopSearch() {
    if (m_cancel) m_cancel->store(true);
    if (m_search.joinable()) m_search.join();
    m_cancel.reset();
}

QString HintGiver::StepText(int disk, int peg) {
    return QStringLiteral("提示：移动圆盘 %1 到柱 %2").arg(disk).arg(peg);
}
QString HintGiver::SolvedText() { return QStringLiteral("提示：圆盘都已在柱 3 上，谜题已解开"); }
QString HintGiver::UnknownText() {
    return QStringLiteral("提示：这个局面不在已知的解法上，没有可给的提示");
}
QString HintGiver::WorkingText() { return QStringLiteral("提示：正在计算，请稍候……"); }

bool HintGiver::TableReadyFor(int n) const { return m_table && m_table->Disks() == n; }

QString HintGiver::HintFor(const engine::PuzzleState& s) {
    const int n = s.m_nDisks;
    if (s.IsSolved(n)) return SolvedText();
    const solver::Position x = solver::PositionOfPegs(s.m_pos, n);
    std::optional<solver::Move> step;
    if (n <= solver::kDistanceTableMaxDisks) {
        if (!TableReadyFor(n)) {
            if (m_searchedDisks != n) StartTable(n);
            return WorkingText();
        }
        step = m_table->NextStep(x);
    } else {
        if (!m_path || m_path->Disks() != n) m_path = std::make_unique<solver::KnownPath>(n);
        step = m_path->NextStep(x);
    }
    return step ? StepText(step->disk, step->to) : UnknownText();
}

void HintGiver::StartTable(int n) {
    StopSearch();
    m_table.reset();  // a table for another count is not kept
    m_searchedDisks = n;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_search = std::thread([this, n, cancel = m_cancel] {
        auto table = std::make_shared<const solver::DistanceTable>(
            solver::DistanceTable::Build(n, cancel.get()));
        if (table->Empty()) return;
        // Handed over on this object's thread; the destructor joins this
        // thread before the object goes, so `this` is still there to post to.
        QMetaObject::invokeMethod(
            this,
            [this, n, table] {
                if (m_searchedDisks != n) return;
                m_table = table;
                emit TableReady(n);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace pz::app
