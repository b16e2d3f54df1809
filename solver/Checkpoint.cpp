#include "solver/Checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/Retry.h"
#include "io/WriteAll.h"

namespace pz::solver {

namespace {

using pz::io::RetryOnInterrupt;

[[noreturn]] void ThrowFileError(const std::string& what, int error) {
    throw CheckpointError(what + ": " + std::strerror(error != 0 ? error : EIO));
}

bool PlainToken(const std::string& s) {
    return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '=' || c == '\n' || static_cast<unsigned char>(c) < 0x21;
    });
}

}  // namespace

void Checksum::Mix(std::uint32_t word) {
    m_h ^= word;
    m_h *= 0x100000001b3ULL;
}

void Checksum::Add(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, p + i, 4);
        Mix(word);
    }
    for (; i < bytes; ++i) Mix(p[i]);
}

CheckpointHeader& CheckpointHeader::Add(const std::string& key, const std::string& value) {
    fields.emplace_back(key, value);
    return *this;
}

CheckpointHeader& CheckpointHeader::Add(const std::string& key, std::uint64_t value) {
    return Add(key, std::to_string(value));
}

std::string CheckpointHeader::Field(const std::string& key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return {};
}

std::string CheckpointHeader::Line() const {
    std::string line = "pz-solve " + kind + " " + std::to_string(version);
    for (const auto& [k, v] : fields) {
        if (!PlainToken(k) || !PlainToken(v))
            throw CheckpointError("a checkpoint field is not a plain word: " + k);
        line += " " + k + "=" + v;
    }
    line += "\n";
    if (line.size() > kCheckpointHeaderLimit)
        throw CheckpointError("a checkpoint header passes " +
                              std::to_string(kCheckpointHeaderLimit) + " bytes");
    return line;
}

std::optional<CheckpointHeader> CheckpointHeader::Parse(const std::string& line) {
    if (line.empty() || line.back() != '\n') return std::nullopt;
    std::vector<std::string> words;
    std::size_t at = 0;
    const std::string body = line.substr(0, line.size() - 1);
    while (at <= body.size()) {
        const std::size_t space = body.find(' ', at);
        words.push_back(body.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    if (words.size() < 3 || words[0] != "pz-solve" || !PlainToken(words[1])) return std::nullopt;
    CheckpointHeader header;
    header.kind = words[1];
    if (words[2].empty() || words[2].size() > 4 ||
        !std::all_of(words[2].begin(), words[2].end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    header.version = std::stoi(words[2]);
    for (std::size_t i = 3; i < words.size(); ++i) {
        const std::size_t eq = words[i].find('=');
        if (eq == std::string::npos) return std::nullopt;
        std::string key = words[i].substr(0, eq);
        std::string value = words[i].substr(eq + 1);
        if (!PlainToken(key) || !PlainToken(value)) return std::nullopt;
        header.fields.emplace_back(std::move(key), std::move(value));
    }
    return header;
}

CheckpointWriter::CheckpointWriter(std::string path, const CheckpointHeader& header,
                                   const std::string& partSuffix)
    : m_path(std::move(path)), m_temporary(m_path + partSuffix) {
    const std::string line = header.Line();
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) ThrowFileError("cannot create " + m_temporary, errno);
    Write(line.data(), line.size());
}

CheckpointWriter::~CheckpointWriter() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_done) ::unlink(m_temporary.c_str());
}

void CheckpointWriter::Write(const void* data, std::size_t bytes) {
    m_sum.Add(data, bytes);
    const auto write = [this](const char* p, std::size_t count) { return ::write(m_fd, p, count); };
    if (!pz::io::WriteAll(write, static_cast<const char*>(data), bytes))
        ThrowFileError("cannot write " + m_path, errno);
}

void CheckpointWriter::Commit() {
    const std::uint64_t h = m_sum.value();
    Write(&h, sizeof h);
    if (::fsync(m_fd) != 0) ThrowFileError("cannot write " + m_path, errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) ThrowFileError("cannot write " + m_path, errno);
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        ThrowFileError("cannot write " + m_path, errno);
    m_done = true;
    // The new name reaches the disk with its directory.
    const std::string dir = std::filesystem::path(m_path).parent_path().string();
    const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

CheckpointReader::CheckpointReader(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

CheckpointReader::CheckpointReader(CheckpointReader&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_header(std::move(other.m_header)),
      m_headerBytes(other.m_headerBytes),
      m_bodyBytes(other.m_bodyBytes),
      m_left(other.m_left),
      m_sum(other.m_sum) {}

CheckpointReader::~CheckpointReader() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<CheckpointReader> CheckpointReader::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        ThrowFileError("cannot read " + path, errno);
    }
    CheckpointReader reader(path, fd);
    char start[kCheckpointHeaderLimit];
    const ssize_t got = RetryOnInterrupt([&] { return ::pread(fd, start, sizeof start, 0); });
    if (got < 0) ThrowFileError("cannot read " + path, errno);
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(got)));
    if (newline == nullptr) throw CheckpointError(path + " has no header line");
    const std::string line(start, static_cast<std::size_t>(newline - start + 1));
    std::optional<CheckpointHeader> header = CheckpointHeader::Parse(line);
    if (!header) throw CheckpointError(path + " has no header line");
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowFileError("cannot read " + path, errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < line.size() + sizeof(std::uint64_t))
        throw CheckpointError(path + " ends before its checksum");
    reader.m_header = std::move(*header);
    reader.m_headerBytes = line.size();
    reader.m_bodyBytes = size - line.size() - sizeof(std::uint64_t);
    reader.m_left = reader.m_bodyBytes;
    reader.m_sum.Add(line.data(), line.size());
    if (::lseek(fd, static_cast<off_t>(line.size()), SEEK_SET) < 0)
        ThrowFileError("cannot read " + path, errno);
    return reader;
}

void CheckpointReader::Read(void* data, std::size_t bytes) {
    if (bytes > m_left) throw CheckpointError(m_path + " ends early");
    auto* p = static_cast<char*>(data);
    std::size_t size = bytes;
    while (size > 0) {
        const std::size_t piece = std::min(size, kCheckpointPiece);
        const ssize_t n = RetryOnInterrupt([&] { return ::read(m_fd, p, piece); });
        if (n < 0) ThrowFileError("cannot read " + m_path, errno);
        if (n == 0) throw CheckpointError(m_path + " ends early");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    m_sum.Add(data, bytes);
    m_left -= bytes;
}

void CheckpointReader::Finish() {
    if (m_left != 0) throw CheckpointError(m_path + " holds more than its header says");
    std::uint64_t stored = 0;
    auto* p = reinterpret_cast<char*>(&stored);
    std::size_t size = sizeof stored;
    while (size > 0) {
        const ssize_t n = RetryOnInterrupt([&] { return ::read(m_fd, p, size); });
        if (n < 0) ThrowFileError("cannot read " + m_path, errno);
        if (n == 0) throw CheckpointError(m_path + " ends early");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    if (stored != m_sum.value())
        throw CheckpointError(m_path + ": its checksum does not match: it is damaged");
}

std::string CheckpointHex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

void RemoveCheckpoint(const std::string& path) {
    ::unlink(path.c_str());
    ::unlink((path + kCheckpointPartSuffix).c_str());
}

}  // namespace pz::solver
