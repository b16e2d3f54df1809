// What the exact search must expand to prove the minimum of n disks, counted
// with plain breadth-first searches of full distances (2 bytes a position,
// one thread) over the positions of the n - 1 smaller disks, as a share of
// the 2 * 4^(n-1) positions with disk n on peg 0 or 1:
// - today's passes: pass 1 until the nearest A rules out the rest of the
//   bound, pass 2 until no pair of B and mirror B can beat the best pair;
// - the meeting in the middle: pass 1 to R - 1 (R half the bound rounded
//   up), then pass 2 and pass 3 in lock step until they meet;
// - the same with pass 1 pruned by h_A and pass 2 by h_B, position by
//   position, or a block of 256 positions (disks 1 to 4) at a time by the
//   least bound of the block.
// The bound is the hop plan's count, as pz-solve gives it. The time of each
// row is that of these plain searches, not the engine's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PlainSearch.h"
#include "solver/GoalSetBounds.h"
#include "solver/HopPlanner.h"
#include "solver/PegPair.h"
#include "solver/Position.h"

namespace {

using pz::solver::GoalSetBounds;
using pz::solver::Meeting;
using pz::solver::PegPair;
using pz::solver::PlainSearch;
using pz::solver::Position;
using pz::solver::SolverSteps;
using pz::solver::ThreePassMeeting;

constexpr PegPair kRight{2, 3};
constexpr PegPair kEnds{0, 3};

std::vector<Position> OnPair(PegPair pair, int k) {
    std::vector<Position> out;
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << k); ++mask)
        out.push_back(pz::solver::TwoPegPosition(pair, mask, k));
    return out;
}

Meeting TodaysPasses(int n, int bound) {
    const int k = n - 1;
    PlainSearch<SolverSteps> first(k, {{0, 0}});
    int nearestA = -1;
    for (bool more = true; more;) {
        more = first.Next();
        for (const Position x : first.layer()) {
            if (nearestA < 0 && pz::solver::TwoPegMask(kRight, x, k) != pz::solver::kNotOnPair)
                nearestA = first.at();
        }
        if (nearestA >= 0 && first.at() >= bound - 3 - nearestA) break;
    }
    PlainSearch<SolverSteps> second(k);
    for (const Position a : OnPair(kRight, k)) {
        if (first[a] >= 0) second.Seed(a, first[a]);
    }
    const std::vector<Position> ends = OnPair(kEnds, k);
    Meeting out;
    for (bool more = true; more;) {
        more = second.Next();
        int best = -1;
        int nearest = -1;
        for (const Position b : ends) {
            const int fb = second[b];
            const int fm = second[pz::solver::Mirror(b, k)];
            if (fb >= 0 && (nearest < 0 || fb < nearest)) nearest = fb;
            if (fb >= 0 && fm >= 0 && (best < 0 || fb + fm < best)) best = fb + fm;
        }
        if (best >= 0 && best <= second.at() + 1 + nearest) {
            out.minimum = 3 + best;
            break;
        }
    }
    out.expanded[0] = first.expanded();
    out.expanded[1] = second.expanded();
    return out;
}

// Arguments: n; the way (0 today's passes, 1 the meeting, 2 with the
// bounds by position, 3 by block); the most disks a table of the bounds
// holds. A table of 14 disks is exact up to 15 disks; a narrower one shows
// what the rest's table loses from 16 disks on (18 disks: 14 of the 17 in
// the wide table, the other 3 in the rest's).
void BM_ExpandedShare(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int way = static_cast<int>(state.range(1));
    const int widest = static_cast<int>(state.range(2));
    const int count = static_cast<int>(pz::solver::HopCost(n));
    std::optional<GoalSetBounds> toA, toB;
    if (way >= 2) {
        toA.emplace(n - 1, kRight, widest);
        toB.emplace(n - 1, kEnds, widest);
    }
    // By position, or by the least bound of the position's block of 256.
    const auto bound = [way](const GoalSetBounds& b) {
        return [&b, way](Position x) { return way == 2 ? b.At(x) : b.Least(x, 4); };
    };
    Meeting c;
    for (auto _ : state) {
        if (way == 0) {
            c = TodaysPasses(n, count);
        } else if (way == 1) {
            c = ThreePassMeeting<SolverSteps>(n, count);
        } else {
            c = ThreePassMeeting<SolverSteps>(n, count, bound(*toA), bound(*toB));
        }
        benchmark::DoNotOptimize(c.minimum);
    }
    const auto share = [n](std::uint64_t positions) {
        return static_cast<double>(positions) /
               static_cast<double>(std::uint64_t{2} << (2 * (n - 1)));
    };
    state.counters["minimum"] = c.minimum;
    state.counters["share"] = share(c.expanded[0] + c.expanded[1] + c.expanded[2]);
    for (int pass = 0; pass < 3; ++pass)
        state.counters["pass" + std::to_string(pass + 1)] = share(c.expanded[pass]);
}

BENCHMARK(BM_ExpandedShare)
    ->ArgsProduct({{12, 13, 14, 15}, {0, 1, 2, 3}, {14}})
    ->ArgsProduct({{15}, {2}, {10, 11, 12, 13}})
    ->Args({13, 2, 9})
    ->Args({14, 2, 10})
    ->Args({15, 3, 11})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
