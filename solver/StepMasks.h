// The block kernel's step rules as masks: a block is the 256 positions that
// share every disk but the four smallest, four pairs of mark words (disk 4 on
// peg 0..3), one cache line; each pair holds 64 positions, disks 1..3. Every
// step of disks 1..4 is a shift and a mask inside the block; a step of a larger
// disk moves a whole set of the block's positions into one other block. All
// inline, so that the kernel's loops see them whole.
#pragma once

#include <cstdint>

#include "solver/Position.h"

namespace pz::solver::block {

inline constexpr int kBlockBits = 8;
inline constexpr int kWordBits = 6;
inline constexpr int kInnerDisks = 3;

// In a pair of mark words, bit i is the position whose disks 1..3 stand on
// the pegs of the 2-bit fields of i. The mask of the positions whose pegs
// p1, p2, p3 of disks 1, 2, 3 satisfy ok(p1, p2, p3).
template <class Ok>
constexpr std::uint64_t InnerMask(Ok ok) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 64; ++i) {
        if (ok(static_cast<int>(i & 3), static_cast<int>((i >> 2) & 3),
               static_cast<int>((i >> 4) & 3))) {
            mask |= std::uint64_t{1} << i;
        }
    }
    return mask;
}

// Positions where disk d (1..3) may step one peg up (or down): no smaller
// disk stands on the peg it leaves or the one it reaches.
constexpr std::uint64_t StepMask(int d, int direction) {
    return InnerMask([d, direction](int p1, int p2, int p3) {
        const int pegs[3] = {p1, p2, p3};
        const int from = pegs[d - 1];
        const int to = from + direction;
        if (to < 0 || to > 3) return false;
        for (int s = 0; s < d - 1; ++s) {
            if (pegs[s] == from || pegs[s] == to) return false;
        }
        return true;
    });
}
inline constexpr std::uint64_t kUp[kInnerDisks] = {StepMask(1, 1), StepMask(2, 1), StepMask(3, 1)};
inline constexpr std::uint64_t kDown[kInnerDisks] = {StepMask(1, -1), StepMask(2, -1),
                                                     StepMask(3, -1)};
// Positions where disks 1..3 all keep off pegs j and j + 1, so that a larger
// disk (4 inside the block, 5.. to another block) can step between them.
inline constexpr std::uint64_t kBeside[3] = {
    InnerMask([](int p1, int p2, int p3) { return p1 > 1 && p2 > 1 && p3 > 1; }),
    InnerMask([](int p1, int p2, int p3) {
        return (p1 == 0 || p1 == 3) && (p2 == 0 || p2 == 3) && (p3 == 0 || p3 == 3);
    }),
    InnerMask([](int p1, int p2, int p3) { return p1 < 2 && p2 < 2 && p3 < 2; }),
};

// The step rules of a block, apart from how its words are fetched and marked.
// Of a block's positions (one mask per word pair, disk 4 on peg 0..3), those
// one step of disk 1, 2, 3 or 4 away, all in the same block: a disk of index
// d (1..3) moves the bit by 4^(d-1); disk 4 moves between word pairs p and
// p + 1 where disks 1..3 keep off both pegs.
struct BlockMasks {
    std::uint64_t pair[4];
};

// How many positions a block's masks hold (at most 256), by steps of plain
// arithmetic: no call where the processor has no bit count of its own, and
// once a block, beside the hundreds of operations of its expansion.
inline std::uint64_t CountPositions(const BlockMasks& m) {
    constexpr std::uint64_t k1 = 0x5555555555555555, k2 = 0x3333333333333333;
    constexpr std::uint64_t k4 = 0x0F0F0F0F0F0F0F0F, k8 = 0x00FF00FF00FF00FF;
    std::uint64_t nibbles[4];
    for (int p = 0; p < 4; ++p) {
        const std::uint64_t x = m.pair[p] - ((m.pair[p] >> 1) & k1);
        nibbles[p] = (x & k2) + ((x >> 2) & k2);  // up to 4 a nibble
    }
    const std::uint64_t a = nibbles[0] + nibbles[1];  // up to 8 a nibble
    const std::uint64_t b = nibbles[2] + nibbles[3];
    const std::uint64_t bytes = (a & k4) + ((a >> 4) & k4) + (b & k4) + ((b >> 4) & k4);
    const std::uint64_t halves = (bytes & k8) + ((bytes >> 8) & k8);  // up to 256 a half-word
    return (halves * 0x0001000100010001) >> 48;
}

