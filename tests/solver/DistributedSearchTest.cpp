// The distributed search with its ranks as threads of this process (the
// in-process exchange): the same answers as the single-process search for
// every rank count and cut, marks equal to a plain breadth-first search, and
// the exchange itself delivering what was sent to whom.
#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "engine/PuzzleState.h"
#include "solver/DistributedSearch.h"
#include "solver/Exchange.h"
#include "solver/ThreePassSearch.h"
#include "solver/Solution.h"

namespace pz::solver {
namespace {

// Runs body(exchange) on each of `ranks` threads and rethrows here the
// exception of the lowest rank that threw: a failed check on one rank is its
// own failure, and the others then end with "a rank left the group".
void OnRanks(int ranks, const std::function<void(Exchange&)>& body) {
    InProcessGroup group(ranks);
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(ranks));
    {
        std::vector<std::jthread> threads;
        for (int r = 0; r < ranks; ++r) {
            threads.emplace_back([&, r] {
                try {
                    body(group.member(r));
                } catch (...) {
                    failures[static_cast<std::size_t>(r)] = std::current_exception();
                }
                // A rank whose check failed returns early; the others must not wait for it.
                group.Leave();
            });
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// Distances of every position of k disks from the seeds (sorted by
// distance, each starting at its own), by a plain layer-by-layer search with
// full distances.
std::vector<int> PlainDistances(int k, const std::vector<LayeredSearch::Seed>& seeds) {
    std::vector<int> dist(std::size_t{1} << (2 * k), -1);
    std::vector<Position> layer;
    std::size_t next = 0;
    auto plant = [&](int d, std::vector<Position>& into) {
        for (; next < seeds.size() && seeds[next].distance == d; ++next) {
            if (dist[seeds[next].position] >= 0) continue;
            dist[seeds[next].position] = d;
            into.push_back(seeds[next].position);
        }
    };
    int d = seeds.front().distance;
    plant(d, layer);
    while (!layer.empty() || next < seeds.size()) {
        std::vector<Position> following;
        for (const Position x : layer) {
            Position steps[3];
            const int count = SingleSteps(x, LowBits(k), steps);
            for (int i = 0; i < count; ++i) {
                if (dist[steps[i]] >= 0) continue;
                dist[steps[i]] = d + 1;
                following.push_back(steps[i]);
            }
        }
        ++d;
        plant(d, following);
        layer.swap(following);
    }
    return dist;
}

void ExpectReplays(int n, const ExactSolution& s) {
    engine::PuzzleState play;
    play.InitTables();
    const Replay r = ReplayMoves(play, n, s.moves);
    EXPECT_TRUE(r.legal) << r.problem;
    EXPECT_TRUE(r.solved);
    EXPECT_EQ(r.total, s.minimum);
}

TEST(DistributedSearch, SameMinimumAsOneProcessAndASolutionTheRuleReplaysOnEveryRank) {
    struct Case {
        int ranks;
        int cut;  // -1: the default of two disks
        int maxN;
    };
    // One rank; more ranks than parts (cut 1: four parts, among five ranks
    // one has none); ranks owning unequal shares; cuts by one to three disks.
    const Case cases[] = {{1, -1, 10}, {2, -1, 10}, {3, -1, 11}, {4, 1, 9},
                          {5, 1, 8},   {2, 3, 9},   {3, 3, 8}};
    for (const Case& c : cases) {
        for (int n = 0; n <= c.maxN; ++n) {
            SCOPED_TRACE(::testing::Message()
                         << "n=" << n << ", " << c.ranks << " ranks, cut " << c.cut);
            const std::int64_t single = SolveExact(n, false).minimum;
            std::vector<ExactSolution> results(static_cast<std::size_t>(c.ranks));
            OnRanks(c.ranks, [&](Exchange& exchange) {
                results[static_cast<std::size_t>(exchange.rank())] =
                    SolveDistributed(n, exchange, true, c.cut);
            });
            EXPECT_EQ(results[0].minimum, single);
            ExpectReplays(n, results[0]);
            for (const ExactSolution& other : results) {
                EXPECT_EQ(other.minimum, results[0].minimum);
                EXPECT_EQ(other.moves, results[0].moves);
            }
        }
    }
}

TEST(DistributedSearch, EachRankStaysWithinItsPlannedMemory) {
    for (int n : {10, 12}) {
        for (int ranks : {1, 2, 3}) {
            std::vector<std::uint64_t> peak(static_cast<std::size_t>(ranks));
            OnRanks(ranks, [&](Exchange& exchange) {
                peak[static_cast<std::size_t>(exchange.rank())] =
                    SolveDistributed(n, exchange).stats.peakBytes;
            });
            SCOPED_TRACE(::testing::Message() << "n=" << n << ", " << ranks << " ranks");
            // The largest rank's peak, on every rank; at least the marks of
            // its parts (16 parts dealt round-robin), and within the plan.
            const std::uint64_t parts = (16 + static_cast<std::uint64_t>(ranks) - 1) / ranks;
            EXPECT_EQ(peak.front(), peak.back());
            EXPECT_GE(peak.front(), parts * (std::uint64_t{1} << (2 * (n - 3))) / 4);
            EXPECT_LE(peak.front(), DistributedSearchBytes(n, ranks));
        }
    }
}

TEST(DistributedPass, MarksAndTwoPegDistancesEqualAPlainSearch) {
    const int k = 6;
    const PegPair right{2, 3};
    // From the start alone, and from seeds at different distances (one
    // already reached sooner from another seed than its own distance says).
    const std::vector<std::vector<LayeredSearch::Seed>> seedLists = {
        {{0, 0}},
        {{Tower(k, 3), 2}, {Tower(k, 1), 5}, {WithPeg(Tower(k, 3), 1, 2), 9}, {1234, 40}}};
    for (const auto& seeds : seedLists) {
        const std::vector<int> plain = PlainDistances(k, seeds);
        for (int ranks : {1, 2, 3}) {
            for (int cut : {1, 2, 3}) {
                SCOPED_TRACE(::testing::Message() << ranks << " ranks, cut " << cut << ", "
                                                  << seeds.size() << " seeds");
                OnRanks(ranks, [&](Exchange& exchange) {
                    DistributedPass pass(k, exchange, cut);
                    pass.Run(seeds, nullptr);  // to the end
                    for (Position x = 0; x < plain.size(); ++x) {
                        if (!pass.Owns(x)) continue;
                        ASSERT_EQ(pass.MarkOf(x), plain[x] % 3) << "x=" << x;
                    }
                    pass.Run(seeds, &right);
                    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << k); ++mask) {
                        ASSERT_EQ(pass.TwoPegDistance(mask),
                                  plain[TwoPegPosition(right, mask, k)])
                            << "mask " << mask << ", rank " << exchange.rank();
                    }
                });
            }
        }
    }
}

TEST(DistributedPass, OnlyStepsOfTheCuttingDisksCrossAndOneRankSendsNothing) {
    const int k = 8;
    for (int ranks : {1, 2, 4}) {
        std::vector<DistributedTraffic> traffic(static_cast<std::size_t>(ranks));
        OnRanks(ranks, [&](Exchange& exchange) {
            DistributedPass pass(k, exchange, 2);
            pass.Run({{0, 0}}, nullptr);
            traffic[static_cast<std::size_t>(exchange.rank())] = pass.traffic();
        });
        std::uint64_t sent = 0;
        for (const DistributedTraffic& t : traffic) sent += t.bytesSent;
        if (ranks == 1) {
            EXPECT_EQ(sent, 0U);
            continue;
        }
        // Each crossing position is sent once, to its owner, and then only
        // from a neighbouring part: disk k steps only with disks 1..k-1 on the
        // two other pegs (3 gaps, both ways, 2^(k-1) positions each), and
        // disk k - 1 likewise with disks 1..k-2 (for each of disk k's pegs).
        const std::uint64_t crossing =
            6 * (std::uint64_t{1} << (k - 1)) + 4 * 6 * (std::uint64_t{1} << (k - 2));
        EXPECT_GT(sent, 0U) << ranks << " ranks";
        EXPECT_LE(sent, crossing * sizeof(Position)) << ranks << " ranks";
        EXPECT_EQ(sent % sizeof(Position), 0U);
    }
}

TEST(InProcessExchange, DeliversEachBufferToItsRankAndReducesOverAll) {
    const int ranks = 3;
    OnRanks(ranks, [&](Exchange& exchange) {
        const int me = exchange.rank();
        std::vector<Exchange::Buffer> out(ranks);
        for (int to = 0; to < ranks; ++to) {
            // Rank `me` sends `me + 1` bytes of value 10 * me + to to rank `to`.
            out[static_cast<std::size_t>(to)].assign(static_cast<std::size_t>(me + 1),
                                                     static_cast<std::byte>(10 * me + to));
        }
        const std::vector<Exchange::Buffer> in = exchange.AllToAll(std::move(out));
        ASSERT_EQ(in.size(), static_cast<std::size_t>(ranks));
        for (int from = 0; from < ranks; ++from) {
            EXPECT_EQ(in[static_cast<std::size_t>(from)],
                      Exchange::Buffer(static_cast<std::size_t>(from + 1),
                                       static_cast<std::byte>(10 * from + me)));
        }
        std::uint64_t values[2] = {static_cast<std::uint64_t>(me + 1),
                                   static_cast<std::uint64_t>(100 - me)};
        exchange.AllReduceSum(values);
        EXPECT_EQ(values[0], 6U);
        EXPECT_EQ(values[1], 297U);
        std::uint64_t least[2] = {static_cast<std::uint64_t>(7 - me), static_cast<std::uint64_t>(me)};
        exchange.AllReduceMin(least);
        EXPECT_EQ(least[0], 5U);
        EXPECT_EQ(least[1], 0U);
        // Spans of different lengths: every rank throws, none is left waiting.
        std::vector<std::uint64_t> uneven(static_cast<std::size_t>(me + 1), 1);
        EXPECT_THROW(exchange.AllReduceSum(uneven), std::invalid_argument);
    });
}

}  // namespace
}  // namespace pz::solver
