// The text of the record log: one game record per solved game that lowered the
// best count, oldest first.  A game record for N disks and S snapshots is
//   N CRLF S CRLF, S snapshot lines "f0 f1 f2 f3" CRLF, T CRLF CRLF
// where field p lists, in N characters, the disks on peg p: dots first, then
// the disk symbols in increasing order ("1".."9", then "A" for 10 .. "W" for 32).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/PuzzleState.h"

namespace pz::records {

inline constexpr const char* kRecordFileName = "record.txt";

// Symbol of disk d (1..32): '1'..'9', then 'A'.. .
char DiskSymbol(int d);
// Disk number of a symbol as the loader decodes it ('1'..'9' -> 1..9,
// 'A'..'Z' -> 10..35), 0 for a character that names no disk.
constexpr int DiskOfSymbol(unsigned char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 0;
}

// Appends the N-character field of peg p for one snapshot to out.
void AppendPegField(std::string& out, const engine::Snapshot& snap, int n, int peg);
// The whole game record with CR LF line ends.
std::string FormatGameRecord(int n, const std::vector<engine::Snapshot>& history,
                             std::int64_t total);

// Previous log content as the writer carries it over: every line feed goes out
// as CR LF, an existing CR LF pair is kept, every other byte is unchanged.
std::string NormalizeLineEnds(const std::string& content);

// The same rule over content that comes in pieces: a line feed at the start of
// a piece is judged by the last byte of the piece before.
class LineEndNormalizer {
public:
    // Appends the normalised form of [data, data + size) to out.
    void Append(std::string& out, const char* data, std::size_t size);
    // The last byte seen so far, '\n' before the first one.
    char last() const { return m_previous; }

private:
    char m_previous = '\n';
};

// What goes between earlier content and a new game record. A log edited to
// end right after its last total would have the next disk count glued onto
// that total: the game record before it would no longer match and would hide
// the new one. So when the content (`last` is its final byte; an empty log
// needs nothing) does not end in white space, a CR LF goes first; and one
// that ends in a bare CR, a line end cut in two, gets its LF, so that the new
// record starts a line of its own.
const char* LineEndBefore(bool empty, char last);

}  // namespace pz::records
