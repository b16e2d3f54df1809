// The one reader of a whole number typed on a command line, the game's and
// the tools' alike, so that "+3", " 3" or "3x" is refused the same way by
// every program.
#pragma once

#include <optional>
#include <string_view>

namespace pz::engine {

// The number `text` stands for, when it is decimal digits alone (no sign, no
// space) and lies from low to high (0 <= low <= high); nothing otherwise.
// Leading zeros are allowed, and a text of any length is read without overflow.
std::optional<int> ParseWholeNumber(std::string_view text, int low, int high);

}  // namespace pz::engine
