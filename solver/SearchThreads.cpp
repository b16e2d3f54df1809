#include "solver/SearchThreads.h"

namespace pz::solver {

SearchThreads::~SearchThreads() {
    if (m_helpers.empty()) return;
    m_job = nullptr;
    m_sync.arrive_and_wait();
    for (auto& helper : m_helpers) helper.join();
}

void SearchThreads::RunOnEach(const std::function<void(int)>& job) {
    if (m_helpers.empty()) {
        for (int t = 1; t < m_threads; ++t) {
            try {
                m_helpers.emplace_back([this, t] { Serve(t); });
            } catch (...) {
                // Every thread owns part of each layer: without all of
                // them there is no pass. Those started are let go.
                for (int missing = t; missing < m_threads; ++missing) m_sync.arrive_and_drop();
                m_threads = t;
                m_job = nullptr;
                throw;
            }
        }
    }
    m_job = &job;
    m_sync.arrive_and_wait();
    job(0);
    m_sync.arrive_and_wait();
}

void SearchThreads::Serve(int t) {
    for (;;) {
        m_sync.arrive_and_wait();
        if (m_job == nullptr) return;
        (*m_job)(t);
        m_sync.arrive_and_wait();
    }
}

}  // namespace pz::solver
