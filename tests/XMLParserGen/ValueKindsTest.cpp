#include "XMLParserGen/ValueKinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BindingTestSchema.h"
#include "Common/AppendingByteStream.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace kzr::XML {
namespace {

using namespace testschema;

// Room for any kind's member, zeroed as the generated members start out
// (the union and boolean selectors are set apart).
union AnyMember {
    AnyMember() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    ~AnyMember() {}
    OptionalValue<UInt64> number;
    StringValue text;
    UInt8 byte;
    UInt16 enumeration;
};

std::string Written(const void* member, const SimpleTypeDescriptor& type, bool attributeMode) {
    Filters::MemoryFilter out(0, false);
    {
        Filters::FilterWriter writer(&out);
        WriteValue(member, type, writer, attributeMode);
        writer.Flush();
    }
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<std::size_t>(out.Count()));
}

struct ScalarCase {
    ValueKind kind;
    const char* text;
    bool present;
    const char* attribute;  // written in attribute mode, when present
    const char* element;    // in text mode; null: as in attribute mode
};

// Each scalar kind read from text, tested for a value and written back.
TEST(ValueKinds, ScalarKindsReadAndWrite) {
    const ScalarCase cases[] = {
        {ValueKind::e_uint8, "300", true, "44", nullptr},  // truncated, still present
        {ValueKind::e_uint8, "", false, nullptr, nullptr},
        {ValueKind::e_uint16, " 007", true, "7", nullptr},
        {ValueKind::e_uint32, "-1", false, nullptr, nullptr},
        {ValueKind::e_uint32, "12 ", true, "12", nullptr},
        {ValueKind::e_uint32, "4294967295", true, "4294967295", nullptr},
        {ValueKind::e_uint32, "4294967296", false, nullptr, nullptr},
        {ValueKind::e_uint64, "18446744073709551615", true, "18446744073709551615", nullptr},
        {ValueKind::e_uint64, "1e3", true, "1000", nullptr},
        {ValueKind::e_int8, "-129", true, "127", nullptr},
        {ValueKind::e_int32, "010", true, "8", nullptr},  // octal, as strtol reads it
        {ValueKind::e_int32, "0x10", true, "16", nullptr},
        {ValueKind::e_int32, "-42", true, "-42", nullptr},
        {ValueKind::e_int32, "12 ", false, nullptr, nullptr},
        {ValueKind::e_int16, "abc", false, nullptr, nullptr},
        {ValueKind::e_int64, "-9007199254740993", true, "-9007199254740992", nullptr},
        {ValueKind::e_double, "2.5", true, "2.5", nullptr},
        {ValueKind::e_double, "x", false, nullptr, nullptr},
        {ValueKind::e_hex1, "#ff", true, "FF", nullptr},
        {ValueKind::e_hex2, "1a2b", true, "1A2B", nullptr},
        {ValueKind::e_hex3, "#abc", true, "000ABC", nullptr},
        {ValueKind::e_hex3, "1234567", true, "234567", nullptr},
        {ValueKind::e_hex4, "deadBEEF", true, "DEADBEEF", nullptr},
        {ValueKind::e_hex4, "#", false, nullptr, nullptr},
        {ValueKind::e_hex2, "xyz", false, nullptr, nullptr},
        {ValueKind::e_boolean, "On", true, "1", "true"},
        {ValueKind::e_boolean, "off", true, "0", "false"},
        {ValueKind::e_boolean, "False", true, "0", "false"},
        {ValueKind::e_boolean, "yes", false, nullptr, nullptr},
    };
    for (const ScalarCase& c : cases) {
        const SimpleTypeDescriptor& type = BuiltinType(c.kind);
        AnyMember m;
        if (c.kind == ValueKind::e_boolean) m.byte = kNoSelection;
        SetValueFromText(&m, type, c.text, nullptr);
        const std::string label = std::to_string(static_cast<int>(c.kind)) + " \"" + c.text + "\"";
        ASSERT_EQ(c.present, HasValue(&m, type)) << label;
        if (!c.present) continue;
        EXPECT_EQ(c.attribute, Written(&m, type, true)) << label;
        EXPECT_EQ(c.element ? c.element : c.attribute, Written(&m, type, false)) << label;

        // A copy has the same value; copying a member without one clears.
        AnyMember copy;
        CopyValue(&copy, type, &m, nullptr);
        EXPECT_EQ(c.attribute, Written(&copy, type, true)) << label;
        AnyMember empty;
        if (c.kind == ValueKind::e_boolean) empty.byte = kNoSelection;
        CopyValue(&copy, type, &empty, nullptr);
        EXPECT_FALSE(HasValue(&copy, type)) << label;
    }
}

