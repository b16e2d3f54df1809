// Finding hop plans, for the table's generator: the dynamic programme that
// places the line phases for given hop sizes, and the local search over hop
// sizes around the best sizes for one disk fewer.
#include "solver/HopPlanner.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace pz::solver {
namespace {

// ---- The dynamic programme: the best places for given hop sizes ----

constexpr std::array<std::int64_t, 40> kPow3 = [] {
    std::array<std::int64_t, 40> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = 3 * p[i - 1];
    return p;
}();

std::int64_t Pow3(int e) { return kPow3[static_cast<std::size_t>(e)]; }

// The dynamic programme's state between two disks. For each line phase: bit i
// of `ori` is the path's orientation for the phase's start, bit 4 + i for its
// end (reversed below every disk at the middle place). status[i] is 0 while
// the two ranks agree on every disk so far; then 1 + sign for the first and
// last phases, whose later disks are known (every disk above the hop size),
// and 1 + 2 * r + sign for the middle ones, r being the phase's disks still
// to come (guessed when the ranks first differ, checked at the end).
struct State {
    std::uint8_t ori = 0;
    std::array<std::uint8_t, kLinePhases> status{};

    std::uint64_t Key() const {
        std::uint64_t k = ori;
        for (int i = 0; i < kLinePhases; ++i) k |= std::uint64_t{status[i]} << (8 + 8 * i);
        return k;
    }
    static State FromKey(std::uint64_t k) {
        State s;
        s.ori = static_cast<std::uint8_t>(k & 0xff);
        for (int i = 0; i < kLinePhases; ++i)
            s.status[i] = static_cast<std::uint8_t>((k >> (8 + 8 * i)) & 0xff);
        return s;
    }
};

bool KnownWeight(int phase) { return phase == 0 || phase == kLinePhases - 1; }

struct Entry {
    std::int64_t cost = 0;
    std::uint64_t prev = 0;
    std::uint8_t pegs = 0;  // where the disk stands at the end of each phase, 2 bits each
};

// Equal costs are settled by the smaller predecessor and places, so a plan
// does not depend on the order in which the hash map hands out its states.
bool Better(const Entry& a, const Entry& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    if (a.prev != b.prev) return a.prev < b.prev;
    return a.pegs < b.pegs;
}

// The states after one disk, sorted by key: read by the next disk and by
// ReadPlaces.
using Layer = std::vector<std::pair<std::uint64_t, Entry>>;

// The states of one disk while they are being reached.
class StateTable {
public:
    void Clear() { m_states.clear(); }

    void Offer(std::uint64_t key, const Entry& e) {
        const auto [it, added] = m_states.try_emplace(key, e);
        if (!added && Better(e, it->second)) it->second = e;
    }

    template <typename Keep>
    Layer Sorted(Keep keep) const {
        Layer out;
        out.reserve(m_states.size());
        for (const auto& kv : m_states)
            if (keep(kv.first)) out.push_back(kv);
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }

private:
    std::unordered_map<std::uint64_t, Entry> m_states;
};

// One disk's step of the programme: from every state the larger disks left,
// each way the disk can go through the four line phases, its places and the
// cost it adds.
class LineProgramme {
public:
    explicit LineProgramme(const HopSizes& hops) : m_hops(hops) {}

    // Extends every state of `from` by disk k into `to`.
    void Step(int k, const Layer& from, StateTable& to) {
        m_k = k;
        m_to = &to;
        for (int i = 0; i < kHops; ++i) m_member[i] = k <= m_hops[i];
        for (const auto& [key, entry] : from) {
            m_prevKey = key;
            m_place[0] = 0;
            Phase(0, State::FromKey(key), entry.cost, 0);
        }
    }

    // Whether the phases' guesses all came true once every disk is placed.
    static bool Complete(const State& s) {
        for (int i = 1; i < kLinePhases - 1; ++i)
            if (s.status[i] != 0 && (s.status[i] - 1) / 2 != 0) return false;
        return true;
    }

