// One pass of the distributed search (from the start to every position on
// pegs 2 and 3, in the space of the n - 1 smaller disks), its P ranks as
// threads of this process over the in-process exchange, P = 2 beside P = 1:
// what crosses between the ranks after each layer (bytes, summed over the
// ranks) and what a layer costs (its time, and the time the ranks spend in
// the exchange after it, which includes waiting for the slowest rank).
// Threads stand in for processes here: the bytes are those MPI would carry,
// the times are those of copies in memory, not of a network.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "solver/DistributedSearch.h"
#include "solver/Exchange.h"

namespace {

using pz::solver::DistributedTraffic;

void BM_DistributedFirstPass(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0)) - 1;
    const int ranks = static_cast<int>(state.range(1));
    std::vector<DistributedTraffic> traffic(static_cast<std::size_t>(ranks));
    std::vector<std::uint64_t> peak(static_cast<std::size_t>(ranks));
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        pz::solver::InProcessGroup group(ranks);
        std::vector<std::jthread> threads;
        for (int r = 0; r < ranks; ++r) {
            threads.emplace_back([&, r] {
                pz::solver::DistributedPass pass(k, group.member(r));
                const pz::solver::PegPair right{2, 3};
                pass.Run({{0, 0}}, &right);
                traffic[static_cast<std::size_t>(r)] = pass.traffic();
                peak[static_cast<std::size_t>(r)] = pass.peakBytes();
                group.Leave();
            });
        }
        threads.clear();  // joins
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    std::uint64_t bytes = 0;
    std::uint64_t most = 0;
    double exchange = 0;
    for (const DistributedTraffic& t : traffic) {
        bytes += t.bytesSent;
        most = std::max(most, t.mostBytesInLayer);
        exchange = std::max(exchange, t.exchangeSeconds);
    }
    const double layers = static_cast<double>(std::max<std::uint64_t>(traffic[0].layers, 1));
    state.counters["layers"] = layers;
    state.counters["bytes/layer"] = static_cast<double>(bytes) / layers;
    state.counters["most bytes in a layer (one rank)"] = static_cast<double>(most);
    state.counters["ms/layer"] = 1000 * seconds / layers;
    state.counters["exchange ms/layer"] = 1000 * exchange / layers;
    state.counters["peak MiB/rank"] =
        static_cast<double>(*std::max_element(peak.begin(), peak.end())) / (1 << 20);
}

// Arguments: n, ranks.
BENCHMARK(BM_DistributedFirstPass)
    ->ArgsProduct({{12, 14, 16}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
