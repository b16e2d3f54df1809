// Writes large record logs whose every game record replays legally: seeded
// random walks under the move rule, of varied disk counts, priced with the
// best counts the loader will hold when it reaches each game record.
#pragma once

#include <cstdint>
#include <string>

namespace pz::records::bench {

struct GeneratedLog {
    std::int64_t bytes = 0;
    int records = 0;
};

// Writes at least minBytes to path; the same seed gives the same file.
GeneratedLog GenerateLegalLog(const std::string& path, std::int64_t minBytes, std::uint64_t seed);

// The work of `LC_ALL=C wc -w`: whitespace-separated words, read in chunks.
std::int64_t CountWords(const std::string& path);
// The work of `wc -l`: line feeds, found with memchr.
std::int64_t CountLines(const std::string& path);

}  // namespace pz::records::bench
