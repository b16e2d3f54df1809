#include "engine/PuzzleState.h"

#include <algorithm>
#include <cmath>

namespace pz {

namespace {
constexpr std::array<std::int32_t, 17> kTargets = {
    0, 3, 10, 19, 34, 57, 88, 123, 176, 253, 342, 449, 572, 749, 980, 1261, 1560};

bool ValidDiskCount(int n) { return n >= 0 && n <= kMaxDisks; }
}  // namespace

void PuzzleState::InitTables() {
    m_target.fill(0);
    std::copy(kTargets.begin(), kTargets.end(), m_target.begin());
    m_estimate[0] = 0;
    for (int i = 1; i < kTableSize; ++i) {
        const double p = i * 4.7;
        const double v = std::exp(std::sqrt(p));
        m_estimate[i] = static_cast<std::int32_t>(v);  // truncation toward zero
    }
    m_best = m_estimate;
}

void PuzzleState::ResetGame() {
    m_pos.fill(0);
    m_mark.fill(0);
    m_history.clear();
    m_nCursor = -1;
    PushSnapshot();
}

void PuzzleState::PushSnapshot() {
    const int n = ValidDiskCount(m_nDisks) ? m_nDisks : 0;
    ++m_nCursor;
    if (m_history.size() > static_cast<std::size_t>(m_nCursor)) {
        m_history.resize(static_cast<std::size_t>(m_nCursor));
    }
    m_history.emplace_back(m_pos.begin(), m_pos.begin() + n + 1);
}

void PuzzleState::RestoreSnapshot() {
    if (m_nCursor < 0 || static_cast<std::size_t>(m_nCursor) >= m_history.size()) return;
    const Snapshot& snap = m_history[static_cast<std::size_t>(m_nCursor)];
    const int n = std::min<int>(m_nDisks, static_cast<int>(snap.size()) - 1);
    for (int i = 0; i <= n; ++i) {
        if (m_pos[i] != snap[i]) {
            m_pos[i] = snap[i];
            m_mark[i] = 1;
        } else {
            m_mark[i] = 0;
        }
    }
    m_mark[0] = 0;
}

bool PuzzleState::IsSolved(int n) const {
    n = std::clamp(n, 0, kMaxDisks);
    for (int d = 1; d <= n; ++d) {
        if (m_pos[d] < 3) return false;
    }
    return true;
}

int LargestMarkedDisk(const PuzzleState& s, int n) {
    for (int d = std::clamp(n, 0, kMaxDisks); d >= 1; --d) {
        if (s.m_mark[d] == 1) return d;
    }
    return 0;
}

MoveResult PuzzleState::ApplyGroupMove(int n, int t) {
    if (n < 1 || n > kMaxDisks || t < 0 || t >= kPegCount) return {};
    const int k = LargestMarkedDisk(*this, n);
    if (k == 0) return {};
    const int s = m_pos[k];
    const int lo = std::min(s, t);
    const int hi = std::max(s, t);
    // A smaller disk outside the group blocks when it stands anywhere from the
    // source peg to the target peg; larger disks and group members never do.
    for (int j = k - 1; j >= 1; --j) {
        if (m_mark[j] == 1) continue;
        if (m_pos[j] >= lo && m_pos[j] <= hi) return {};
    }

    const std::int64_t counter = m_pos[0];
    const int distance = t > s ? t - s : s - t;
    auto moveGroup = [&](std::int64_t cost) {
        for (int i = 1; i <= k; ++i) {
            if (m_mark[i] == 1) m_pos[i] = t;
        }
        m_pos[0] = static_cast<std::int32_t>(counter + cost);
        return MoveResult{true, cost};
    };

    if (distance == 1) {
        int smallest = 1;
        while (smallest < k && m_mark[smallest] != 1) ++smallest;
        // A step moves a single disk and may bring the counter to exactly the limit.
        if (smallest != k || counter >= kCounterLimit) return {};
        m_pos[k] = t;
        m_pos[0] = static_cast<std::int32_t>(counter + 1);
        return {true, 1};
    }
    if (distance == 2) {
        std::int64_t cost = 2;
        for (int i = 1; i < k && cost <= kCounterLimit; ++i) {
            if (m_mark[i] == 1) cost = 3 * cost + 2;
        }
        if (counter + cost >= kCounterLimit) return {};
        return moveGroup(cost);
    }
    if (distance == 3) {
        int m = 1;
        for (int i = 1; i < k; ++i) {
            if (m_mark[i] == 1) ++m;
        }
        const std::int64_t cost = m_best[m];
        if (counter + cost >= kCounterLimit) return {};
        return moveGroup(cost);
    }
    return {};
}

}  // namespace pz
