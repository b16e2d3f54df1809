// Best known solutions from hops of the top tower.
//
// A tower of the h smallest disks can cross from one end peg to the other
// whatever the larger disks do (they never hinder a smaller one), for the
// cost of the best known solution for h disks. While such a tower stands on
// an end peg, the larger disks that are not under it move on the other three
// pegs, which form a line: the positions of m disks on three pegs in a line
// lie on one path of 3^m positions (the linear three-peg recursion visits
// them all in order), so the distance between two of them is the difference
// of their ranks along that path.
//
// A plan is five hops, 0->3, 3->0, 0->3, 3->0, 0->3, each of the h_i smallest
// disks, with a line phase between two hops. The plan of n disks is the hop
// sizes and where every disk stands when each line phase ends; its cost is
// the hops' costs plus the four rank differences.
//
// Two jobs, in two files. Finding plans (HopPlanner.cpp): for given hop sizes
// the best places are found exactly by a dynamic programme over the disks
// from the largest down, which carries for every line phase the orientation
// of the path at that disk and, once the two ranks differ, the sign of the
// difference and how many of the phase's disks are still to come (the weight
// of each later digit); the hop sizes come from a local search. Its results
// are committed as a table (pz-hop-table writes it). Using plans
// (HopExpansion.cpp): each committed row is priced and checked when first
// read, and expanded into single steps on demand.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "solver/Position.h"

namespace pz::solver {

inline constexpr int kHopMaxDisks = 32;
inline constexpr int kHops = 5;
inline constexpr int kLinePhases = kHops - 1;

using HopSizes = std::array<int, kHops>;

// Where the disks stand: the peg (0..3) of disk d at index d - 1.
using Pegs = std::vector<int>;

struct HopPlan {
    int n = 0;
    HopSizes hops{};
    // at[i]: where the disks stand when line phase i ends.
    std::array<Pegs, kLinePhases> at{};
    std::int64_t cost = -1;  // -1: these hop sizes admit no plan
};

// Hop i carries its tower from end peg HopFrom(i) to HopTo(i); line phase i
// follows hop i and keeps off the peg that tower stands on, HopTo(i).
constexpr int HopFrom(int i) { return i % 2 == 0 ? 0 : 3; }
constexpr int HopTo(int i) { return 3 - HopFrom(i); }

// A peg's place (0..2) along the line of the three pegs other than end peg
// `tower`, and the peg at a place.
constexpr int LinePlace(int peg, int tower) { return tower == 0 ? peg - 1 : peg; }
constexpr int LinePeg(int place, int tower) { return tower == 0 ? place + 1 : place; }

// ---- Using plans (HopExpansion.cpp) ----

// The cost of a plan from its hop sizes and places: the hops' costs
// (towerCost[h] for a hop of h disks) and the line phases' rank differences;
// -1 when the places break the rules (a hop's tower not all on its peg, a
// disk moving in a phase it must sit out, a line disk ending on the tower's
// peg, a disk not home at the end).
std::int64_t PlanCost(const HopPlan& plan, const std::vector<std::int64_t>& towerCost);

// The committed table, rows for n = 1..kHopMaxDisks.
const std::vector<HopPlan>& CommittedHopPlans();

// Cost of the committed plan for n disks (0..kHopMaxDisks).
std::int64_t HopCost(int n);

// The single steps of the committed plan for a tower of n disks from end peg
// `from` to the other end (from 0 or 3).
std::vector<Move> HopMoves(int n, int from = 0);

// The single steps of the line phase that takes the disks in `line` (largest
// first) from their pegs in `start` to those in `goal` along the three-peg
// path on the pegs other than end peg `tower`.
std::vector<Move> LineWalk(const Pegs& start, const Pegs& goal, const std::vector<int>& line,
                           int tower);

// ---- Finding plans (HopPlanner.cpp) ----

// The best places for the line phases of n disks with the given hop sizes,
// by the dynamic programme. towerCost[h] is the cost of a hop of h disks, for
// every h < n.
HopPlan PlanLinePhases(int n, const HopSizes& hops, const std::vector<std::int64_t>& towerCost);

// The plans for 1..maxDisks, each from a local search over hop sizes that
// starts from the cheapest sizes for the one before: what the table's
// generator writes.
std::vector<HopPlan> GenerateHopPlans(int maxDisks);

}  // namespace pz::solver
