// A record log whose saves run on a worker thread of their own, so that a save
// into a large log does not hold up the board: SaveRecord takes a copy of the
// game and returns at once; the saves are made one after another, in the order
// they came. Loading waits for the saves before it, and so does destruction,
// so a game solved just before the program ends is still written.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/Play.h"

namespace pz::records {

class BackgroundRecordLog final : public engine::RecordLog {
public:
    // `log` does the file work, on the worker thread for saves.
    explicit BackgroundRecordLog(std::unique_ptr<engine::RecordLog> log);
    // Waits for every save handed over so far.
    ~BackgroundRecordLog() override;
    BackgroundRecordLog(const BackgroundRecordLog&) = delete;
    BackgroundRecordLog& operator=(const BackgroundRecordLog&) = delete;

    void LoadRecords(engine::PuzzleState& s) override;
    void SaveRecord(const engine::PuzzleState& s) override;
    // Returns once every save handed over so far is done.
    void WaitForSaves();

private:
    void Work();

    std::unique_ptr<engine::RecordLog> m_log;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // a save was queued, or the worker must stop
    std::condition_variable m_idle;  // the queue ran empty
    std::deque<engine::PuzzleState> m_queue;
    bool m_saving = false;  // the worker is in the middle of a save
    bool m_stop = false;
    std::thread m_worker;  // started with the first save
};

}  // namespace pz::records
