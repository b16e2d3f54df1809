// The command line of pz-records and pz-solve, read the same way by both:
//  - -h or --help anywhere before "--" wins over every other argument, a
//    usage error included;
//  - an option is --name VALUE or --name=VALUE, and a VALUE may start with '-';
//  - "--" ends the options; after it, and for "-" or anything that does not
//    start with '-', an argument is a word: a command, a FILE, a number;
//  - a usage error is one line on standard error, "TOOL: WHAT (try 'TOOL
//    --help')", and exit status 2, before anything is written to standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pz::tools {

inline constexpr int kUsageError = 2;

class ArgumentReader {
public:
    // `tool` is the tool's name, which starts each of its messages.
    ArgumentReader(std::string tool, int argc, const char* const* argv);

    // True when -h or --help comes before any "--": the caller prints its help.
    bool HelpAsked() const;

    // Steps to the next argument, over the "--" that ends the options; false
    // once every argument has been read.
    bool Next();
    const std::string& Current() const { return m_args[m_at]; }
    // The current argument is a word, not an option.
    bool AtWord() const;
    // The current argument is the option `name`, alone or as name=VALUE.
    bool AtOption(std::string_view name) const;
    // The current option's value: what follows its '=', or else the next
    // argument, which it uses up. Nothing when the option is the last argument.
    std::optional<std::string> Value();

    // Says `what` went wrong and where help is; returns kUsageError.
    int UsageError(const std::string& what) const;
    // The exit status once the tool has written its output: `status`, unless
    // standard output did not take all of it (a full disk), which is said on
    // standard error and gives `unwritten` (pz-records: 2), so a table cut
    // short never passes for the whole one.
    int Finish(int status, int unwritten = kUsageError) const;

private:
    std::string m_tool;
    std::vector<std::string> m_args;
    std::size_t m_at;
    bool m_optionsDone = false;
};

}  // namespace pz::tools
