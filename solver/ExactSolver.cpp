#include "solver/ExactSolver.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "solver/LayeredSearch.h"

namespace pz::solver {

namespace {

constexpr PegPair kEndPegs{0, 3};   // the positions B, while disk n moves 1->2
constexpr PegPair kRightPegs{2, 3};  // the positions A, while disk n moves 0->1

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

// What the whole-space passes hand on: one search, its distances to every
// position A, and the best pair B, mirror B.
struct WholeSpace {
    int n;
    int k;
    std::uint64_t full;  // the mask of every disk of the k
    LayeredSearch search;
    std::vector<std::int32_t> toA;
    std::uint64_t bestMask = 0;
    std::int64_t best = -1;
    std::uint64_t peak = 0;
    std::uint64_t positions = 0;

    WholeSpace(int disks, int threads)
        : n(disks), k(disks - 1), full((std::uint64_t{1} << k) - 1), search(k, threads) {}

    void Account() {
        peak = std::max(peak, search.peakBytes());
        positions += search.reached();
    }
};

// Pass 1: from the start to every position A on pegs 2 and 3. F(B) >=
// d(start, A) for the A it comes from, and F(mirror B) is at least the
// distance of the nearest A; so past upperBound - 3 - that distance no A can
// serve a solution within the bound.
void PassToA(WholeSpace& w, std::int64_t upperBound) {
    std::int32_t nearestA = -1;
    if (upperBound > 0) {
        w.search.SetEnough([&](std::int32_t layer) {
            if (nearestA < 0) {
                // Checked layer by layer only until the first A turns up.
                for (const std::int32_t d : w.search.TwoPegDistances(0)) {
                    if (d >= 0 && (nearestA < 0 || d < nearestA)) nearestA = d;
                }
            }
            return nearestA >= 0 && layer >= upperBound - 3 - nearestA;
        });
    }
    w.search.Run({{Position{0}, 0}}, {kRightPegs});
    w.toA = w.search.TwoPegDistances(0);
    w.Account();
}

// Pass 2: F for every position on pegs 0 and 3, from every A at its distance.
void PassToB(WholeSpace& w, std::int64_t upperBound) {
    std::vector<LayeredSearch::Seed> seeds;
    for (std::uint64_t a = 0; a <= w.full; ++a) {
        if (w.toA[a] >= 0) seeds.push_back({TwoPegPosition(kRightPegs, a, w.k), w.toA[a]});
    }
    std::sort(seeds.begin(), seeds.end(),
              [](const auto& x, const auto& y) { return x.distance < y.distance; });
    auto bestPair = [&w] {
        w.best = -1;
        std::int64_t nearest = -1;
        for (std::uint64_t b = 0; b <= w.full; ++b) {
            const std::int64_t f = w.search.TwoPegDistance(0, b);
            const std::int64_t g = w.search.TwoPegDistance(0, w.full ^ b);
            if (f >= 0 && (nearest < 0 || f < nearest)) nearest = f;
            if (f < 0 || g < 0) continue;
            if (w.best < 0 || f + g < w.best) {
                w.best = f + g;
                w.bestMask = b;
            }
        }
        return nearest;
    };
    w.search.SetEnough({});
    if (upperBound > 0) {
        // After layer L every pair with an unreached member sums to at least
        // L + 1 + the least F reached so far.
        w.search.SetEnough([&](std::int32_t layer) {
            const std::int64_t nearest = bestPair();
            return w.best >= 0 && w.best <= layer + 1 + nearest;
        });
    }
    w.search.Run(seeds, {kEndPegs});
    w.search.SetEnough({});
    bestPair();
    if (w.best < 0) throw std::logic_error("no pair of positions reached");
    w.Account();
}

// The A a position's distance came from: x on pegs 2 and 3 at its own distance.
bool IsSeedA(const WholeSpace& w, Position x, std::int32_t v) {
    const std::uint64_t a = TwoPegMask(kRightPegs, x, w.k);
    return a != kNotOnPair && w.toA[a] == v;
}

// Walks back from B and mirror B to their A (with the marks of pass 2), then
// searches from the start again only as far as both A (pass 3) and walks
// back from them.
std::vector<Move> PassesBack(WholeSpace& w) {
    const Position b = TwoPegPosition(kEndPegs, w.bestMask, w.k);
    auto seedA = [&w](Position x, std::int32_t v) { return IsSeedA(w, x, v); };
    const std::vector<Position> fromB =
        w.search.WalkBack(b, w.search.TwoPegDistance(0, w.bestMask), seedA);
    const std::vector<Position> fromMirrorB = w.search.WalkBack(
        Mirror(b, w.k), w.search.TwoPegDistance(0, w.full ^ w.bestMask), seedA);
    if (fromB.empty() || fromMirrorB.empty()) throw std::logic_error("no way back to a seed");

    const Position a1 = fromB.back();
    const Position a2 = fromMirrorB.back();
    w.search.Run({{Position{0}, 0}}, {}, {a1, a2});
    auto atStart = [](Position x, std::int32_t) { return x == 0; };
    auto distanceOf = [&w](Position a) { return w.toA[TwoPegMask(kRightPegs, a, w.k)]; };
    const std::vector<Position> toA1 = w.search.WalkBack(a1, distanceOf(a1), atStart);
    const std::vector<Position> toA2 = w.search.WalkBack(a2, distanceOf(a2), atStart);
    if (toA1.empty() || toA2.empty()) throw std::logic_error("no way back to the start");
    w.Account();
    return JoinPaths(w.n, toA1, fromB, fromMirrorB, toA2);
}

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

std::uint64_t ExactSearchBytes(int n) {
    if (n <= 1) return 1;
    // The search's two-peg distances, their copy kept for the way back, and
    // the second pass's seeds.
    return LayeredSearch::PlannedBytes(n - 1,
                                       2 * sizeof(std::int32_t) + sizeof(LayeredSearch::Seed));
}

ExactSolution SolveExact(int n, bool withMoves, int threads, std::int64_t upperBound) {
    if (n < 0 || n > kExactMaxDisks) throw std::invalid_argument("disk count out of range");
    const auto started = std::chrono::steady_clock::now();
    ExactSolution result;
    result.n = n;
    if (n == 0) return result;
    WholeSpace w(n, threads);
    result.stats.threads = w.search.threads();
    PassToA(w, upperBound);
    PassToB(w, upperBound);
    result.minimum = 3 + w.best;
    if (withMoves) result.moves = PassesBack(w);
    result.stats.peakBytes = w.peak;
    result.stats.positions = w.positions;
    result.stats.seconds = SecondsSince(started);
    return result;
}

}  // namespace pz::solver
