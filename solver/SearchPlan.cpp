/*
 * Chooses how deep to slice the exact search so that it fits the machine, and words that choice
 * for people. CostsFor lists the memory and disk for each depth, AgreedRoom brings the ranks to
 * one common room, and ChoosePlan takes the first depth that fits both. The text functions then
 * work from the plan and the room alone: PlanLines describes a plan, and TooLarge explains why
 * none fits. The ranks must agree on the room before choosing, or they could settle on different
 * depths.
 */
#include "solver/SearchPlan.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "solver/ExactSolve.h"

namespace pz::solver {

Plan ChoosePlan(const SearchCosts& costs, const Room& room) {
    Plan plan;
    plan.costs = costs;
    // Only the costs are filled in here, because CostsFor lists no figures for so many disks;
    // TooLarge tests for this case first.
    if (costs.n > costs.maxDisks) return plan;
    // With checkpoints, or where the whole space does not fit, by slices:
    // the least depth whose memory and disk fit.
    const int deepest = static_cast<int>(costs.bytes.size()) - 1;
    if (deepest < 0) return plan;
    // A forced depth beats the checkpoint rule and is the only one tried. With checkpoints the
    // choice starts at depth 1, unless the clamp below brings it back to 0 because no deeper
    // figure is listed.
    int first = costs.forcedDepth >= 0 ? costs.forcedDepth : costs.checkpoint ? 1 : 0;
    first = std::min(first, deepest);
    const int last = costs.forcedDepth >= 0 ? first : deepest;
    // The depth needing the least memory among those that did not fit, returned so that the
    // refusal can quote the smallest need. On a tie the shallower depth stays.
    Plan least;
    for (int depth = first; depth <= last; ++depth) {
        Plan p = plan;
        p.depth = depth;
        p.memory = costs.bytes[static_cast<std::size_t>(depth)];
        if (costs.checkpoint) {
            p.disk = costs.checkpointBytes[static_cast<std::size_t>(depth)];
            p.held = costs.checkpointBytesHeld;
        }
        // room.disk is UINT64_MAX without a directory: nothing to add to it then.
        const bool diskFits = p.disk <= room.disk || p.disk - room.disk <= p.held;
        if (p.memory <= room.bytes && diskFits) {
            p.method = depth == 0 ? Method::WholeSpace : Method::Sliced;
            return p;
        }
        if (depth == first || p.memory < least.memory) least = p;
    }
    return least;
}

SearchCosts CostsFor(const PlanAsk& ask) {
    SearchCosts c;
    c.n = ask.n;
    c.maxDisks = kExactMaxDisks;
    c.ranks = ask.ranks;
    c.checkpoint = !ask.checkpoint.empty();
    if (ask.n > c.maxDisks) return c;
    c.forcedDepth = ask.forcedDepth;
    // A rank count of 0 is costed as one process, but c.ranks keeps the 0, which the messages read
    // as a solve not spread over processes.
    const int ranks = std::max(1, ask.ranks);
    // A forced depth beyond kDeepestChosen lengthens the list so that ChoosePlan can reach it,
    // though never past n - 1.
    const int deepest = std::max(0, std::min(ask.n - 1, std::max(kDeepestChosen, ask.forcedDepth)));
    for (int depth = 0; depth <= deepest; ++depth) {
        // The index in both vectors is the depth, so they must grow together; checkpointBytes
        // stays empty without a checkpoint directory.
        c.bytes.push_back(ExactSearchBytes(ask.n, depth, ranks));
        if (c.checkpoint) c.checkpointBytes.push_back(ExactCheckpointBytes(ask.n, depth, ranks));
    }
    if (c.checkpoint) c.checkpointBytesHeld = CheckpointBytesHeld(ask.n, ask.checkpoint);
    return c;
}

Room AgreedRoom(Room own, Exchange* exchange) {
    if (exchange == nullptr) return own;
    // Each figure is reduced by itself, so the two minima may come from different ranks. own.limit
    // still names this rank's limit, whichever rank set the bytes.
    std::uint64_t least[2] = {own.bytes, own.disk};
    exchange->AllReduceMin(least);
    own.bytes = least[0];
    own.disk = least[1];
    return own;
}

bool OnlyDiskLacks(const Plan& plan, const Room& room) {
    // The disk test is the opposite of diskFits in ChoosePlan, and the two must change together.
    // Comparing with room.disk first keeps the subtraction from wrapping.
    return plan.costs.n <= plan.costs.maxDisks && plan.memory <= room.bytes &&
           plan.disk > room.disk && plan.disk - room.disk > plan.held;
}

std::vector<std::string> PlanLines(const Plan& plan, const Room& room, int threads,
                                   int layerEveryMinutes) {
    std::vector<std::string> lines{PlanSummary(plan, room)};
    const int n = plan.costs.n;
    const double hours = EstimatedSeconds(n, plan.depth, threads) / 3600;
    // The holders that meet in the middle so far (WholeSpace::meets); pz-solve
    // asks for slices with a checkpoint directory.
    if (plan.method == Method::WholeSpace && plan.costs.ranks <= 1) {
        lines.emplace_back(
            "pass 1 to half the known solution's count, then the second phase searched from both "
            "ends until they meet (by slices or over several processes the second phase is "
            "searched whole)");
    }
    // Whole-space plans and those under 0.1 hours, which is 6 minutes, get no estimate line.
    if (plan.method == Method::Sliced && hours >= 0.1) {
        char line[200];
        // Each level of slices takes one disk off the searched space: n = 20 at depth 2 gives
        // searches of 4^17 positions. The way back adds depth + 1 searches to the planned ones.
        std::snprintf(line, sizeof line,
                      "about %.0f searches of 4^%d positions, the way back included: "
                      "about %.1f hours at the speed measured on 2 cores",
                      PlannedSolveSearches(n, plan.depth) + plan.depth + 1, n - 1 - plan.depth,
                      hours);
        lines.emplace_back(line);
        // The time told divides the bytes by 0.75e9 a second, so a state of 17.2 GB is told as
        // about 23 s, within the range measured below.
        if (plan.costs.checkpoint && layerEveryMinutes > 0) {
            const std::uint64_t bytes =
                ExactLayerStateBytes(n, plan.depth, std::max(1, plan.costs.ranks));
            // A layer state of 17.2 GB took 18.7 to 26.0 s to write here.
            std::snprintf(line, sizeof line,
                          "a layer state of at most %s%s every %d minutes and on a stop, so "
                          "that a lost machine costs at most about that much: about %.0f s "
                          "each at the speed measured here",
                          Bytes(bytes).c_str(), plan.costs.ranks > 1 ? " a process" : "",
                          layerEveryMinutes, static_cast<double>(bytes) / 0.75e9);
            lines.emplace_back(line);
        }
    }
    return lines;
}

std::string TooLarge(const Plan& plan, const Room& room) {
    const std::string n = std::to_string(plan.costs.n);
    if (plan.costs.n > plan.costs.maxDisks) {
        return "the exact search is built for at most " + std::to_string(plan.costs.maxDisks) +
               " disks, not n=" + n;
    }
    // When disk and memory both fall short, the disk is the reason given.
    if (plan.disk > room.disk && plan.disk - room.disk > plan.held) {
        return "the checkpoints for n=" + n + " would need " + Bytes(plan.disk) +
               " of disk; the checkpoint directory's file system has " + Bytes(room.disk) +
               " free, and its checkpoints for n=" + n + " hold " + Bytes(plan.held);
    }
    // room.limit is left out here because after AgreedRoom the least memory may be another rank's,
    // while the limit's name is this rank's own.
    if (plan.costs.ranks > 0) {
        return "the exact search for n=" + n + " over " + ProcessCount(plan.costs.ranks) +
               " would need " + Bytes(plan.memory) +
               " of memory in each even by slices; one of them has only " + Bytes(room.bytes);
    }
    return "the exact search for n=" + n + " would need " + Bytes(plan.memory) +
           " of memory even by slices; " + room.limit + " leaves " + Bytes(room.bytes);
}

std::string MethodName(const Plan& plan) {
    std::string name = SpaceName(plan);
    // SpaceName is empty for every method but Sliced.
    if (name.empty()) name = "over the whole space";
    const int ranks = plan.costs.ranks;
    if (ranks > 0) name += " over " + ProcessCount(ranks) + (ranks > 1 ? ", each" : "");
    return name;
}

std::string SpaceName(const Plan& plan) {
    if (plan.method != Method::Sliced) return "";
    return plan.depth <= 1 ? "by slices"
                           : "by slices within slices, " + std::to_string(plan.depth) + " deep";
}

std::string PlanSummary(const Plan& plan, const Room& room) {
    return "the exact search for n=" + std::to_string(plan.costs.n) + " (" + MethodName(plan) +
           ") expects to use " + Bytes(plan.memory) + " of memory at its peak (" + room.limit +
           " leaves " + Bytes(room.bytes) + ") and " + Bytes(plan.disk) + " of disk";
}

std::string ProcessCount(int ranks) {
    return std::to_string(ranks) + (ranks == 1 ? " process" : " processes");
}

std::string Bytes(std::uint64_t bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // Starts at KiB, so 512 bytes read as 0.5 KiB, and 1610612736 bytes pass through 1536 MiB to
    // 1.5 GiB. The bound on unit stops at EiB, where UINT64_MAX reads as 16.0 EiB.
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
    return buf;
}

}  // namespace pz::solver
