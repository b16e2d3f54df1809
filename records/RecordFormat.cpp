/*
 * Turns a game's history into record text and fits it to earlier log content. FormatGameRecord
 * calls AppendPegField once per peg and snapshot; of the line-end helpers, only LineEndNormalizer
 * keeps state between calls.
 */
#include "records/RecordFormat.h"

#include "records/SpaceScan.h"

namespace pz::records {

char DiskSymbol(int d) {
    return d <= 9 ? static_cast<char>('0' + d) : static_cast<char>('A' + d - 10);
}

void AppendPegField(std::string& out, const engine::Snapshot& snap, int n, int peg) {
    // Built right to left so the largest disk lands rightmost, as on the peg's bottom.
    char field[engine::kMaxDisks];
    // n must not exceed kMaxDisks, the size of field. With n = 3 and disks 1 and 3 on the peg, the
    // result is ".13".
    int write = n;
    for (int d = n; d >= 1; --d) {
        if (d < static_cast<int>(snap.size()) && snap[d] == peg) field[--write] = DiskSymbol(d);
    }
    for (int i = 0; i < write; ++i) field[i] = '.';
    out.append(field, static_cast<std::size_t>(n));
}

std::string FormatGameRecord(int n, const std::vector<engine::Snapshot>& history,
                             std::int64_t total) {
    std::string out;
    // A snapshot line takes four fields of n characters, three spaces and CR LF: 17 bytes for n =
    // 3.
    out.reserve(16 + history.size() * static_cast<std::size_t>(4 * n + 5));
    out += std::to_string(n);
    out += "\r\n";
    out += std::to_string(history.size());
    out += "\r\n";
    for (const engine::Snapshot& snap : history) {
        for (int p = 0; p < engine::kPegCount; ++p) {
            AppendPegField(out, snap, n, p);
            out += p < engine::kPegCount - 1 ? " " : "\r\n";
        }
    }
    out += std::to_string(total);
    out += "\r\n\r\n";
    return out;
}

void LineEndNormalizer::Append(std::string& out, const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        // Compares input bytes, so a CR ending one piece still pairs with an LF starting the next.
        if (c == '\n' && m_previous != '\r') out += '\r';
        out += c;
        m_previous = c;
    }
}

std::string NormalizeLineEnds(const std::string& content) {
    std::string out;
    out.reserve(content.size() + content.size() / 32);
    LineEndNormalizer().Append(out, content.data(), content.size());
    return out;
}

const char* LineEndBefore(bool empty, char last) {
    if (empty) return "";
    // Tested before IsSpace, which could otherwise accept the CR and leave its line end
    // incomplete.
    if (last == '\r') return "\n";
    return IsSpace(static_cast<unsigned char>(last)) ? "" : "\r\n";
}

}  // namespace pz::records
