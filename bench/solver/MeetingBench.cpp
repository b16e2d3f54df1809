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

#include "solver/GoalSetBounds.h"
#include "solver/HopPlanner.h"
#include "solver/PegPair.h"
#include "solver/Position.h"

namespace {

using pz::solver::GoalSetBounds;
using pz::solver::PegPair;
using pz::solver::Position;

constexpr PegPair kRight{2, 3};
constexpr PegPair kEnds{0, 3};

// Layer by layer from seeds at their distances (more may come while it
// runs), expanding what `expand` lets through.
class Layers {
public:
    using Expand = std::function<bool(Position, int)>;

    explicit Layers(int k)
        : m_k(k), m_low(pz::solver::LowBits(k)), m_distance(std::size_t{1} << (2 * k), -1) {}

    void Seed(Position x, int d) { m_seeds.push_back({x, d}); }

    // The next layer: the steps from this one and the seeds of its distance.
    void Next(const Expand& expand) {
        std::vector<std::uint32_t> next;
        for (const std::uint32_t x : m_layer) {
            if (expand && !expand(x, m_at)) continue;
            ++m_expanded;
            Position out[3];
            const int count = pz::solver::SingleSteps(x, m_low, out);
            for (int i = 0; i < count; ++i) {
                if (m_distance[out[i]] >= 0) continue;
                m_distance[out[i]] = static_cast<std::int16_t>(m_at + 1);
                next.push_back(static_cast<std::uint32_t>(out[i]));
            }
        }
        ++m_at;
        for (const auto& [x, d] : m_seeds) {
            if (d != m_at || m_distance[x] >= 0) continue;
            m_distance[x] = static_cast<std::int16_t>(d);
            next.push_back(static_cast<std::uint32_t>(x));
        }
        m_layer.swap(next);
    }

    int at() const { return m_at; }
    int operator[](Position x) const { return m_distance[x]; }
    const std::vector<std::uint32_t>& layer() const { return m_layer; }
    std::uint64_t expanded() const { return m_expanded; }
    bool Pending() const {
        return !m_layer.empty() || std::any_of(m_seeds.begin(), m_seeds.end(),
                                               [&](const auto& s) { return s.second > m_at; });
    }

private:
    int m_k;
    Position m_low;
    std::vector<std::int16_t> m_distance;
    std::vector<std::pair<Position, int>> m_seeds;
    std::vector<std::uint32_t> m_layer;
    int m_at = -1;
    std::uint64_t m_expanded = 0;
};

std::vector<Position> OnPair(PegPair pair, int k) {
    std::vector<Position> out;
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << k); ++mask)
        out.push_back(pz::solver::TwoPegPosition(pair, mask, k));
    return out;
}

struct Counted {
    int minimum = -1;
    std::uint64_t expanded = 0;
    std::uint64_t passes[3] = {0, 0, 0};  // of them, by pass
};

Counted TodaysPasses(int n, int bound) {
    const int k = n - 1;
    Layers first(k);
    first.Seed(0, 0);
    int nearestA = -1;
    while (true) {
        first.Next({});
        for (const std::uint32_t x : first.layer()) {
            if (nearestA < 0 && pz::solver::TwoPegMask(kRight, x, k) != pz::solver::kNotOnPair)
                nearestA = first.at();
        }
        if ((nearestA >= 0 && first.at() >= bound - 3 - nearestA) || !first.Pending()) break;
    }
    Layers second(k);
    for (const Position a : OnPair(kRight, k)) {
        if (first[a] >= 0) second.Seed(a, first[a]);
    }
    const std::vector<Position> ends = OnPair(kEnds, k);
    Counted out;
    while (true) {
        second.Next({});
        int best = -1;
        int nearest = -1;
        for (const Position b : ends) {
            const int fb = second[b];
            const int fm = second[pz::solver::Mirror(b, k)];
            if (fb >= 0 && (nearest < 0 || fb < nearest)) nearest = fb;
            if (fb >= 0 && fm >= 0 && (best < 0 || fb + fm < best)) best = fb + fm;
        }
        if ((best >= 0 && best <= second.at() + 1 + nearest) || !second.Pending()) {
            out.minimum = 3 + best;
            break;
        }
    }
    out.expanded = first.expanded() + second.expanded();
    out.passes[0] = first.expanded();
    out.passes[1] = second.expanded();
    return out;
}

