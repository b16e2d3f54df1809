// The large record log a records benchmark reads or saves into: legal games
// from the benchmarks' seed, written once per run into a temporary folder of
// its own, which goes with the object.
#pragma once

#include <cstdint>
#include <string>

#include "tools/LegalGame.h"

namespace pz::records::bench {

class ScratchLog {
public:
    // Writes a log of `defaultMegabytes` MiB, or of as many as the environment
    // variable `sizeVariable` names, to record.txt in a new temporary folder.
    ScratchLog(const char* sizeVariable, std::int64_t defaultMegabytes);
    ~ScratchLog();
    ScratchLog(const ScratchLog&) = delete;
    ScratchLog& operator=(const ScratchLog&) = delete;

    // False when the folder or the whole log could not be made (said on stderr).
    bool made() const { return m_made; }
    const std::string& dir() const { return m_dir; }
    const std::string& path() const { return m_path; }
    const tools::WrittenLog& written() const { return m_written; }

private:
    bool m_made = false;
    std::string m_dir;
    std::string m_path;
    tools::WrittenLog m_written;
};

}  // namespace pz::records::bench
