// How long the board takes to answer the next click after the solved message
// of a game that beats the best count is dismissed, with a large record log.
// The real board view runs offscreen and is driven by mouse events; the
// message box is one that is dismissed at once and notes the moment. Each
// iteration plays a one-disk game (0 -> 2 -> 3, three moves beating eight)
// whose save goes into the log, then times from the dismissal to the end of
// the next click (a right click, undo), repaint included.
//
//   QT_QPA_PLATFORM=offscreen records_click_bench   # PZ_BENCH_LOG_MB sets the log (100)
//
// BM_NextClick/Worker is the program's record log, whose saves run on a worker
// thread; BM_NextClick/OnTheClick saves on the click's own thread, as a
// synchronous log would. The log lives in a temporary folder, removed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "ScratchLog.h"
#include "engine/Play.h"
#include "records/BackgroundRecordLog.h"
#include "records/FileRecordLog.h"
#include "view/CpzView.h"

namespace {

using namespace pz;
using Clock = std::chrono::steady_clock;

std::string g_path;

// Dismissed at once; notes when.
class InstantMessenger final : public engine::Messenger {
public:
    void ShowMessage(const std::string&) override { dismissed = Clock::now(); }
    Clock::time_point dismissed;
};

// Saves into the large log; loads nothing, so every view starts with the
// starting best counts and the one-disk game beats them.
class SaveOnlyLog final : public engine::RecordLog {
public:
    explicit SaveOnlyLog(engine::RecordLog& saves) : m_saves(saves) {}
    void LoadRecords(engine::PuzzleState&) override {}
    void SaveRecord(const engine::PuzzleState& s) override { m_saves.SaveRecord(s); }

private:
    engine::RecordLog& m_saves;
};

void Send(QWidget& view, QEvent::Type type, Qt::MouseButton button, int x, int y) {
    const QPointF at(x, y);
    QMouseEvent event(type, at, view.mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

void Click(QWidget& view, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    Send(view, QEvent::MouseButtonPress, button, x, y);
    Send(view, QEvent::MouseButtonRelease, button, x, y);
}

void BM_NextClick(benchmark::State& state) {
    const bool worker = state.range(0) == 1;
    records::FileRecordLog file(g_path);
    std::unique_ptr<records::BackgroundRecordLog> background;
    if (worker) {
        background = std::make_unique<records::BackgroundRecordLog>(
            std::make_unique<records::FileRecordLog>(g_path));
    }
    engine::RecordLog& saves = worker ? static_cast<engine::RecordLog&>(*background) : file;
    SaveOnlyLog log(saves);
    InstantMessenger messenger;
    for (auto _ : state) {
        view::CpzView view(nullptr, messenger, log);
        view.resize(view::CpzView::BoardSize());
        view.show();
        Click(view, 100, 649);  // disk 1
        Click(view, 500, 300);  // onto peg 2
        Click(view, 500, 649);
        Click(view, 700, 300);                   // onto peg 3: solved, dismissed, saved
        Click(view, 500, 300, Qt::RightButton);  // the next click: undo
        const Clock::time_point answered = Clock::now();
        if (view.state().m_pos[1] != 2) {
            state.SkipWithError("the game did not go as planned");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(answered - messenger.dismissed).count());
        if (background) background->WaitForSaves();  // untimed: the next game starts afresh
    }
}
BENCHMARK(BM_NextClick)
    ->ArgName("worker")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const records::bench::ScratchLog log("PZ_BENCH_LOG_MB", 100);
    if (!log.made()) return 1;
    g_path = log.path();
    std::printf("log: %lld MiB\n",
                static_cast<long long>(std::filesystem::file_size(g_path) >> 20));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
