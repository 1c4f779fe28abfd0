#include "Common/XMLUtils.h"

#include <string>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kzr
