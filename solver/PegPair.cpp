#include "solver/PegPair.h"

namespace pz::solver {

namespace {

// Gathers the bits of `bits` found at the low bit of each field into a
// compact mask, disk 1 in bit 0.
std::uint64_t CompactFields(Position bits, int k) {
    std::uint64_t mask = 0;
    for (int d = 0; d < k; ++d) mask |= ((bits >> (2 * d)) & 1) << d;
    return mask;
}

}  // namespace

Position TwoPegPosition(PegPair pair, std::uint64_t mask, int k) {
    Position x = 0;
    for (int d = 1; d <= k; ++d) x = WithPeg(x, d, ((mask >> (d - 1)) & 1) ? pair.high : pair.low);
    return x;
}

std::uint64_t TwoPegMask(PegPair pair, Position x, int k) {
    const Position low = LowBits(k);
    const Position onHigh = FieldsEqual(x, low, pair.high);
    if ((FieldsEqual(x, low, pair.low) | onHigh) != low) return kNotOnPair;
    return CompactFields(onHigh, k);
}

}  // namespace pz::solver
