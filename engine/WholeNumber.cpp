#include "engine/WholeNumber.h"

namespace pz::engine {

std::optional<int> ParseWholeNumber(std::string_view text, int low, int high) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > high) return std::nullopt;  // also keeps a long text from overflowing
    }
    if (value < low) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace pz::engine
