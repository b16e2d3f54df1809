// The whole game data of one board: position, marks, the three count tables and
// the history of positions with its cursor.
//
// Invariants between operations, once ResetGame has run:
//   0 <= m_nCursor < m_history.size()
//   every snapshot has m_nDisks + 1 entries
//   m_history[m_nCursor] equals m_pos[0 .. m_nDisks]
//   m_history[0] is the opening position (all zeros)
//   m_best[i] <= m_estimate[i] for every i
//   m_mark[0] == 1 implies some m_mark[d] == 1 for 1 <= d <= m_nDisks
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pz::engine {

inline constexpr int kTableSize = 99;  // every table has entries 0..98
inline constexpr int kMaxDisks = 32;   // play and drawing use entries 0..32
inline constexpr int kPegCount = 4;
// The move counter never exceeds this; every guard compares in 64 bits.
inline constexpr std::int64_t kCounterLimit = std::int64_t{1} << 30;

using Table = std::array<std::int32_t, kTableSize>;
// One position: entry 0 the move counter, entry d the peg of disk d.
using Snapshot = std::vector<std::int32_t>;

// Result of one call of the move rule; cost is 0 when the move was refused.
struct MoveResult {
    bool applied = false;
    std::int64_t cost = 0;
};

struct PuzzleState {
    // Descriptor of "record.txt" while the record log has it open, -1 otherwise.
    // The engine itself never touches files.
    int m_pFile = -1;
    Table m_estimate{};           // starting estimate per disk count; fixed after InitTables
    Table m_target{};             // known minimum for 1..16 disks, 0 meaning "none given"
    Table m_best{};               // best count reached; only ever lowered; 3-peg jump cost
    Table m_pos{};                // [0] move counter, [d] peg 0..3 of disk d
    Table m_mark{};               // [0] held flag, [d] disk d marked
    std::int32_t m_nDisks = 0;    // 0..32
    std::int32_t m_nCursor = -1;  // index of the snapshot shown
    std::vector<Snapshot> m_history;

    // Fills m_target, m_estimate and m_best (a copy of m_estimate).
    void InitTables();
    // New game with the current m_nDisks: all disks on peg 0, nothing marked,
    // a history of the opening snapshot only.
    void ResetGame();
    // Drops every snapshot after the cursor, appends the current position.
    void PushSnapshot();
    // Copies the snapshot at the cursor into m_pos, marks the disks that changed
    // and drops a held group.
    void RestoreSnapshot();
    // True when disks 1..n all stand on peg 3; true for n == 0.
    bool IsSolved(int n) const;

    // The move rule (engine/MoveRule.h): moves the marked disks among 1..n to
    // peg t when allowed.
    MoveResult ApplyGroupMove(int n, int t);
};

}  // namespace pz::engine
