// The meeting in the middle and the goal-set bounds, checked on every
// position of small puzzles against plain breadth-first searches whose steps
// the engine's rule allows: the facts the exact search's proof stands on.
#include <gtest/gtest.h>

#include "Files.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PlainSearch.h"
#include "solver/GoalSetBounds.h"
#include "solver/HopPlanner.h"
#include "solver/PegPair.h"

namespace pz::solver {
namespace {

constexpr PegPair kRight{2, 3};  // the positions A: disk n may step 0 -> 1
constexpr PegPair kEnds{0, 3};   // the positions B: disk n may step 1 -> 2

int Minimum(int n) { return RuleDistances(n, {0})[Tower(n, 3)]; }

// The rule's searches of the positions of k disks to a goal set.
std::vector<int> ToSet(int k, PegPair pegs) {
    std::vector<Position> set;
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << k); ++mask)
        set.push_back(TwoPegPosition(pegs, mask, k));
    return RuleDistances(k, set);
}

TEST(MeetingInTheMiddle, TheMirrorOfAPositionIsAsFarFromTheStartAsItIsFromTheGoal) {
    for (int n = 1; n <= 7; ++n) {
        const std::vector<int> fromStart = RuleDistances(n, {0});
        const std::vector<int> toGoal = RuleDistances(n, {Tower(n, 3)});
        for (Position x = 0; x < fromStart.size(); ++x)
            ASSERT_EQ(toGoal[x], fromStart[Mirror(x, n)]) << "n=" << n << ", x=" << x;
    }
}

// The whole puzzle searched from the start alone: at the first layer L that
// holds a position whose mirror is reached, the minimum is 2L - 1 when such
// a mirror lies in layer L - 1, else 2L.
TEST(MeetingInTheMiddle, TheFirstLayerToMeetItsMirrorsGivesTheMinimum) {
    for (int n = 1; n <= 8; ++n) {
        RuleSearch search(n, {{0, 0}});
        int met = -1;
        while (met < 0 && search.Next()) {
            const int layer = search.at();
            bool any = false;
            bool odd = false;
            for (const Position x : search.layer()) {
                const int mirror = search[Mirror(x, n)];
                any = any || mirror >= 0;
                odd = odd || (mirror >= 0 && mirror == layer - 1);
            }
            if (any) met = odd ? 2 * layer - 1 : 2 * layer;
        }
        EXPECT_EQ(met, Minimum(n)) << "n=" << n;
    }
}

TEST(MeetingInTheMiddle, ThreePassesThatMeetFindTheMinimumWithinAnyBoundAtOrAboveIt) {
    for (int n = 1; n <= 8; ++n) {
        const int k = n - 1;
        const int minimum = Minimum(n);
        // Exact tables, and tables of two disks at most summed over groups.
        const GoalSetBounds exactA(k, kRight, 16), exactB(k, kEnds, 16);
        const GoalSetBounds narrowA(k, kRight, 2), narrowB(k, kEnds, 2);
        const auto at = [](const GoalSetBounds& b) { return [&b](Position x) { return b.At(x); }; };
        struct Bounds {
            const char* what;
            std::function<int(Position)> toA;
            std::function<int(Position)> toB;
        };
        for (const Bounds& b :
             {Bounds{"no bounds", {}, {}}, Bounds{"h_A", at(exactA), {}},
              Bounds{"exact h_A and h_B", at(exactA), at(exactB)},
              Bounds{"h_A and h_B of two disks a table", at(narrowA), at(narrowB)}}) {
            for (const int bound :
                 {minimum, minimum + 1, minimum + 2, static_cast<int>(HopCost(n))}) {
                EXPECT_EQ(ThreePassMeeting<RuleSteps>(n, bound, b.toA, b.toB).minimum, minimum)
                    << "n=" << n << ", bound " << bound << ", " << b.what;
            }
            // Below the minimum nothing may be proven within the bound.
            const Meeting below = ThreePassMeeting<RuleSteps>(n, minimum - 1, b.toA, b.toB);
            EXPECT_TRUE(below.minimum < 0 || below.minimum > minimum - 1)
                << "n=" << n << ", " << b.what << ": " << below.minimum;
        }
    }
}

TEST(GoalSetBounds, ATableOfEveryDiskIsTheDistanceToTheSet) {
    for (int k = 0; k <= 7; ++k) {
        for (const PegPair pegs : {kRight, kEnds, PegPair{0, 1}, PegPair{1, 2}}) {
            const std::vector<int> truth = ToSet(k, pegs);
            const GoalSetBounds bounds(k, pegs, 8);
            for (Position x = 0; x < truth.size(); ++x)
                ASSERT_EQ(bounds.At(x), truth[x])
                    << "k=" << k << ", pegs " << pegs.low << pegs.high << ", x=" << x;
        }
    }
}

