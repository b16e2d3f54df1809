// The next step of a shortest way from a position to the goal (every disk on
// peg 3), for the game's hint. A hint is one single step; group jumps cost
// exactly the single steps they replace, so a way's length in single steps is
// its cost in moves, and a shortest way in steps is a cheapest way in moves.
//
// Up to kDistanceTableMaxDisks disks the answer is exact: a breadth-first
// search from the goal over all 4^n positions keeps each position's distance
// modulo 3, in 2 bits (16 MiB at 13 disks). A single step can be taken back,
// so the distances of neighbours differ by at most one, and the residue alone
// tells which neighbour lies one step nearer the goal.
//
// Beyond that the hint follows the best known solution: a position on its
// path of single steps gets that path's next step, any other none.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/PuzzleState.h"
#include "solver/Position.h"

namespace pz::solver {

inline constexpr int kDistanceTableMaxDisks = 13;

// The position of disks 1..n of a game position (entry d the peg of disk d).
Position PositionOfPegs(const engine::Table& pos, int n);

class DistanceTable {
public:
    // Searches from the goal of n disks (0..kDistanceTableMaxDisks; any other
    // n gives an empty table). `cancelled`, when given, is read between the
    // search's layers; a search cut short gives an empty table.
    static DistanceTable Build(int n, const std::atomic<bool>* cancelled = nullptr);

    bool Empty() const { return m_n < 0; }
    int Disks() const { return m_n; }

    // The single step from x that brings it one step nearer the goal; none at
    // the goal or from an empty table.
    std::optional<Move> NextStep(Position x) const;

private:
    int Code(Position x) const { return static_cast<int>((m_codes[x >> 5] >> (2 * (x & 31))) & 3); }

    int m_n = -1;
    // 0 for a position not reached, else 1 + (distance mod 3); 32 positions a word.
    std::vector<std::uint64_t> m_codes;
};

class KnownPath {
public:
    // The path of the best known solution's single steps for n disks (0..32).
    explicit KnownPath(int n);

    int Disks() const { return m_n; }

    // The path's next step from x when x lies on it before its end; none otherwise.
    std::optional<Move> NextStep(Position x) const;

private:
    int m_n;
    std::vector<Move> m_steps;
    std::unordered_map<Position, std::size_t> m_stepFrom;  // position -> index of its step
};

}  // namespace pz::solver