    // A middle phase's guess that more of its disks are to come than there
    // are disks left above its hop size cannot come true.
    bool Possible(const State& s, int below) const {
        for (int i = 1; i < kLinePhases - 1; ++i) {
            if (s.status[i] == 0) continue;
            if ((s.status[i] - 1) / 2 > std::max(0, below - m_hops[i])) return false;
        }
        return true;
    }

private:
    void Phase(int i, State s, std::int64_t cost, std::uint8_t pegs) {
        if (i == kLinePhases) {
            // The last hop takes its tower from peg 0; every other disk must
            // already be home.
            if (m_place[kLinePhases] != (m_member[kHops - 1] ? 0 : 3)) return;
            m_to->Offer(s.Key(), Entry{cost, m_prevKey, pegs});
            return;
        }
        const int tower = HopTo(i);
        if (m_member[i]) {
            if (m_place[i] != HopFrom(i)) return;
            m_place[i + 1] = tower;
            Phase(i + 1, s, cost, static_cast<std::uint8_t>(pegs | tower << (2 * i)));
            return;
        }
        const int start = m_place[i];
        if (start == tower) {  // under the tower: it waits
            m_place[i + 1] = start;
            Phase(i + 1, s, cost, static_cast<std::uint8_t>(pegs | start << (2 * i)));
            return;
        }
        const int placeS = LinePlace(start, tower);
        for (int placeE = 0; placeE < 3; ++placeE) {
            const int peg = LinePeg(placeE, tower);
            m_place[i + 1] = peg;
            State t = s;
            const int digitS = (t.ori >> i & 1) ? 2 - placeS : placeS;
            const int digitE = (t.ori >> (4 + i) & 1) ? 2 - placeE : placeE;
            if (placeS == 1) t.ori ^= static_cast<std::uint8_t>(1 << i);
            if (placeE == 1) t.ori ^= static_cast<std::uint8_t>(1 << (4 + i));
            const auto next = static_cast<std::uint8_t>(pegs | peg << (2 * i));
            const std::uint8_t status = t.status[i];
            if (KnownWeight(i)) {
                // The first phase's disks are all above the first hop, the
                // last one's all above the last hop: a disk of the last hop's
                // tower on the line could not get back to peg 0 for it.
                const int below = m_k - 1 - (i == 0 ? m_hops[0] : m_hops[kHops - 1]);
                if (below < 0) return;
                const std::int64_t weight = Pow3(below);
                if (status == 0) {
                    if (digitS == digitE) {
                        Phase(i + 1, t, cost, next);
                        continue;
                    }
                    t.status[i] = static_cast<std::uint8_t>(1 + (digitE > digitS));
                    Phase(i + 1, t, cost + std::abs(digitE - digitS) * weight, next);
                } else {
                    const int sign = (status - 1) ? 1 : -1;
                    Phase(i + 1, t, cost + sign * (digitE - digitS) * weight, next);
                }
                continue;
            }
            if (status == 0) {
                if (digitS == digitE) {
                    Phase(i + 1, t, cost, next);
                    continue;
                }
                const int up = digitE > digitS;
                for (int r = 0; r <= m_k - 1 - m_hops[i]; ++r) {
                    State g = t;
                    g.status[i] = static_cast<std::uint8_t>(1 + 2 * r + up);
                    Phase(i + 1, g, cost + std::abs(digitE - digitS) * Pow3(r), next);
                }
            } else {
                const int r = (status - 1) / 2;
                const int up = (status - 1) & 1;
                if (r < 1) continue;  // the guess said no disk of this phase was left
                t.status[i] = static_cast<std::uint8_t>(1 + 2 * (r - 1) + up);
                Phase(i + 1, t, cost + (up ? 1 : -1) * (digitE - digitS) * Pow3(r - 1), next);
            }
        }
    }

