/*
 * Checks that ReverseStrings reverses part of an array in place, by turning UTF-8 cases into
 * UString, reversing the range and converting back.
 */
#include "Tesselink/Helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UString.h"

namespace kzr::tesselink {
namespace {

TEST(TesselinkHelpersTest, ReverseStringsTurnsTheRangeOnly) {
    const struct {
        std::vector<std::string> in;
        // last is one past the end: 1 and 5 in the six-string case turn a to d, while x and y
        // stay.
        std::size_t first, last;
        std::vector<std::string> out;
    } cases[] = {
        {{}, 0, 0, {}},
        {{"a", "b"}, 1, 1, {"a", "b"}},  // empty range
        {{"a"}, 0, 1, {"a"}},
        {{"a", "b"}, 0, 2, {"b", "a"}},
        {{"a", "b", "c"}, 0, 3, {"c", "b", "a"}},
        {{"x", "a", "b", "c", "d", "y"}, 1, 5, {"x", "d", "c", "b", "a", "y"}},
        {{"", "\xC3\xA9t\xC3\xA9", "long text that owns its buffer"}, 0, 3,
         {"long text that owns its buffer", "\xC3\xA9t\xC3\xA9", ""}},
    };
    for (const auto& c : cases) {
        std::vector<UString> strings;
        for (const std::string& s : c.in) strings.push_back(UString(s.c_str(), -1, UString::e_utf8));
        // For the empty vector both pointers are equal and may be null.
        ReverseStrings(strings.data() + c.first, strings.data() + c.last);
        std::vector<std::string> got;
        for (const UString& s : strings) got.push_back(s.ConvertToUtf8());
        EXPECT_EQ(got, c.out);
    }
}

}  // namespace
}  // namespace kzr::tesselink
