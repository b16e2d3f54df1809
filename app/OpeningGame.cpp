#include "app/OpeningGame.h"

#include <QFile>

#include "records/RecordLoader.h"
#include "solver/KnownSolution.h"

namespace pz::app {
namespace {

// Collects the positions of one game record (or of each in turn, keeping the
// last that passed) while the loader replays the log.
class GameCollector final : public records::LoadObserver {
public:
    explicit GameCollector(int wanted) : m_wanted(wanted) {}

    void OnStep(const records::GameRecordInfo& g, const records::StepInfo&,
                const engine::PuzzleState& s) override {
        if (m_wanted != 0 && g.ordinal != m_wanted) return;
        if (g.ordinal != m_ordinal) {
            m_ordinal = g.ordinal;
            m_steps.clear();
            m_steps.emplace_back(static_cast<std::size_t>(g.n) + 1, 0);
        }
        m_steps.emplace_back(s.m_pos.begin(), s.m_pos.begin() + g.n + 1);
    }
    void OnGameRecord(const records::GameRecordInfo& g) override {
        if (m_wanted != 0 && g.ordinal != m_wanted) return;
        // A game record without a step (which the loader cannot pass) would
        // leave the positions of the one before.
        if (g.ordinal != m_ordinal) m_steps.assign(1, engine::Snapshot(std::size_t(g.n) + 1, 0));
        m_ordinal = g.ordinal;
        found = engine::LoadedGame{g.n, m_steps};
        foundOrdinal = g.ordinal;
    }

    std::optional<engine::LoadedGame> found;
    int foundOrdinal = 0;

private:
    int m_wanted;
    int m_ordinal = 0;
    std::vector<engine::Snapshot> m_steps;
};

}  // namespace

OpeningGame SolutionOpening(int n) {
    return {solver::KnownSolutionGame(n), QStringLiteral("最佳解法")};
}

std::optional<OpeningGame> ReplayOpening(const QString& path, int game, QString* error) {
    engine::PuzzleState s;
    s.InitTables();
    GameCollector collector(game);
    const QByteArray file = QFile::encodeName(path);
    // The log is read to its end even past the wanted game record: the
    // loader's rule reads it so, and a game record behind does not matter.
    const records::LoadOutcome out =
        records::LoadRecordsFromFile(file.toStdString(), s, &collector);
    if (game != 0 && collector.found)
        return OpeningGame{*collector.found, QStringLiteral("记录 %1").arg(collector.foundOrdinal)};
    if (out.reason == records::StopReason::CannotOpen) {
        *error =
            QStringLiteral("%1: %2").arg(path, QString::fromUtf8(records::Describe(out.reason)));
        return std::nullopt;
    }
    if (out.stoppedEarly()) {
        *error = QStringLiteral("%1 stops loading at game %2 (line %3): %4; %5")
                     .arg(path)
                     .arg(out.failed.ordinal)
                     .arg(out.failed.startLine)
                     .arg(QString::fromUtf8(records::StopWhy(out)),
                          QString::fromUtf8(records::StopWhere(out)));
        if (game != 0 && out.failed.ordinal < game)
            *error += QStringLiteral(", so game %1 is never reached").arg(game);
        return std::nullopt;
    }
    if (game == 0 && collector.found)
        return OpeningGame{*collector.found, QStringLiteral("记录 %1").arg(collector.foundOrdinal)};
    *error = out.passed == 0 ? QStringLiteral("%1 holds no game record").arg(path)
                             : QStringLiteral("%1 holds %2 game record%3; there is no game %4")
                                   .arg(path)
                                   .arg(out.passed)
                                   .arg(out.passed == 1 ? QString() : QStringLiteral("s"))
                                   .arg(game);
    return std::nullopt;
}

std::optional<OpeningGame> OpeningFor(const CommandLine& line, QString* error) {
    switch (line.action) {
    case CommandLine::Action::Solution: return SolutionOpening(line.solutionDisks);
    case CommandLine::Action::Replay: return ReplayOpening(line.replayFile, line.replayGame, error);
    default: return std::nullopt;
    }
}

}  // namespace pz::app
