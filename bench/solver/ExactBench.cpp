// The whole exact search for n disks, minimum and solution, over the whole
// space of the n - 1 smaller disks beside the search by slices of a quarter
// of it: time, and the search's own peak memory (marks, distances, lists).
#include <benchmark/benchmark.h>

#include "solver/ThreePassSearch.h"

namespace {

void SetPeak(benchmark::State& state, const pz::solver::ExactSolution& s) {
    state.counters["peak MiB"] = static_cast<double>(s.stats.peakBytes) / (1 << 20);
    state.counters["minimum"] = static_cast<double>(s.minimum);
}

void BM_ExactWholeSpace(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    pz::solver::ExactSolution s;
    for (auto _ : state) s = pz::solver::SolveExact(n, true, static_cast<int>(state.range(1)));
    SetPeak(state, s);
}

void BM_ExactSliced(benchmark::State& state) {
    pz::solver::ExactOptions options;
    options.threads = static_cast<int>(state.range(1));
    options.depth = static_cast<int>(state.range(2));
    pz::solver::ExactSolution s;
    for (auto _ : state) s = pz::solver::SolveExact(static_cast<int>(state.range(0)), options);
    SetPeak(state, s);
}

// Arguments: n, threads (and the depth of slices).
BENCHMARK(BM_ExactWholeSpace)
    ->Args({14, 1})
    ->Args({14, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_ExactSliced)
    ->Args({14, 1, 1})
    ->Args({14, 2, 1})
    ->Args({14, 2, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
