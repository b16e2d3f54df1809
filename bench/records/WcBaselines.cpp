#include "WcBaselines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace pz::records::bench {

std::int64_t CountWords(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<char> buf(128 * 1024);
    std::int64_t words = 0;
    bool inWord = false;
    for (;;) {
        const ssize_t got = ::read(fd, buf.data(), buf.size());
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            const bool space =
                std::isspace(static_cast<unsigned char>(buf[static_cast<std::size_t>(i)])) != 0;
            words += !space && !inWord;
            inWord = !space;
        }
    }
    ::close(fd);
    return words;
}

std::int64_t CountLines(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<char> buf(128 * 1024);
    std::int64_t lines = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buf.data(), buf.size());
        if (got <= 0) break;
        const char* p = buf.data();
        const char* const end = p + got;
        while ((p = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            ++lines;
            ++p;
        }
    }
    ::close(fd);
    return lines;
}

}  // namespace pz::records::bench
