#include "records/BackgroundRecordLog.h"

#include <system_error>
#include <utility>

namespace pz::records {

BackgroundRecordLog::BackgroundRecordLog(std::unique_ptr<engine::RecordLog> log)
    : m_log(std::move(log)) {}

BackgroundRecordLog::~BackgroundRecordLog() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // The worker finishes the queue before it stops.
    if (m_worker.joinable()) m_worker.join();
}

void BackgroundRecordLog::LoadRecords(engine::PuzzleState& s) {
    WaitForSaves();
    m_log->LoadRecords(s);
}

void BackgroundRecordLog::SaveRecord(const engine::PuzzleState& s) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_worker.joinable()) {
            try {
                m_worker = std::thread(&BackgroundRecordLog::Work, this);
            } catch (const std::system_error&) {
                // No thread to be had: the save is made here, as a slower save
                // is better than a lost record.
                m_log->SaveRecord(s);
                return;
            }
        }
        m_queue.push_back(s);
    }
    m_wake.notify_one();
}

void BackgroundRecordLog::WaitForSaves() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_saving; });
}

void BackgroundRecordLog::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping, with nothing left to save
        engine::PuzzleState game = std::move(m_queue.front());
        m_queue.pop_front();
        m_saving = true;
        lock.unlock();
        m_log->SaveRecord(game);
        lock.lock();
        m_saving = false;
        if (m_queue.empty()) m_idle.notify_all();
    }
}

}  // namespace pz::records
