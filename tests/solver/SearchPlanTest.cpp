// The memory and disk plan of the exact search: which way of holding the
// space it picks for given costs and room, and what it says when none fits.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Files.h"
#include "solver/Exchange.h"
#include "solver/ExactSolve.h"
#include "solver/SearchPlan.h"

namespace pz::solver {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// Costs in the proportions of the real search: the slices take a quarter.
SearchCosts Costs(int n) {
    SearchCosts c;
    c.n = n;
    c.maxDisks = 21;
    c.bytes = {400 * kMiB, 100 * kMiB};
    return c;
}

// A second level of slices, as for a larger n: a quarter again, and checkpoints
// of the smaller marks.
SearchCosts Deeper(SearchCosts c) {
    c.bytes.push_back(c.bytes.back() / 4);
    if (c.checkpoint) c.checkpointBytes.push_back(c.checkpointBytes.back() / 4);
    return c;
}

SearchCosts AtDepth(SearchCosts c, int depth) {
    c.forcedDepth = depth;
    return c;
}

SearchCosts WithCheckpoint(SearchCosts c, std::uint64_t disk, std::uint64_t held) {
    c.checkpoint = true;
    c.checkpointBytes.assign(c.bytes.size(), disk);
    c.checkpointBytesHeld = held;
    return c;
}

SearchCosts OverRanks(SearchCosts c, int ranks) {
    c.ranks = ranks;
    return c;
}

Room RoomOf(std::uint64_t bytes, std::uint64_t disk = UINT64_MAX) {
    return Room{bytes, "the system's available memory", disk};
}

TEST(SearchPlan, MethodForCostsAndRoom) {
    struct Case {
        const char* name;
        SearchCosts costs;
        Room room;
        Method method;
        std::uint64_t memory;
        const char* said;  // MethodName, or for OutOfReach a part of TooLarge
    };
    const Case cases[] = {
        {"the whole space fits", Costs(16), RoomOf(400 * kMiB), Method::WholeSpace, 400 * kMiB,
         "over the whole space"},
        {"only a quarter fits", Costs(16), RoomOf(400 * kMiB - 1), Method::Sliced, 100 * kMiB,
         "by slices"},
        {"not even a quarter", Costs(16), RoomOf(100 * kMiB - 1), Method::OutOfReach, 100 * kMiB,
         "would need 100.0 MiB of memory even by slices; the system's available memory "
         "leaves 100.0 MiB"},
        {"beyond the disks the search is built for", Costs(22), RoomOf(UINT64_MAX),
         Method::OutOfReach, 0, "the exact search is built for at most 21 disks, not n=22"},
        {"checkpoints are the slices' even where the whole fits",
         WithCheckpoint(Costs(16), 10 * kGiB, 0), RoomOf(64 * kGiB, 10 * kGiB), Method::Sliced,
         100 * kMiB, "by slices"},
        {"checkpoints a byte beyond the free disk", WithCheckpoint(Costs(16), 10 * kGiB, 0),
         RoomOf(64 * kGiB, 10 * kGiB - 1), Method::OutOfReach, 100 * kMiB,
         "the checkpoints for n=16 would need 10.0 GiB of disk; the checkpoint directory's "
         "file system has 10.0 GiB free, and its checkpoints for n=16 hold 0.0 KiB"},
        {"a resumed run counts what its checkpoints already hold",
         WithCheckpoint(Costs(16), 10 * kGiB, 6 * kGiB), RoomOf(64 * kGiB, 4 * kGiB),
         Method::Sliced, 100 * kMiB, "by slices"},
        {"held checkpoints a byte short", WithCheckpoint(Costs(16), 10 * kGiB, 6 * kGiB - 1),
         RoomOf(64 * kGiB, 4 * kGiB), Method::OutOfReach, 100 * kMiB, "hold 6.0 GiB"},
        // No figure for the directory's disk (statvfs failed): held bytes
        // must not wrap the free space round to a small number.
        {"no disk figure with checkpoints held", WithCheckpoint(Costs(16), 10 * kGiB, 6 * kGiB),
         RoomOf(64 * kGiB), Method::Sliced, 100 * kMiB, "by slices"},
        {"slices within slices where one level is not enough", Deeper(Costs(21)),
         RoomOf(100 * kMiB - 1), Method::Sliced, 25 * kMiB, "by slices within slices, 2 deep"},
        {"not even two levels", Deeper(Costs(21)), RoomOf(25 * kMiB - 1), Method::OutOfReach,
         25 * kMiB, "would need 25.0 MiB of memory even by slices"},
        {"a depth asked for where less would fit", AtDepth(Deeper(Costs(16)), 2),
         RoomOf(64 * kGiB), Method::Sliced, 25 * kMiB, "by slices within slices, 2 deep"},
        {"the whole space asked for with checkpoints",
         AtDepth(WithCheckpoint(Costs(16), 10 * kGiB, 0), 0), RoomOf(64 * kGiB, 64 * kGiB),
         Method::WholeSpace, 400 * kMiB, "over the whole space"},
        {"a depth asked for that does not fit", AtDepth(Deeper(Costs(16)), 1),
         RoomOf(100 * kMiB - 1), Method::OutOfReach, 100 * kMiB, "even by slices"},
        // Under mpirun the costs are each process's, and the same plan holds.
        {"one process of an mpirun start", OverRanks(Costs(16), 1), RoomOf(400 * kMiB),
         Method::WholeSpace, 400 * kMiB, "over the whole space over 1 process"},
        {"three processes", OverRanks(Costs(16), 3), RoomOf(400 * kMiB), Method::WholeSpace,
         400 * kMiB, "over the whole space over 3 processes, each"},
        {"three processes by slices", OverRanks(Costs(16), 3), RoomOf(400 * kMiB - 1),
         Method::Sliced, 100 * kMiB, "by slices over 3 processes, each"},
        {"three processes, not even by slices", OverRanks(Costs(16), 3), RoomOf(100 * kMiB - 1),
         Method::OutOfReach, 100 * kMiB,
         "the exact search for n=16 over 3 processes would need 100.0 MiB of memory in each even "
         "by slices; one of them has only 100.0 MiB"},
    };
    for (const Case& c : cases) {
        const Plan plan = ChoosePlan(c.costs, c.room);
        EXPECT_EQ(plan.method, c.method) << c.name;
        EXPECT_EQ(plan.memory, c.memory) << c.name;
        const std::string said =
            plan.method == Method::OutOfReach ? TooLarge(plan, c.room) : MethodName(plan);
        EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
    }
}

TEST(SearchPlan, SummarySaysMemoryLimitAndDisk) {
    Room room = RoomOf(8 * kGiB, 100 * kGiB);
    room.limit = "the control group's memory.max";
    const Plan plan = ChoosePlan(WithCheckpoint(Costs(19), 9 * kGiB, 0), room);
    EXPECT_EQ(PlanSummary(plan, room),
              "the exact search for n=19 (by slices) expects to use 100.0 MiB of memory at its "
              "peak (the control group's memory.max leaves 8.0 GiB) and 9.0 GiB of disk");
}

// The costs the plan is chosen from: which depths it weighs, and that each
// deeper one takes less memory where the marks outweigh the lists' floor of
// a few MiB, as the plan's choice relies on.
TEST(SearchPlan, CostsWeighEveryDepthUpToTheDeepestChosen) {
    struct Case {
        const char* name;
        PlanAsk ask;
        std::size_t depths;  // weighed: 0 .. depths - 1
    };
    const Case cases[] = {
        {"one disk: the whole space only", {1, 0, "", -1}, 1},
        {"two disks: one level of slices at most", {2, 0, "", -1}, 2},
        {"sixteen disks: up to the deepest chosen", {16, 0, "", -1}, kDeepestChosen + 1},
        {"a forced depth beyond it", {16, 0, "", 5}, 6},
        {"a forced depth within it", {16, 0, "", 1}, kDeepestChosen + 1},
        {"under mpirun alike", {16, 3, "", -1}, kDeepestChosen + 1},
        {"beyond the disks the search is built for", {33, 0, "", -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchCosts costs = CostsFor(c.ask);
        EXPECT_EQ(costs.n, c.ask.n);
        EXPECT_EQ(costs.ranks, c.ask.ranks);
        EXPECT_FALSE(costs.checkpoint);
        EXPECT_TRUE(costs.checkpointBytes.empty());
        ASSERT_EQ(costs.bytes.size(), c.depths);
        for (std::size_t d = 1; d < costs.bytes.size() && c.ask.n >= 12; ++d)
            EXPECT_LT(costs.bytes[d], costs.bytes[d - 1]) << "depth " << d;
    }
    // Shared by three processes, each holds less than one alone.
    EXPECT_LT(CostsFor({16, 3, "", -1}).bytes[0], CostsFor({16, 0, "", -1}).bytes[0]);
}

// With a checkpoint directory the disk of each depth counts, and what the
// directory already holds for this n (a resumed run replaces it), not for others.
TEST(SearchPlan, CostsWithCheckpointsCountTheDiskAndWhatTheDirectoryHolds) {
    test::TempDir dir;
    test::WriteFile(dir / "n16-pass1.dist", std::string(1000, 'x'));
    test::WriteFile(dir / "n16-pass2-0.layer", std::string(24, 'x'));
    test::WriteFile(dir / "n17-pass1.dist", std::string(5000, 'x'));
    const SearchCosts costs = CostsFor({16, 0, dir.path(), -1});
    EXPECT_TRUE(costs.checkpoint);
    EXPECT_EQ(costs.checkpointBytes.size(), costs.bytes.size());
    for (const std::uint64_t bytes : costs.checkpointBytes) EXPECT_GT(bytes, 0u);
    EXPECT_EQ(costs.checkpointBytesHeld, 1024u);
}

// Every process of a shared search plans with the least memory and disk of
// any, each keeping the name of its own limit.
TEST(SearchPlan, AgreedRoomIsTheLeastOfEveryProcess) {
    const Room alone = AgreedRoom(RoomOf(7 * kGiB, 9 * kGiB), nullptr);
    EXPECT_EQ(alone.bytes, 7 * kGiB);
    EXPECT_EQ(alone.disk, 9 * kGiB);
    constexpr int kRanks = 3;
    InProcessGroup group(kRanks);
    std::vector<Room> agreed(kRanks);
    std::vector<std::exception_ptr> failed(kRanks);
    {
        std::vector<std::jthread> ranks;
        for (int r = 0; r < kRanks; ++r) {
            ranks.emplace_back([&, r] {
                const auto u = static_cast<std::uint64_t>(r);
                // The least memory on rank 1, the least disk on rank 2.
                Room own{(r == 1 ? 2 : 5 + u) * kGiB, "limit of rank " + std::to_string(r),
                         (r == 2 ? 3 : 8 + u) * kGiB};
                try {
                    agreed[u] = AgreedRoom(own, &group.member(r));
                } catch (...) {
                    failed[u] = std::current_exception();
                }
                group.Leave();
            });
        }
    }
    for (int r = 0; r < kRanks; ++r) {
        const auto u = static_cast<std::size_t>(r);
        ASSERT_FALSE(failed[u]) << "rank " << r;
        EXPECT_EQ(agreed[u].bytes, 2 * kGiB) << "rank " << r;
        EXPECT_EQ(agreed[u].disk, 3 * kGiB) << "rank " << r;
        EXPECT_EQ(agreed[u].limit, "limit of rank " + std::to_string(r));
    }
}

// A plan out of reach for want of disk alone is told apart from want of memory.
TEST(SearchPlan, OnlyDiskLacksWhereTheMemoryFitsAndTheCheckpointsDoNot) {
    struct Case {
        const char* name;
        SearchCosts costs;
        Room room;
        bool onlyDisk;
    };
    const Case cases[] = {
        {"the disk alone lacks", WithCheckpoint(Costs(16), 10 * kGiB, 0),
         RoomOf(64 * kGiB, 1 * kGiB), true},
        {"both lack", WithCheckpoint(Costs(16), 10 * kGiB, 0), RoomOf(1 * kMiB, 1 * kGiB), false},
        {"the held checkpoints make room", WithCheckpoint(Costs(16), 10 * kGiB, 9 * kGiB),
         RoomOf(64 * kGiB, 1 * kGiB), false},
        {"everything fits", WithCheckpoint(Costs(16), 10 * kGiB, 0), RoomOf(64 * kGiB, 64 * kGiB),
         false},
        {"beyond the disks the search is built for", Costs(22), RoomOf(64 * kGiB, 0), false},
    };
    for (const Case& c : cases) {
        const Plan plan = ChoosePlan(c.costs, c.room);
        EXPECT_EQ(OnlyDiskLacks(plan, c.room), c.onlyDisk) << c.name;
    }
}

// Before a search: the summary; over the whole space of one process, that
// the second phase meets in the middle; and for a long search by slices what
// it will take in searches and hours.
TEST(SearchPlan, PlanLinesAddTheHoursOfALongSearchBySlices) {
    const Room room = RoomOf(64 * kGiB, 64 * kGiB);
    const Plan whole = ChoosePlan(CostsFor({16, 0, "", -1}), room);
    ASSERT_EQ(whole.method, Method::WholeSpace);
    const std::vector<std::string> wholeLines = PlanLines(whole, room, 2);
    ASSERT_EQ(wholeLines.size(), 2u);
    EXPECT_EQ(wholeLines[0], PlanSummary(whole, room));
    EXPECT_NE(wholeLines[1].find("searched from both ends until they meet"), std::string::npos)
        << wholeLines[1];
    const Plan overRanks = ChoosePlan(CostsFor({16, 3, "", -1}), room);
    ASSERT_EQ(overRanks.method, Method::WholeSpace);
    EXPECT_EQ(PlanLines(overRanks, room, 2),
              std::vector<std::string>{PlanSummary(overRanks, room)});
    const Plan shortSliced = ChoosePlan(CostsFor({8, 0, "", 1}), room);
    ASSERT_EQ(shortSliced.method, Method::Sliced);
    EXPECT_EQ(PlanLines(shortSliced, room, 2).size(), 1u);
    const Plan longSliced = ChoosePlan(CostsFor({20, 0, "", 1}), RoomOf(64 * kGiB));
    ASSERT_EQ(longSliced.method, Method::Sliced);
    const std::vector<std::string> lines = PlanLines(longSliced, RoomOf(64 * kGiB), 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], PlanSummary(longSliced, RoomOf(64 * kGiB)));
    EXPECT_EQ(lines[1].rfind("about ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" searches of 4^18 positions, the way back included: about "),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(" hours at the speed measured on 2 cores"), std::string::npos)
        << lines[1];
}

// With checkpoints, a long search's plan says what its periodic layer state
// costs: one share's bytes over several processes.
TEST(SearchPlan, PlanLinesSayWhatAPeriodicLayerStateCosts) {
    const Room room = RoomOf(64 * kGiB, 64 * kGiB);
    const Plan alone = ChoosePlan(CostsFor({20, 0, "/nonexistent", 1}), room);
    const std::vector<std::string> lines = PlanLines(alone, room, 2, 10);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("a layer state of at most " + Bytes(ExactLayerStateBytes(20, 1)) +
                                 " every 10 minutes and on a stop",
                             0),
              0u)
        << lines[2];
    EXPECT_EQ(PlanLines(alone, room, 2, 0).size(), 2u);
    const Plan shared = ChoosePlan(CostsFor({20, 4, "/nonexistent", 1}), room);
    const std::vector<std::string> four = PlanLines(shared, room, 2, 10);
    ASSERT_EQ(four.size(), 3u);
    EXPECT_NE(four[2].find(Bytes(ExactLayerStateBytes(20, 1, 4)) + " a process every 10"),
              std::string::npos)
        << four[2];
    EXPECT_LT(ExactLayerStateBytes(20, 1, 4), ExactLayerStateBytes(20, 1) / 3);
}

TEST(SearchPlan, BinaryUnits) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.0 KiB"},
        {1023, "1.0 KiB"},
        {1024 * 1023, "1023.0 KiB"},
        {kMiB, "1.0 MiB"},
        {276 * kMiB, "276.0 MiB"},
        {static_cast<std::uint64_t>(4.3 * kGiB), "4.3 GiB"},
        {1024 * kGiB, "1.0 TiB"},
        {UINT64_MAX, "16.0 EiB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Bytes(bytes), text) << bytes;
}

}  // namespace
}  // namespace pz::solver
