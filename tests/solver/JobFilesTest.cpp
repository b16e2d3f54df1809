// A job's checkpoints across hosts: every rank keeps every result in its own
// directory, whichever rank reads them back passes them on, and the parts of
// the space follow the shares each directory holds when the launcher puts
// the ranks elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "solver/Exchange.h"
#include "solver/JobSeats.h"
#include "solver/ThreePassSearch.h"
#include "Files.h"
#include "OnRanks.h"

namespace pz::solver {
namespace {


std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each rank solves with its own directory (dirs[r]); how many layers each
// was asked to stop at comes back by rank.
std::vector<int> SolveWithDirectories(int n, int depth, const std::vector<std::string>& dirs,
                                      std::vector<ExactSolution>* solutions = nullptr) {
    const int ranks = static_cast<int>(dirs.size());
    std::vector<int> asked(dirs.size(), 0);
    if (solutions != nullptr) solutions->resize(dirs.size());
    OnRanks(ranks, [&](Exchange& exchange) {
        const auto r = static_cast<std::size_t>(exchange.rank());
        ExactOptions options;
        options.threads = 1;
        options.depth = depth;
        options.exchange = &exchange;
        options.checkpointDir = dirs[r];
        options.stop = [&asked, r] {
            ++asked[r];
            return false;
        };
        ExactSolution s = SolveExact(n, options);
        if (solutions != nullptr) (*solutions)[r] = std::move(s);
    });
    return asked;
}

// Every kept result and way back is in every rank's directory, byte for
// byte; a second run whose ranks hold the directories the other way round,
// one of them emptied, reads everything back and searches nothing.
TEST(JobFiles, EveryRankKeepsEveryResultAndAnyRankReadsThemBack) {
    for (const int depth : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth);
        test::TempDir first, second;
        std::vector<ExactSolution> before;
        const std::vector<int> asked =
            SolveWithDirectories(10, depth, {first.path(), second.path()}, &before);
        ASSERT_GT(asked[0], 0);
        const std::vector<std::string> kept = Names(first.path());
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(Names(second.path()), kept);
        for (const std::string& name : kept)
            EXPECT_EQ(test::ReadFile(first / name), test::ReadFile(second / name)) << name;
        std::filesystem::remove_all(first.path());
        std::filesystem::create_directory(first.path());
        std::vector<ExactSolution> after;
        EXPECT_EQ(SolveWithDirectories(10, depth, {first.path(), second.path()}, &after),
                  std::vector<int>(2, 0));
        EXPECT_EQ(SolveWithDirectories(10, depth, {second.path(), first.path()}, &after),
                  std::vector<int>(2, 0));
        for (std::size_t r = 0; r < 2; ++r) {
            EXPECT_EQ(after[r].minimum, before[r].minimum);
            EXPECT_EQ(after[r].moves, before[r].moves);
        }
    }
}

// Each rank's share of a stopped run's layer state, by rank: its file name
// and bytes.
struct Shares {
    std::vector<std::string> names;
    std::vector<std::string> bytes;
};

Shares ReadShares(const std::string& dir) {
    Shares s;
    for (const char* rank : {".r0of2", ".r1of2"}) {
        for (const std::string& name : Names(dir)) {
            if (name.size() > 6 && name.compare(name.size() - 6, 6, rank) == 0) {
                s.names.push_back(name);
                s.bytes.push_back(test::ReadFile(dir + "/" + name));
            }
        }
    }
    return s;
}

// Two ranks, each asked to stop after every layer: the rank-0 count of asks
// of a run from what dir holds, stopped (by rank 1) at its stopAt-th ask, or
// never.
int AskedOnRanks(int n, const std::string& dir, int stopAt) {
    std::filesystem::create_directories(dir);
    std::vector<int> asked(2, 0);
    OnRanks(2, [&](Exchange& exchange) {
        const auto r = static_cast<std::size_t>(exchange.rank());
        ExactOptions options;
        options.threads = 1;
        options.depth = 1;
        options.withMoves = false;
        options.exchange = &exchange;
        options.checkpointDir = dir;
        options.stop = [&asked, r, stopAt] { return ++asked[r] == stopAt && r == 1; };
        try {
            SolveExact(n, options);
        } catch (const SearchStopped&) {
        }
    });
    return asked[0];
}

// A stop (or a lost machine) at any step of the switch to a new layer state
// leaves one layer that every rank holds whole, and the run resumes from the
// newest such layer: the old one where a rank's new share is not whole yet,
// the new one as soon as every rank's is.
TEST(JobFiles, AStopDuringTheSwitchOfALayerStateResumesFromTheNewestLayerEveryRankHolds) {
    const int n = 10;
    test::TempDir scratch;
    const int whole = AskedOnRanks(n, scratch.path() + "/plain", 0);
    ASSERT_GT(whole, 20);
    // Generation A at the 5th ask, B four layers on (the resumed run asks
    // once more at A's layer).
    const std::string run = scratch.path() + "/run";
    AskedOnRanks(n, run, 5);
    const Shares a = ReadShares(run);
    AskedOnRanks(n, run, 5);
    const Shares b = ReadShares(run);
    ASSERT_EQ(a.names.size(), 2U);
    ASSERT_EQ(b.names, a.names);
    ASSERT_NE(a.bytes, b.bytes);
    struct Case {
        const char* what;
        // rank -> {suffix, generation}: 'A' or 'B', or 'x' for a cut-off file.
        std::vector<std::vector<std::pair<std::string, char>>> files;
        int consumed;  // asks before the layer resumed from
    };
    const std::vector<Case> cases = {
        {"rank 1's new share not yet whole",
         {{{"", 'A'}, {".next", 'B'}}, {{"", 'A'}, {".next.part", 'x'}}}, 5},
        {"every new share whole, none switched",
         {{{"", 'A'}, {".next", 'B'}}, {{"", 'A'}, {".next", 'B'}}}, 9},
        {"rank 0 switched, rank 1 not yet",
         {{{"", 'B'}, {".prev", 'A'}}, {{"", 'A'}, {".next", 'B'}}}, 9},
        {"both switched, rank 1's old one not yet dropped",
         {{{"", 'B'}}, {{"", 'B'}, {".prev", 'A'}}}, 9},
    };
    for (const Case& c : cases) {
        const std::string dir = scratch.path() + "/case";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        for (const auto& entry : std::filesystem::directory_iterator(run))
            if (entry.path().extension() == ".dist" || entry.path().extension() == ".walk")
                std::filesystem::copy(entry.path(), dir + "/" + entry.path().filename().string());
        for (std::size_t r = 0; r < 2; ++r) {
            for (const auto& [suffix, generation] : c.files[r]) {
                const std::string bytes = generation == 'A'   ? a.bytes[r]
                                          : generation == 'B' ? b.bytes[r]
                                                              : a.bytes[r].substr(0, 100);
                std::ofstream(dir + "/" + a.names[r] + suffix, std::ios::binary) << bytes;
            }
        }
        EXPECT_EQ(AskedOnRanks(n, dir, 0), whole - c.consumed + 1) << c.what;
    }
}

// Which share a directory holds, by the names in it.
TEST(JobFiles, AShareIsKnownByItsNameOnlyWhenTheDirectoryHoldsOneRanksShares) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int ranks;
        int held;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, 2, -1},
        {"results only", {"n14-pass1-0.dist", "n14-pass1-0.walk"}, 2, -1},
        {"rank 1's share", {"n14-pass1-0.dist", "n14-pass1-1.layer.r1of2"}, 2, 1},
        {"rank 0's share, its old one's part file beside it",
         {"n14-pass1-1.layer.r0of2", "n14-pass1-1.layer.r0of2.part"}, 2, 0},
        {"rank 1's share in the middle of a switch",
         {"n14-pass1-1.layer.r1of2.prev", "n14-pass1-1.layer.r1of2.next"}, 2, 1},
        {"a directory the ranks share", {"n14-pass1-1.layer.r0of2", "n14-pass1-1.layer.r1of2"}, 2, -1},
        {"shares of another count of processes", {"n14-pass1-1.layer.r1of3"}, 2, -1},
        {"one process's layer state", {"n14-pass1-1.layer"}, 2, -1},
        {"a share beyond the count", {"n14-pass1-1.layer.r5of4"}, 4, -1},
        {"two searches' shares of one rank",
         {"n14-pass2-0.layer.r3of4", "n14-pass2-0-1-back.layer.r3of4"}, 4, 3},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        for (const std::string& name : c.files) std::ofstream(dir / name) << "x";
        EXPECT_EQ(ShareHeldIn(dir.path(), c.ranks), c.held) << c.what;
    }
}