    HopSizes m_hops;
    int m_k = 0;
    bool m_member[kHops]{};
    int m_place[kLinePhases + 1]{};
    std::uint64_t m_prevKey = 0;
    StateTable* m_to = nullptr;
};

bool Admissible(int n, const HopSizes& h) {
    for (const int x : h)
        if (x < 0 || x >= n) return false;
    // A tower cannot take back more disks than were carried to its peg, and
    // the last one must take every disk the one before left on peg 0.
    return h[1] <= h[0] && h[3] <= h[4];
}

// The programme run over the disks from n down to the smallest disk that is
// not in every hop's tower: layers[k] holds the states after disk k. Empty
// when some disk leaves no possible state.
std::vector<Layer> RunProgramme(int n, const HopSizes& hops, int inEveryTower) {
    std::vector<Layer> layers(static_cast<std::size_t>(n) + 2);
    layers[n + 1].emplace_back(State{}.Key(), Entry{});
    LineProgramme programme(hops);
    StateTable table;
    for (int k = n; k > inEveryTower; --k) {
        table.Clear();
        programme.Step(k, layers[k + 1], table);
        layers[k] = table.Sorted(
            [&](std::uint64_t key) { return programme.Possible(State::FromKey(key), k - 1); });
        if (layers[k].empty()) return {};
    }
    return layers;
}

// The key of the cheapest state whose guesses all came true (the smaller key
// among equals), if there is one.
std::optional<std::uint64_t> CheapestComplete(const Layer& last) {
    const Entry* best = nullptr;
    std::uint64_t bestKey = 0;
    for (const auto& [key, entry] : last) {
        if (!LineProgramme::Complete(State::FromKey(key))) continue;
        if (!best || entry.cost < best->cost || (entry.cost == best->cost && key < bestKey)) {
            best = &entry;
            bestKey = key;
        }
    }
    if (!best) return std::nullopt;
    return bestKey;
}

// The places of the disks the programme ran over, read back from the state
// `key` after its last disk through each disk's predecessor.
void ReadPlaces(const std::vector<Layer>& layers, int inEveryTower, std::uint64_t key,
                std::array<Pegs, kLinePhases>& at) {
    for (int k = inEveryTower + 1; k + 1 < static_cast<int>(layers.size()); ++k) {
        const Layer& layer = layers[k];
        const Entry& e =
            std::lower_bound(layer.begin(), layer.end(), key, [](const auto& a, std::uint64_t b) {
                return a.first < b;
            })->second;
        for (int i = 0; i < kLinePhases; ++i) at[i][k - 1] = e.pegs >> (2 * i) & 3;
        key = e.prev;
    }
}

// ---- The local search over hop sizes ----

// How many of the cheapest sizes for n - 1 seed the search for n, at least
// (all that tie for the best do).
constexpr std::size_t kHopSeeds = 8;

bool Cheaper(const HopPlan& a, const HopPlan& b) {
    if (a.cost < 0) return false;
    if (b.cost < 0) return true;
    return a.cost < b.cost || (a.cost == b.cost && a.hops < b.hops);
}

// Every size set planned so far for one n, with its plan.
using Tried = std::map<HopSizes, HopPlan>;

// The cheapest plan for n disks that the local search finds from `seeds`
// (sizes that did well for n - 1); `tried` keeps every size set it planned.
HopPlan BestPlanNearSeeds(int n, const std::vector<HopSizes>& seeds,
                          const std::vector<std::int64_t>& towerCost, Tried& tried) {
    auto plan = [&](const HopSizes& h) -> const HopPlan& {
        auto it = tried.find(h);
        if (it == tried.end()) it = tried.emplace(h, PlanLinePhases(n, h, towerCost)).first;
        return it->second;
    };
    HopPlan best;
    best.n = n;
    // From each seed: the best of its sizes raised by 0 or 1, then single
    // sizes moved by up to 2 and pairs by 1 while that helps.
    for (const HopSizes& seed : seeds) {
        HopPlan local;
        local.n = n;
        auto consider = [&](const HopSizes& h) {
            // Every plan moves disk n in a line phase, so hops that cost as
            // much as the best plan cannot beat it.
            if (!Admissible(n, h)) return false;
            std::int64_t hopsCost = 0;
            for (const int x : h) hopsCost += towerCost[static_cast<std::size_t>(x)];
            if (local.cost >= 0 && hopsCost >= local.cost) return false;
            const HopPlan& p = plan(h);
            if (!Cheaper(p, local)) return false;
            local = p;
            return true;
        };
        for (int bits = 0; bits < 1 << kHops; ++bits) {
            HopSizes h = seed;
            for (int i = 0; i < kHops; ++i) h[i] += bits >> i & 1;
            consider(h);
        }
        for (bool better = local.cost >= 0; better;) {
            better = false;
            const HopSizes centre = local.hops;
            for (int i = 0; i < kHops; ++i) {
                for (const int delta : {-2, -1, 1, 2}) {
                    HopSizes h = centre;
                    h[i] += delta;
                    better |= consider(h);
                }
            }
            for (int i = 0; i < kHops; ++i) {
                for (int j = i + 1; j < kHops; ++j) {
                    for (const int di : {-1, 1}) {
                        for (const int dj : {-1, 1}) {
                            HopSizes h = centre;
                            h[i] += di;
                            h[j] += dj;
                            better |= consider(h);
                        }
                    }
                }
            }
        }
        if (Cheaper(local, best)) best = local;
    }
    return best;
}

}  // namespace

