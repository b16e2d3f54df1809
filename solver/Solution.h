// A solution as the game sees it: moves replayed by the engine's own rule,
// shortened with two-peg jumps where they cost what they replace, and written
// to the record log through the records library.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/PuzzleState.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"
#include "solver/Position.h"

namespace pz::solver {

struct Replay {
    bool legal = false;   // every move was applied as given
    bool solved = false;  // and the board ends with every disk on peg 3
    std::int64_t total = 0;
    std::vector<std::int64_t> counters;  // the move counter after each applied move
    std::string problem;                 // why a move was not applied, empty when legal
};

// Plays the moves on s from a new game of n disks: each move picks up its disk
// as a player does (SelectGroup) and puts it down with the move rule, pushing
// a snapshot. s.m_best is left as the caller set it (the cost of three-peg
// jumps); afterwards s.m_history holds the whole game.
Replay ReplayMoves(engine::PuzzleState& s, int n, const std::vector<Move>& moves);

// The same moves with every run of single steps that carries a group of m
// disks two pegs over (3^m - 1 steps) replaced by the two-peg jump of that
// group, which costs exactly as much.
std::vector<Move> WithTwoPegJumps(int n, const std::vector<Move>& steps);

enum class RecordOutcome {
    Written,
    NotBetter,    // the log already gives this count or a lower one for n
    NotSolved,    // the moves do not replay to a solved board
    WriteFailed,  // the writer left the log as it was; `save` says why
};

struct RecordResult {
    RecordOutcome outcome = RecordOutcome::WriteFailed;
    std::int32_t bestBefore = 0;  // the best count for n that the log gave
    std::int64_t total = 0;
    // What the writer did: how the log loaded under its lock, a damaged tail
    // it set aside, or why it wrote nothing.
    records::SaveReport save;
};

// Appends the solution to the log at path as a game record, only when it beats
// the best count for n that the log gives (read by the game's own loader, under
// the log's lock, in the one pass the writer makes), which is the rule by which
// the game itself saves a game. Waits up to lockWait for other saves.
RecordResult RecordSolution(const std::string& path, int n, const std::vector<Move>& moves,
                            std::chrono::milliseconds lockWait = records::kWaitForever);

}  // namespace pz::solver
