/*
 * Checks a move list against the engine's rules, shortens it and saves it to the game log.
 * ReplayMoves plays the list and reads its cost from the engine's counter, m_pos[0].
 * RecordSolution does this inside the save, against the best counts just loaded, and offers a
 * record only if the total is lower. WithTwoPegJumps is a separate step that turns runs of single
 * steps into group jumps.
 */
#include "solver/Solution.h"

#include <bit>
#include <optional>

#include "engine/Play.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::solver {

// Resets s and leaves it where the replay stops. After a bad move, counters holds the moves before
// it and problem names it, counting from 1.
Replay ReplayMoves(engine::PuzzleState& s, int n, const std::vector<Move>& moves) {
    Replay replay;
    s.m_nDisks = n;
    s.ResetGame();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Move& m = moves[i];
        // The range test comes first, so that m_pos is read only at disks 1 to n; entry 0 is the
        // counter.
        if (m.disk < 1 || m.disk > n || s.m_pos[m.disk] != m.from) {
            replay.problem = "move " + std::to_string(i + 1) + ": disk " + std::to_string(m.disk) +
                             " is not on peg " + std::to_string(m.from);
            return replay;
        }
        engine::SelectGroup(s, m.disk);
        const engine::MoveResult result = s.ApplyGroupMove(n, m.to);
        // Cleared before the result is looked at, so a refused move leaves no marks either.
        s.m_mark.fill(0);
        if (!result.applied) {
            replay.problem = "move " + std::to_string(i + 1) + ": the rule refuses disk " +
                             std::to_string(m.disk) + " from peg " + std::to_string(m.from) +
                             " to peg " + std::to_string(m.to);
            return replay;
        }
        s.PushSnapshot();
        // The running total; a move's own cost is the difference from the entry before.
        replay.counters.push_back(s.m_pos[0]);
    }
    replay.legal = true;
    replay.solved = s.IsSolved(n);
    replay.total = s.m_pos[0];
    return replay;
}

std::vector<Move> WithTwoPegJumps(int n, const std::vector<Move>& steps) {
    // Positions before each step; n <= 32 disks fit 64 bits.
    std::vector<Position> pos{0};
    // Starts with every disk on peg 0. The last entry is the position after all steps, so i + cost
    // may equal steps.size() below.
    pos.reserve(steps.size() + 1);
    for (const Move& m : steps) pos.push_back(WithPeg(pos.back(), m.disk, m.to));
    const Position low = LowBits(n);
    std::vector<Move> out;
    std::size_t i = 0;
    while (i < steps.size()) {
        bool jumped = false;
        // 3^m - 1 fits the counter only up to m = 18.
        std::int64_t cost = 387420488;  // 3^18 - 1
        // Bigger groups are tried first, and the update takes 3^m - 1 down with m: 26, 8, 2.
        for (int m = 18; m >= 1 && !jumped; --m, cost = (cost + 1) / 3 - 1) {
            if (m > n || i + static_cast<std::size_t>(cost) > steps.size()) continue;
            const Position a = pos[i];
            const Position b = pos[i + static_cast<std::size_t>(cost)];
            const Position diff = a ^ b;
            // Folds a disk's two peg bits into one, so that peg 1 to 2, which differs in both,
            // counts once.
            const Position changed = (diff | (diff >> 1)) & low;
            if (std::popcount(changed) != m) continue;
            // If changed is binary 10100, disks 2 and 3 moved: top is 2 and big is 3.
            const int top = std::countr_zero(changed) / 2 + 1;
            const int big = (63 - std::countl_zero(changed)) / 2 + 1;
            const int s = PegOf(a, big);
            const int t = PegOf(b, big);
            if (t != s + 2 && t != s - 2) continue;
            // The group moved whole from s to t: the m disks up to `big` that
            // stood on s, every one of them now on t, and no other smaller disk
            // on s, t or the peg between (the rule's blocking test).
            bool group = true;
            for (int d = top; d <= big && group; ++d) {
                const bool moved = (changed >> (2 * (d - 1))) & 1;
                if (moved) group = PegOf(a, d) == s && PegOf(b, d) == t;
            }
            for (int d = 1; d < big && group; ++d) {
                const bool moved = (changed >> (2 * (d - 1))) & 1;
                const int p = PegOf(a, d);
                if (!moved && p >= std::min(s, t) && p <= std::max(s, t)) group = false;
            }
            if (!group) continue;
            out.push_back({big, s, t});
            i += static_cast<std::size_t>(cost);
            jumped = true;
        }
        if (!jumped) out.push_back(steps[i++]);
    }
    return out;
}

RecordResult RecordSolution(const std::string& path, int n, const std::vector<Move>& moves,
                            std::chrono::milliseconds lockWait) {
    RecordResult result;
    records::SaveOptions options;
    options.lockWait = lockWait;
    bool solved = true;
    // Under the log's lock, with the best counts it gives: the costs of
    // three-peg jumps are those the loader will replay the record with.
    options.compose = [&](const engine::PuzzleState& loaded) -> std::optional<std::string> {
        // The replay resets and plays on the state, so it works on a copy.
        engine::PuzzleState s = loaded;
        result.bestBefore = s.m_best[n];
        const Replay replay = ReplayMoves(s, n, moves);
        result.total = replay.total;
        solved = replay.legal && replay.solved;
        // A tie is not better. Both cases return nothing, and solved tells them apart when the
        // outcome is chosen.
        if (!solved || replay.total >= s.m_best[n]) return std::nullopt;
        return records::FormatGameRecord(n, s.m_history, s.m_pos[0]);
    };
    engine::PuzzleState unused;
    unused.m_nDisks = n;
    result.save = records::SaveGameRecord(path, unused, options);
    if (result.save.saved()) {
        result.outcome = RecordOutcome::Written;
    } else if (result.save.result == records::SaveResult::NotBetter) {
        result.outcome = solved ? RecordOutcome::NotBetter : RecordOutcome::NotSolved;
    } else {
        result.outcome = RecordOutcome::WriteFailed;
    }
    return result;
}

}  // namespace pz::solver
