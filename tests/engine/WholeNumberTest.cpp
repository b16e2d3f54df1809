// The one reader of a whole number on a command line, the game's and the
// tools': digits alone, within the caller's bounds, never wrapped.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>

#include "engine/WholeNumber.h"

namespace pz::engine {
namespace {

struct NumberCase {
    const char* name;
    std::string text;
    int low;
    int high;
    std::optional<int> read;
};
// A failing case is named, not dumped in bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

const NumberCase kNumberCases[] = {
    // Empty, signs and space.
    {"empty", "", 0, 32, std::nullopt},
    {"plus_sign", "+3", 0, 32, std::nullopt},
    {"minus_sign", "-3", 0, 32, std::nullopt},
    {"minus_zero", "-0", 0, 32, std::nullopt},
    {"leading_space", " 3", 0, 32, std::nullopt},
    {"trailing_space", "3 ", 0, 32, std::nullopt},
    {"trailing_line_end", "3\n", 0, 32, std::nullopt},
    // Junk before, after and inside.
    {"trailing_letter", "3x", 0, 32, std::nullopt},
    {"leading_letter", "x3", 0, 32, std::nullopt},
    {"hexadecimal", "0x10", 0, 32, std::nullopt},
    {"exponent", "1e1", 0, 32, std::nullopt},
    {"decimal_point", "3.0", 0, 32, std::nullopt},
    {"inner_nul", std::string{'3', '\0', '1'}, 0, 32, std::nullopt},
    {"arabic_indic_three", "\xd9\xa3", 0, 32, std::nullopt},
    {"fullwidth_three", "\xef\xbc\x93", 0, 32, std::nullopt},
    // The bounds, both included.
    {"low", "0", 0, 32, 0},
    {"high", "32", 0, 32, 32},
    {"below_low", "0", 1, 32, std::nullopt},
    {"above_high", "33", 0, 32, std::nullopt},
    {"single_value_range", "7", 7, 7, 7},
    {"int_max", "2147483647", 1, INT_MAX, INT_MAX},
    // Leading zeros are read, however many.
    {"leading_zeros", "007", 0, 32, 7},
    {"many_leading_zeros", "000000000000000000000000000031", 0, 32, 31},
    // Too large for the bounds, and for int and long long: refused, never
    // wrapped to a small number.
    {"past_int_max", "2147483648", 1, INT_MAX, std::nullopt},
    {"wraps_to_33_in_32_bits", "4294967329", 0, INT_MAX, std::nullopt},
    {"wraps_to_1_in_64_bits", "18446744073709551617", 0, INT_MAX, std::nullopt},
    {"forty_digits", std::string(40, '9'), 0, INT_MAX, std::nullopt},
};

class WholeNumberTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumberTable, ReadsDigitsWithinTheBoundsOnly) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(ParseWholeNumber(c.text, c.low, c.high), c.read)
        << "'" << c.text << "' in " << c.low << ".." << c.high;
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeNumberTable, ::testing::ValuesIn(kNumberCases),
                         [](const ::testing::TestParamInfo<NumberCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace pz::engine
