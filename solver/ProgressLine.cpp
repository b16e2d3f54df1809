/*
 * Turns the progress records of a solve into lines of text on one stream. Tell sorts each record:
 * a note or the end of a search goes out through Line at once, while anything else is a status
 * that the clock holds back. On a terminal a status is left without a newline, and m_open
 * remembers this so that Line can erase it and Close can end it.
 */
#include "solver/ProgressLine.h"

#include <chrono>
#include <cmath>

namespace pz::solver {

ProgressLine::ProgressLine(std::FILE* out, bool terminal, Clock clock,
                           std::function<std::string()> memory)
    : m_out(out), m_terminal(terminal), m_clock(std::move(clock)), m_memory(std::move(memory)) {
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

std::string ProgressLine::TimeLeft(double seconds) {
    if (seconds < 0) return "time left not known yet";
    // Rounding comes before the test, so 59.6 s becomes 60 and is told as 1 min, not as 60 s.
    const auto s = static_cast<long long>(std::llround(seconds));
    if (s < 60) return "about " + std::to_string(s) + " s left";
    // Rounded to the nearest minute before hours are split off: 3599 s gives 60 minutes, told as 1
    // h 0 min.
    const long long minutes = (s + 30) / 60;
    if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
    return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) +
           " min left";
}

std::string ProgressLine::Status(const SearchProgress& p) {
    std::string text = p.where;
    if (p.layer >= 0) text += (text.empty() ? "" : ", ") + std::string("layer ") + std::to_string(p.layer);
    return text + (text.empty() ? "" : ", ") + TimeLeft(p.secondsLeft);
}

std::string ProgressLine::SharesOfSpace(double reached, double expanded) {
    char text[96];
    if (expanded < 0) {
        std::snprintf(text, sizeof text, "%.3f of the space reached", reached);
    } else {
        std::snprintf(text, sizeof text, "%.3f of the space reached, %.3f expanded by blocks",
                      reached, expanded);
    }
    return text;
}

void ProgressLine::Line(const std::string& text) {
    // Returns to the first column and erases the waiting status, so that no tail of it is left
    // behind a shorter text.
    if (m_open) std::fputs("\r\033[K", m_out);
    m_open = false;
    std::fprintf(m_out, "pz-solve: %s\n", text.c_str());
    std::fflush(m_out);
}

void ProgressLine::Tell(const SearchProgress& p) {
    if (!p.note.empty()) {
        Line(p.where + ": " + p.note);
        return;
    }
    if (p.finished) {
        if (p.loaded) {
            Line(p.where + ": read from the checkpoint");
        } else if (p.seconds >= 1) {  // the long runs' searches, not every small one's
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f s", p.seconds);
            char share[64] = "";
            if (p.reachedShare >= 0)
                std::snprintf(share, sizeof share, ", %s",
                              SharesOfSpace(p.reachedShare, p.expandedShare).c_str());
            Line(p.where + ": " + seconds + (m_memory ? ", " + m_memory() + " so far" : "") +
                 share + ", " + TimeLeft(p.secondsLeft));
        }
        return;
    }
    const double now = m_clock();
    // m_lastStatus starts far in the past, so the first status passes. Notes and ends of searches
    // return earlier and leave this interval alone.
    if (now - m_lastStatus < (m_terminal ? kTerminalEvery : kPlainEvery)) return;
    m_lastStatus = now;
    if (m_terminal) {
        std::fprintf(m_out, "\r\033[Kpz-solve: %s", Status(p).c_str());
        m_open = true;
    } else {
        std::fprintf(m_out, "pz-solve: %s\n", Status(p).c_str());
    }
    std::fflush(m_out);
}

void ProgressLine::Close() {
    if (!m_open) return;
    std::fputs("\n", m_out);
    std::fflush(m_out);
    m_open = false;
}

}  // namespace pz::solver
