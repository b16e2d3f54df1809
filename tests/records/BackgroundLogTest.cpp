// The record log whose saves run on a worker thread: a save returns before the
// file work is done, saves land in the order they came, and loading and
// destruction wait for the saves before them, so nothing is lost at exit.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "records/BackgroundRecordLog.h"
#include "records/FileRecordLog.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"

namespace pz::records {
namespace {

// A log whose saves wait at a gate until the test opens it, and that notes
// the totals it saved and what a load saw.
class GatedLog final : public ReportingRecordLog {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::vector<std::int32_t> saved;
        int savesWhenLoaded = -1;
    };
    explicit GatedLog(Shared& shared) : m_shared(shared) {}
    void LoadRecords(engine::PuzzleState&) override {
        std::lock_guard<std::mutex> lock(m_shared.mutex);
        m_shared.savesWhenLoaded = static_cast<int>(m_shared.saved.size());
    }
    SaveReport Save(const engine::PuzzleState& s, const SaveOptions&) override {
        std::unique_lock<std::mutex> lock(m_shared.mutex);
        // Bounded, so a save made on the caller's thread fails the test instead of hanging it.
        m_shared.opened.wait_for(lock, std::chrono::seconds(10), [this] { return m_shared.open; });
        m_shared.saved.push_back(s.m_pos[0]);
        SaveReport report;
        report.result = SaveResult::Saved;
        return report;
    }
    const std::string& path() const override { return m_path; }

private:
    Shared& m_shared;
    std::string m_path = "gated";
};

engine::PuzzleState GameWithTotal(std::int32_t total) {
    engine::PuzzleState s;
    s.InitTables();
    s.m_pos[0] = total;
    return s;
}

TEST(BackgroundLog, SavesReturnAtOnceAndLandInOrderBeforeTheEnd) {
    GatedLog::Shared shared;
    {
        BackgroundRecordLog log(std::make_unique<GatedLog>(shared));
        for (std::int32_t total : {5, 6, 7}) log.SaveRecord(GameWithTotal(total));
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            EXPECT_TRUE(shared.saved.empty()) << "a save was made on the caller's thread";
            shared.open = true;
        }
        shared.opened.notify_all();
        // Destroyed here, with saves still queued.
    }
    EXPECT_EQ(shared.saved, (std::vector<std::int32_t>{5, 6, 7}));
}

TEST(BackgroundLog, LoadingWaitsForTheSavesBeforeIt) {
    GatedLog::Shared shared;
    BackgroundRecordLog log(std::make_unique<GatedLog>(shared));
    log.SaveRecord(GameWithTotal(3));
    log.SaveRecord(GameWithTotal(4));
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.open = true;
    }
    shared.opened.notify_all();
    engine::PuzzleState s;
    log.LoadRecords(s);
    EXPECT_EQ(shared.savesWhenLoaded, 2);
}

// With the real file: every game handed over is in the log once the log is gone.
TEST(BackgroundLog, EveryGameIsInTheFileAfterTheLogIsDestroyed) {
    test::TempDir dir;
    const std::string path = dir / "record.txt";
    engine::Table best;
    {
        engine::PuzzleState start;
        start.InitTables();
        best = start.m_best;
    }
    std::vector<engine::PuzzleState> games;
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        games.push_back(test::RandomGame(3 + i, 40, 100 + static_cast<std::uint64_t>(i), best));
        const engine::PuzzleState& g = games.back();
        expected += FormatGameRecord(g.m_nDisks, g.m_history, g.m_pos[0]);
    }
    {
        BackgroundRecordLog log(std::make_unique<FileRecordLog>(path));
        for (const engine::PuzzleState& g : games) log.SaveRecord(g);
    }
    EXPECT_EQ(test::ReadFile(path), expected);
}

}  // namespace
}  // namespace pz::records