// The parts the ranks take from their claims: a claim made by one rank
// alone is granted, the others keep their own rank where it is free.
TEST(JobFiles, TheRanksTakeThePartsTheirDirectoriesHold) {
    struct Case {
        const char* what;
        std::vector<int> claims;
        std::vector<int> parts;
    };
    const std::vector<Case> cases = {
        {"nothing held", {-1, -1}, {0, 1}},
        {"held where written", {0, 1}, {0, 1}},
        {"the first rank moved to the other host", {1, 0}, {1, 0}},
        {"one claim: the other rank takes what is left", {1, -1}, {1, 0}},
        {"four hosts in another order", {2, 3, 0, 1}, {2, 3, 0, 1}},
        {"two claims of one part: neither is granted", {1, 1, -1}, {0, 1, 2}},
        {"a claim and ranks keeping their own", {-1, 3, -1, -1}, {0, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        const int ranks = static_cast<int>(c.claims.size());
        std::vector<std::vector<int>> got(c.claims.size());
        OnRanks(ranks, [&](Exchange& exchange) {
            const auto r = static_cast<std::size_t>(exchange.rank());
            got[r] = AgreeOnParts(exchange, c.claims[r]);
        });
        for (const std::vector<int>& parts : got) EXPECT_EQ(parts, c.parts) << c.what;
    }
}

// The first rank whose buffer is not empty gives it to all; none: empty.
TEST(JobFiles, TheFirstHolderGivesItsBytesToEveryRank) {
    const std::vector<std::vector<int>> holders = {{}, {0}, {2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& holding : holders) {
        OnRanks(3, [&](Exchange& exchange) {
            const int me = exchange.rank();
            const bool holds = std::find(holding.begin(), holding.end(), me) != holding.end();
            Exchange::Buffer mine(holds ? static_cast<std::size_t>(me + 1) : 0,
                                  static_cast<std::byte>(me));
            const Exchange::Buffer got = BroadcastFromFirstHolder(exchange, std::move(mine));
            if (holding.empty()) {
                EXPECT_TRUE(got.empty());
            } else {
                const int first = holding.front();
                EXPECT_EQ(got, Exchange::Buffer(static_cast<std::size_t>(first + 1),
                                                static_cast<std::byte>(first)));
            }
        });
    }
}

// A failure on some ranks is told on every rank, each with its reason.
TEST(JobFiles, EveryRanksFailureIsToldOnEveryRank) {
    std::vector<std::string> told(3);
    OnRanks(3, [&](Exchange& exchange) {
        const int me = exchange.rank();
        told[static_cast<std::size_t>(me)] =
            EveryFailure(exchange, me == 0 ? "" : "disk " + std::to_string(me) + " full");
    });
    for (const std::string& t : told) EXPECT_EQ(t, "process 1: disk 1 full; process 2: disk 2 full");
    OnRanks(2, [&](Exchange& exchange) { EXPECT_EQ(EveryFailure(exchange, ""), ""); });
}

}  // namespace
}  // namespace pz::solver