inline std::uint64_t InsideSteps(std::uint64_t mask) {
    return ((mask & kUp[0]) << 1) | ((mask & kDown[0]) >> 1) | ((mask & kUp[1]) << 4) |
           ((mask & kDown[1]) >> 4) | ((mask & kUp[2]) << 16) | ((mask & kDown[2]) >> 16);
}

inline BlockMasks StepsInsideBlock(const BlockMasks& from) {
    const std::uint64_t* m = from.pair;
    const std::uint64_t up[3] = {m[0] & kBeside[0], m[1] & kBeside[1], m[2] & kBeside[2]};
    const std::uint64_t down[3] = {m[1] & kBeside[0], m[2] & kBeside[1], m[3] & kBeside[2]};
    return {{
        InsideSteps(m[0]) | down[0],
        InsideSteps(m[1]) | up[0] | down[1],
        InsideSteps(m[2]) | up[1] | down[2],
        InsideSteps(m[3]) | up[2],
    }};
}

// The steps of a disk larger than 4 out of a block, at most one per gap
// between neighbouring pegs j and j + 1: the smaller of the two top disks of
// disks 5..k there moves, into the block `target`. With them, the pegs that
// disks 5..k stand on, in the block and in each target: a kept position of
// a pair lies only where those are all pegs of the pair.
struct Crossings {
    unsigned gaps = 0;  // bit j: a crossing of gap j, into target[j]
    unsigned pegs = 0;  // bit p: some disk of 5..k stands on peg p
    std::uint64_t target[3];
    unsigned targetPegs[3];

    bool At(int j) const { return ((gaps >> j) & 1) != 0; }
};

// Written with a variable per peg, not arrays: over arrays, the compiler
// packed the pegs into vector registers by way of the stack, and each load
// waited for the stores before it, a sixth of the time of a search.
inline void FindCrossings(std::uint64_t block, Position outerLow, Crossings& c) {
    const Position y = block << kBlockBits;
    const Position lo = y & outerLow;
    const Position hi = (y >> 1) & outerLow;
    const Position on0 = outerLow & ~(lo | hi);
    const Position on1 = lo & ~hi;
    const Position on2 = hi & ~lo;
    const Position on3 = lo & hi;
    const unsigned pegs =
        (on0 != 0 ? 1U : 0U) | (on1 != 0 ? 2U : 0U) | (on2 != 0 ? 4U : 0U) | (on3 != 0 ? 8U : 0U);
    unsigned gaps = 0;
    // The top disk of a peg is the lowest bit of its mask.
    auto gap = [&](int j, Position onA, Position onB) {
        const Position a = onA & (0 - onA);
        const Position b = onB & (0 - onB);
        if ((a | b) == 0) return;
        // An empty peg's 0 wraps round to the largest. The disk leaves a
        // peg empty when it was the only one there.
        Position z;
        unsigned to;
        if (a - 1 < b - 1) {
            z = y + a;
            to = (pegs | 2U << j) & ~(onA == a ? 1U << j : 0U);
        } else {
            z = y - b;
            to = (pegs | 1U << j) & ~(onB == b ? 2U << j : 0U);
        }
        c.target[j] = z >> kBlockBits;
        c.targetPegs[j] = to;
        gaps |= 1U << j;
    };
    gap(0, on0, on1);
    gap(1, on1, on2);
    gap(2, on2, on3);
    c.gaps = gaps;
    c.pegs = pegs;
}

// The positions of a pair of mark words whose mark is value.
inline std::uint64_t LayerMask(const std::uint64_t* words, int value) {
    const std::uint64_t lo = words[0];
    const std::uint64_t hi = words[1];
    return ((value & 1) != 0 ? lo : ~lo) & ((value & 2) != 0 ? hi : ~hi);
}

// Marks the unreached positions among `want` in one pair of mark words;
// returns those it marked.
inline std::uint64_t MarkWords(std::uint64_t* words, std::uint64_t want, int value) {
    // Unreached positions hold 3 (both bits set), so writing a value only
    // clears the bits it lacks. Only the block's owner writes it.
    // Without a branch: all ones where the value's bit is 0.
    const auto lacksLow = static_cast<std::uint64_t>((value & 1) - 1);
    const auto lacksHigh = static_cast<std::uint64_t>((value >> 1 & 1) - 1);
    const std::uint64_t fresh = want & words[0] & words[1];
    words[0] &= ~(fresh & lacksLow);
    words[1] &= ~(fresh & lacksHigh);
    return fresh;
}

// The flag of a block listed in a layer of this distance's parity.
inline std::uint8_t ParityFlag(std::int32_t distance) {
    return static_cast<std::uint8_t>(1U << (distance & 1));
}

}  // namespace pz::solver::block
