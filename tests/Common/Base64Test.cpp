#include "Common/Base64.h"

#include <string>

#include <gtest/gtest.h>

#include "Common/StringStream.h"

namespace kzr {
namespace {

struct EncodeCase {
    std::string bytes;
    const char* text;
};

const EncodeCase kEncodeCases[] = {
    {"", ""},
    {"abc", "YWJj"},
    {"ab", "YWI="},       // one pad: two bytes left over
    {"a", "YQ=="},        // two pads: one byte left over
    {"abcd", "YWJjZA=="},
    {std::string("\0\0\0", 3), "AAAA"},
    {"\xff\xfe\xfd", "//79"},  // the last two alphabet characters
    {"user:pass word", "dXNlcjpwYXNzIHdvcmQ="},
};

class EncodeBase64Test : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeBase64Test, Text) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(EncodeBase64(c.bytes.data(), c.bytes.size()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeBase64Test, ::testing::ValuesIn(kEncodeCases));

struct DecodeCase {
    const char* text;
    std::string bytes;
};

const DecodeCase kDecodeCases[] = {
    {"YWJj", "abc"},
    {"YWI=", "ab"},
    {"YW", "a"},            // padding is optional
    {"Y", ""},              // a single leftover character gives nothing
    {"", ""},
    {"YW*Jj", "a"},         // stops at the first byte outside the alphabet
    {"YWJj=ZGVm", "abc"},   // and at the first "="
    {"YWJj\nZGVm", "abc"},  // line breaks end the text too
    {"YWJjZGVm", "abcdef"},
    {"//79", "\xff\xfe\xfd"},
    {"AAAA", std::string("\0\0\0", 3)},
};

class DecodeBase64Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBase64Test, Bytes) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeBase64(c.text), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeBase64Test, ::testing::ValuesIn(kDecodeCases));

TEST(Base64, RoundTripOfEveryByteAndLength) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(255 - i));
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const std::string text = EncodeBase64(bytes.data(), n);
        ASSERT_EQ(text.size(), (n + 2) / 3 * 4);
        ASSERT_EQ(DecodeBase64(text), bytes.substr(0, n)) << n;
        // The strict decoder agrees on well-formed text.
        StdStringStream stream;
        ASSERT_EQ(StringRef(text).Base64Decoded(stream).ToString(), bytes.substr(0, n)) << n;
    }
}

}  // namespace
}  // namespace kzr
