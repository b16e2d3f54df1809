// Memory of a save into a large log that is written in place (it has a second
// hard link), measured as the peak resident set of a child process that makes
// the one save, beside a child that makes none. The save reads the log in
// chunks, so the figure must stay flat, a few MB, whatever the log's size.
// The time of the same save (a read of the whole log, which also checks its
// line ends, then an append) is shown beside the time of reading the log alone.
//
//   records_save_bench              # a log of 1 GB (PZ_BENCH_SAVE_LOG_MB sets it)
//
// The log is made in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchLog.h"
#include "records/RecordWriter.h"

namespace {

using namespace pz;

std::string g_path;

engine::PuzzleState OneDiskGame() {
    engine::PuzzleState s;
    s.InitTables();
    s.m_nDisks = 1;
    s.ResetGame();
    for (int peg : {2, 3}) {
        s.m_mark[1] = 1;
        s.ApplyGroupMove(1, peg);
        s.PushSnapshot();
    }
    return s;
}

// Runs `work` in a child and returns the child's peak resident set in KiB.
template <typename Work>
long ChildPeakKiB(Work work, bool& ok) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ok = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
    return usage.ru_maxrss;
}

void BM_InPlaceSave(benchmark::State& state) {
    const engine::PuzzleState game = OneDiskGame();
    long savePeak = 0;
    long idlePeak = 0;
    for (auto _ : state) {
        bool saved = false;
        bool idle = false;
        savePeak =
            ChildPeakKiB([&] { return records::SaveGameRecord(g_path, game).saved(); }, saved);
        idlePeak = ChildPeakKiB([] { return true; }, idle);
        if (!saved || !idle) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.counters["save_peak_MiB"] = static_cast<double>(savePeak) / 1024.0;
    state.counters["idle_peak_MiB"] = static_cast<double>(idlePeak) / 1024.0;
    state.counters["save_extra_MiB"] = static_cast<double>(savePeak - idlePeak) / 1024.0;
}

// Reading the whole log in chunks of the same size, the least a save can do.
void BM_ReadWholeLog(benchmark::State& state) {
    std::vector<char> buf(std::size_t{1} << 16);
    for (auto _ : state) {
        const int fd = ::open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
        std::int64_t total = 0;
        for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;) total += got;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_InPlaceSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWholeLog)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const records::bench::ScratchLog log("PZ_BENCH_SAVE_LOG_MB", 1024);
    g_path = log.path();
    // A second name makes every save write in place.
    const bool made =
        log.made() && ::link(g_path.c_str(), (log.dir() + "/second-name").c_str()) == 0;
    if (made) {
        std::printf("log: %lld MiB, written in place (hard-linked)\n",
                    static_cast<long long>(std::filesystem::file_size(g_path) >> 20));
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "cannot make the log in %s\n", log.dir().c_str());
    }
    benchmark::Shutdown();
    return made ? 0 : 1;
}
