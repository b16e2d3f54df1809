// Reads the record log as the C library's "%d" and " %s" conversions would,
// in fixed chunks: memory stays bounded whatever the file holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/SpaceScan.h"

namespace pz::records {

// Where the bytes come from: a file descriptor or a block of memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to cap bytes into buf; 0 means end of input (or a read error).
    virtual std::size_t Read(char* buf, std::size_t cap) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
    std::size_t Read(char* buf, std::size_t cap) override;

private:
    std::string_view m_bytes;
};

class FdSource final : public ByteSource {
public:
    explicit FdSource(int fd) : m_fd(fd) {}
    std::size_t Read(char* buf, std::size_t cap) override;

private:
    int m_fd;
};

enum class IntRead {
    Ok,
    EndOfInput,  // only white space was left
    NotANumber,  // the next character starts no integer
    TooLarge,    // digits that no signed 32-bit integer holds (all of them consumed)
};

class TokenReader {
public:
    // Longest prefix of a token that is kept; the rest is consumed and dropped.
    static constexpr int kKeep = 32;

    explicit TokenReader(ByteSource& source) : m_source(source) {}

    // "%d": skip white space, optional sign, decimal digits.
    IntRead ReadInt(std::int32_t& value);
    // " %s": skip white space, then the whole run of other bytes. Keeps the
    // first kKeep of them in token()/tokenKept(); false only at end of input.
    bool ReadToken();
    // Skips white space; false when the input ends first. Defined here, as
    // it runs before every token.
    bool SkipSpace() {
        for (;;) {
            const char* p = m_cur;
            std::int64_t lines = 0;
            while (p != m_end && IsSpace(static_cast<unsigned char>(*p))) {
                lines += (*p == '\n');
                ++p;
            }
            m_line += lines;
            m_cur = p;
            if (p != m_end) return true;
            if (!Refill()) return false;
        }
    }

    const char* token() const { return m_token.data(); }
    int tokenKept() const { return m_kept; }

    // 1-based line of the next unread byte (a line ends with LF).
    std::int64_t line() const { return m_line; }
    // Bytes consumed so far.
    std::int64_t offset() const { return m_consumedBefore + (m_cur - m_buf.data()); }

private:
    bool Refill();

    // Bytes asked of the source at a time.
    static constexpr std::size_t kChunk = std::size_t{1} << 16;

    ByteSource& m_source;
    // Up to kChunk bytes of input; [m_cur, m_end) is what is left unread.
    std::array<char, kChunk> m_buf{};
    const char* m_cur = m_buf.data();
    const char* m_end = m_buf.data();
    std::int64_t m_consumedBefore = 0;
    std::int64_t m_line = 1;
    bool m_eof = false;
    std::array<char, kKeep> m_token{};
    int m_kept = 0;
};

}  // namespace pz::records
