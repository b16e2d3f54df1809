#include "solver/ThreePassSearch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "solver/Checkpoint.h"
#include "solver/GoalSetBounds.h"
#include "solver/HopPlanner.h"
#include "solver/LayerState.h"
#include "solver/LayeredSearch.h"
#include "solver/SearchSpace.h"
#include "solver/SpaceFactory.h"

namespace pz::solver {

namespace {

constexpr PegPair kStartPegs{0, 1};  // the start: every disk on peg 0
constexpr PegPair kEndPegs{0, 3};    // the positions B, while disk n moves 1->2
constexpr PegPair kRightPegs{2, 3};  // the positions A, while disk n moves 0->1

// Appends the single steps along a path of k-disk positions, with the largest
// disk n standing aside.
void AppendSteps(std::vector<Move>& moves, const std::vector<Position>& path, int k) {
    for (std::size_t i = 1; i < path.size(); ++i)
        moves.push_back(StepBetween(path[i - 1], path[i], k));
}

std::vector<Position> Mirrored(std::vector<Position> path, int k) {
    for (Position& x : path) x = Mirror(x, k);
    return path;
}

int ClampDepth(int n, int depth) { return std::clamp(depth, 0, std::max(0, n - 1)); }

// The largest group of the bounds that prune pass 1 before the meeting: its
// table is searched in about 30 ns a position on one core, so it stays well
// below the space it prunes (4^12 positions: about half a second).
int PruneWidest(int k) { return std::clamp(k - 3, 1, 12); }

// The three passes over one holder of the space of the k = n - 1 smaller disks.
class ThreePasses {
public:
    ThreePasses(int n, const ExactOptions& options)
        : m_n(n), m_k(n - 1), m_depth(ClampDepth(n, options.depth)),
          m_search(m_k - m_depth, options.threads, options.exchange), m_context(n, options) {
        m_context.progress.plannedSearches = PlannedSolveSearches(n, m_depth);
        m_space = MakeSpace(m_k, m_depth, m_search, m_context);
        Distances start(std::size_t{1} << m_k, -1);
        start[0] = 0;
        m_toA.name = "pass1";
        m_toA.seeds = {{kStartPegs, std::move(start), 0}};
        m_toA.keep = {kRightPegs};
    }

    ExactSolution Solve() {
        ExactSolution result;
        result.n = m_n;
        result.stats.threads = m_search.threads();
        result.stats.depth = m_depth;
        if (!Meet()) {
            PassToA();
            PassToB();
        }
        result.minimum = 3 + m_best;
        if (m_context.options.withMoves) result.moves = m_meeting ? WayBackFromMeeting() : WayBack();
        result.stats.peakBytes = m_context.peakBytes;
        result.stats.positions = m_context.positions;
        result.stats.expanded = m_context.expanded;
        result.stats.met = m_meeting.has_value();
        result.stats.traffic = m_search.traffic();
        return result;
    }

private:
    // Where the holder searches that way and a known solution bounds the
    // search: pass 1 to R - 1, R half the bound rounded up, then the meeting
    // of the second phase (LockStepMeeting.h). A meeting above the bound
    // proves nothing, nor does none: then the passes below run as before.
    bool Meet() {
        if (!m_context.options.meet || !Bounded() || !m_space->meets()) return false;
        const auto r = static_cast<std::int32_t>((m_context.options.upperBound + 1) / 2);
        m_toA.name = "pass1-meet";
        // Counted where the search meets: the share of the space it proves by.
        m_search.SetCountExpanded(true);
        m_search.SetEnough([r](std::int32_t layer) { return layer >= r - 1; });
        // Only the positions on a way to some A within R - 1 matter: a block
        // whose least bound to the A is beyond the layers left is passed over.
        m_search.SetPrune(GoalSetBounds(m_k, kRightPegs, PruneWidest(m_k)).BlockLeast(), r - 1);
        m_context.progress.levels = {{"pass 1", 0, 0}};
        m_distanceToA = std::move(m_space->SearchOrLoad(m_context, m_toA).front());
        m_search.SetPrune({}, 0);
        m_search.SetEnough({});
        m_context.progress.levels = {{"the meeting", 0, 0}};
        m_meeting = m_space->Meet({kRightPegs, m_distanceToA, kEndPegs, r, {}});
        if (m_meeting && 3 + m_meeting->sum <= m_context.options.upperBound) {
            m_best = m_meeting->sum;
            return true;
        }
        m_meeting.reset();
        m_toA.name = "pass1";
        return false;
    }

