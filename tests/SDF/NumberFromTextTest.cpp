// Integer attributes read into numbers: what std::stoi accepts becomes a
// Number, what it refuses fails with its own errors.
#include "SDF/NumberFromText.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "SDF/Obj.h"

namespace kzr::SDF {
namespace {

TEST(NumberFromTextTest, ReadsLeadingIntegersAndRefusesTheRest) {
    struct Good {
        const char* text;
        double value;
    };
    // Leading whitespace and a sign are skipped and reading stops at the first non-digit, so "\t\n
    // 5 6" gives 5 and "0x" gives 0 in base 10. The last two are the limits of a 32-bit int.
    for (const Good& g : {Good{" 42abc", 42}, Good{"-7", -7}, Good{"+0012", 12}, Good{"\t\n 5 6", 5},
                          Good{"0x", 0}, Good{"2147483647", 2147483647.0}, Good{"-2147483648", -2147483648.0}}) {
        Obj* n = MakeNumberFromText(g.text);
        ASSERT_NE(n, nullptr) << g.text;
        EXPECT_TRUE(n->IsNumber()) << g.text;
        EXPECT_EQ(n->GetNumber(), g.value) << g.text;
        // The caller owns the returned object, so each pass releases its own.
        ReleaseObj(n);
    }
    // None has a digit after the optional blanks and sign.
    for (const char* text : {"abc", "", " ", "-", "+", "x12"}) {
        try {
            MakeNumberFromText(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::invalid_argument& e) {
            // This wording is libstdc++'s; other standard libraries word it differently.
            EXPECT_STREQ(e.what(), "stoi") << text;
        }
    }
    // Digits are found here, but the value does not fit an int: the last two lie one past each
    // limit.
    for (const char* text : {"99999999999", "2147483648", "-2147483649"}) {
        try {
            MakeNumberFromText(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stoi") << text;
        }
    }
}

}  // namespace
}  // namespace kzr::SDF
