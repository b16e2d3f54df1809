// Plain breadth-first searches over positions of k disks with full
// distances, and the three passes of the meeting in the middle written with
// them: the reference the solver's searches and bounds are checked against
// (whose steps the engine's rule allows), and what the benchmark of the
// share of the space a proof expands counts (by the solver's own steps, at
// sizes the rule's would take too long for).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/PuzzleState.h"
#include "solver/PegPair.h"
#include "solver/Position.h"

namespace pz::solver {

// The single steps the engine's rule allows from a position of k disks.
class RuleSteps {
public:
    explicit RuleSteps(int k) : m_k(k) {
        m_play.InitTables();
        m_play.m_nDisks = k;
    }

    template <class Each>
    void From(Position x, Each each) {
        for (int d = 1; d <= m_k; ++d) {
            for (const int t : {PegOf(x, d) - 1, PegOf(x, d) + 1}) {
                if (t < 0 || t > 3) continue;
                m_play.m_pos.fill(0);
                for (int j = 1; j <= m_k; ++j) m_play.m_pos[j] = PegOf(x, j);
                m_play.m_mark.fill(0);
                m_play.m_mark[d] = 1;
                if (m_play.ApplyGroupMove(m_k, t).applied) each(WithPeg(x, d, t));
            }
        }
    }

private:
    int m_k;
    engine::PuzzleState m_play;
};

// The solver's single steps (solver/Position.h).
class SolverSteps {
public:
    explicit SolverSteps(int k) : m_low(LowBits(k)) {}

    template <class Each>
    void From(Position x, Each each) const {
        Position out[3];
        const int count = SingleSteps(x, m_low, out);
        for (int i = 0; i < count; ++i) each(out[i]);
    }

private:
    Position m_low;
};

using PlainSeeds = std::vector<std::pair<Position, int>>;

// A search layer by layer from seeds that each enter at their distance (more
// may be added while it runs, at a distance not yet expanded), expanding only
// the positions `expand` accepts; those it refuses keep their distance.
// Distances below 2^15, 2 bytes a position.
template <class Steps>
class PlainSearch {
public:
    using Expand = std::function<bool(Position, int)>;

    explicit PlainSearch(int k, const PlainSeeds& seeds = {})
        : m_steps(k), m_distance(std::size_t{1} << (2 * k), -1) {
        for (const auto& [x, d] : seeds) Seed(x, d);
    }

    void Seed(Position x, int d) { m_seeds.emplace_back(x, d); }

    // Puts in the layer at the next distance (its seeds and the steps from
    // the layer before), then says whether anything is in it or to come.
    bool Next(const Expand& expand = {}) {
        std::vector<Position> next;
        for (const Position x : m_layer) {
            if (expand && !expand(x, m_at)) continue;
            ++m_expanded;
            m_steps.From(x, [&](Position y) {
                if (m_distance[y] >= 0) return;
                m_distance[y] = static_cast<std::int16_t>(m_at + 1);
                next.push_back(y);
            });
        }
        ++m_at;
        for (const auto& [x, d] : m_seeds) {
            if (d != m_at || m_distance[x] >= 0) continue;
            m_distance[x] = static_cast<std::int16_t>(d);
            next.push_back(x);
        }
        m_layer = std::move(next);
        return !m_layer.empty() || std::any_of(m_seeds.begin(), m_seeds.end(),
                                               [&](const auto& s) { return s.second > m_at; });
    }

    // Every layer to `limit` (the distance of the last).
    PlainSearch& To(int limit, const Expand& expand = {}) {
        while (m_at < limit && Next(expand)) {}
        return *this;
    }

    int at() const { return m_at; }
    const std::vector<Position>& layer() const { return m_layer; }
    int operator[](Position x) const { return m_distance[x]; }
    std::uint64_t expanded() const { return m_expanded; }

private:
    Steps m_steps;
    std::vector<std::int16_t> m_distance;
    PlainSeeds m_seeds;
    std::vector<Position> m_layer;
    int m_at = -1;  // the distance of m_layer
    std::uint64_t m_expanded = 0;
};

using RuleSearch = PlainSearch<RuleSteps>;

// Full distances from the positions given, by the rule.
inline std::vector<int> RuleDistances(int k, const std::vector<Position>& from) {
    PlainSeeds seeds;
    for (const Position x : from) seeds.emplace_back(x, 0);
    RuleSearch search(k, seeds);
    while (search.Next()) {}
    std::vector<int> out(std::size_t{1} << (2 * k));
    for (Position x = 0; x < out.size(); ++x) out[x] = search[x];
    return out;
}

struct Meeting {
    int minimum = -1;  // -1: no meeting within the bound, so the minimum is above it
    std::uint64_t expanded[3] = {0, 0, 0};  // by pass
};

// The three passes in their meeting form, over the positions of the k = n - 1
// smaller disks: pass 1 (disk n on peg 0) from the start to depth R - 1, R
// half the bound rounded up; then in lock step, layer L of each after layer
// L - 1 of both, by the distance from the start of the whole position: pass
// 2 (disk n on peg 1, 1 + F) from every A at its distance, and pass 3 (disk n
// on peg 2, seen from the goal: 1 + G) from every B at 1 + F of its mirror.
// A position in both is the middle of a solution of their sum. With bounds
// (h_A to pegs 2 and 3, h_B to 0 and 3), pass 1 expands no position with g +
// h_A above R - 1, and pass 2 none that no solution within the bound can
// pass: 3 + F + h_B + (the least F of a B, or F before one is reached) above it.
template <class Steps>
Meeting ThreePassMeeting(int n, int bound, const std::function<int(Position)>& toA = {},
                         const std::function<int(Position)>& toB = {}) {
    constexpr PegPair kRight{2, 3};
    constexpr PegPair kEnds{0, 3};
    const int k = n - 1;
    const int r = (bound + 1) / 2;
    Meeting out;
    PlainSearch<Steps> first(k, {{0, 0}});
    first.To(r - 1, [&](Position x, int g) { return !toA || g + toA(x) <= r - 1; });
    PlainSeeds fromA;
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << k); ++mask) {
        const Position a = TwoPegPosition(kRight, mask, k);
        if (first[a] >= 0) fromA.emplace_back(a, first[a]);
    }
    PlainSearch<Steps> second(k, fromA);
    PlainSearch<Steps> third(k);
    int leastAtB = -1;
    const auto mayPassB = [&](Position x, int f) {
        return !toB || 3 + f + toB(x) + (leastAtB >= 0 ? leastAtB : f) <= bound;
    };
    for (int layer = 1; layer <= r; ++layer) {
        second.Next(mayPassB);
        for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << k); ++mask) {
            const Position b = TwoPegPosition(kEnds, mask, k);
            if (layer >= 2 && second[Mirror(b, k)] == layer - 2) third.Seed(b, layer - 1);
        }
        third.Next();
        for (const Position y : second.layer()) {
            if (leastAtB < 0 && TwoPegMask(kEnds, y, k) != kNotOnPair) leastAtB = second[y];
        }
        bool any = false;
        bool odd = false;
        // A position of one pass's new layer that the other has reached.
        const auto meet = [&](int other) {
            any = any || other >= 0;
            odd = odd || (other >= 0 && other == layer - 2);
        };
        for (const Position y : second.layer()) meet(third[y]);
        for (const Position y : third.layer()) meet(second[y]);
        if (any) {
            out.minimum = odd ? 2 * layer - 1 : 2 * layer;
            break;
        }
    }
    out.expanded[0] = first.expanded();
    out.expanded[1] = second.expanded();
    out.expanded[2] = third.expanded();
    return out;
}

}  // namespace pz::solver
