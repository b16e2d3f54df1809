// The meeting in the middle of the exact search's second phase, the largest
// disk n on peg 1: a search from every position A (on pegs 2 and 3, at its
// distance from the start: the first pass's) gives 1 + F, the distance from
// the start of the whole position; a search seen from the goal, from every
// position B (on pegs 0 and 3) at 1 + F of its mirror, gives 1 + G, its
// distance to the goal (by the mirror that maps peg p to 3 - p, start to goal).
// Taken in lock step, layer L of each after layer L - 1 of both, the first
// position both reach is the middle of a shortest solution: of 2L - 1 moves
// when one of them reached it a layer before, else of 2L. The first pass need
// go no deeper than R - 1, this phase no further than R, for R half of a
// known solution's moves rounded up: with no meeting by then there is no
// solution within that count.
#pragma once

#include <functional>
#include <optional>

#include "solver/LayeredSearch.h"
#include "solver/SearchSpec.h"

namespace pz::solver {

struct MeetingSpec {
    PegPair right;     // the pair of the positions A
    Distances toA;     // their distances from the start, by mask (-1: not reached)
    PegPair ends;      // the pair of the positions B
    std::int32_t last; // R: the last layer that may meet
    // Asked after both searches formed layer t; true ends the meeting
    // unfinished.
    std::function<bool(std::int32_t)> stop;
};

// A shortest solution found by the meeting: minimum = 3 + sum, sum = F(B) +
// F(mirror B) of the B it passes; the way from B back to its A (B first) and
// from mirror B back to its A, and those two A at their distances.
struct MeetingFound {
    std::int64_t sum = 0;
    Path fromB;
    Path fromMirrorB;
    WalkTarget a1;
    WalkTarget a2;
};

// The two searches in lock step on `forward` and `goal`, two engines of the
// same k disks over one process; nothing when they do not meet by spec.last
// or spec.stop ended them.
// Their marks are left as the searches end.
std::optional<MeetingFound> MeetInLockStep(int k, LayeredSearch& forward, LayeredSearch& goal,
                                           const MeetingSpec& spec);

}  // namespace pz::solver
