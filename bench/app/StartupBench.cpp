// The start of `pz --solution 20` against a plain start, in the same run: the
// application made, its window built and shown, the first picture painted,
// everything taken down again. The message box and the record log are
// stand-ins that answer at once, so what is timed is the program's own work.
//
//   QT_QPA_PLATFORM=offscreen app_bench
//
// What to watch is BM_Start/solution_20 minus BM_Start/plain: the time the
// loaded solution adds to a start; it should stay well below a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include "app/CMainFrame.h"
#include "app/CpzApp.h"
#include "app/OpeningGame.h"
#include "view/CpzView.h"

namespace {

class NoDialogs final : public pz::app::AppDialogs {
public:
    void Report(QWidget*, const QString&) override {}
    QString ChooseFileToOpen(QWidget*) override { return {}; }
    QString ChooseFileToSave(QWidget*, const QString&) override { return {}; }
    bool ConfirmPrint(QWidget*, QPrinter&) override { return false; }
    void Preview(QWidget*, QPrinter&, const std::function<void(QPrinter&)>&) override {}
    void PrintSetup(QWidget*, QPrinter&) override {}
};

class SilentMessenger final : public pz::engine::Messenger {
public:
    void ShowMessage(const std::string&) override {}
};

// A log with no records: the plain start and the solution's start load the same.
class EmptyLog final : public pz::engine::RecordLog {
public:
    void LoadRecords(pz::engine::PuzzleState&) override {}
    void SaveRecord(const pz::engine::PuzzleState&) override {}
};

void BM_Start(benchmark::State& state, const QStringList& args) {
    NoDialogs dialogs;
    SilentMessenger messenger;
    EmptyLog log;
    for (auto _ : state) {
        pz::app::CpzApp app({dialogs, messenger, log, QStringLiteral("record.txt"), {}, {}});
        if (!app.InitInstance(args)) {
            state.SkipWithError("the start failed");
            break;
        }
        app.Frame()->View().OnDraw();
        QApplication::processEvents();
        benchmark::DoNotOptimize(app.Frame()->View().state().m_history.size());
    }
}
BENCHMARK_CAPTURE(BM_Start, plain, QStringList{})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Start, solution_20, QStringList{"--solution", "20"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Start, solution_32, QStringList{"--solution", "32"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The part of the start the option adds: the solution made and replayed into
// the history the view loads.
void BM_SolutionOpening(benchmark::State& state) {
    for (auto _ : state) {
        const pz::app::OpeningGame opening = pz::app::SolutionOpening(int(state.range(0)));
        benchmark::DoNotOptimize(opening.game.history.size());
    }
}
BENCHMARK(BM_SolutionOpening)->Arg(20)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A scratch profile: the start reads the recent-file list.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