HopPlan PlanLinePhases(int n, const HopSizes& hops, const std::vector<std::int64_t>& towerCost) {
    HopPlan plan;
    plan.n = n;
    plan.hops = hops;
    if (n < 1 || n > kHopMaxDisks || !Admissible(n, hops)) return plan;
    // Disks in every hop's tower never enter a line phase: they leave the
    // states as they are, and their places follow from the hops.
    const int inEveryTower = *std::min_element(hops.begin(), hops.end());
    const std::vector<Layer> layers = RunProgramme(n, hops, inEveryTower);
    if (layers.empty()) return plan;
    const std::optional<std::uint64_t> best = CheapestComplete(layers[inEveryTower + 1]);
    if (!best) return plan;
    for (int i = 0; i < kLinePhases; ++i) {
        plan.at[i].assign(static_cast<std::size_t>(n), 0);
        std::fill_n(plan.at[i].begin(), inEveryTower, HopTo(i));
    }
    ReadPlaces(layers, inEveryTower, *best, plan.at);
    plan.cost = PlanCost(plan, towerCost);
    return plan;
}

std::vector<HopPlan> GenerateHopPlans(int maxDisks) {
    std::vector<HopPlan> plans;
    std::vector<std::int64_t> towerCost{0};
    std::vector<HopSizes> seeds{HopSizes{}};
    for (int n = 1; n <= maxDisks; ++n) {
        Tried tried;
        plans.push_back(BestPlanNearSeeds(n, seeds, towerCost, tried));
        if (plans.back().cost < 0) throw std::logic_error("no hop plan found");
        towerCost.push_back(plans.back().cost);
        // Several sizes often tie, and the one that leads on to the best plan
        // for n + 1 is not always the first: the next search starts from all
        // that tie and from the next cheapest, kHopSeeds at least.
        std::vector<const HopPlan*> ranked;
        for (const auto& [hops, plan] : tried)
            if (plan.cost >= 0) ranked.push_back(&plan);
        std::sort(ranked.begin(), ranked.end(),
                  [](const HopPlan* a, const HopPlan* b) { return Cheaper(*a, *b); });
        seeds.clear();
        for (const HopPlan* plan : ranked) {
            if (seeds.size() >= kHopSeeds && plan->cost > plans.back().cost) break;
            seeds.push_back(plan->hops);
        }
    }
    return plans;
}

}  // namespace pz::solver