    // The way back from the meeting's two A to the start.
    std::vector<Move> WayBackFromMeeting() {
        m_context.progress.wayBack = true;
        m_context.progress.levels = {{"the way back from A", 0, 0}};
        const std::vector<Path> toStart =
            m_space->WalkBack(m_toA, {m_meeting->a1, m_meeting->a2});
        return JoinPaths(m_n, toStart[0], m_meeting->fromB, m_meeting->fromMirrorB, toStart[1]);
    }

    // Pass 1: from the start to every position A on pegs 2 and 3. F(B) >=
    // d(start, A) for the A it comes from, and F(mirror B) is at least the
    // distance of the nearest A; so past upperBound - 3 - that distance no A
    // can serve a solution within the bound.
    void PassToA() {
        std::int32_t nearestA = -1;
        if (Bounded()) {
            m_search.SetEnough([this, &nearestA](std::int32_t layer) {
                if (nearestA < 0) {
                    // Checked layer by layer only until the first A turns up.
                    for (const std::int32_t d : m_search.TwoPegDistances(0)) {
                        if (d >= 0 && (nearestA < 0 || d < nearestA)) nearestA = d;
                    }
                }
                return nearestA >= 0 && layer >= m_context.options.upperBound - 3 - nearestA;
            });
        }
        m_context.progress.levels = {{"pass 1", 0, 0}};
        m_distanceToA = std::move(m_space->SearchOrLoad(m_context, m_toA).front());
        m_search.SetEnough({});
    }

    // Pass 2: F for every position on pegs 0 and 3, from every A at its distance.
    void PassToB() {
        m_toB.name = "pass2";
        m_toB.seeds = {{kRightPegs, m_distanceToA, 0}};
        m_toB.keep = {kEndPegs};
        if (Bounded()) {
            // After layer L every pair with an unreached member sums to at
            // least L + 1 + the least F reached so far.
            m_search.SetEnough([this](std::int32_t layer) {
                const std::int64_t nearest = BestPair(m_search.TwoPegDistances(0));
                return m_best >= 0 && m_best <= layer + 1 + nearest;
            });
        }
        m_context.progress.levels = {{"pass 2", 0, 0}};
        m_f = std::move(m_space->SearchOrLoad(m_context, m_toB).front());
        m_search.SetEnough({});
        BestPair(m_f);
        if (m_best < 0) throw std::logic_error("no pair of positions reached");
    }

    // The least F(B) + F(mirror B) into m_best and m_bestMask; returns the
    // least F reached.
    std::int64_t BestPair(const Distances& f) {
        const std::uint64_t full = (std::uint64_t{1} << m_k) - 1;
        m_best = -1;
        std::int64_t nearest = -1;
        for (std::uint64_t b = 0; b <= full; ++b) {
            const std::int64_t fb = f[b];
            const std::int64_t fm = f[full ^ b];
            if (fb >= 0 && (nearest < 0 || fb < nearest)) nearest = fb;
            if (fb < 0 || fm < 0) continue;
            if (m_best < 0 || fb + fm < m_best) {
                m_best = fb + fm;
                m_bestMask = b;
            }
        }
        return nearest;
    }

