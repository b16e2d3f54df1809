// Hop plans in use: a plan walked phase by phase, to price it and check its
// rules (PlanCost) or to expand it into single steps (HopMoves: each hop by
// its own row of the committed table, mirrored for 3->0; each line phase by
// walking the three-peg path from one rank to the other).
#include "solver/HopPlanner.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace pz::solver {
namespace {

// A row as the committed table writes it: each line phase's places as a
// string of peg digits.
struct TableRow {
    int n;
    HopSizes hops;
    std::array<const char*, kLinePhases> at;
};

constexpr TableRow kTable[] = {
#include "solver/HopTable.inc"
};

Pegs PegsOf(const char* digits) {
    Pegs pegs;
    for (const char* c = digits; *c != '\0'; ++c) pegs.push_back(*c - '0');
    return pegs;
}

// Hop i carries the tower of disks 1..h to its end peg; false when one of
// them was not on the peg it starts from.
bool CarryTower(Pegs& pegs, int i, int h) {
    bool ok = true;
    for (int d = 1; d <= h; ++d) {
        if (pegs[d - 1] != HopFrom(i)) ok = false;
        pegs[d - 1] = HopTo(i);
    }
    return ok;
}

// The disks that move in line phase i after a hop of h disks, largest first:
// every larger disk that is not under the tower.
std::vector<int> LineDisks(const Pegs& pegs, int i, int h) {
    std::vector<int> line;
    for (int d = static_cast<int>(pegs.size()); d > h; --d)
        if (pegs[d - 1] != HopTo(i)) line.push_back(d);
    return line;
}

// The rank of the line disks' places along the three-peg path.
std::int64_t LineRank(const Pegs& pegs, const std::vector<int>& line, int tower) {
    std::int64_t rank = 0;
    bool reversed = false;
    for (const int d : line) {  // largest first
        const int place = LinePlace(pegs[d - 1], tower);
        rank = 3 * rank + (reversed ? 2 - place : place);
        if (place == 1) reversed = !reversed;
    }
    return rank;
}

// The steps of line phase i from `start`, or -1 when a disk off the line
// moved or a line disk ends off the line.
std::int64_t PhaseCost(const HopPlan& plan, int i, const Pegs& start,
                       const std::vector<int>& line) {
    const Pegs& end = plan.at[i];
    if (end.size() != start.size()) return -1;
    for (int d = 1; d <= plan.n; ++d) {
        const bool moves = std::find(line.begin(), line.end(), d) != line.end();
        const int peg = end[d - 1];
        if (peg < 0 || peg > 3) return -1;
        if (!moves && peg != start[d - 1]) return -1;
        if (moves && peg == HopTo(i)) return -1;
    }
    return std::llabs(LineRank(end, line, HopTo(i)) - LineRank(start, line, HopTo(i)));
}

// Appends the steps that take the line disks from `pegs` to their places in
// `goal`, and moves them there in `pegs`.
void AppendLineWalk(std::vector<Move>& out, Pegs& pegs, const Pegs& goal,
                    const std::vector<int>& line, int tower) {
    const std::int64_t from = LineRank(pegs, line, tower);
    const std::int64_t to = LineRank(goal, line, tower);
    const bool up = to > from;
    for (std::int64_t r = from; r != to; r += up ? 1 : -1) {
        // One step along the path moves the smallest disk whose digit can
        // still go that way; the digits below it wrap round without moving.
        int mover = 0;
        int direction = 0;
        bool reversed = false;
        for (const int d : line) {
            const int place = LinePlace(pegs[d - 1], tower);
            const int digit = reversed ? 2 - place : place;
            if (up ? digit < 2 : digit > 0) {
                mover = d;
                direction = (up != reversed) ? 1 : -1;
            }
            if (place == 1) reversed = !reversed;
        }
        const int peg = pegs[mover - 1];
        out.push_back({mover, peg, peg + direction});
        pegs[mover - 1] = peg + direction;
    }
}

// Appends the steps of the committed plan for n disks from end peg `from`.
void AppendHop(std::vector<Move>& out, int n, int from) {
    if (n <= 0) return;
    const HopPlan& plan = CommittedHopPlans().at(static_cast<std::size_t>(n) - 1);
    const std::size_t begin = out.size();
    Pegs pegs(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < kHops; ++i) {
        AppendHop(out, plan.hops[i], HopFrom(i));
        CarryTower(pegs, i, plan.hops[i]);
        if (i == kLinePhases) break;
        AppendLineWalk(out, pegs, plan.at[i], LineDisks(pegs, i, plan.hops[i]), HopTo(i));
        pegs = plan.at[i];
    }
    // The plan goes from 0 to 3; the other way is its mirror image.
    if (from == 3) {
        for (std::size_t m = begin; m < out.size(); ++m) {
            out[m].from = 3 - out[m].from;
            out[m].to = 3 - out[m].to;
        }
    }
}

}  // namespace

std::int64_t PlanCost(const HopPlan& plan, const std::vector<std::int64_t>& towerCost) {
    if (plan.n < 1 || plan.n > kHopMaxDisks) return -1;
    for (const int h : plan.hops)
        if (h < 0 || h >= plan.n || h >= static_cast<int>(towerCost.size())) return -1;
    Pegs pegs(static_cast<std::size_t>(plan.n), 0);
    std::int64_t cost = 0;
    for (int i = 0; i < kHops; ++i) {
        const int h = plan.hops[i];
        cost += towerCost[static_cast<std::size_t>(h)];
        if (!CarryTower(pegs, i, h)) return -1;
        if (i == kLinePhases)
            return std::all_of(pegs.begin(), pegs.end(), [](int peg) { return peg == 3; }) ? cost
                                                                                           : -1;
        const std::int64_t steps = PhaseCost(plan, i, pegs, LineDisks(pegs, i, h));
        if (steps < 0) return -1;
        cost += steps;
        pegs = plan.at[i];
    }
    return cost;
}

const std::vector<HopPlan>& CommittedHopPlans() {
    static const std::vector<HopPlan> plans = [] {
        std::vector<HopPlan> rows;
        // The costs are not in the table: they follow from the places.
        std::vector<std::int64_t> towerCost{0};
        for (const TableRow& row : kTable) {
            HopPlan plan{row.n, row.hops, {}, -1};
            for (int i = 0; i < kLinePhases; ++i) plan.at[i] = PegsOf(row.at[i]);
            plan.cost = PlanCost(plan, towerCost);
            if (plan.cost < 0) throw std::logic_error("a committed hop plan breaks its rules");
            towerCost.push_back(plan.cost);
            rows.push_back(std::move(plan));
        }
        return rows;
    }();
    return plans;
}

std::int64_t HopCost(int n) {
    if (n <= 0) return 0;
    return CommittedHopPlans().at(static_cast<std::size_t>(n) - 1).cost;
}

std::vector<Move> HopMoves(int n, int from) {
    std::vector<Move> out;
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, HopCost(n))));
    AppendHop(out, n, from);
    return out;
}

std::vector<Move> LineWalk(const Pegs& start, const Pegs& goal, const std::vector<int>& line,
                           int tower) {
    std::vector<Move> out;
    Pegs pegs = start;
    AppendLineWalk(out, pegs, goal, line, tower);
    return out;
}

}  // namespace pz::solver
