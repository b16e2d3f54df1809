// The files a stopped exact search resumes from, all of one shape (the
// grammar and a worked example are in docs/checkpoint-format.md):
//
//   a header line   "pz-solve <kind> <version> key=value ... key=value\n"
//   a body          what the kind says, in the machine's byte order
//   a checksum      8 bytes: FNV-1a over the header line and the body
//
// A file is written beside its final name (".part"), flushed to the disk and
// renamed over it, so that it is there whole or not at all; a writer that is
// not committed removes its partial file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/WriteAll.h"

namespace pz::solver {

// Thrown when a checkpoint cannot be written or read, or is refused.
class CheckpointError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A header line is at most this long, its line feed included.
inline constexpr std::size_t kCheckpointHeaderLimit = 512;
// One read() call moves at most this much (a call takes less than 2 GiB).
inline constexpr std::size_t kCheckpointPiece = pz::io::kMaxPiece;
// The file name a checkpoint is written under until it is complete.
inline constexpr const char* kCheckpointPartSuffix = ".part";

// FNV-1a over 4-byte words, whatever pieces they come in (the last bytes of
// a piece short of a word go in one by one).
class Checksum {
public:
    void Add(const void* data, std::size_t bytes);
    std::uint64_t value() const { return m_h; }

private:
    void Mix(std::uint32_t word);
    std::uint64_t m_h = 0xcbf29ce484222325ULL;
};

// The first line of a checkpoint: its kind, its version and named fields, in order.
struct CheckpointHeader {
    std::string kind;
    int version = 0;
    std::vector<std::pair<std::string, std::string>> fields;

    CheckpointHeader& Add(const std::string& key, const std::string& value);
    CheckpointHeader& Add(const std::string& key, std::uint64_t value);
    // The value of key, or empty when there is none.
    std::string Field(const std::string& key) const;
    // The line as written, line feed included. Throws CheckpointError past the limit.
    std::string Line() const;
    // The header of a line, or none when it is not one.
    static std::optional<CheckpointHeader> Parse(const std::string& line);
};

class CheckpointWriter {
public:
    // Written as path + partSuffix, then renamed to path.
    CheckpointWriter(std::string path, const CheckpointHeader& header,
                     const std::string& partSuffix = kCheckpointPartSuffix);
    CheckpointWriter(const CheckpointWriter&) = delete;
    CheckpointWriter& operator=(const CheckpointWriter&) = delete;
    ~CheckpointWriter();

    void Write(const void* data, std::size_t bytes);
    // Appends the checksum, flushes, and puts the file in place of any older one.
    void Commit();

private:
    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    bool m_done = false;
    Checksum m_sum;
};

class CheckpointReader {
public:
    // None when path does not exist; throws CheckpointError when it cannot be
    // read or is not a checkpoint.
    static std::optional<CheckpointReader> Open(const std::string& path);
    CheckpointReader(CheckpointReader&& other) noexcept;
    CheckpointReader(const CheckpointReader&) = delete;
    CheckpointReader& operator=(const CheckpointReader&) = delete;
    CheckpointReader& operator=(CheckpointReader&&) = delete;
    ~CheckpointReader();

    const CheckpointHeader& header() const { return m_header; }
    const std::string& path() const { return m_path; }
    // The body's size: the file less its header line and checksum.
    std::uint64_t bodyBytes() const { return m_bodyBytes; }
    // Reads the next piece of the body; throws CheckpointError past its end.
    void Read(void* data, std::size_t bytes);
    // Once the whole body is read: throws CheckpointError unless the checksum matches.
    void Finish();

private:
    CheckpointReader(std::string path, int fd);
    std::string m_path;
    int m_fd = -1;
    CheckpointHeader m_header;
    std::uint64_t m_headerBytes = 0;
    std::uint64_t m_bodyBytes = 0;
    std::uint64_t m_left = 0;
    Checksum m_sum;
};

// A fingerprint as a header field's value: 16 hex digits.
std::string CheckpointHex(std::uint64_t value);

// Removes a checkpoint and any partial file of it left by a stop; never fails.
void RemoveCheckpoint(const std::string& path);

}  // namespace pz::solver
