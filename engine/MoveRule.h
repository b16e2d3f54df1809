// The move rule: which group moves are allowed and what they cost. It is the
// one place that decides; play, the record loader and every tool ask it
// through PuzzleState::ApplyGroupMove, whose body is in MoveRule.cpp.
//
// The group is the set of marked disks among 1..n; k is the largest of them
// and s is the peg k stands on. A move of the group to peg t:
//   - is refused when a smaller disk outside the group stands on any peg from
//     s to t (larger disks and group members never block);
//   - one peg away: only a single disk may step, for 1 move;
//   - two pegs away: a group of m disks jumps for 3^m - 1 moves;
//   - three pegs away: a group of m disks jumps for m_best[m] moves;
//   - is refused when it would bring the counter to the limit or past it
//     (a step may reach the limit exactly).
// The rule never asserts: game records hand it whatever a file holds.
#pragma once

#include "engine/PuzzleState.h"

namespace pz::engine {

// The largest marked disk among 1..n, 0 when none is marked.
int LargestMarkedDisk(const PuzzleState& s, int n);

}  // namespace pz::engine
