#include "solver/ExactSolver.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "solver/LayeredSearch.h"

namespace pz::solver {

namespace {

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

}  // namespace

std::uint64_t ExactSearchBytes(int n) {
    if (n <= 1) return 1;
    const int k = n - 1;
    const std::uint64_t positions = std::uint64_t{1} << (2 * k);
    const std::uint64_t twoPeg = std::uint64_t{1} << k;
    // 2 bits a position, and two flag bytes for each block of 256 of them.
    const std::uint64_t marks = std::max<std::uint64_t>(positions / 4, 64);
    const std::uint64_t flags = 2 * std::max<std::uint64_t>(positions / 256, 1);
    // The search's two-peg distances, their copy kept for the way back, and
    // the second pass's seeds.
    const std::uint64_t distances =
        twoPeg * (2 * sizeof(std::int32_t) + sizeof(LayeredSearch::Seed));
    // The lists of two layers and the threads' mail took 0.017 to 0.03 bytes
    // a position for 14 to 16 disks with two threads (a 2 MiB floor below);
    // planned at a little above the most.
    const std::uint64_t lists = positions / 32 + (std::uint64_t{4} << 20);
    return marks + flags + distances + lists;
}

ExactSolution SolveExact(int n, bool withMoves, int threads, std::int64_t upperBound) {
    if (n < 0 || n > kExactMaxDisks) throw std::invalid_argument("disk count out of range");
    const auto started = std::chrono::steady_clock::now();
    ExactSolution result;
    result.n = n;
    if (n == 0) return result;
    const int k = n - 1;
    const std::uint64_t full = (std::uint64_t{1} << k) - 1;

    // Pass 1: from the start to every position on pegs 2 and 3.
    // F(B) >= d(start, A) for the A it comes from, and F(mirror B) is at
    // least the distance of the nearest A; so past upperBound - 3 - that
    // distance no A can serve a solution within the bound.
    auto search = std::make_unique<LayeredSearch>(k, 2, 3, threads);
    result.stats.threads = search->threads();
    std::int32_t nearestA = -1;
    if (upperBound > 0) {
        search->SetEnough([&](std::int32_t layer) {
            if (nearestA < 0) {
                // Checked layer by layer only until the first A turns up.
                for (std::uint64_t a = 0; a <= full; ++a) {
                    const std::int32_t d = search->TwoPegDistance(a);
                    if (d >= 0 && (nearestA < 0 || d < nearestA)) nearestA = d;
                }
            }
            return nearestA >= 0 && layer >= upperBound - 3 - nearestA;
        });
    }
    search->Run({{Position{0}, 0}});
    std::vector<std::int32_t> toA(full + 1);
    std::vector<LayeredSearch::Seed> seeds;
    for (std::uint64_t a = 0; a <= full; ++a) {
        toA[a] = search->TwoPegDistance(a);
        if (toA[a] >= 0) seeds.push_back({search->TwoPegPosition(a), toA[a]});
    }
    std::sort(seeds.begin(), seeds.end(),
              [](const auto& x, const auto& y) { return x.distance < y.distance; });
    auto onA = [k](Position x) { return x == (x | (LowBits(k) << 1)); };
    std::uint64_t peak = search->peakBytes();
    result.stats.positions += search->reached();
    search.reset();

    // Pass 2: F for every position on pegs 0 and 3.
    search = std::make_unique<LayeredSearch>(k, 0, 3, threads);
    std::uint64_t bestMask = 0;
    std::int64_t best = -1;
    auto bestPair = [&] {
        best = -1;
        std::int64_t nearest = -1;
        for (std::uint64_t b = 0; b <= full; ++b) {
            const std::int64_t f = search->TwoPegDistance(b);
            const std::int64_t g = search->TwoPegDistance(full ^ b);
            if (f >= 0 && (nearest < 0 || f < nearest)) nearest = f;
            if (f < 0 || g < 0) continue;
            if (best < 0 || f + g < best) {
                best = f + g;
                bestMask = b;
            }
        }
        return nearest;
    };
    if (upperBound > 0) {
        // After layer L every pair with an unreached member sums to at least
        // L + 1 + the least F reached so far.
        search->SetEnough([&](std::int32_t layer) {
            const std::int64_t nearest = bestPair();
            return best >= 0 && best <= layer + 1 + nearest;
        });
    }
    search->Run(seeds);
    bestPair();
    if (best < 0) throw std::logic_error("no pair of positions reached");
    result.minimum = 3 + best;
    peak = std::max(peak, search->peakBytes());
    result.stats.positions += search->reached();
    if (!withMoves) {
        search.reset();
        result.stats.peakBytes = peak;
        result.stats.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    }

    // Walk back from B and from mirror B to the positions A their F came from.
    auto seedReached = [&](Position x, std::int32_t v) {
        if (!onA(x)) return false;
        std::uint64_t a = 0;
        for (int d = 1; d <= k; ++d) a |= static_cast<std::uint64_t>(PegOf(x, d) == 3) << (d - 1);
        return toA[a] == v;
    };
    const Position b = search->TwoPegPosition(bestMask);
    const Position mb = Mirror(b, k);
    const std::vector<Position> fromB =
        search->WalkBack(b, search->TwoPegDistance(bestMask), seedReached);
    const std::vector<Position> fromMirrorB =
        search->WalkBack(mb, search->TwoPegDistance(full ^ bestMask), seedReached);
    if (fromB.empty() || fromMirrorB.empty()) throw std::logic_error("no way back to a seed");
    search.reset();

    // Pass 3: from the start again, only as far as both positions A.
    const Position a1 = fromB.back();
    const Position a2 = fromMirrorB.back();
    search = std::make_unique<LayeredSearch>(k, 2, 3, threads);
    search->Run({{Position{0}, 0}}, {a1, a2});
    auto atStart = [](Position x, std::int32_t) { return x == 0; };
    auto distanceOf = [&](Position a) {
        std::uint64_t mask = 0;
        for (int d = 1; d <= k; ++d)
            mask |= static_cast<std::uint64_t>(PegOf(a, d) == 3) << (d - 1);
        return toA[mask];
    };
    std::vector<Position> toA1 = search->WalkBack(a1, distanceOf(a1), atStart);
    const std::vector<Position> toA2 = search->WalkBack(a2, distanceOf(a2), atStart);
    if (toA1.empty() || toA2.empty()) throw std::logic_error("no way back to the start");
    peak = std::max(peak, search->peakBytes());
    result.stats.positions += search->reached();
    search.reset();

    // start -> A1, n 0->1, A1 -> B, n 1->2, B -> mirror A2, n 2->3, mirror A2 -> goal.
    std::reverse(toA1.begin(), toA1.end());
    AppendSteps(result.moves, toA1, k);
    result.moves.push_back({n, 0, 1});
    AppendSteps(result.moves, std::vector<Position>(fromB.rbegin(), fromB.rend()), k);
    result.moves.push_back({n, 1, 2});
    AppendSteps(result.moves, Mirrored(fromMirrorB, k), k);
    result.moves.push_back({n, 2, 3});
    AppendSteps(result.moves, Mirrored(toA2, k), k);

    result.stats.peakBytes = peak;
    result.stats.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

}  // namespace pz::solver
