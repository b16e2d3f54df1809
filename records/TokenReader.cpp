#include "records/TokenReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace pz::records {

std::size_t MemorySource::Read(char* buf, std::size_t cap) {
    const std::size_t n = std::min(cap, m_bytes.size());
    std::memcpy(buf, m_bytes.data(), n);
    m_bytes.remove_prefix(n);
    return n;
}

std::size_t FdSource::Read(char* buf, std::size_t cap) {
    for (;;) {
        const ssize_t got = ::read(m_fd, buf, cap);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;  // a read error ends the input like end of file
    }
}

bool TokenReader::Refill() {
    if (m_eof) return false;
    m_consumedBefore += m_end - m_buf.data();
    const std::size_t got = m_source.Read(m_buf.data(), m_buf.size());
    m_cur = m_buf.data();
    m_end = m_buf.data() + got;
    if (got == 0) m_eof = true;
    return got != 0;
}

bool TokenReader::SkipSpace() {
    for (;;) {
        const char* p = m_cur;
        const char* const end = m_end;
        std::int64_t lines = 0;
        while (p != end && IsSpace(static_cast<unsigned char>(*p))) {
            lines += (*p == '\n');
            ++p;
        }
        m_line += lines;
        m_cur = p;
        if (p != end) return true;
        if (!Refill()) return false;
    }
}

IntRead TokenReader::ReadInt(std::int32_t& value) {
    if (!SkipSpace()) return IntRead::EndOfInput;
    bool negative = false;
    if (*m_cur == '+' || *m_cur == '-') {
        negative = *m_cur == '-';
        ++m_cur;
        if (m_cur == m_end && !Refill()) return IntRead::NotANumber;
    }
    if (*m_cur < '0' || *m_cur > '9') return IntRead::NotANumber;
    // Magnitude up to 2^31 fits the negative side; past that only the flag matters.
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 31;
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    for (;;) {
        while (m_cur != m_end && *m_cur >= '0' && *m_cur <= '9') {
            if (!tooLarge) {
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(*m_cur - '0');
                tooLarge = magnitude > kMaxMagnitude;
            }
            ++m_cur;
        }
        if (m_cur != m_end || !Refill()) break;
    }
    if (tooLarge || (!negative && magnitude == kMaxMagnitude)) return IntRead::TooLarge;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return IntRead::Ok;
}

bool TokenReader::ReadToken() {
    if (!SkipSpace()) return false;
    m_kept = 0;
    m_tokenLength = 0;
    for (;;) {
        const char* p = m_cur;
        const char* const end = m_end;
        while (p != end && !IsSpace(static_cast<unsigned char>(*p))) {
            if (m_kept < kKeep) m_token[static_cast<std::size_t>(m_kept++)] = *p;
            ++p;
        }
        m_tokenLength += p - m_cur;
        m_cur = p;
        if (p != end || !Refill()) return true;
    }
}

}  // namespace pz::records