struct BinaryCase {
    ValueKind kind;
    const char* text;
    bool valid;
    std::string bytes;
    const char* written;  // when valid
};

// Binary values keep the encoding they were read in; a hex text of odd
// length or with a non-hex digit keeps what it read but has no value, and a
// Base64 error gives an invalid, empty one.
TEST(ValueKinds, BinaryKinds) {
    const BinaryCase cases[] = {
        {ValueKind::e_hex_binary, "0aFf", true, std::string("\x0a\xff", 2), "0AFF"},
        {ValueKind::e_hex_binary, "", true, "", ""},
        {ValueKind::e_hex_binary, "abc", false, std::string("\xab\x0c", 2), nullptr},
        {ValueKind::e_hex_binary, "zz12", false, std::string("\x00\x12", 2), nullptr},
        {ValueKind::e_base64_binary, "aGVsbG8=", true, "hello", "aGVsbG8="},
        {ValueKind::e_base64_binary, "AAEC/w==", true, std::string("\x00\x01\x02\xff", 4), "AAEC/w=="},
        {ValueKind::e_base64_binary, "a$b", false, "", nullptr},
    };
    for (const BinaryCase& c : cases) {
        const SimpleTypeDescriptor& type = BuiltinType(c.kind);
        BinaryValue m;
        SetValueFromText(&m, type, c.text, nullptr);
        const std::string label = c.text;
        EXPECT_EQ(c.valid, HasValue(&m, type)) << label;
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size())) << label;
        EXPECT_EQ(c.kind == ValueKind::e_base64_binary, m.base64 != 0) << label;
        if (!c.valid) continue;
        EXPECT_EQ(c.written, Written(&m, type, true)) << label;
        BinaryValue copy;
        CopyValue(&copy, type, &m, nullptr);
        EXPECT_EQ(c.written, Written(&copy, type, false)) << label;
    }
    // A value read again replaces the old one, heap spill and all.
    BinaryValue m;
    const std::string big(4000, 'A');
    SetValueFromText(&m, BuiltinType(ValueKind::e_base64_binary), big, nullptr);
    EXPECT_EQ(3000u, m.bytes.size());
    SetValueFromText(&m, BuiltinType(ValueKind::e_base64_binary), "AA==", nullptr);
    EXPECT_EQ(1u, m.bytes.size());
}

// A union takes the text in its first alternative that takes it; the copy
// carries only the selected alternative.
TEST(ValueKinds, EnumerationAndUnion) {
    UInt16 side = 0;
    SetValueFromText(&side, kSideType, "right", nullptr);
    EXPECT_EQ(2, side);
    EXPECT_EQ("right", Written(&side, kSideType, true));
    SetValueFromText(&side, kSideType, "Right", nullptr);
    EXPECT_FALSE(HasValue(&side, kSideType));

    SideOrText u;
    SetValueFromText(&u, kSideOrTextType, "left", nullptr);
    EXPECT_EQ(0, u.selector);
    EXPECT_EQ("left", Written(&u, kSideOrTextType, true));
    SetValueFromText(&u, kSideOrTextType, "a<b", nullptr);
    EXPECT_EQ(1, u.selector);
    EXPECT_EQ("a&lt;b", Written(&u, kSideOrTextType, true));

    SideOrText copy;
    CopyValue(&copy, kSideOrTextType, &u, nullptr);
    EXPECT_EQ(1, copy.selector);
    EXPECT_EQ(0, copy.side);
    EXPECT_EQ("a&lt;b", Written(&copy, kSideOrTextType, false));
}

