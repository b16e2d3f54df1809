// The helper threads of one run of the block engine: started at the first
// layer big enough to share and kept waiting between layers, since a pass has
// hundreds of layers and starting threads for each cost as much as a small
// layer's work.
#pragma once

#include <barrier>
#include <functional>
#include <thread>
#include <vector>

namespace pz::solver {

class SearchThreads {
public:
    // `threads` in all, the calling one included (at least 1).
    explicit SearchThreads(int threads) : m_threads(threads), m_sync(threads) {}
    SearchThreads(const SearchThreads&) = delete;
    SearchThreads& operator=(const SearchThreads&) = delete;
    ~SearchThreads();

    // Runs job(t) on every thread t at once, the caller being thread 0, and
    // returns when all are done. Throws what starting a thread throws.
    void RunOnEach(const std::function<void(int)>& job);

    // Inside a job: waits until every thread has come this far.
    void WaitForAll() { m_sync.arrive_and_wait(); }

private:
    void Serve(int t);

    int m_threads;
    std::barrier<> m_sync;
    const std::function<void(int)>* m_job = nullptr;  // null: the helpers end
    std::vector<std::thread> m_helpers;
};

}  // namespace pz::solver
