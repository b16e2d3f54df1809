// The operations a player performs on the one PuzzleState, and the two things
// they need from outside: a message box and the record log.
#pragma once

#include <string>
#include <vector>

#include "engine/Messages.h"
#include "engine/PuzzleState.h"

namespace pz::engine {

// Shows a message with one OK button and returns only once it is dismissed.
class Messenger {
public:
    virtual ~Messenger() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

// The persistent record of games that beat the best count.
class RecordLog {
public:
    virtual ~RecordLog() = default;
    // Replays the stored games and lowers s.m_best; never interrupts play.
    virtual void LoadRecords(PuzzleState& s) = 0;
    // Appends the game held in s.m_history; never interrupts play (the game's
    // log tells a failure on its own and keeps the record).
    virtual void SaveRecord(const PuzzleState& s) = 0;
};

struct PlayServices {
    Messenger& messenger;
    RecordLog& records;
};

// A whole game handed in to be stepped through (the best known solution, a
// game record): its disk count and its positions, the opening first. Every
// snapshot has n + 1 entries; consecutive ones are the positions the game went
// through, so stepping it is undo and redo over a history as play leaves one.
struct LoadedGame {
    int n = 0;
    std::vector<Snapshot> history;
};

// Start of play: tables, stored records, one disk, a fresh game, "n=1".
void StartPlay(PuzzleState& s, const PlayServices& io);
// The same start with `game` on the board in place of the one-disk game:
// tables, stored records, the game loaded with the cursor at its opening, and
// "n=%d" with its disk count. A game that LoadGame refuses gives a fresh game
// of its disk count (clamped to 0..32) instead.
void StartPlay(PuzzleState& s, const PlayServices& io, const LoadedGame& game);
// Makes `game` the history, cursor at its first position, nothing marked.
// Refuses (false, and a fresh game of game.n disks, clamped) a game whose
// disk count is outside 0..32, whose history is empty, whose opening is not
// every disk on peg 0 at counter 0, or whose snapshots are not n + 1 entries
// of pegs 0..3 and counters 0..2^30.
bool LoadGame(PuzzleState& s, const LoadedGame& game);
// Moves the cursor straight to snapshot `index` of the history (Home and End
// use the first and the last); marks the disks that differ from the board
// before, as an undo or redo does. False, changing nothing, when index is
// outside the history or is the cursor already.
bool GoToSnapshot(PuzzleState& s, int index);
// New game with `row` disks (32 at most, 0 for a negative row), then "n=%d".
void ChooseDiskCount(PuzzleState& s, int row, Messenger& messenger);
// The disk drawn at `level` (1 = bottom) of peg t, or 0 for none.
int DiskAtLevel(const PuzzleState& s, int t, int level);
// Picks up disk d and every smaller disk on its peg, and nothing else (a
// highlight left from before is dropped); ignores a disk not in play.
void SelectGroup(PuzzleState& s, int d);
// Puts the held group down on peg t; on a solved board shows "n=%d: %d" and,
// when the count beats the best, saves the game (handed to the log before the
// message) and lowers the best count (once the message is dismissed).
void MoveHeldGroup(PuzzleState& s, int t, const PlayServices& io);
// On a solved board whose counter is below the best count for its disks:
// lowers that best count to the counter; true when it did.
bool LowerBestCount(PuzzleState& s);
// Steps one position back; true when it did.
bool Undo(PuzzleState& s);
// Steps one position forward; true when it did.
bool Redo(PuzzleState& s);
// Clears every mark unless a group is held; true when it cleared.
bool ClearMarks(PuzzleState& s);
// Puts a held group back where it stands: no move, no solved test, nothing
// marked afterwards. False, changing nothing, when no group is held.
bool DropGroup(PuzzleState& s);

}  // namespace pz::engine
