// Seeded random play with the real record log: after every operation the
// state keeps its invariants, every game that beats the best count is appended
// exactly as formatted, and replaying the log from scratch rebuilds the same
// best counts that play reached. PZ_TEST_SEED replays one seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Games.h"
#include "Recorders.h"
#include "TestSupport.h"
#include "engine/MoveRule.h"
#include "records/FileRecordLog.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"

namespace pz::records {
namespace {

// The real log, watched: each save must add exactly the formatted game record.
class WatchedLog final : public engine::RecordLog {
public:
    explicit WatchedLog(std::string path) : m_log(std::move(path)) {}
    void LoadRecords(engine::PuzzleState& s) override { m_log.LoadRecords(s); }
    void SaveRecord(const engine::PuzzleState& s) override {
        const std::string before =
            test::Exists(m_log.path()) ? test::ReadFile(m_log.path()) : std::string();
        m_log.SaveRecord(s);
        const std::string expected = before + FormatGameRecord(s.m_nDisks, s.m_history, s.m_pos[0]);
        EXPECT_EQ(test::ReadFile(m_log.path()), expected)
            << "the log did not grow by exactly this game";
        ++saves;
    }
    const std::string& path() const { return m_log.path(); }
    int saves = 0;

private:
    FileRecordLog m_log;
};

void ExpectInvariants(const engine::PuzzleState& s, const char* op) {
    SCOPED_TRACE(op);
    const int n = s.m_nDisks;
    ASSERT_GE(n, 0);
    ASSERT_LE(n, engine::kMaxDisks);
    ASSERT_GE(s.m_nCursor, 0);
    ASSERT_LT(static_cast<std::size_t>(s.m_nCursor), s.m_history.size());
    for (const engine::Snapshot& snap : s.m_history)
        ASSERT_EQ(snap.size(), static_cast<std::size_t>(n) + 1);
    const engine::Snapshot& shown = s.m_history[static_cast<std::size_t>(s.m_nCursor)];
    ASSERT_EQ(shown, engine::Snapshot(s.m_pos.begin(), s.m_pos.begin() + n + 1))
        << "board differs from the cursor's snapshot";
    ASSERT_EQ(s.m_history[0], engine::Snapshot(static_cast<std::size_t>(n) + 1, 0))
        << "first snapshot is not the opening";
    for (int i = 0; i < engine::kTableSize; ++i)
        ASSERT_LE(s.m_best[i], s.m_estimate[i]) << "m_best[" << i << "]";
    if (s.m_mark[0] == 1) {
        bool any = false;
        for (int d = 1; d <= n; ++d) any = any || s.m_mark[d] == 1;
        ASSERT_TRUE(any) << "a group is held but no disk is marked";
    }
    for (int i = n + 1; i < engine::kTableSize; ++i) {
        ASSERT_EQ(s.m_pos[i], 0) << "m_pos[" << i << "] above the disk count";
        ASSERT_EQ(s.m_mark[i], 0) << "m_mark[" << i << "] above the disk count";
    }
    ASSERT_LE(s.m_pos[0], engine::kCounterLimit);
}

// A disk count that keeps solved games frequent, now and then a larger one.
int PickDiskCount(std::mt19937_64& rng) {
    const unsigned roll = static_cast<unsigned>(rng() % 100);
    if (roll < 85) return static_cast<int>(rng() % 6);       // 0..5
    if (roll < 97) return 6 + static_cast<int>(rng() % 27);  // 6..32
    return 33 + static_cast<int>(rng() % 20);                // clamps to 32
}

void PlayRandomly(std::uint64_t seed, int operations) {
    test::TempDir dir;
    WatchedLog log(dir / "record.txt");
    pz::test::RecordingMessenger messages;
    engine::PlayServices io{messages, log};
    std::mt19937_64 rng(seed);
    engine::PuzzleState s;
    engine::StartPlay(s, io);
    ExpectInvariants(s, "StartPlay");
    int solvedSaves = 0;
    // Most presses are followed by their release (ClearMarks); now and then a
    // release is lost, as when it happens while a message box is open, and the
    // highlight it would have cleared is still set at the next press.
    for (int op = 0; op < operations && !::testing::Test::HasFatalFailure(); ++op) {
        const unsigned roll = static_cast<unsigned>(rng() % 1000);
        if (roll < 8) {
            engine::ChooseDiskCount(s, PickDiskCount(rng), messages);
            ASSERT_EQ(messages.shown.back(), engine::DiskCountMessage(s.m_nDisks));
            ExpectInvariants(s, "ChooseDiskCount");
        } else if (roll < 70) {
            engine::Undo(s);
            ExpectInvariants(s, "Undo");
        } else if (s.m_mark[0] == 1) {
            int peg = static_cast<int>(rng() % 4);
            // Lean to the right half the time, so that games get solved.
            const int from = s.m_pos[engine::LargestMarkedDisk(s, s.m_nDisks)];
            if (rng() % 2 == 0) peg = std::min(3, from + 1 + static_cast<int>(rng() % 3));
            const std::int32_t bestBefore = s.m_best[s.m_nDisks];
            const std::size_t shownBefore = messages.shown.size();
            const int savesBefore = log.saves;
            engine::MoveHeldGroup(s, peg, io);
            ExpectInvariants(s, "MoveHeldGroup");
            if (s.IsSolved(s.m_nDisks)) {
                ASSERT_EQ(messages.shown.size(), shownBefore + 1);
                ASSERT_EQ(messages.shown.back(), engine::SolvedMessage(s.m_nDisks, s.m_pos[0]));
                const bool beat = s.m_pos[0] < bestBefore;
                ASSERT_EQ(log.saves, savesBefore + (beat ? 1 : 0))
                    << "a game that beat the best was not saved";
                ASSERT_EQ(s.m_best[s.m_nDisks], beat ? s.m_pos[0] : bestBefore);
                solvedSaves += beat ? 1 : 0;
            } else {
                ASSERT_EQ(log.saves, savesBefore);
                ASSERT_EQ(messages.shown.size(), shownBefore);
            }
        } else {
            // A press on the board: the disk drawn there, else a step forward.
            const int peg = static_cast<int>(rng() % 4);
            const int level = 1 + static_cast<int>(rng() % (s.m_nDisks + 1));
            const int d = engine::DiskAtLevel(s, peg, level);
            if (d != 0) {
                engine::SelectGroup(s, d);
                ExpectInvariants(s, "SelectGroup");
                ASSERT_EQ(s.m_mark[0], 1);
            } else {
                engine::Redo(s);
                ExpectInvariants(s, "Redo");
            }
        }
        if (rng() % 10 == 0) continue;  // the release never arrives
        const bool held = s.m_mark[0] == 1;
        ASSERT_EQ(engine::ClearMarks(s), !held);
        ExpectInvariants(s, "ClearMarks");
    }
    ASSERT_EQ(log.saves, solvedSaves);
    EXPECT_GT(solvedSaves, 0) << "the run never saved a game, so it showed nothing about the log";

    engine::PuzzleState fresh;
    fresh.InitTables();
    const LoadOutcome out =
        test::Exists(log.path()) ? LoadRecordsFromFile(dir / "record.txt", fresh) : LoadOutcome{};
    EXPECT_EQ(out.reason, StopReason::EndOfFile) << Describe(out.reason);
    EXPECT_EQ(out.passed, solvedSaves);
    EXPECT_EQ(fresh.m_best, s.m_best)
        << "replaying the log does not rebuild the best counts play reached";
}

TEST(RandomPlay, InvariantsHoldAndTheLogRebuildsTheBestCounts) {
    const std::uint64_t base = test::SeedFromEnvironment(0x5eed2026);
    const bool pinned = std::getenv("PZ_TEST_SEED") != nullptr;
    for (std::uint64_t seed = base; seed < base + (pinned ? 1 : 6); ++seed) {
        SCOPED_TRACE(test::SeedNote(seed));
        PlayRandomly(seed, 20000);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace pz::records
