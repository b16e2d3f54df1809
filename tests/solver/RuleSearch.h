// Plain breadth-first searches over positions of k disks whose steps are
// asked of the engine's own rule, with full distances: the reference the
// solver's searches and bounds are checked against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/PuzzleState.h"
#include "solver/Position.h"

namespace pz::solver {

// The single steps the engine's rule allows from a position of k disks.
class RuleSteps {
public:
    explicit RuleSteps(int k) : m_k(k) {
        m_play.InitTables();
        m_play.m_nDisks = k;
    }

    std::vector<Position> From(Position x) {
        std::vector<Position> out;
        for (int d = 1; d <= m_k; ++d) {
            for (const int t : {PegOf(x, d) - 1, PegOf(x, d) + 1}) {
                if (t < 0 || t > 3) continue;
                m_play.m_pos.fill(0);
                for (int j = 1; j <= m_k; ++j) m_play.m_pos[j] = PegOf(x, j);
                m_play.m_mark.fill(0);
                m_play.m_mark[d] = 1;
                if (m_play.ApplyGroupMove(m_k, t).applied) out.push_back(WithPeg(x, d, t));
            }
        }
        return out;
    }

private:
    int m_k;
    engine::PuzzleState m_play;
};

using RuleSeeds = std::vector<std::pair<Position, int>>;

// A search layer by layer from seeds that each enter at their distance (more
// may be added while it runs, at a distance not yet expanded), expanding only
// the positions `expand` accepts; those it refuses keep their distance.
class RuleSearch {
public:
    RuleSearch(int k, RuleSeeds seeds = {})
        : m_steps(k), m_distance(std::size_t{1} << (2 * k), -1) {
        for (const auto& [x, d] : seeds) Seed(x, d);
    }

    void Seed(Position x, int d) { m_seeds.emplace_back(x, d); }

    // Puts in the layer at the next distance (its seeds and the steps from
    // the layer before), then says whether anything is in it.
    bool Next(const std::function<bool(Position, int)>& expand = {}) {
        std::vector<Position> next;
        for (const Position x : m_layer) {
            if (expand && !expand(x, m_at)) continue;
            ++m_expanded;
            for (const Position y : m_steps.From(x)) {
                if (m_distance[y] >= 0) continue;
                m_distance[y] = m_at + 1;
                next.push_back(y);
            }
        }
        ++m_at;
        for (const auto& [x, d] : m_seeds) {
            if (d != m_at || m_distance[x] >= 0) continue;
            m_distance[x] = d;
            next.push_back(x);
        }
        m_layer = std::move(next);
        return !m_layer.empty() || std::any_of(m_seeds.begin(), m_seeds.end(),
                                               [&](const auto& s) { return s.second > m_at; });
    }

    // Every layer to `limit` (the distance of the last).
    RuleSearch& To(int limit, const std::function<bool(Position, int)>& expand = {}) {
        while (m_at < limit && Next(expand)) {}
        return *this;
    }

    int at() const { return m_at; }
    const std::vector<Position>& layer() const { return m_layer; }
    int operator[](Position x) const { return m_distance[x]; }
    const std::vector<int>& distances() const { return m_distance; }
    std::uint64_t expanded() const { return m_expanded; }

private:
    RuleSteps m_steps;
    std::vector<int> m_distance;
    RuleSeeds m_seeds;
    std::vector<Position> m_layer;
    int m_at = -1;  // the distance of m_layer
    std::uint64_t m_expanded = 0;
};

// Full distances from the seeds (all at distance 0 when not given).
inline std::vector<int> RuleDistances(int k, const std::vector<Position>& from) {
    RuleSeeds seeds;
    for (const Position x : from) seeds.emplace_back(x, 0);
    RuleSearch search(k, seeds);
    while (search.Next()) {}
    return search.distances();
}

}  // namespace pz::solver
