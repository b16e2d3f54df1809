// One pass of the exact search over every position of the n - 1 smaller
// disks (4^(n-1) of them), beside the plain way: one thread, a 2-byte
// distance per position, the same frontier lists. Each reports positions per
// second and bytes per position; compare the two rows of one n. And one
// search as a slice of a larger space searches: seeded at every position on
// one peg pair at once, at many distances, keeping two other pairs. And the
// table of a goal-set bound, one byte a position, beside the pass over as
// many positions (GoalSetTable/d beside LayeredPass/d+1/1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "solver/GoalSetBounds.h"
#include "solver/LayeredSearch.h"
#include "solver/Position.h"

namespace {

using pz::solver::LayeredSearch;
using pz::solver::Position;

void SetCounters(benchmark::State& state, std::uint64_t positions, std::uint64_t bytes) {
    state.counters["positions/s"] = benchmark::Counter(
        static_cast<double>(positions), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/position"] = static_cast<double>(bytes) / static_cast<double>(positions);
}

void BM_LayeredPass(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0)) - 1;
    LayeredSearch search(k, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        search.Run({{0, 0}}, {{2, 3}}, {}, true);
        benchmark::DoNotOptimize(search.MarkOf(pz::solver::Tower(k, 3)));
    }
    SetCounters(state, search.reached(), search.peakBytes());
    state.counters["threads"] = search.threads();
}

void BM_PlainPass(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0)) - 1;
    const std::uint64_t positions = std::uint64_t{1} << (2 * k);
    const Position low = pz::solver::LowBits(k);
    std::uint64_t peak = 0;
    std::uint64_t reached = 0;
    for (auto _ : state) {
        std::vector<std::uint16_t> dist(positions, 0xFFFF);
        std::vector<Position> frontier{0};
        std::vector<Position> next;
        dist[0] = 0;
        reached = 1;
        for (std::uint16_t d = 1; !frontier.empty(); ++d) {
            next.clear();
            for (const Position x : frontier) {
                Position steps[3];
                const int count = pz::solver::SingleSteps(x, low, steps);
                for (int i = 0; i < count; ++i) {
                    if (dist[steps[i]] != 0xFFFF) continue;
                    dist[steps[i]] = d;
                    next.push_back(steps[i]);
                }
            }
            reached += next.size();
            peak = std::max<std::uint64_t>(
                peak, dist.size() * sizeof(std::uint16_t) +
                          (frontier.capacity() + next.capacity()) * sizeof(Position));
            frontier.swap(next);
        }
        benchmark::DoNotOptimize(dist.data());
    }
    SetCounters(state, reached, peak);
}

// The seeds of a slice: the distances of every position of k disks on pegs
// 0 and 1 from the tower on peg 0, as the slice before would pass them on.
// Searched once, outside the timing.
std::vector<LayeredSearch::Seed> SliceSeeds(int k, LayeredSearch& search) {
    const pz::solver::PegPair entry{0, 1};
    search.Run({{0, 0}}, {entry});
    std::vector<LayeredSearch::Seed> seeds;
    for (std::uint64_t mask = 0; mask < search.TwoPegCount(); ++mask) {
        const std::int32_t d = search.TwoPegDistance(0, mask);
        if (d >= 0) seeds.push_back({pz::solver::TwoPegPosition(entry, mask, k), d});
    }
    std::sort(seeds.begin(), seeds.end(),
              [](const auto& a, const auto& b) { return a.distance < b.distance; });
    return seeds;
}

// The slice search of 4^k positions, k the benchmark's first argument, timed
// with the search given.
void TimeSliceSearch(benchmark::State& state, LayeredSearch& search) {
    const int k = static_cast<int>(state.range(0));
    const std::vector<LayeredSearch::Seed> seeds = SliceSeeds(k, search);
    for (auto _ : state) {
        search.Run(seeds, {{2, 3}, {1, 2}}, {}, true);
        benchmark::DoNotOptimize(search.TwoPegDistance(0, 0));
    }
    SetCounters(state, search.reached(), search.peakBytes());
    state.counters["seeds"] = static_cast<double>(seeds.size());
}

// Arguments: k (the slice's disks; 4^k positions), threads.
void BM_SliceSearch(benchmark::State& state) {
    LayeredSearch search(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TimeSliceSearch(state, search);
}

// The same slice search with its large layers expanded in the order found
// (0) or in address order (1), whatever the size would choose: the sort
// pays only where the marks span more huge pages than the processor's table
// of translations holds. Arguments: k, threads, sorted.
void BM_SliceSearchOrder(benchmark::State& state) {
    LayeredSearch search(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    search.SetSortThreshold(state.range(2) != 0 ? std::size_t{1} << 12 : SIZE_MAX);
    TimeSliceSearch(state, search);
}

// Argument: the disks of the table (4^d positions); searched once a solve.
void BM_GoalSetTable(benchmark::State& state) {
    const int disks = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::vector<std::uint8_t> table =
            pz::solver::GoalSetBounds::DistanceTable(disks, {2, 3});
        benchmark::DoNotOptimize(table.data());
    }
    SetCounters(state, std::uint64_t{1} << (2 * disks), std::uint64_t{1} << (2 * disks));
}

BENCHMARK(BM_PlainPass)
    ->Arg(13)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
// Arguments: n, threads (0: every core; 1 shows what one core does).
BENCHMARK(BM_LayeredPass)
    ->Args({13, 0})
    ->Args({13, 1})
    ->Args({15, 0})
    ->Args({15, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_GoalSetTable)
    ->Arg(12)
    ->Arg(14)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
// 4^15 positions hold 256 MiB of marks, 4^16 1 GiB: far beyond any cache,
// as a slice of 20 or 21 disks (16 GiB) is.
BENCHMARK(BM_SliceSearch)
    ->Args({13, 1})
    ->Args({15, 1})
    ->Args({15, 2})
    ->Args({16, 2})
    ->Args({16, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// 4^15 positions (256 MiB of marks, 128 huge pages), 4^16 (1 GiB, 512) and
// 4^17 (4 GiB, 2,048: the innermost search of 20 disks two slices deep); all
// below where the sort is chosen.
BENCHMARK(BM_SliceSearchOrder)
    ->Args({15, 1, 0})
    ->Args({15, 1, 1})
    ->Args({16, 2, 0})
    ->Args({16, 2, 1})
    ->Args({17, 2, 0})
    ->Args({17, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
