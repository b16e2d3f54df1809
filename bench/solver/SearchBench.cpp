// One pass of the exact search over every position of the n - 1 smaller
// disks (4^(n-1) of them), beside the plain way: one thread, a 2-byte
// distance per position, the same frontier lists. Each reports positions per
// second and bytes per position; compare the two rows of one n.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
