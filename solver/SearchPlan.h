// How the exact search for n disks runs here, chosen from what each way of
// holding its space would take and the room there is: over the whole space of
// the smaller disks when it fits (the fastest), else by slices of a quarter
// of it, or slices within slices as deep as the memory needs; by slices
// always with checkpoints, unless a depth is asked for; shared by the
// processes of an mpirun start when there is one. Plain
// arithmetic on the figures it is given, so that every choice can be tested.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solver/Exchange.h"
#include "solver/RoomProbe.h"

namespace pz::solver {

// The deepest slices within slices the plan takes by itself (22 disks in
// 16 GiB of marks): each level multiplies the searches by about four, and
// past three levels a search that fits in memory would run for weeks.
// A forced depth may go deeper.
inline constexpr int kDeepestChosen = 3;

enum class Method { WholeSpace, Sliced, OutOfReach };

// What each way of holding the space takes for n disks, in bytes, from the
// search's own size functions; the caller fills in those that apply.
struct SearchCosts {
    int n = 0;
    int maxDisks = 0;  // the exact search is built for n up to this
    int ranks = 0;     // processes sharing the search under mpirun; 0: one process alone
    bool checkpoint = false;
    int forcedDepth = -1;  // -1: the least depth that fits
    // By depth of slices (0: the whole space, 1: by slices, 2: slices within
    // slices, ...): memory at the peak (each process's, under mpirun), and
    // disk with checkpoint.
    std::vector<std::uint64_t> bytes;
    std::vector<std::uint64_t> checkpointBytes;
    std::uint64_t checkpointBytesHeld = 0;  // of disk, by checkpoints a resumed run replaces
};

struct Plan {
    Method method = Method::OutOfReach;
    int depth = 0;  // of slices: 0 over the whole space
    std::uint64_t memory = 0;
    std::uint64_t disk = 0;
    std::uint64_t held = 0;  // of disk, by the checkpoints a resumed run replaces
    SearchCosts costs;       // what it was chosen from
};

Plan ChoosePlan(const SearchCosts& costs, const Room& room);

// What a caller asks of the plan for n disks.
struct PlanAsk {
    int n = 0;
    int ranks = 0;           // processes sharing the search under mpirun; 0: one process alone
    std::string checkpoint;  // the checkpoint directory; empty: none
    int forcedDepth = -1;    // -1: the least depth that fits
};

// The costs of every depth from the whole space to kDeepestChosen (or the
// forced depth, if deeper), at most n - 1, from the exact search's own size
// functions; with a checkpoint directory, the disk too and what the
// directory's checkpoints for n already hold. Only n, maxDisks, ranks and
// checkpoint beyond the disks the search is built for.
SearchCosts CostsFor(const PlanAsk& ask);

// The room every process of a shared search plans with: the least memory
// and the least free disk of any (its own `limit` kept), so that every rank
// comes to the same plan, or some would wait for ever. Collective over
// exchange; one process alone (null) keeps its own.
Room AgreedRoom(Room own, Exchange* exchange);

// Out of reach for want of disk only: the memory fits, the checkpoints do
// not. A caller frees disk or names another directory.
bool OnlyDiskLacks(const Plan& plan, const Room& room);

// What a plan says before its search starts: the summary, and for a long
// search by slices (0.1 h or more with `threads`) the searches and hours it
// is expected to take, and with checkpoints a layer state every
// `layerEveryMinutes` (when above 0), what each costs.
std::vector<std::string> PlanLines(const Plan& plan, const Room& room, int threads,
                                   int layerEveryMinutes = 0);

// Why a plan is out of reach, for a message: "the exact search for n=19
// would need ... of memory even by slices; ... leaves ...".
std::string TooLarge(const Plan& plan, const Room& room);
// "by slices", "by slices within slices, 2 deep", "over the whole space",
// with " over 3 processes, each" under mpirun.
std::string MethodName(const Plan& plan);
// "by slices", "by slices within slices, 2 deep", or nothing over the whole space.
std::string SpaceName(const Plan& plan);
// What a search is about to take, said before it starts.
std::string PlanSummary(const Plan& plan, const Room& room);

// "1 process", "3 processes".
std::string ProcessCount(int ranks);
// Binary units, named as such: 1 GiB is 2^30 bytes. "276.0 MiB".
std::string Bytes(std::uint64_t bytes);

}  // namespace pz::solver
