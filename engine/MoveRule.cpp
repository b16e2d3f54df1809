#include "engine/MoveRule.h"

#include <algorithm>

namespace pz::engine {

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

}  // namespace pz::engine
