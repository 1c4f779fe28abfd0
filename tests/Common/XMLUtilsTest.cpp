#include "Common/XMLUtils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"

namespace kzr {
namespace {

struct TextCase {
    std::string in;
    std::string out;
};

TEST(XMLUtils, EscapeElementText) {
    const TextCase cases[] = {
        {"a<b & c>d", "a&lt;b &amp; c&gt;d"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it's"},
        {"\r\n", "&#13;\n"},                      // the line feed follows as itself
        {"a\rb", "a\rb"},                         // a lone carriage return stays
        {"\r", "\r"},                             // even at the very end
        {"\r\r\n", "\r&#13;\n"},
        {"\x01", "&#9;"},
        {std::string("a\0b", 3), "a&#9;b"},     // a zero byte is a control too
        {"\x0b\x0c\x1f\t\n", "&#9;&#9;&#9;\t\n"},
        {"\x7f\xc3\xa9", "\x7f\xc3\xa9"},         // DEL and UTF-8 pass unchanged
        {"", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(XMLEscape(StringRef(c.in)), c.out) << c.in;
        EXPECT_EQ(XMLEscape(c.in), c.out) << c.in;
    }
    EXPECT_EQ(XMLEscape("<x>"), "&lt;x&gt;");
}

TEST(XMLUtils, EscapeAttributeValue) {
    const TextCase cases[] = {
        {"\t", "&#9;"},
        {"\n", "&#10;"},
        {"\r\n", "&#13;"},     // the pair is one reference
        {"\r", "&#13;"},
        {"\n\r", "&#10;&#13;"},
        {"a\r\n\nb", "a&#13;&#10;b"},
        {"<\"&'>", "&lt;&quot;&amp;'&gt;"},
        {"\x02x", "&#9;x"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(XMLEscapeAttribute(c.in), c.out) << c.in;
}

TEST(XMLUtils, IsPrintableUnit) {
    const struct {
        UInt16 unit;
        bool printable;
    } cases[] = {
        {'A', true},      {' ', false},     {0x00, false},    {0x1F, false},    {'~', true},
        {0x7F, false},    {0x9F, false},    {0xA0, false},    {0xA1, true},     {0xE9, true},
        {0xAD, false},    {0x0E33, false},  {0x0E32, true},   {0x0482, true},   {0x0483, false},
        {0x0487, false},  {0x0488, true},   {0x2028, false},  {0x2029, false},  {0x2027, true},
        {0xD7FF, true},   {0xD800, false},  {0xDFFF, false},  {0xE000, true},   {0xFFFD, true},
        {0xFFFE, false},  {0xFFFF, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPrintableUnit(c.unit), c.printable) << std::hex << c.unit;
}

UString Units(const std::vector<Unicode>& units) {
    return UString(units.data(), static_cast<int>(units.size()));
}

TEST(XMLUtils, Unescape) {
    const TextCase cases[] = {
        {"&#65;&#x42;&amp;amp;", "AB&amp;"},          // a replacement is not resolved again
        {"&amp;lt;", "&lt;"},
        {"&#38;lt;", "&lt;"},
        {"&#xZZ;", "&#xZZ;"},
        {"&foo;", "&foo;"},
        {"&apos;", "&apos;"},
        {"a & b", "a & b"},                            // no semicolon at all
        {"a & b;", "a & b;"},                          // the body " b" is no name
        {"&a&amp;", "&a&"},                            // the search goes on after an unresolved "&"
        {"&lt;&gt;&quot;", "<>\""},
        {"&#X41;", "&#X41;"},                          // the hexadecimal marker is lower case only
        {"&#xe9;&#233;", "\xc3\xa9\xc3\xa9"},
        {"&#x1F600;", "\xf0\x9f\x98\x80"},
        {"&#0065;&#x0041;", "AA"},                     // leading zeros are skipped
        {"&#65 junk;", "A"},                           // ToUInt ignores what follows a space
        {"&#;&#x;&#-1;", "&#;&#x;&#-1;"},
        {"&#xD800;&#x110000;&#4294967296;", "&#xD800;&#x110000;&#4294967296;"},  // no code point: kept
        {"&#x10FFFF;", "\xf4\x8f\xbf\xbf"},
        {"&#xFFFE;", "\xef\xbf\xbe"},
        {"&&&;", "&&&;"},
        {"", ""},
        {"tail&", "tail&"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(XMLUnescape(c.in), c.out) << c.in;
    EXPECT_EQ(XMLUnescape("&#0;"), std::string(1, '\0'));
}

TEST(XMLUtils, EscapeThenUnescapeRestoresText) {
    // Holds for text without the controls that become tabs.
    for (const char* text : {"a<b>&c\"d", "&amp; is &lt;", "line\r\nnext\rend", "\xc3\xa9&#65;"})
        EXPECT_EQ(XMLUnescape(XMLEscape(text)), text) << text;
    for (const char* text : {"a\tb\nc", "<&>\"", "&#9;"})
        EXPECT_EQ(XMLUnescape(XMLEscapeAttribute(text)), text) << text;
}

TEST(XMLUtils, ConvertUStringToUTF8) {
    const struct {
        std::vector<Unicode> units;
        std::string utf8;
    } cases[] = {
        {{'A', 0x0001, 'B'}, "A\tB"},
        {{0xD83D, 0xDE00}, "\xf0\x9f\x98\x80"},
        {{0xDC00}, "\t"},                              // lone low surrogate
        {{'x', 0xD800}, "x\t"},                        // high surrogate at the end
        {{0xD800, 'A'}, "\tA"},                        // ... or before an ordinary unit: 'A' is kept
        {{0xDBFF, 0xDFFF}, "\xf4\x8f\xbf\xbf"},
        {{'x', 0}, "x"},                                // a final zero unit is left out
        {{0}, ""},
        {{0, 'x'}, "\tx"},                             // any other zero unit is a control
        {{0xFFFE, 0xFFFF, 0xFFFD}, "\t\t\xef\xbf\xbd"},
        {{0x09, 0x0A, 0x0D, 0x7F, 0xE9}, "\t\n\r\x7f\xc3\xa9"},
        {{'<', '&'}, "<&"},                             // not escaped here
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertUStringToUTF8(Units(c.units)), c.utf8);
    EXPECT_EQ(XMLEscape(Units({'<', 0x0001, 0x00E9})), "&lt;\t\xc3\xa9");
}

TEST(XMLUtils, ConvertUStringToUTF16XML) {
    const struct {
        std::vector<Unicode> units;
        std::string xml;
    } cases[] = {
        {{0xE9}, "&#xE9;"},
        {{0xFF}, "&#x00FF;"},
        {{0x20AC}, "&#x20AC;"},
        {{0xD83D, 0xDE00}, "&#x1F600;"},
        {{0xD800}, "&#xD800;"},
        {{0xD800, 'a'}, "&#xD800;a"},
        {{0xDC00}, "&#xDC00;"},
        {{0xFFFF}, "&#x00FFFF;"},
        {{'"', '&', '<', '>', '\'', ' ', '~'}, "&quot;&amp;&lt;&gt;' ~"},
        {{0x00, 0x0A, 0x7F}, "&#x00;&#x0A;&#x7F;"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertUStringToUTF16XML(Units(c.units)), c.xml);
}

}  // namespace
}  // namespace kzr
