// A record log whose saves run on a worker thread of their own, so that a save
// into a large log, or one that waits for another program's save, does not
// hold up the board: SaveRecord takes a copy of the game and returns at once;
// the saves are made one after another, in the order they came. Loading waits
// for the saves before it.
// A save that fails is told to the listener and its record kept: it is tried
// again before the next save, and once more when the program ends, and what
// still cannot be saved then is written beside the log in a file of its own.
// No record that was handed over is dropped without a word.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Play.h"
#include "records/FileRecordLog.h"

namespace pz::records {

// What the game is told of its saves. Both are called on the worker thread.
class SaveListener {
public:
    virtual ~SaveListener() = default;
    // A save found the log held by another program and waits for it.
    virtual void OnWaiting() {}
    // A save ended; `kept` records (this one among them when it failed) are
    // kept for another try.
    virtual void OnSaved(const SaveReport& /*report*/, int /*kept*/) {}
};

class BackgroundRecordLog final : public engine::RecordLog {
public:
    // `log` does the file work, on the worker thread for saves.
    explicit BackgroundRecordLog(std::unique_ptr<ReportingRecordLog> log);
    // Finish, with no bound, unless it ran already.
    ~BackgroundRecordLog() override;
    BackgroundRecordLog(const BackgroundRecordLog&) = delete;
    BackgroundRecordLog& operator=(const BackgroundRecordLog&) = delete;

    // Set before the first save; null for none.
    void SetListener(SaveListener* listener);

    void LoadRecords(engine::PuzzleState& s) override;
    void SaveRecord(const engine::PuzzleState& s) override;
    // Returns once every save handed over so far has been tried.
    void WaitForSaves();

    // The end of the program: the queued saves are made and the kept records
    // tried once more, for at most `bound`. The records that are not in the
    // log by then are written to a file beside it (WriteUnsavedRecords),
    // whose name is returned; empty when every record is in the log. A save
    // still running when the bound has passed has its temporary file removed.
    // Nothing is saved after this.
    struct Finished {
        std::string unsavedFile;  // where the records that are not in the log went
        int unsaved = 0;          // how many records that is
        int error = 0;            // when even that file could not be written: why
        // A save was still running when the bound passed: its thread is left
        // to the end of the process, which must come at once (std::_Exit),
        // before this log is destroyed under it.
        bool abandoned = false;
    };
    Finished Finish(std::chrono::milliseconds bound);

    const std::string& path() const { return m_log->path(); }
    LoadOutcome LastLoad() const { return m_log->LastLoad(); }

private:
    void Work();
    // Saves `game` after the kept ones; a failure keeps it. Called with the
    // mutex unlocked.
    void SaveKeeping(const engine::PuzzleState* game);

    std::unique_ptr<ReportingRecordLog> m_log;
    SaveListener* m_listener = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // a save was queued, or the worker must stop
    std::condition_variable m_idle;  // the queue ran empty, or the worker ended
    std::deque<engine::PuzzleState> m_queue;
    std::deque<engine::PuzzleState> m_kept;  // failed saves, to be tried again
    std::vector<engine::PuzzleState> m_inHand;  // what the worker is saving now
    bool m_saving = false;  // the worker is in the middle of a save
    bool m_stop = false;
    bool m_workerDone = false;
    bool m_finished = false;
    std::thread m_worker;  // started with the first save
};

// Writes the game records of `games` into a new file "<log>.unsaved-YYYYMMDD-HHMMSS"
// beside the log at logPath, in the log's own format, so that `pz-records`
// can check it and append it to the log. Returns its name, or empty with
// errno set.
std::string WriteUnsavedRecords(const std::string& logPath,
                                const std::vector<engine::PuzzleState>& games);

}  // namespace pz::records