StringRef CollapseSpaces(StringRef text, iStringStream& scratch) {
    bool space = false;
    for (char c : text) {
        if (c == ' ') {
            space = true;
            continue;
        }
        if (space && !scratch.GetStringRef().empty()) scratch.Write(" ");
        space = false;
        scratch.Write(StringRef(&c, 1));
    }
    return scratch.GetStringRef();
}

// Strings are copied into the root's storage, through the normaliser when
// the type has one; an empty string has a value, an unset one has none; a
// copy into another root outlives the source root.
TEST(ValueKinds, StringsLiveInTheRootsStorage) {
    auto target = std::make_unique<Root>();
    StringValue copy;
    {
        Root source;
        std::string text = "  kept   as  read ";
        StringValue m;
        SetValueFromText(&m, BuiltinType(ValueKind::e_string), text, &source);
        text.assign(text.size(), '#');  // the member does not view the caller's bytes
        EXPECT_EQ("  kept   as  read ", m.text.ToString());

        const SimpleTypeDescriptor normalised = MakeStringType(&CollapseSpaces);
        StringValue n;
        SetValueFromText(&n, normalised, "  a   b c ", &source);
        EXPECT_EQ("a b c", n.text.ToString());

        CopyValue(&copy, BuiltinType(ValueKind::e_string), &m, target.get());
    }
    EXPECT_EQ("  kept   as  read ", copy.text.ToString());

    StringValue unset, empty;
    ClearString(unset);
    SetValueFromText(&empty, BuiltinType(ValueKind::e_string), "", target.get());
    EXPECT_FALSE(HasValue(&unset, BuiltinType(ValueKind::e_string)));
    EXPECT_TRUE(HasValue(&empty, BuiltinType(ValueKind::e_string)));
    EXPECT_EQ("", Written(&empty, BuiltinType(ValueKind::e_string), true));
}

// Escaping by mode: CR goes as a reference in both (a reader would turn it
// into LF or a space), characters XML cannot carry as U+FFFD.
TEST(ValueKinds, EscapingByMode) {
    struct Case {
        std::string text;
        const char* attribute;
        const char* element;
    };
    const Case cases[] = {
        {"plain text", "plain text", "plain text"},
        {"a<b&c>d", "a&lt;b&amp;c>d", "a&lt;b&amp;c&gt;d"},
        {"\"q\" 'a'", "&quot;q&quot; 'a'", "\"q\" 'a'"},
        {"l1\nl2\tt", "l1&#xA;l2&#x9;t", "l1\nl2\tt"},
        {"cr\r\n", "cr&#xD;&#xA;", "cr&#xD;\n"},
        {std::string("nul\0bell\x07", 9), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD", "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
        {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        for (const bool attribute : {true, false}) {
            Filters::MemoryFilter out(0, false);
            {
                Filters::FilterWriter writer(&out);
                WriteEscaped(writer, c.text, attribute);
                writer.Flush();
            }
            EXPECT_EQ(attribute ? c.attribute : c.element,
                      std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Count()))
                << c.text << (attribute ? " (attribute)" : " (text)");
        }
    }
}

// The stream appends behind what the vector held when it was made, and
// gives back or clears only its own bytes.
TEST(ValueKinds, AppendingByteStreamKeepsWhatWasThere) {
    FlexVector<unsigned char, 128> bytes;
    bytes.AppendBytes("ab", 2);
    AppendingByteStream<FlexVector<unsigned char, 128>> stream(bytes);
    EXPECT_EQ(nullptr, stream.Grow(0));
    std::memcpy(stream.Grow(3), "cde", 3);
    std::memcpy(stream.Grow(300), std::string(300, 'x').data(), 300);  // past the inline bytes
    EXPECT_EQ(303u, stream.Written());
    EXPECT_EQ("cde", stream.GetStringRef().SubStr(0, 3).ToString());
    stream.Shrink(301);
    EXPECT_EQ("cd", stream.GetStringRef().ToString());
    EXPECT_EQ("abcd", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    stream.Shrink(10);
    EXPECT_EQ(0u, stream.Written());
    std::memcpy(stream.Grow(1), "z", 1);
    stream.Clear();
    EXPECT_EQ("ab", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace
}  // namespace kzr::XML
