// Positions whose disks all stand on two pegs: the ones the exact search keeps
// full distances for, told by the mask of the disks on the higher peg.
#pragma once

#include <cstdint>

#include "solver/Position.h"

namespace pz::solver {

// Two pegs, the lower first. A position of k disks on them is told by the
// mask of the disks on the higher one (disk 1 in bit 0).
struct PegPair {
    int low;
    int high;
};

inline constexpr std::uint64_t kNotOnPair = ~std::uint64_t{0};
Position TwoPegPosition(PegPair pair, std::uint64_t mask, int k);
// The mask of x on the pair, or kNotOnPair when a disk stands elsewhere.
std::uint64_t TwoPegMask(PegPair pair, Position x, int k);

// Low-bit mask of the fields of x (those set in `low`) equal to peg.
inline Position FieldsEqual(Position x, Position low, int peg) {
    const Position y = x ^ (low * static_cast<Position>(peg));
    return low & ~(y | (y >> 1));
}

}  // namespace pz::solver
