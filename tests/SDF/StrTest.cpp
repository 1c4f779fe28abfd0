// Strings: bytes, the PDF text-string form, edits and their dirty marks.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "SDF/FakeOwner.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

using test::FakeOwner;

// Checks that Str keeps bytes exactly, converts them to and from Unicode text, and reports edits
// to its owner. Bytes and FromBytes carry data with an explicit length, so zero bytes survive both
// ways. The text tests run tables of cases in each direction, and the last test counts the dirty
// marks that a linked FakeOwner records.
std::string Bytes(const Obj& s) {
    // An empty string has a null buffer, and std::string must not be built from a null pointer, so
    // the size is tested first.
    return s.Size() ? std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.Size()) : std::string();
}

Str FromBytes(const std::string& bytes) {
    return Str(reinterpret_cast<const UInt8*>(bytes.data()), static_cast<UInt32>(bytes.size()));
}

TEST(StrText, MadeFromUnicodeTextTakesThePDFTextForm) {
    struct Case {
        const char* utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"Hello", "Hello"},                          // PDFDocEncoding
        {"caf\xC3\xA9", "caf\xE9"},                  // still PDFDocEncoding
        {"\xE4\xB8\xAD", std::string("\xFE\xFF\x4E\x2D", 4)},  // FE FF and UTF-16BE
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const UString text = UString::FromStdStringUtf8(c.utf8);
        Str made(text);
        EXPECT_EQ(Bytes(made), c.bytes);
        EXPECT_EQ(made.GetAsPDFText(), c.utf8);  // and back
        Str set;
        set.SetString(text);
        EXPECT_EQ(Bytes(set), c.bytes);
    }
}

TEST(StrText, BytesDecodeAsPDFText) {
    struct Case {
        std::string bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {std::string("\xFE\xFF\x00\x41", 4), "A"},
        {"A", "A"},
        {std::string("\xFF\xFE\x41\x00", 4), "A"},  // UTF-16LE mark
        {"\xEF\xBB\xBF\xC3\xA9", "\xC3\xA9"},       // UTF-8 mark
        {"\xE9", "\xC3\xA9"},                        // PDFDocEncoding
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        Str s = FromBytes(c.bytes);
        EXPECT_EQ(s.GetAsPDFText(), c.utf8);
    }
    // The output starts non-empty, so this also shows that decoding an empty string clears the
    // caller's old text.
    UString out = UString::FromStdStringUtf8("old");
    Str().GetAsPDFText(out);
    EXPECT_EQ(out.GetLength(), 0);
}

TEST(StrText, HoldsArbitraryBytes) {
    const std::string bytes("a\0b\xFF\0", 5);
    Str s = FromBytes(bytes);
    EXPECT_EQ(s.Size(), 5u);
    EXPECT_EQ(Bytes(s), bytes);
    std::unique_ptr<Obj> copy(s.Clone());
    EXPECT_EQ(Bytes(*copy), bytes);
    // The clone needs a buffer of its own; sharing one would let an edit of either string reach
    // the other.
    EXPECT_NE(copy->GetBuffer(), s.GetBuffer());
    EXPECT_EQ(Str("text\0ignored").Size(), 4u);  // a C text ends at its zero byte

    Str empty;
    EXPECT_EQ(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.GetType(), Obj::e_string);
    EXPECT_TRUE(empty.IsString());
}

TEST(StrText, SetStringCutsOrGrowsAndMarksDirty) {
    FakeOwner owner;
    Str s = FromBytes("abcdef");
    s.SetOwnerLink(&owner);
    s.SetString(reinterpret_cast<const UInt8*>("xy"), 2);
    EXPECT_EQ(Bytes(s), "xy");
    s.SetString(reinterpret_cast<const UInt8*>("0123456789"), 10);
    EXPECT_EQ(Bytes(s), "0123456789");
    // From the string's own bytes.
    s.SetString(s.GetBuffer() + 2, 3);
    // The source here lies inside the buffer being replaced: bytes 2 to 4 of the ten digits.
    // SetString has to take them before it overwrites or frees that buffer.
    EXPECT_EQ(Bytes(s), "234");
    s.SetString(nullptr, 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    s.SetString(UString::FromStdStringUtf8("A"));
    EXPECT_EQ(Bytes(s), "A");
    // One mark for each of the five SetString calls, the clearing one included. Building the
    // string adds none, since the owner is linked afterwards.
    ASSERT_EQ(owner.Calls().size(), 5u);
    for (const auto& call : owner.Calls()) {
        EXPECT_TRUE(call.dirty);
        EXPECT_EQ(call.changed, &s);
    }
}

}  // namespace
}  // namespace kzr::SDF
