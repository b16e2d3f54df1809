#include "tools/ArgumentReader.h"

#include <cstdio>

namespace pz::tools {

ArgumentReader::ArgumentReader(std::string tool, int argc, const char* const* argv)
    : m_tool(std::move(tool)), m_args(argv, argv + argc), m_at(0) {}

bool ArgumentReader::HelpAsked() const {
    for (std::size_t i = 1; i < m_args.size() && m_args[i] != "--"; ++i) {
        if (m_args[i] == "-h" || m_args[i] == "--help") return true;
    }
    return false;
}

bool ArgumentReader::Next() {
    ++m_at;
    if (!m_optionsDone && m_at < m_args.size() && m_args[m_at] == "--") {
        m_optionsDone = true;
        ++m_at;
    }
    return m_at < m_args.size();
}

bool ArgumentReader::AtWord() const {
    const std::string& arg = Current();
    return m_optionsDone || arg.empty() || arg[0] != '-' || arg == "-";
}

bool ArgumentReader::AtOption(std::string_view name) const {
    const std::string_view arg = Current();
    return !AtWord() && arg.starts_with(name) &&
           (arg.size() == name.size() || arg[name.size()] == '=');
}

std::optional<std::string> ArgumentReader::Value() {
    const std::string& arg = Current();
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos) return arg.substr(equals + 1);
    if (m_at + 1 >= m_args.size()) return std::nullopt;
    return m_args[++m_at];
}

int ArgumentReader::UsageError(const std::string& what) const {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", m_tool.c_str(), what.c_str(),
                 m_tool.c_str());
    return kUsageError;
}

int ArgumentReader::Finish(int status, int unwritten) const {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", m_tool.c_str());
        return unwritten;
    }
    return status;
}

}  // namespace pz::tools
