// What a person sees of a long search on standard error: one line rewritten
// in place on a terminal, plain lines a minute apart in a log, and a line of
// its own for each search that ends or each result read back; and the
// estimate behind it, where the solve stands and the time it has left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/ProgressEstimate.h"
#include "solver/ProgressLine.h"

namespace pz::solver {
namespace {

// The text written to a temporary stream.
class Captured {
public:
    Captured() : m_file(std::tmpfile()) {}
    ~Captured() { std::fclose(m_file); }
    std::FILE* file() { return m_file; }
    std::string Text() {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        for (int c; (c = std::fgetc(m_file)) != EOF;) text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* m_file;
};

SearchProgress AtLayer(int layer, double left) {
    SearchProgress p;
    p.where = "pass 1, search 2 of 4, sub-search 3 of 7";
    p.layer = layer;
    p.secondsLeft = left;
    return p;
}

TEST(ProgressLine, StatusNamesWhereTheSearchIsAndTheTimeLeft) {
    EXPECT_EQ(ProgressLine::Status(AtLayer(1705, 3 * 3600 + 20 * 60)),
              "pass 1, search 2 of 4, sub-search 3 of 7, layer 1705, about 3 h 20 min left");
    EXPECT_EQ(ProgressLine::Status(AtLayer(12, -1)),
              "pass 1, search 2 of 4, sub-search 3 of 7, layer 12, time left not known yet");
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "about 0 s left"},     {59.4, "about 59 s left"},
                 {61, "about 1 min left"},  {3569, "about 59 min left"}, {3599, "about 1 h 0 min left"},
                 {3600, "about 1 h 0 min left"}, {54000 + 1800, "about 15 h 30 min left"}};
    for (const auto& c : cases) EXPECT_EQ(ProgressLine::TimeLeft(c.seconds), c.text) << c.seconds;
}

TEST(ProgressLine, OnATerminalOneLineIsRewrittenInPlaceAtMostTwiceASecond) {
    Captured out;
    double now = 0;
    ProgressLine line(out.file(), true, [&now] { return now; });
    line.Tell(AtLayer(1, 100));
    now = 0.2;
    line.Tell(AtLayer(2, 100));  // too soon: not shown
    now = 0.6;
    line.Tell(AtLayer(3, 90));
    SearchProgress ended;
    ended.where = "pass 1, search 2 of 4, sub-search 3 of 7";
    ended.finished = true;
    ended.seconds = 12.5;
    ended.secondsLeft = 80;
    line.Tell(ended);
    line.Close();
    EXPECT_EQ(out.Text(),
              "\r\033[Kpz-solve: pass 1, search 2 of 4, sub-search 3 of 7, layer 1, about 2 min left"
              "\r\033[Kpz-solve: pass 1, search 2 of 4, sub-search 3 of 7, layer 3, about 2 min left"
              "\r\033[Kpz-solve: pass 1, search 2 of 4, sub-search 3 of 7: 12.5 s, about 1 min left\n");
}

TEST(ProgressLine, InALogPlainLinesComeAMinuteApartAndEventsOnLinesOfTheirOwn) {
    Captured out;
    double now = 1000;
    ProgressLine line(out.file(), false, [&now] { return now; }, [] { return std::string("4 GiB"); });
    line.Tell(AtLayer(1, -1));
    now += 59;
    line.Tell(AtLayer(2, -1));  // within the minute: not shown
    now += 2;
    line.Tell(AtLayer(3, 7200));
    SearchProgress loaded;
    loaded.where = "pass 2, search 1 of 5";
    loaded.finished = true;
    loaded.loaded = true;
    line.Tell(loaded);
    SearchProgress small;  // a search of under a second is not worth a line
    small.where = "pass 2, search 2 of 5";
    small.finished = true;
    small.seconds = 0.2;
    line.Tell(small);
    SearchProgress written = AtLayer(1705, 100);
    written.note = "layer 1705 written to the checkpoint";
    line.Tell(written);
    line.Close();  // nothing open: nothing added
    EXPECT_EQ(out.Text(),
              "pz-solve: pass 1, search 2 of 4, sub-search 3 of 7, layer 1, time left not known yet\n"
              "pz-solve: pass 1, search 2 of 4, sub-search 3 of 7, layer 3, about 2 h 0 min left\n"
              "pz-solve: pass 2, search 1 of 5: read from the checkpoint\n"
              "pz-solve: pass 1, search 2 of 4, sub-search 3 of 7: layer 1705 written to the "
              "checkpoint\n");
}

// The time left: the searches not yet done at the mean time of those run
// here, less what the running one has taken (at most one mean); unknown
// until a search has run, once all planned are done, and on the way back.
TEST(ProgressEstimate, TimeLeftFromTheSearchesRunHere) {
    struct Case {
        const char* name;
        double planned, done, seconds;
        int run;
        double runningFor;
        bool wayBack;
        double left;  // -1: unknown
    };
    const Case cases[] = {
        {"six left at 10 s, the running one 3 s in", 10, 4, 20, 2, 3, false, 57},
        {"the running one past the mean counts one mean", 10, 4, 20, 2, 30, false, 50},
        {"a part of a search left", 4.5, 4, 40, 4, 0, false, 5},
        {"never below nothing", 4.5, 4, 40, 4, 30, false, 0},
        {"nothing run yet", 10, 0, 0, 0, 0, false, -1},
        {"every search done", 10, 10, 100, 10, 0, false, -1},
        {"on the way back", 10, 4, 20, 2, 3, true, -1},
    };
    for (const Case& c : cases) {
        std::vector<SearchProgress> told;
        ProgressEstimate estimate([&told](const SearchProgress& p) { told.push_back(p); });
        estimate.plannedSearches = c.planned;
        estimate.doneSearches = c.done;
        estimate.searchSeconds = c.seconds;
        estimate.searchesRun = c.run;
        estimate.wayBack = c.wayBack;
        estimate.searchStarted = std::chrono::steady_clock::now() -
                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(c.runningFor));
        SearchProgress p;
        p.secondsLeft = 12345;  // whatever the caller left there is replaced
        estimate.Tell(p);
        ASSERT_EQ(told.size(), 1u) << c.name;
        if (c.left < 0) {
            EXPECT_EQ(told[0].secondsLeft, -1) << c.name;
        } else {
            EXPECT_NEAR(told[0].secondsLeft, c.left, 0.5) << c.name;
        }
    }
}

// Where the solve stands, level by level, in every line it tells.
TEST(ProgressEstimate, WhereNamesEachLevelAndItsPlaceAmongTheOthers) {
    std::vector<SearchProgress> told;
    ProgressEstimate estimate([&told](const SearchProgress& p) { told.push_back(p); });
    EXPECT_EQ(estimate.Where(), "");
    estimate.levels = {{"pass 1", 0, 0}, {"search", 2, 4}, {"sub-search", 3, 7}};
    EXPECT_EQ(estimate.Where(), "pass 1, search 2 of 4, sub-search 3 of 7");
    estimate.levels = {{"the way back from B", 0, 0}};
    SearchProgress p;
    p.where = "stale";
    estimate.Tell(p);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].where, "the way back from B");
    // Without a callback nothing is told, and nothing fails.
    ProgressEstimate silent({});
    silent.Tell(p);
}

}  // namespace
}  // namespace pz::solver
