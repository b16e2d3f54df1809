// What one search of the exact solve is: where it starts, what it keeps, and
// the ways back it finds. Plain data, shared by the passes, the holders of
// the space and the store of their results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solver/PegPair.h"
#include "solver/Position.h"

namespace pz::solver {

// Full distances of the positions of k disks on one peg pair, by the mask of
// the disks on its higher peg; -1 for not reached.
using Distances = std::vector<std::int32_t>;

// Where a search starts: every position on `pair` whose table entry is
// reached, at that distance plus `offset`.
struct SeedTable {
    PegPair pair;
    Distances table;
    std::int32_t offset = 0;
};

// One search: its name (unique within a solve, a word of letters, digits
// and '-'), its seeds, and the pairs whose distances it keeps (distinct).
struct SearchSpec {
    std::string name;
    std::vector<SeedTable> seeds;
    std::vector<PegPair> keep;
};

// A position where a way back starts, at the distance the search kept for it.
struct WalkTarget {
    Position position;
    std::int32_t distance;
};

// A shortest way back from a target to a seed at its seed distance: the
// target first, the seed last, one single step apart each.
using Path = std::vector<Position>;

}  // namespace pz::solver