    // Walks back from B and mirror B to their A, then from those to the start.
    std::vector<Move> WayBack() {
        const std::uint64_t full = (std::uint64_t{1} << m_k) - 1;
        const Position b = TwoPegPosition(kEndPegs, m_bestMask, m_k);
        const Position mb = Mirror(b, m_k);
        m_context.progress.wayBack = true;
        m_context.progress.levels = {{"the way back from B", 0, 0}};
        const std::vector<Path> fromB = m_space->WalkBack(
            m_toB, {{b, m_f[m_bestMask]}, {mb, m_f[full ^ m_bestMask]}});
        const Position a1 = fromB[0].back();
        const Position a2 = fromB[1].back();
        auto distanceOf = [this](Position a) {
            return m_distanceToA[TwoPegMask(kRightPegs, a, m_k)];
        };
        m_context.progress.levels = {{"the way back from A", 0, 0}};
        const std::vector<Path> toStart =
            m_space->WalkBack(m_toA, {{a1, distanceOf(a1)}, {a2, distanceOf(a2)}});
        return JoinPaths(m_n, toStart[0], fromB[0], fromB[1], toStart[1]);
    }

    bool Bounded() const { return m_depth == 0 && m_context.options.upperBound > 0; }

    int m_n;
    int m_k;
    int m_depth;
    LayeredSearch m_search;
    SearchContext m_context;
    std::unique_ptr<SearchSpace> m_space;
    SearchSpec m_toA;
    SearchSpec m_toB;
    Distances m_distanceToA;
    Distances m_f;
    std::int64_t m_best = -1;
    std::uint64_t m_bestMask = 0;
    std::optional<MeetingFound> m_meeting;
};

}  // namespace

std::vector<Move> JoinPaths(int n, const std::vector<Position>& toA1,
                            const std::vector<Position>& fromB,
                            const std::vector<Position>& fromMirrorB,
                            const std::vector<Position>& toA2) {
    const int k = n - 1;
    std::vector<Move> moves;
    // start -> A1, n 0->1, A1 -> B, n 1->2, B -> mirror A2, n 2->3, mirror A2 -> goal.
    AppendSteps(moves, std::vector<Position>(toA1.rbegin(), toA1.rend()), k);
    moves.push_back({n, 0, 1});
    AppendSteps(moves, std::vector<Position>(fromB.rbegin(), fromB.rend()), k);
    moves.push_back({n, 1, 2});
    AppendSteps(moves, Mirrored(fromMirrorB, k), k);
    moves.push_back({n, 2, 3});
    AppendSteps(moves, Mirrored(toA2, k), k);
    return moves;
}

ExactSolution SolveExact(int n, const ExactOptions& options) {
    if (n < 0 || n > kExactMaxDisks) throw std::invalid_argument("disk count out of range");
    const auto started = std::chrono::steady_clock::now();
    ExactSolution result;
    result.n = n;
    if (n > 0) result = ThreePasses(n, options).Solve();
    result.stats.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

ExactSolution SolveExact(int n, bool withMoves, int threads, std::int64_t upperBound) {
    ExactOptions options;
    options.withMoves = withMoves;
    options.threads = threads;
    options.upperBound = upperBound;
    return SolveExact(n, options);
}

ExactSolution SolvePlanned(const Plan& plan, ExactOptions options) {
    const int n = plan.costs.n;
    options.depth = plan.depth;
    // Over the whole space the hop plan's count bounds how far the passes must search.
    options.upperBound = plan.method == Method::WholeSpace ? HopCost(n) : 0;
    return SolveExact(n, options);
}

std::uint64_t ExactSearchBytes(int n, int depth, int ranks) {
    if (n <= 1) return 1;
    const int k = n - 1;
    depth = ClampDepth(n, depth);
    // The smallest holder's engine with its own tables: up to six kept
    // pairs' distances and the seeds of up to four tables.
    std::uint64_t bytes = LayeredSearch::PlannedBytes(
        k - depth, 6 * sizeof(std::int32_t) + 4 * sizeof(LayeredSearch::Seed), ranks);
    // Each level of slices over j disks: the kept tables of up to seven
    // searches (four each, of half its size), its result and its seeds.
    for (int level = 0; level < depth; ++level) {
        const std::uint64_t twoPeg = std::uint64_t{1} << (k - level);
        bytes += twoPeg * (7 * 4 * sizeof(std::int32_t) / 2 + 8 * sizeof(std::int32_t));
    }
    // Held whole by one process, the meeting's search from the goal has an
    // engine of its own (its tables are not kept).
    // So do the bounds that prune pass 1, with a byte a block.
    if (depth == 0 && ranks <= 1) {
        bytes += LayeredSearch::PlannedBytes(k, 0) + GoalSetBounds::PlannedBytes(k, PruneWidest(k)) +
                 LayeredSearch::BlockCount(k);
    }
    // The passes' own: the start, the distances to A, F.
    return bytes + (std::uint64_t{1} << k) * 3 * sizeof(std::int32_t);
}

std::uint64_t ExactCheckpointBytes(int n, int depth, int ranks) {
    if (n <= 1) return 0;
    const int k = n - 1;
    depth = ClampDepth(n, depth);
    // Each level's results: at most two searches at the top, seven below
    // each, each at most four tables, a header line and a checksum.
    std::uint64_t results = 0;
    double searches = 2;
    for (int level = 0; level <= depth; ++level) {
        const std::uint64_t twoPeg = std::uint64_t{1} << (k - level);
        results += static_cast<std::uint64_t>(
            searches * static_cast<double>(4 * twoPeg * sizeof(std::int32_t) + 600));
        searches *= 7;
    }
    // One search's layer state, twice: the new one is written whole before
    // it replaces the old (every rank keeps every result).
    return results + 2 * ExactLayerStateBytes(n, depth, ranks);
}

std::uint64_t ExactLayerStateBytes(int n, int depth, int ranks) {
    if (n <= 1) return 0;
    const int m = n - 1 - ClampDepth(n, depth);
    // Six kept tables and every block listed; over several ranks, this
    // rank's share: the blocks and marks of the most parts one rank is dealt.
    const int cut = LayeredSearch::CutDisks(m, std::max(1, ranks));
    const std::uint64_t parts = std::uint64_t{1} << (2 * cut);
    const std::uint64_t most = (parts + static_cast<std::uint64_t>(std::max(1, ranks)) - 1) /
                               static_cast<std::uint64_t>(std::max(1, ranks));
    const std::uint64_t blocks = LayeredSearch::BlockCount(m) / parts * most;
    return kCheckpointHeaderLimit +
           LayerStateBytes(m, 6, blocks, blocks * 8 * sizeof(std::uint64_t)) +
           sizeof(std::uint64_t);
}

std::uint64_t CheckpointBytesHeld(int n, const std::string& dir) {
    const std::string prefix = "n" + std::to_string(n) + "-";
    std::uint64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::error_code sizeError;
        const std::uintmax_t size = entry.file_size(sizeError);
        if (!sizeError && entry.path().filename().string().rfind(prefix, 0) == 0) bytes += size;
    }
    return bytes;
}

double EstimatedSeconds(int n, int depth, int threads) {
    if (n <= 1) return 0;
    depth = ClampDepth(n, depth);
    // 20 disks by slices: searches of 4^18 positions took 1,151 to 1,179 s on
    // two threads, about 17 ns a position; one thread took about 1.3 times as
    // long. The engine since then ran the same layers of a 4^18 search 2.2
    // times as fast: about 8 ns a position.
    const double perPosition = threads == 1 ? 10e-9 : 8e-9;
    // The way back re-runs about one search per level, each only part way.
    const double searches = PlannedSolveSearches(n, depth) + depth + 1;
    return searches * std::ldexp(1.0, 2 * (n - 1 - depth)) * perPosition;
}

double PlannedSolveSearches(int n, int depth) {
    if (n <= 0) return 0;
    const int k = n - 1;
    depth = ClampDepth(n, depth);
    Distances start(std::size_t{1} << k, -1);
    start[0] = 0;
    // Pass 1 from the start; pass 2 from every A, taken as all reached.
    return PlannedSearches(k, depth, {{kStartPegs, start.data(), start.size()}}, {kRightPegs}) +
           PlannedSearches(k, depth, {{kRightPegs, nullptr, std::size_t{1} << k}}, {kEndPegs});
}

}  // namespace pz::solver