TEST(GoalSetBounds, GroupsOfTheDisksAddUpToNoMoreThanTheDistance) {
    for (int k = 2; k <= 8; ++k) {
        for (const PegPair pegs : {kRight, kEnds}) {
            const std::vector<int> truth = ToSet(k, pegs);
            for (int widest = 1; widest < k; ++widest) {
                const GoalSetBounds bounds(k, pegs, widest);
                int tight = 0;
                for (Position x = 0; x < truth.size(); ++x) {
                    ASSERT_LE(bounds.At(x), truth[x])
                        << "k=" << k << ", pegs " << pegs.low << pegs.high << ", widest " << widest
                        << ", x=" << x;
                    tight += bounds.At(x) == truth[x] ? 1 : 0;
                }
                // Every position of the set and next to it is bounded exactly.
                EXPECT_GT(tight, 1 << k) << "k=" << k << ", widest " << widest;
                // The widest table takes the largest disks, whose steps weigh
                // most: with them on peg 1 and the rest on the set, the bound
                // is their whole distance.
                Position x = Tower(k, 3);
                for (int d = k - widest + 1; d <= k; ++d) x = WithPeg(x, d, 1);
                EXPECT_EQ(bounds.At(x), ToSet(widest, pegs)[Tower(widest, 1)])
                    << "k=" << k << ", widest " << widest;
            }
        }
    }
}

TEST(GoalSetBounds, TheLeastBoundOfPositionsThatShareTheirLargestDisksIsTheLeastOfTheirBounds) {
    for (int k = 1; k <= 7; ++k) {
        for (const int widest : {2, 3, k}) {
            const GoalSetBounds bounds(k, kEnds, widest);
            const Position positions = Position{1} << (2 * k);
            for (int free = 0; free <= k; ++free) {
                std::vector<int> least(positions >> (2 * free), 1 << 20);
                for (Position x = 0; x < positions; ++x) {
                    int& l = least[x >> (2 * free)];
                    l = std::min(l, bounds.At(x));
                }
                for (Position x = 0; x < positions; ++x)
                    ASSERT_EQ(bounds.Least(x, free), least[x >> (2 * free)])
                        << "k=" << k << ", widest " << widest << ", free " << free << ", x=" << x;
            }
        }
    }
}

TEST(GoalSetBounds, DistancesTooLargeForAByteAreKeptAsTheLargestByte) {
    // Twelve disks from peg 0 to pegs 2 and 3 take more than 255 steps. Too
    // many positions to ask the rule of each step: a plain search of full
    // distances by the solver's steps (checked against the rule elsewhere).
    const int disks = 12;
    PlainSearch<SolverSteps> truth(disks);
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << disks); ++mask)
        truth.Seed(TwoPegPosition(kRight, mask, disks), 0);
    while (truth.Next()) {}
    ASSERT_GT(truth[0], 255);
    const std::vector<std::uint8_t> table = GoalSetBounds::DistanceTable(disks, kRight);
    for (Position x = 0; x < table.size(); ++x)
        ASSERT_EQ(table[x], std::min(truth[x], 255)) << "x=" << x;
}

TEST(GoalSetBounds, KeptTablesReadBackAndAnyOthersAreSearchedAgain) {
    test::TempDir dir;
    // Six disks in a table of four and one of two.
    const int n = 7;
    const int k = 6;
    const GoalSetBounds made = GoalSetBounds::LoadOrSearch(dir.path(), n, k, kRight, 4);
    const std::string path = GoalSetBounds::FileIn(dir.path(), n, kRight);
    EXPECT_EQ(path, dir / "n7-goal-23.bounds");
    const std::string written = test::ReadFile(path);
    const auto readsBackAsMade = [&] {
        const std::optional<GoalSetBounds> back = GoalSetBounds::Load(path, n, k, kRight, 4);
        if (!back) return false;
        for (Position x = 0; x < (Position{1} << (2 * k)); ++x) {
            if (back->At(x) != made.At(x)) return false;
        }
        return true;
    };
    EXPECT_TRUE(readsBackAsMade());

    // Tables of another solve are not this one's.
    struct Other {
        const char* what;
        int n, k;
        PegPair pegs;
        int widest;
    };
    for (const Other& o :
         {Other{"another n", 8, k, kRight, 4}, Other{"other disks", n, 5, kRight, 4},
          Other{"other pegs", n, k, kEnds, 4}, Other{"another width", n, k, kRight, 3}})
        EXPECT_FALSE(GoalSetBounds::Load(path, o.n, o.k, o.pegs, o.widest)) << o.what;

    // A file cut short or altered is never read as tables; searching again
    // puts whole ones in its place.
    for (const std::string& damaged :
         {written.substr(0, written.size() - 100), written.substr(0, written.size() - 1),
          std::string(written).replace(written.size() - 200, 1, 1, '\x7f')}) {
        test::WriteFile(path, damaged);
        EXPECT_FALSE(GoalSetBounds::Load(path, n, k, kRight, 4)) << damaged.size() << " bytes";
        GoalSetBounds::LoadOrSearch(dir.path(), n, k, kRight, 4);
        EXPECT_TRUE(readsBackAsMade());
    }
    // Tables of four and two disks, and their least bounds with one to three
    // and one disk left free.
    EXPECT_EQ(made.bytes(), 256U + 64 + 16 + 4 + 16 + 4);
    EXPECT_EQ(GoalSetBounds::PlannedBytes(k, 4), made.bytes());
}

}  // namespace
}  // namespace pz::solver
