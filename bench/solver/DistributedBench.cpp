// One pass of the block engine (from the start to the end of the space of
// the n - 1 smaller disks, keeping the distances on pegs 2 and 3) with its
// blocks dealt to P ranks, threads of this process over the in-process
// exchange, one search thread each; P = 2 beside P = 1 (no exchange at all).
// The figure to watch is the processor time a position, over every rank:
// dealing the space out must not make a position dearer. Beside it, what
// crosses between the ranks after each layer (bytes, summed over the ranks)
// and the time the ranks spend in the exchange, which includes waiting for
// the slowest. Threads stand in for processes here: the bytes are those MPI
// would carry, the times are those of copies in memory, not of a network.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "solver/Exchange.h"
#include "solver/LayeredSearch.h"

namespace {

using pz::solver::ExchangeTraffic;
using pz::solver::LayeredSearch;

double ProcessorSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_DistributedPass(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0)) - 1;
    const int ranks = static_cast<int>(state.range(1));
    std::vector<ExchangeTraffic> traffic(static_cast<std::size_t>(ranks));
    std::vector<std::uint64_t> peak(static_cast<std::size_t>(ranks));
    std::uint64_t reached = 0;
    double processor = 0;
    for (auto _ : state) {
        const double started = ProcessorSeconds();
        auto pass = [&](pz::solver::Exchange* exchange, int r) {
            LayeredSearch search(k, 1, exchange);
            search.Run({{0, 0}}, {{2, 3}}, {}, true);
            traffic[static_cast<std::size_t>(r)] = search.traffic();
            peak[static_cast<std::size_t>(r)] = search.peakBytes();
            if (r == 0) reached = search.reached();
        };
        if (ranks == 1) {
            pass(nullptr, 0);
        } else {
            pz::solver::InProcessGroup group(ranks);
            std::vector<std::jthread> threads;
            for (int r = 0; r < ranks; ++r) {
                threads.emplace_back([&, r] {
                    pass(&group.member(r), r);
                    group.Leave();
                });
            }
            threads.clear();  // joins
        }
        processor += ProcessorSeconds() - started;
    }
    std::uint64_t bytes = 0;
    std::uint64_t most = 0;
    double exchange = 0;
    for (const ExchangeTraffic& t : traffic) {
        bytes += t.bytesSent;
        most = std::max(most, t.mostBytesInLayer);
        exchange = std::max(exchange, t.exchangeSeconds);
    }
    const double layers = static_cast<double>(std::max<std::uint64_t>(traffic[0].layers, 1));
    state.counters["cpu ns/position"] = 1e9 * processor /
                                        static_cast<double>(state.iterations()) /
                                        static_cast<double>(std::max<std::uint64_t>(reached, 1));
    state.counters["bytes/layer"] = static_cast<double>(bytes) / layers;
    state.counters["most bytes in a layer (one rank)"] = static_cast<double>(most);
    state.counters["exchange ms/layer"] = 1000 * exchange / layers;
    state.counters["peak MiB/rank"] =
        static_cast<double>(*std::max_element(peak.begin(), peak.end())) / (1 << 20);
}

// Arguments: n, ranks.
BENCHMARK(BM_DistributedPass)
    ->ArgsProduct({{14, 15, 16}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
