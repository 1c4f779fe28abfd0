// The character walk of a text element: codes of one to four and more
// bytes, and the element's Unicode text through its font.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ReaderTestUtil.h"

namespace kzr::PDF::testing {
namespace {

struct CodeCase {
    const char* what;
    std::vector<UInt8> bytes;
    std::vector<Int32> lengths;  // empty: one byte a code
    std::vector<UInt32> codes;
};

const CodeCase kCodes[] = {
    {"one byte a code", {0x41, 0x42}, {}, {65, 66}},
    {"two bytes, big-endian", {0x00, 0x41, 0x30, 0x42}, {2, 2}, {0x41, 0x3042}},
    {"three bytes", {0x01, 0x02, 0x03}, {3}, {0x010203}},
    {"a surrogate pair", {0xD8, 0x3D, 0xDE, 0x00}, {4}, {0x1F600}},
    // The cleared low half is OR-ed in: its bit 0x2000 is already set by
    // the high half here.
    {"four bytes that are no pair", {0x00, 0x08, 0x20, 0x00}, {4}, {0x12000}},
    {"more than four bytes read two and skip them all", {0x12, 0x34, 0x56, 0x78, 0x9A, 0x41}, {5, 1}, {0x1234, 0x41}},
    {"a code of no bytes reads one and stays", {0x41, 0x42}, {0, 1}, {0x41, 0x41}},
};

TEST(CharIterator, CodesByByteLength) {
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.what);
        const Int32 count = static_cast<Int32>(c.codes.size());
        std::vector<double> positions(2 * c.codes.size(), 0.0);
        CharIterator it(count, positions.data(), c.lengths.empty() ? nullptr : c.lengths.data(), c.bytes.data(),
                        static_cast<Int32>(c.bytes.size()));
        std::vector<UInt32> codes;
        for (; !it.IsEnd(); it.Next()) codes.push_back(it.GetCharCode());
        EXPECT_EQ(codes, c.codes);
    }
}

TEST(CharIterator, NoPositionsIsExhausted) {
    const UInt8 bytes[] = {0x41};
    const CharIterator it(1, nullptr, nullptr, bytes, 1);
    EXPECT_TRUE(it.IsEnd());
    EXPECT_TRUE(it == CharIterator());
}

TEST(CharIterator, UnicodeTextKeepsWhatTheFontWritesForUnmappedCodes) {
    // Code 0x90 has no Unicode value in the font: it contributes the
    // private-use value the font gives for it.
    PDFDoc doc = OpenFile(ReaderFile("BT /F1 12 Tf <419042> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                                     {{5, UniformWidthFont(500)}}));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    UString text;
    bool seen = false;
    while (Element* e = reader.Next()) {
        if (e->GetType() != Element::e_text) continue;
        text = e->GetTextString();
        seen = true;
    }
    reader.End();
    ASSERT_TRUE(seen);
    const Unicode expected[] = {0x41, 0xE090, 0x42};
    EXPECT_EQ(text, UString(expected, 3));
}

}  // namespace
}  // namespace kzr::PDF::testing
