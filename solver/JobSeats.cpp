/*
 * Finds from the file names in a directory which one share lies there, and settles between the
 * ranks who takes which part. ShareHeldIn's result is the claim given to AgreeOnParts, where -1
 * claims nothing. After one sum over the exchange each rank works through the same claims in the
 * same order, so all reach the same one-to-one dealing without another message.
 */
#include "solver/JobSeats.h"

#include <filesystem>
#include <set>

namespace pz::solver {

int ShareHeldIn(const std::string& dir, int ranks) {
    namespace fs = std::filesystem;
    const std::string of = "of" + std::to_string(ranks);
    std::set<int> held;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        // "n<N>-<search>.layer.r<rank>of<ranks>", a generation's suffix
        // after it or nothing (WholeSpace.cpp).
        for (const char* generation : {".next", ".prev"}) {
            const std::string g = generation;
            if (name.size() > g.size() && name.compare(name.size() - g.size(), g.size(), g) == 0)
                name.resize(name.size() - g.size());
        }
        const std::size_t at = name.rfind(".layer.r");
        if (name.compare(0, 1, "n") != 0 || at == std::string::npos) continue;
        const std::string suffix = name.substr(at + 8);
        const std::size_t split = suffix.find("of");
        // The text before the first "of" must be digits alone: for 8 ranks "3of8" passes with
        // split 1, while "of8" and "3of4" do not.
        if (split == 0 || split == std::string::npos || suffix.substr(split) != of ||
            suffix.find_first_not_of("0123456789") != split)
            continue;
        const int rank = std::stoi(suffix.substr(0, split));
        if (rank < ranks) held.insert(rank);
    }
    return held.size() == 1 ? *held.begin() : -1;
}

std::vector<int> AgreeOnParts(Exchange& exchange, int claim) {
    const auto size = static_cast<std::size_t>(exchange.size());
    // Every rank's claim, plus one (0: none), on every rank.
    std::vector<std::uint64_t> claims(size, 0);
    if (claim >= 0 && claim < exchange.size())
        claims[static_cast<std::size_t>(exchange.rank())] = static_cast<std::uint64_t>(claim) + 1;
    exchange.AllReduceSum(claims);
    std::vector<int> claimedBy(size, 0);
    for (const std::uint64_t c : claims)
        if (c > 0) ++claimedBy[c - 1];
    std::vector<int> part(size, -1);
    std::vector<bool> taken(size, false);
    for (std::size_t r = 0; r < size; ++r) {
        // A part claimed twice goes to neither claimant here. Claims of 2, none, 2, 0 give rank 3
        // part 0; the next pass gives ranks 1 and 2 their own, and rank 0 is left with part 3.
        if (claims[r] == 0 || claimedBy[claims[r] - 1] != 1) continue;
        part[r] = static_cast<int>(claims[r] - 1);
        taken[claims[r] - 1] = true;
    }
    for (std::size_t r = 0; r < size; ++r) {
        if (part[r] >= 0 || taken[r]) continue;
        part[r] = static_cast<int>(r);
        taken[r] = true;
    }
    // free stays in range: as many parts are untaken as there are ranks without one.
    std::size_t free = 0;
    for (std::size_t r = 0; r < size; ++r) {
        if (part[r] >= 0) continue;
        while (taken[free]) ++free;
        part[r] = static_cast<int>(free);
        taken[free] = true;
    }
    return part;
}

}  // namespace pz::solver
