// game-path-saver LOG FIRST COUNT: saves COUNT one-disk games into LOG the way
// the game does (its record log on a worker thread, a failed record kept and
// tried again, what is still not saved at the end written beside the log),
// all handed over at once as quick wins would be. Game k goes to peg 1 and
// back FIRST + k times, so every game has a record of its own. Prints one
// line per save that did not land, with its reason, and at the end where the
// unsaved records went. Exit status 0 when every record is in the log, 3 when
// some reached only the unsaved file, 1 when even that could not be written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "Games.h"
#include "records/BackgroundRecordLog.h"
#include "records/FileRecordLog.h"

namespace {

class Teller final : public pz::records::SaveListener {
public:
    void OnSaved(const pz::records::SaveReport& report, int kept) override {
        if (report.saved()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fprintf(stderr, "game-path-saver: a save did not land: %s (%d kept)\n",
                     report.Reason().c_str(), kept);
    }

private:
    std::mutex m_mutex;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: game-path-saver LOG FIRST COUNT\n");
        return 2;
    }
    const int first = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    Teller teller;
    pz::records::BackgroundRecordLog log(std::make_unique<pz::records::FileRecordLog>(argv[1]));
    log.SetListener(&teller);
    for (int k = 0; k < count; ++k) log.SaveRecord(pz::test::OneDiskWalk(first + k));
    const auto finished = log.Finish(std::chrono::seconds(120));
    log.SetListener(nullptr);
    if (finished.unsaved == 0) return 0;
    if (finished.unsavedFile.empty()) {
        std::fprintf(stderr, "game-path-saver: %d record(s) unsaved, nor written beside the log\n",
                     finished.unsaved);
        return 1;
    }
    std::fprintf(stderr, "game-path-saver: %d record(s) unsaved, in %s\n", finished.unsaved,
                 finished.unsavedFile.c_str());
    return 3;
}
