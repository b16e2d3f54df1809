// Loading and replaying a large legal log, beside the work of `LC_ALL=C wc -w`
// (a chunked read testing every byte with C isspace) and of `wc -l` (memchr for
// line feeds) on the same bytes. The log is generated once per run into a
// temporary folder; PZ_BENCH_LOG_MB sets its size (default 100).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "ScratchLog.h"
#include "WcBaselines.h"
#include "records/RecordLoader.h"

namespace {

using namespace pz;
using namespace pz::engine;
using namespace pz::records;

std::string g_path;
std::int64_t g_bytes = 0;
int g_records = 0;

void BM_LoadRecords(benchmark::State& state) {
    for (auto _ : state) {
        PuzzleState s;
        s.InitTables();
        const LoadOutcome out = LoadRecordsFromFile(g_path, s);
        if (out.reason != StopReason::EndOfFile || out.passed != g_records) {
            state.SkipWithError("the generated log did not replay to its end");
            break;
        }
        benchmark::DoNotOptimize(s.m_best);
    }
    state.SetBytesProcessed(state.iterations() * g_bytes);
}

void BM_WordCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bench::CountWords(g_path));
    state.SetBytesProcessed(state.iterations() * g_bytes);
}

void BM_LineCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bench::CountLines(g_path));
    state.SetBytesProcessed(state.iterations() * g_bytes);
}

BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineCount)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const double iterations = static_cast<double>(run.iterations);
                real[run.benchmark_name()] = run.real_accumulated_time / iterations;
                cpu[run.benchmark_name()] = run.cpu_accumulated_time / iterations;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> real;
    std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const bench::ScratchLog log("PZ_BENCH_LOG_MB", 100);
    if (!log.made()) return 1;
    g_path = log.path();
    g_bytes = log.written().bytes;
    g_records = log.written().records;
    std::printf("log: %lld bytes, %d game records\n", static_cast<long long>(g_bytes), g_records);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // CPU time is the fairer figure on a shared machine; wall time is shown beside it.
    for (auto* times : {&reporter.cpu, &reporter.real}) {
        const double load = (*times)["BM_LoadRecords"];
        const double words = (*times)["BM_WordCount"];
        const double lines = (*times)["BM_LineCount"];
        if (load <= 0 || words <= 0 || lines <= 0) continue;
        std::printf("%s time: word count / load = %.2f, line count / load = %.3f\n",
                    times == &reporter.cpu ? "CPU" : "wall", words / load, lines / load);
    }
    return 0;
}
