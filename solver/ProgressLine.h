// Where a long exact search stands, told to a person on standard error: the
// pass, the search and sub-search (which of how many), the layer, and the
// time left as estimated from the work done. On a terminal it is one line
// rewritten in place (at most a few times a second); elsewhere (a log file)
// a plain line a minute apart. Searches that end, results read back from the
// checkpoint directory, and layer states written are told on lines of their own.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "solver/ProgressEstimate.h"

namespace pz::solver {

class ProgressLine {
public:
    // Seconds from any fixed point; a test passes its own.
    using Clock = std::function<double()>;
    // out is written, never closed. memory, when given, is added to the lines
    // of searches that end ("4.3 GiB so far").
    ProgressLine(std::FILE* out, bool terminal, Clock clock = {},
                 std::function<std::string()> memory = {});

    void Tell(const SearchProgress& p);
    // Ends a line left open on a terminal, so that what follows starts clean.
    void Close();

    // "pass 1, search 2 of 4, layer 1705, about 3 h 20 min left"
    static std::string Status(const SearchProgress& p);
    // "about 3 h 20 min left", "about 40 s left", "time left not known yet"
    static std::string TimeLeft(double seconds);
    // "0.434 of the space reached, 2.222 expanded by blocks": shares of
    // 2 * 4^(n - 1) (SpaceShare); a block expands its positions of the
    // layer's residue, some of them again, three or six layers on. Without
    // the second (below 0, not counted), only the first.
    static std::string SharesOfSpace(double reached, double expanded);

    static constexpr double kTerminalEvery = 0.5;
    static constexpr double kPlainEvery = 60;

private:
    void Line(const std::string& text);

    std::FILE* m_out;
    bool m_terminal;
    Clock m_clock;
    std::function<std::string()> m_memory;
    double m_lastStatus = -1e300;
    bool m_open = false;  // a status line waits on a terminal to be rewritten
};

}  // namespace pz::solver
