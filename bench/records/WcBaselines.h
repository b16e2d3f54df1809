// The baselines the loader's benchmark runs beside it on the same file: the
// work of `wc -w` and of `wc -l`.
#pragma once

#include <cstdint>
#include <string>

namespace pz::records::bench {

// The work of `LC_ALL=C wc -w`: whitespace-separated words, read in chunks.
std::int64_t CountWords(const std::string& path);
// The work of `wc -l`: line feeds, found with memchr.
std::int64_t CountLines(const std::string& path);

}  // namespace pz::records::bench