// How the bounds prune: not at all, position by position, or by blocks.
enum class Prune { None, Positions, Blocks };

Counted Meeting(int n, int bound, Prune prune, const GoalSetBounds* toA, const GoalSetBounds* toB) {
    const int k = n - 1;
    const int r = (bound + 1) / 2;
    const auto h = [prune](const GoalSetBounds* b, Position x) {
        return prune == Prune::Positions ? b->At(x) : b->Least(x, 4);
    };
    Layers first(k);
    first.Seed(0, 0);
    while (first.at() < r - 1 && first.Pending())
        first.Next(
            [&](Position x, int g) { return prune == Prune::None || g + h(toA, x) <= r - 1; });
    Layers second(k);
    for (const Position a : OnPair(kRight, k)) {
        if (first[a] >= 0) second.Seed(a, first[a]);
    }
    Layers third(k);
    const std::vector<Position> ends = OnPair(kEnds, k);
    int leastAtB = -1;
    Counted out;
    for (int layer = 1; layer <= r; ++layer) {
        second.Next([&](Position x, int f) {
            return prune == Prune::None ||
                   3 + f + h(toB, x) + (leastAtB >= 0 ? leastAtB : f) <= bound;
        });
        for (const Position b : ends) {
            if (layer >= 2 && second[pz::solver::Mirror(b, k)] == layer - 2)
                third.Seed(b, layer - 1);
        }
        third.Next({});
        for (const std::uint32_t y : second.layer()) {
            if (leastAtB < 0 && pz::solver::TwoPegMask(kEnds, y, k) != pz::solver::kNotOnPair)
                leastAtB = second[y];
        }
        bool any = false;
        bool odd = false;
        for (const std::uint32_t y : second.layer()) {
            any = any || third[y] >= 0;
            odd = odd || (third[y] >= 0 && third[y] == layer - 2);
        }
        for (const std::uint32_t y : third.layer()) {
            any = any || second[y] >= 0;
            odd = odd || (second[y] >= 0 && second[y] == layer - 2);
        }
        if (any) {
            out.minimum = odd ? 2 * layer - 1 : 2 * layer;
            break;
        }
    }
    out.expanded = first.expanded() + second.expanded() + third.expanded();
    out.passes[0] = first.expanded();
    out.passes[1] = second.expanded();
    out.passes[2] = third.expanded();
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
    const int bound = static_cast<int>(pz::solver::HopCost(n));
    std::optional<GoalSetBounds> toA, toB;
    if (way >= 2) {
        toA.emplace(n - 1, kRight, widest);
        toB.emplace(n - 1, kEnds, widest);
    }
    Counted c;
    for (auto _ : state) {
        switch (way) {
        case 0: c = TodaysPasses(n, bound); break;
        case 1: c = Meeting(n, bound, Prune::None, nullptr, nullptr); break;
        case 2: c = Meeting(n, bound, Prune::Positions, &*toA, &*toB); break;
        default: c = Meeting(n, bound, Prune::Blocks, &*toA, &*toB); break;
        }
        benchmark::DoNotOptimize(c.minimum);
    }
    const auto share = [n](std::uint64_t positions) {
        return static_cast<double>(positions) /
               static_cast<double>(std::uint64_t{2} << (2 * (n - 1)));
    };
    state.counters["minimum"] = c.minimum;
    state.counters["share"] = share(c.expanded);
    for (int pass = 0; pass < 3; ++pass)
        state.counters["pass" + std::to_string(pass + 1)] = share(c.passes[pass]);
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
