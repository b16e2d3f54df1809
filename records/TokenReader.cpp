#include "records/TokenReader.h"

#include <unistd.h>

#include <cstring>
#include <limits>

#include "io/Retry.h"

namespace pz::records {

std::size_t MemorySource::Read(char* buf, std::size_t cap) {
    const std::size_t n = std::min(cap, m_bytes.size());
    std::memcpy(buf, m_bytes.data(), n);
    m_bytes.remove_prefix(n);
    return n;
}

std::size_t FdSource::Read(char* buf, std::size_t cap) {
    const ssize_t got = io::RetryOnInterrupt([&] { return ::read(m_fd, buf, cap); });
    return got < 0 ? 0
                   : static_cast<std::size_t>(got);  // a read error ends the input like end of file
}

bool TokenReader::Refill() {
    if (m_eof) return false;
    m_consumedBefore += m_end - m_buf.data();
    const std::size_t got = m_source.Read(m_buf.data(), kChunk);
    m_cur = m_buf.data();
    m_end = m_buf.data() + got;
    if (got == 0) m_eof = true;
    return got != 0;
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
    for (;;) {
        const char* const start = m_cur;
        const char* const p = FindSpace(start, m_end);
        const std::int64_t length = p - start;
        if (m_kept == 0 && m_end - start >= kKeep) {
            // The usual case, a token that starts in the middle of the input:
            // a copy of fixed length, of bytes that are all input, is cheaper
            // than one of the token's own length. m_kept says how much is token.
            std::memcpy(m_token.data(), start, kKeep);
            m_kept = length < kKeep ? static_cast<int>(length) : kKeep;
        } else if (m_kept < kKeep) {
            const int more = length < kKeep - m_kept ? static_cast<int>(length) : kKeep - m_kept;
            std::memcpy(m_token.data() + m_kept, start, static_cast<std::size_t>(more));
            m_kept += more;
        }
        m_cur = p;
        if (p != m_end || !Refill()) return true;
    }
}

}  // namespace pz::records
