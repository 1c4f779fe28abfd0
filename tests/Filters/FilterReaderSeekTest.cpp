#include "Filters/FilterReader.h"

#include <string>

#include <gtest/gtest.h>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/PdfCharClass.h"

namespace kzr::Filters {
namespace {

TEST(FilterReaderSeekTest, TellCountsConsumedBytesAndSeekRestartsTheWindow) {
    const std::string data = "0123456789abcdef";
    ExtBufInputFilter filter(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    FilterReader reader(&filter);
    EXPECT_EQ(reader.Tell(), 0);
    EXPECT_EQ(reader.Get(), '0');
    EXPECT_EQ(reader.Get(), '1');
    EXPECT_EQ(reader.Tell(), 2);
    EXPECT_EQ(reader.Get(), '2');  // Tell hands back only what was used
    reader.Seek(10);
    EXPECT_EQ(reader.Tell(), 10);
    EXPECT_EQ(reader.Get(), 'a');
    reader.Seek(1);
    EXPECT_EQ(reader.Peek(), '1');
    EXPECT_EQ(reader.Tell(), 1);

    FilterReader unbound;
    EXPECT_EQ(unbound.Tell(), 0);
    unbound.Seek(5);
    EXPECT_EQ(unbound.Get(), -1);
}

TEST(PdfCharClassTest, ClassesOfEveryByte) {
    int white = 0, delimiters = 0, regular = 0, none = 0;
    for (unsigned c = 0; c < 256; ++c) {
        const auto flags = kPdfCharClasses[c];
        white += (flags & kPdfWhiteSpace) != 0;
        delimiters += (flags & kPdfDelimiter) != 0;
        regular += (flags & kPdfRegular) != 0;
        none += flags == 0;
        // Exactly the white space, '%' and the delimiters end a token.
        EXPECT_EQ((flags & kPdfTokenEnd) != 0, (flags & (kPdfWhiteSpace | kPdfDelimiter)) != 0 || c == '%') << c;
    }
    EXPECT_EQ(white, 6);
    EXPECT_EQ(delimiters, 9);
    EXPECT_EQ(regular, 0x7E - 0x21 + 1 - 9 - 1);
    EXPECT_EQ(none, 256 - 6 - 9 - 1 - regular);
    for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '}) EXPECT_TRUE(IsPdfWhiteSpace(c)) << int(c);
    for (unsigned char c : {'\x01', '\x0b', '\x7f', '\x80', '\xff'}) {
        EXPECT_FALSE(IsPdfTokenEnd(c)) << int(c);
        EXPECT_EQ(kPdfCharClasses[c], 0) << int(c);
    }
    EXPECT_TRUE(IsPdfDelimiter('{'));
    EXPECT_FALSE(IsPdfDelimiter('%'));
}

}  // namespace
}  // namespace kzr::Filters
