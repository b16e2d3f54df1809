#include "tools/LegalGame.h"

#include "engine/Play.h"
#include "records/RecordFormat.h"

namespace pz::tools {

bool GamePlayer::Move(int d, int t) {
    // As between two clicks: the release before this press cleared the marks.
    engine::ClearMarks(m_s);
    engine::SelectGroup(m_s, d);
    const bool applied = m_s.ApplyGroupMove(m_s.m_nDisks, t).applied;
    if (applied) {
        m_s.PushSnapshot();
        engine::LowerBestCount(m_s);
    }
    m_s.m_mark.fill(0);
    return applied;
}

void GamePlayer::RandomMoves(Random& rng, int moves) {
    const auto n = static_cast<std::uint64_t>(m_s.m_nDisks);
    if (n < 1) return;
    for (int tries = 0, made = 0; made < moves && tries < 4 * moves && !solved(); ++tries) {
        const int d = 1 + static_cast<int>(rng() % n);
        const int t = static_cast<int>(rng() % engine::kPegCount);
        if (Move(d, t)) ++made;
    }
}

void GamePlayer::Solve(Random* rng) { Gather(m_s.m_nDisks, 3, rng); }

void GamePlayer::Gather(int m, int b, Random* rng) {
    if (m <= 0) return;
    const int a = m_s.m_pos[m];
    if (a == b) {
        Gather(m - 1, b, rng);
        return;
    }
    const int lo = a < b ? a : b;
    const int hi = a < b ? b : a;
    if (rng != nullptr && hi - lo >= 2 && (*rng)() % 4 == 0) {
        bool towerOnTop = true;
        for (int j = 1; j < m; ++j) towerOnTop = towerOnTop && m_s.m_pos[j] == a;
        if (towerOnTop && Move(m, b)) return;
    }
    // Disk m may move alone only while every smaller disk stands outside the
    // pegs it passes; between pegs 0 and 3 there is no such place, so go via 2 or 1.
    int spare = -1;
    for (int c = 0; c < engine::kPegCount && spare < 0; ++c) {
        if (c < lo || c > hi) spare = c;
    }
    if (spare < 0) {
        const int via = a == 0 ? 2 : 1;
        Gather(m, via, rng);
        Gather(m, b, rng);
        return;
    }
    Gather(m - 1, spare, rng);
    Move(m, b);
    Gather(m - 1, b, rng);
}

WrittenLog WriteLegalLog(std::FILE* out, std::int64_t minBytes, std::uint64_t seed) {
    Random rng(seed);
    engine::PuzzleState loader;  // the best counts as the loader sees them so far
    loader.InitTables();
    WrittenLog log;
    while (log.complete && log.bytes < minBytes) {
        engine::PuzzleState game;
        game.m_best = loader.m_best;
        game.m_nDisks = rng() % 8 == 0 ? engine::kMaxDisks : 1 + static_cast<int>(rng() % 20);
        game.ResetGame();
        GamePlayer(game).RandomMoves(rng, 20 + static_cast<int>(rng() % 400));
        loader.m_best = game.m_best;
        const std::string record =
            records::FormatGameRecord(game.m_nDisks, game.m_history, game.m_pos[0]);
        log.complete = std::fwrite(record.data(), 1, record.size(), out) == record.size();
        log.bytes += static_cast<std::int64_t>(record.size());
        ++log.records;
    }
    return log;
}

WrittenLog WriteLegalLogFile(const std::string& path, std::int64_t minBytes, std::uint64_t seed) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return {.bytes = 0, .records = 0, .complete = false};
    WrittenLog log = WriteLegalLog(file, minBytes, seed);
    log.complete = std::fclose(file) == 0 && log.complete;
    return log;
}

}  // namespace pz::tools
