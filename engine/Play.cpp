#include "engine/Play.h"

#include <algorithm>

namespace pz::engine {

void StartPlay(PuzzleState& s, const PlayServices& io) {
    s.InitTables();
    io.records.LoadRecords(s);
    s.m_nDisks = 1;
    s.ResetGame();
    io.messenger.ShowMessage(DiskCountMessage(1));
}

void StartPlay(PuzzleState& s, const PlayServices& io, const LoadedGame& game) {
    s.InitTables();
    io.records.LoadRecords(s);
    LoadGame(s, game);
    io.messenger.ShowMessage(DiskCountMessage(s.m_nDisks));
}

bool LoadGame(PuzzleState& s, const LoadedGame& game) {
    s.m_nDisks = std::clamp(game.n, 0, kMaxDisks);
    s.ResetGame();
    if (game.n != s.m_nDisks || game.history.empty()) return false;
    const std::size_t width = static_cast<std::size_t>(game.n) + 1;
    for (const Snapshot& snap : game.history) {
        if (snap.size() != width || snap[0] < 0 || snap[0] > kCounterLimit) return false;
        for (std::size_t d = 1; d < width; ++d) {
            if (snap[d] < 0 || snap[d] >= kPegCount) return false;
        }
    }
    // The board starts at the opening, which ResetGame already put there.
    if (game.history.front() != s.m_history.front()) return false;
    s.m_history = game.history;
    return true;
}

bool GoToSnapshot(PuzzleState& s, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= s.m_history.size() || index == s.m_nCursor)
        return false;
    s.m_nCursor = index;
    s.RestoreSnapshot();
    return true;
}

void ChooseDiskCount(PuzzleState& s, int row, Messenger& messenger) {
    s.m_nDisks = std::clamp(row, 0, kMaxDisks);
    s.ResetGame();
    messenger.ShowMessage(DiskCountMessage(s.m_nDisks));
}

int DiskAtLevel(const PuzzleState& s, int t, int level) {
    // Refused up front: counting a level far below zero down would run past
    // the smallest integer.
    if (level < 1 || level > s.m_nDisks) return 0;
    for (int d = s.m_nDisks; d >= 1; --d) {
        if (s.m_pos[d] != t) continue;
        if (--level == 0) return d;
    }
    return 0;
}

void SelectGroup(PuzzleState& s, int d) {
    if (d < 1 || d > s.m_nDisks) return;
    const int t = s.m_pos[d];
    // A highlight whose release never reached the view must not join the
    // group: a group spread over two pegs would be saved as a game that the
    // loader rejects, and that record would hide every later one for good.
    s.m_mark.fill(0);
    s.m_mark[0] = 1;
    for (int j = d; j >= 1; --j) {
        if (s.m_pos[j] == t) s.m_mark[j] = 1;
    }
}

void MoveHeldGroup(PuzzleState& s, int t, const PlayServices& io) {
    if (s.ApplyGroupMove(s.m_nDisks, t).applied) s.PushSnapshot();
    if (s.IsSolved(s.m_nDisks)) {
        // The record is handed over before the message, so the log holds it
        // while the message is up: a program ended then (a kill, a logout)
        // keeps it. The best count and the table change once it is dismissed.
        const bool beats = s.m_pos[0] < s.m_best[s.m_nDisks];
        if (beats) io.records.SaveRecord(s);
        io.messenger.ShowMessage(SolvedMessage(s.m_nDisks, s.m_pos[0]));
        if (beats) LowerBestCount(s);
    }
    s.m_mark[0] = 0;
}

bool LowerBestCount(PuzzleState& s) {
    const int n = s.m_nDisks;
    if (!s.IsSolved(n) || s.m_pos[0] >= s.m_best[n]) return false;
    s.m_best[n] = s.m_pos[0];
    return true;
}

bool Undo(PuzzleState& s) {
    if (s.m_nCursor <= 0) return false;
    --s.m_nCursor;
    s.RestoreSnapshot();
    return true;
}

bool Redo(PuzzleState& s) {
    if (static_cast<std::size_t>(s.m_nCursor) + 1 >= s.m_history.size()) return false;
    ++s.m_nCursor;
    s.RestoreSnapshot();
    return true;
}

bool ClearMarks(PuzzleState& s) {
    if (s.m_mark[0] != 0) return false;
    s.m_mark.fill(0);
    return true;
}

bool DropGroup(PuzzleState& s) {
    if (s.m_mark[0] == 0) return false;
    s.m_mark.fill(0);
    return true;
}

}  // namespace pz::engine
