#include "ScratchLog.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace pz::records::bench {

ScratchLog::ScratchLog(const char* sizeVariable, std::int64_t defaultMegabytes) {
    std::string dir = (std::filesystem::temp_directory_path() / "pz-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder for the log\n");
        return;
    }
    m_dir = dir;
    m_path = m_dir + "/record.txt";
    const char* mb = std::getenv(sizeVariable);
    const std::int64_t megabytes = mb != nullptr ? std::atoll(mb) : defaultMegabytes;
    m_written = tools::WriteLegalLogFile(m_path, megabytes << 20, tools::kBenchLogSeed);
    m_made = m_written.complete;
    if (!m_made) std::fprintf(stderr, "cannot write the log %s\n", m_path.c_str());
}

ScratchLog::~ScratchLog() {
    if (m_dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

}  // namespace pz::records::bench
