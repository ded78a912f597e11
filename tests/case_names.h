#pragma once
// Names for the cases of a parameterised suite: ctest and --gtest_filter then list each
// case by what it checks, the same from build to build, never by its parameter's bytes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvo::test {

// The case's number, then its description with every run of characters a test name cannot
// hold written as one "_": case 3 "outer blanks go" is "3_outer_blanks_go". A long
// description is cut: the number keeps the names apart.
inline std::string caseName(std::size_t index, std::string_view description) {
    constexpr std::size_t kLongest = 48;
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char c : description) {
        if (name.size() >= kLongest) break;
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            gap = true;
            continue;
        }
        if (gap) name += '_';
        name += c;
        gap = false;
    }
    return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P: `describe(parameter)` says what a case is.
template <typename Describe>
auto namedBy(Describe describe) {
    return [describe](const auto& info) { return caseName(info.index, describe(info.param)); };
}

// A name generator for suites whose parameter has a PrintTo that says what the case is.
inline auto namedByPrinting() {
    return namedBy([](const auto& parameter) { return testing::PrintToString(parameter); });
}

}  // namespace orvo::test
