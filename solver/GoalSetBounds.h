// Lower bounds on the distance from a position of k disks to a goal set:
// the positions whose every disk stands on one of two pegs.
//
// Taking disks away never makes a step illegal (a disk may step when no
// smaller disk stands on its peg or its target), so the distance of some of
// the disks alone to their part of the set is a lower bound; and as each step
// moves one disk, the bounds of disjoint groups of disks add. The disks are
// grouped from the largest down, `widest` to a group (the last group takes
// what is left), and each group's distances are read from a table of its
// size: one byte a position of the group, 4^size bytes, found once by a
// breadth-first search from the set. A distance above 255 is kept as 255,
// which only loosens the bound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "solver/PegPair.h"
#include "solver/Position.h"

namespace pz::solver {

class GoalSetBounds {
public:
    // 4^14 bytes, 256 MiB, a table.
    static constexpr int kWidest = 14;
    // What a distance too large for a byte is kept as.
    static constexpr std::uint8_t kSaturated = 255;

    // Searches the tables for the set of positions of k disks on `pegs`.
    // 0 <= k <= 31, 1 <= widest <= 16.
    GoalSetBounds(int k, PegPair pegs, int widest = kWidest);

    // A bound on the steps from x (k disks) to the set: never above the distance.
    int At(Position x) const {
        int bound = 0;
        for (const Group& g : m_groups) bound += m_tables[g.size][(x >> g.shift) & g.mask];
        return bound;
    }

    // The least bound of the positions that have x's pegs for disks free + 1
    // to k, whatever disks 1 to free stand on: a bound for all of them at
    // once, such as a block of the search (free = 4) or a slice of it (all
    // but the largest disks free).
    int Least(Position x, int free) const {
        int bound = 0;
        for (const Group& g : m_groups) {
            const int inGroup = std::clamp(free - g.shift / 2, 0, g.size);
            // A group free of all its disks may stand on the set: 0.
            if (inGroup == g.size) continue;
            const std::vector<std::uint8_t>& t =
                inGroup == 0 ? m_tables[g.size] : m_least[g.size][inGroup];
            bound += t[((x >> g.shift) & g.mask) >> (2 * inGroup)];
        }
        return bound;
    }

    // Least(x, 4) of every block of 256 positions (disks 1 to 4 free), by
    // block, kept in a byte (a larger bound as 255).
    std::vector<std::uint8_t> BlockLeast() const;
    int disks() const { return m_k; }
    PegPair pegs() const { return m_pegs; }
    int widest() const { return m_widest; }
    // The tables' bytes.
    std::uint64_t bytes() const;
    // The same before they are made.
    static std::uint64_t PlannedBytes(int k, int widest = kWidest);

    // The distances of every position of `disks` disks to the set of them on
    // `pegs`, by position, saturated at kSaturated.
    static std::vector<std::uint8_t> DistanceTable(int disks, PegPair pegs);

    // Kept beside a solve's checkpoints (docs/checkpoint-format.md):
    // "n<n>-goal-<low><high>.bounds" in dir.
    static std::string FileIn(const std::string& dir, int n, PegPair pegs);
    // Writes the tables for a solve of n disks. Throws CheckpointError.
    void Save(const std::string& path, int n) const;
    // The tables in path when they are whole and those of this n, k, pegs
    // and widest; none otherwise (missing, cut short, damaged or another's).
    static std::optional<GoalSetBounds> Load(const std::string& path, int n, int k, PegPair pegs,
                                             int widest = kWidest);
    // Read from dir when they are there and whole, else searched and, with a
    // dir, written there; without a dir only searched.
    static GoalSetBounds LoadOrSearch(const std::string& dir, int n, int k, PegPair pegs,
                                      int widest = kWidest);

private:
    GoalSetBounds(int k, PegPair pegs, int widest, bool search);
    struct Group {
        int size;            // disks in the group
        int shift;           // of its smallest disk's bits in a position
        std::uint64_t mask;  // of its bits, shifted down
    };
    // The sizes of the tables, each once, smallest first.
    std::vector<int> TableSizes() const;
    // The tables of least bounds from the tables.
    void MakeLeast();

    int m_k;
    PegPair m_pegs;
    int m_widest;
    std::vector<Group> m_groups;
    // By group size; only the sizes of m_groups are filled.
    std::vector<std::vector<std::uint8_t>> m_tables;
    // By group size and the count f of its smallest disks left free: the
    // least of its table over those, by the pegs of the others (4^(size - f)).
    std::vector<std::vector<std::vector<std::uint8_t>>> m_least;
};

}  // namespace pz::solver
