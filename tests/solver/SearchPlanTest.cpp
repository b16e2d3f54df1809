// The memory and disk plan of the exact search: which way of holding the
// space it picks for given costs and room, and what it says when none fits.
#include <gtest/gtest.h>

#include <string>
#include <utility>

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
