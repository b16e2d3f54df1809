#include "records/BackgroundRecordLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include "io/FileSizeLimit.h"
#include "io/Retry.h"
#include "io/WriteAll.h"
#include "records/RecordFormat.h"

namespace pz::records {

BackgroundRecordLog::BackgroundRecordLog(std::unique_ptr<ReportingRecordLog> log)
    : m_log(std::move(log)) {}

BackgroundRecordLog::~BackgroundRecordLog() {
    if (!m_finished) Finish(kWaitForever);
}

void BackgroundRecordLog::SetListener(SaveListener* listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = listener;
}

void BackgroundRecordLog::LoadRecords(engine::PuzzleState& s) {
    WaitForSaves();
    m_log->LoadRecords(s);
}

void BackgroundRecordLog::SaveRecord(const engine::PuzzleState& s) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished) {
            // Too late for the log: the record is not lost for that.
            m_kept.push_back(s);
            return;
        }
        if (!m_worker.joinable()) {
            try {
                m_worker = std::thread(&BackgroundRecordLog::Work, this);
            } catch (const std::system_error&) {
                m_worker = std::thread();
            }
        }
        m_queue.push_back(s);
        if (m_worker.joinable()) {
            m_wake.notify_one();
            return;
        }
    }
    // No thread to be had: the save is made here, as a slower save is better
    // than a lost record.
    engine::PuzzleState game;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        game = std::move(m_queue.front());
        m_queue.pop_front();
    }
    SaveKeeping(&game);
}

void BackgroundRecordLog::WaitForSaves() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_queue.empty() && !m_saving) || m_workerDone; });
}

void BackgroundRecordLog::SaveKeeping(const engine::PuzzleState* game) {
    std::vector<engine::PuzzleState> batch;
    SaveListener* listener = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        batch.assign(std::make_move_iterator(m_kept.begin()), std::make_move_iterator(m_kept.end()));
        m_kept.clear();
        if (game != nullptr) batch.push_back(*game);
        m_inHand = batch;
        listener = m_listener;
    }
    if (batch.empty()) return;
    SaveOptions options;
    if (listener != nullptr) options.onWaiting = [listener] { listener->OnWaiting(); };
    SaveReport last;
    std::deque<engine::PuzzleState> failed;
    for (engine::PuzzleState& s : batch) {
        last = m_log->Save(s, options);
        if (!last.saved()) failed.push_back(std::move(s));
    }
    int kept = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (engine::PuzzleState& s : failed) m_kept.push_back(std::move(s));
        m_inHand.clear();
        kept = static_cast<int>(m_kept.size());
    }
    if (listener != nullptr) listener->OnSaved(last, kept);
}

void BackgroundRecordLog::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            // Stopping: the kept records get their last try.
            m_saving = true;
            lock.unlock();
            SaveKeeping(nullptr);
            lock.lock();
            m_saving = false;
            m_workerDone = true;
            m_idle.notify_all();
            return;
        }
        engine::PuzzleState game = std::move(m_queue.front());
        m_queue.pop_front();
        m_saving = true;
        lock.unlock();
        SaveKeeping(&game);
        lock.lock();
        m_saving = false;
        if (m_queue.empty()) m_idle.notify_all();
    }
}

BackgroundRecordLog::Finished BackgroundRecordLog::Finish(std::chrono::milliseconds bound) {
    Finished finished;
    std::vector<engine::PuzzleState> unsaved;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_finished) return finished;
        m_stop = true;
        m_wake.notify_one();
        bool done = true;
        if (m_worker.joinable()) {
            auto ended = [this] { return m_workerDone; };
            if (bound == kWaitForever) {
                m_idle.wait(lock, ended);
            } else {
                done = m_idle.wait_for(lock, bound, ended);
            }
        }
        m_finished = true;
        if (!done) {
            // The save under way will not finish in time; it must not leave
            // its temporary file behind, and its record goes with the others.
            RemoveTemporaryOfRunningSave();
            unsaved = m_inHand;
            m_worker.detach();
            finished.abandoned = true;
        } else if (m_worker.joinable()) {
            lock.unlock();
            m_worker.join();
            lock.lock();
        } else if (!m_kept.empty()) {
            // No worker ever ran: the kept records get their last try here.
            lock.unlock();
            SaveKeeping(nullptr);
            lock.lock();
        }
        for (engine::PuzzleState& s : m_kept) unsaved.push_back(std::move(s));
        for (engine::PuzzleState& s : m_queue) unsaved.push_back(std::move(s));
        m_kept.clear();
        m_queue.clear();
    }
    if (unsaved.empty()) return finished;
    finished.unsaved = static_cast<int>(unsaved.size());
    finished.unsavedFile = WriteUnsavedRecords(m_log->path(), unsaved);
    if (finished.unsavedFile.empty()) finished.error = errno;
    return finished;
}

std::string WriteUnsavedRecords(const std::string& logPath,
                                const std::vector<engine::PuzzleState>& games) {
    io::IgnoreFileSizeSignal();
    std::string text;
    for (const engine::PuzzleState& s : games) {
        const int n = std::min(std::max(s.m_nDisks, 0), engine::kMaxDisks);
        text += FormatGameRecord(n, s.m_history, s.m_pos[0]);
    }
    char stamp[32];
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string name = logPath + ".unsaved-" + stamp;
        if (attempt > 1) name += "-" + std::to_string(attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool ok = io::WriteAll([fd](const char* p, std::size_t n) { return ::write(fd, p, n); },
                               text.data(), text.size());
        if (ok) ok = ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (ok) return name;
        ::unlink(name.c_str());
        errno = error;
        return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace pz::records
