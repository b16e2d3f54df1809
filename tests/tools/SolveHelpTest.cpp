// pz-solve's exit statuses, as its code returns them, as its help prints them
// and as its manual page lists them: one table, and the page says the same.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Files.h"
#include "tools/SolveHelp.h"

namespace pz::tools {
namespace {

// Runs of white space as one space, none at either end.
std::string Squeezed(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    std::string out;
    while (words >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// A macro's arguments: split at spaces, a "quoted one" kept whole.
std::vector<std::string> MacroArguments(const std::string& rest) {
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false;
    bool started = false;
    for (const char c : rest) {
        if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if (c == ' ' && !quoted) {
            if (started) args.push_back(arg);
            arg.clear();
            started = false;
        } else {
            arg += c;
            started = true;
        }
    }
    if (started) args.push_back(arg);
    return args;
}

// A line of the manual page as it reads: font macros and escapes gone.
// ".BR \-\-record ," reads "--record,"; ".B \-\-exact" reads "--exact".
std::string Rendered(const std::string& line) {
    std::string text = line;
    std::smatch m;
    static const std::regex macro(R"(^\.(B|I|BR|RB|IR|RI|BI|IB) (.*)$)");
    if (std::regex_match(line, m, macro)) {
        // Two letters alternate fonts with nothing between the arguments;
        // one sets a font over arguments that keep their spaces.
        const bool alternating = m[1].length() == 2;
        text.clear();
        for (const std::string& arg : MacroArguments(m[2]))
            text += (alternating || text.empty() ? "" : " ") + arg;
    }
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\\(aq)"), "'");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    return text;
}

// The EXIT STATUS table of the page: each status with its text, read.
std::map<int, std::string> ManPageStatuses(const std::string& page) {
    std::map<int, std::string> statuses;
    std::istringstream lines(page.substr(page.find(".SH EXIT STATUS")));
    std::string line;
    int status = -1;
    std::string text;
    static const std::regex entry(R"(^(\d+)\tT\{$)");
    while (std::getline(lines, line) && line != ".TE") {
        std::smatch m;
        if (std::regex_match(line, m, entry)) {
            status = std::stoi(m[1]);
            text.clear();
        } else if (line == "T}" && status >= 0) {
            statuses[status] = Squeezed(text);
            status = -1;
        } else if (status >= 0) {
            text += Rendered(line) + " ";
        }
    }
    return statuses;
}

TEST(SolveHelp, ManPageRendering) {
    EXPECT_EQ(Rendered(R"(.BR \-\-record :)"), "--record:");
    EXPECT_EQ(Rendered(R"(.RI ( FILE ,)"), "(FILE,");
    EXPECT_EQ(Rendered(R"(.B \-\-exact)"), "--exact");
    EXPECT_EQ(Rendered(R"(.B "pz\-records check" FILE)"), "pz-records check FILE");
    EXPECT_EQ(Rendered(R"(as \(aqpz\-records check \fIFILE\fR\(aq does)"),
              "as 'pz-records check FILE' does");
}

TEST(SolveHelp, ManPageExitStatusesAreTheProgramsOwn) {
    const std::map<int, std::string> page = ManPageStatuses(test::ReadFile(PZ_SOLVE_MAN_PAGE));
    std::map<int, std::string> code;
    for (const ExitStatus& e : SolveExitStatuses()) {
        EXPECT_TRUE(code.emplace(e.status, Squeezed(e.meaning)).second)
            << "status " << e.status << " is in the table twice";
    }
    for (const auto& [status, text] : code) {
        const auto it = page.find(status);
        if (it == page.end()) {
            ADD_FAILURE() << "status " << status << " is missing from the manual page";
            continue;
        }
        EXPECT_EQ(it->second, text) << "status " << status << " means something else there";
    }
    for (const auto& [status, text] : page)
        EXPECT_TRUE(code.count(status) == 1)
            << "the manual page's status " << status << " is none the program returns: " << text;
}

// The help's table is the code's, one status a paragraph, in order.
TEST(SolveHelp, HelpPrintsEveryStatusOfTheTable) {
    const std::string help = SolveHelp();
    EXPECT_EQ(help.rfind("Usage: pz-solve N", 0), 0u);
    const std::size_t at = help.find("Exit status:\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream lines(help.substr(at + 13));
    std::string line;
    std::map<int, std::string> printed;
    int status = -1;
    static const std::regex first(R"(^  (\d+) +(.*)$)");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, first)) {
            status = std::stoi(m[1]);
            printed[status] = m[2];
        } else {
            ASSERT_EQ(line.rfind("     ", 0), 0u) << "not under a status: " << line;
            printed[status] += " " + line;
        }
    }
    std::map<int, std::string> code;
    for (const ExitStatus& e : SolveExitStatuses()) code[e.status] = Squeezed(e.meaning);
    for (auto& entry : printed) entry.second = Squeezed(entry.second);
    EXPECT_EQ(printed, code);
}

}  // namespace
}  // namespace pz::tools
