// What the record log's tests share beyond tests/support: the worked example
// of a two-disk game solved in ten moves, and the names of a save's results.
// The support's helpers are found here too, so the tests can say test::X.
#pragma once

#include <utility>
#include <vector>

#include "Children.h"
#include "Files.h"
#include "Games.h"
#include "records/RecordWriter.h"

namespace pz::records::test {

using namespace pz::test;

// The two-disk game solved in ten moves, as the writer puts it on disk (116 bytes).
inline constexpr const char* kWorkedExample =
    "2\r\n8\r\n"
    "12 .. .. ..\r\n"
    ".2 .. .1 ..\r\n"
    ".. .2 .1 ..\r\n"
    ".. .2 .. .1\r\n"
    ".. .. .2 .1\r\n"
    ".. .1 .2 ..\r\n"
    ".. .1 .. .2\r\n"
    ".. .. .. 12\r\n"
    "10\r\n\r\n";
// The same game as a list of (disk picked up, peg it is put down on).
inline const std::vector<std::pair<int, int>> kWorkedExampleMoves = {{1, 2}, {2, 1}, {1, 3}, {2, 2},
                                                                     {1, 1}, {2, 3}, {1, 3}};

// The name of a save's result, for failure messages.
inline const char* Name(SaveResult r) {
    switch (r) {
    case SaveResult::Saved: return "Saved";
    case SaveResult::LeftAlone: return "LeftAlone";
    case SaveResult::Failed: return "Failed";
    case SaveResult::SavedNotDurable: return "SavedNotDurable";
    case SaveResult::NotBetter: return "NotBetter";
    case SaveResult::LockTimedOut: return "LockTimedOut";
    case SaveResult::SetAsideFailed: return "SetAsideFailed";
    case SaveResult::DoesNotReplay: return "DoesNotReplay";
    }
    return "?";
}

}  // namespace pz::records::test
