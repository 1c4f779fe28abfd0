/*
 * Drives an XmlWriter over a FilterWriter into an in-memory sink and compares the bytes that
 * arrive with the exact markup expected. The cases cover tag and attribute order, indentation,
 * closing, escaping and content streamed from a reader. Data passes from the writer through the
 * FilterWriter to the sink, and a flush is needed before the sink is read. The last two tests hand
 * the document to Python's XML parser instead, to show that the output is well formed and that
 * values survive the way back; they are skipped when Python cannot be run.
 */
#include "Filters/XmlWriter.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "TestFilters.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr {
namespace {

using Filters::FilterReader;
using Filters::FilterWriter;
using Filters::testing::ChunkSource;
using Filters::testing::StringSink;

// A writer over a small sink window, so output crosses windows often.
struct Doc {
    // Members are constructed in this order: out is given the address of sink, and xml is built on
    // out. Destruction runs the other way round, so xml goes before the objects it writes to.
    StringSink sink{7};
    FilterWriter out{&sink};
    XmlWriter xml;
    Doc(bool no_declaration, bool indent) : xml(out, no_declaration, indent) {}
    // Bytes still waiting in out are not in sink.m_out yet, hence the flush. Open elements stay
    // open, so a test that wants complete markup ends them first.
    std::string Text() {
        out.Flush();
        return sink.m_out;
    }
};

TEST(XmlWriter, StructureAndAttributeOrder) {
    {
        // An attribute queued after a start tag belongs to the next start tag.
        Doc d(true, false);
        d.xml.StartElement("a");
        d.xml.AddAttribute("x", "1");
        d.xml.StartElement("b");
        d.xml.EndElement();
        d.xml.EndElement();
        EXPECT_EQ(d.Text(), "<a><b x=\"1\" /></a>");
    }
    {
        Doc d(true, false);
        // Queued attributes come out last added first: x, then y, gives y before x.
        d.xml.AddAttribute("x", "1");
        d.xml.AddAttribute("y", "2");
        d.xml.StartElement("e");
        d.xml.EndElement();
        EXPECT_EQ(d.Text(), "<e y=\"2\" x=\"1\" />");
    }
    {
        Doc d(false, false);
        d.xml.StartElement("r");
        d.xml.AddAttribute("k", "v");
        // The start tag of r has been issued, so k goes to c. An empty child is written as a tag
        // pair, <d></d>, while an element started and ended with nothing inside collapses to the
        // short form.
        d.xml.CreateChild("c", "t");
        d.xml.CreateChild("d", "");
        d.xml.EndElement();
        EXPECT_EQ(d.Text(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><c k=\"v\">t</c><d></d></r>");
    }
}

TEST(XmlWriter, IndentationIsOneTabPerOpenAncestor) {
    Doc d(false, true);
    d.xml.StartElement("a");
    d.xml.StartElement("b");
    // A child with text stays on one line, since a break inside it would become part of its
    // content. Two elements are open here, so it gets two tabs; the end tag of b gets one.
    d.xml.CreateChild("c", "x");
    d.xml.StartElement("e");
    d.xml.EndElement();
    d.xml.EndElement();
    d.xml.EndElement();
    EXPECT_EQ(d.Text(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n\t<b>\n\t\t<c>x</c>\n\t\t<e />\n\t</b>\n</a>");
}

TEST(XmlWriter, DestructorWritesNothingAndEndAllClosesEverything) {
    StringSink sink(64);
    FilterWriter out(&sink);
    {
        // The inner scope runs the destructor before the flush. The result lacks even the closing
        // bracket of b: it is held back until the writer knows whether content follows or the tag
        // ends as an empty one.
        XmlWriter xml(out, true, false);
        xml.StartElement("a");
        xml.StartElement("b");
    }
    out.Flush();
    EXPECT_EQ(sink.m_out, "<a><b");

    Doc d(true, false);
    d.xml.StartElement("a");
    d.xml.StartElement("b");
    d.xml.CreateChild("c", "");
    d.xml.StartElement("e");
    // Closes from the innermost element outwards: e is empty and takes the short form, then b and
    // a get end tags. With the count at 0, one more EndElement throws.
    d.xml.EndAllElements();
    EXPECT_EQ(d.xml.GetOpenElementCount(), 0u);
    EXPECT_EQ(d.Text(), "<a><b><c></c><e /></b></a>");
    EXPECT_THROW(d.xml.EndElement(), Common::Exception);
}

TEST(XmlWriter, AttributeUnlessDefault) {
    Doc d(true, false);
    // The second value is the default: w equals it and is dropped, h differs (2 against 1) and is
    // queued.
    d.xml.AddAttributeUnlessDefault("w", "1", "1");
    d.xml.AddAttributeUnlessDefault("h", "2", "1");
    d.xml.StartElement("e");
    d.xml.EndElement();
    EXPECT_EQ(d.Text(), "<e h=\"2\" />");
}

TEST(XmlWriter, LongNamesAreNotCut) {
    // A cut start tag would no longer match its end tag.
    const std::string name(5000, 'n');
    Doc d(true, false);
    d.xml.StartElement(name);
    d.xml.CreateChild(name, "x");
    d.xml.EndElement();
    EXPECT_EQ(d.Text(), "<" + name + "><" + name + ">x</" + name + "></" + name + ">");
}

struct EscapeCase {
    const char* what;
    // A std::string, because an input may contain a zero byte that would end a C string. The
    // expected outputs hold none.
    std::string input;
    const char* text;       // as element content
    const char* attribute;  // as an attribute value
};

// The two columns differ in line feeds and tabs. A parser turns these into spaces inside an
// attribute value, so they are written as references there, but it keeps them in text. CR is a
// reference in both, since parsers turn a raw CR or CR LF into LF.
const EscapeCase kEscapeCases[] = {
    {"markup characters", "a<b & c>d\"e'f", "a&lt;b &amp; c&gt;d&quot;e'f", "a&lt;b &amp; c&gt;d&quot;e'f"},
    {"CR LF pair", "a\r\nb", "a&#13;\nb", "a&#13;&#10;b"},
    {"lone CR", "a\rb", "a&#13;b", "a&#13;b"},
    {"lone LF and tab", "a\nb\tc", "a\nb\tc", "a&#10;b&#9;c"},
    {"control bytes become tab references", std::string("\x01\x00\x1F\x7F", 4), "&#9;&#9;&#9;\x7F",
     "&#9;&#9;&#9;\x7F"},
    {"CR at the end", "a\r", "a&#13;", "a&#13;"},
    {"well-formed UTF-8 stays", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"stray bytes become U+FFFD", "a\x80z\xFF", "a\xEF\xBF\xBDz\xEF\xBF\xBD", "a\xEF\xBF\xBDz\xEF\xBF\xBD"},
    {"a broken sequence is one U+FFFD, the next byte starts afresh", "\xE2\x82<", "\xEF\xBF\xBD&lt;",
     "\xEF\xBF\xBD&lt;"},
    {"sequence cut by the end", "x\xF0\x9F\x98", "x\xEF\xBF\xBD", "x\xEF\xBF\xBD"},
    // Each byte of these is ill-formed on its own.
    {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"U+FFFE and U+FFFF are no XML characters", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

class XmlEscapeCases : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscapeCases, TextAndAttribute) {
    const EscapeCase& c = GetParam();
    Doc d(true, false);
    // The queued attribute lands on the child created next, so one document checks both columns.
    d.xml.AddAttribute("v", c.input);
    d.xml.CreateChild("t", c.input);
    EXPECT_EQ(d.Text(), std::string("<t v=\"") + c.attribute + "\">" + c.text + "</t>") << c.what;

    // Unescaped content is the caller's markup and passes as it is.
    Doc raw(true, false);
    raw.xml.CreateChild("t", c.input, false);
    EXPECT_EQ(raw.Text(), "<t>" + c.input + "</t>") << c.what;
}

INSTANTIATE_TEST_SUITE_P(XmlWriter, XmlEscapeCases, ::testing::ValuesIn(kEscapeCases));

TEST(XmlWriter, StreamedChildInHexAndText) {
    {
        // The length is passed because the data starts with a zero byte. Each byte gives two
        // upper-case digits, so 00 and AB make 00AB.
        ChunkSource src(std::string("\x00\xAB", 2), 1);
        FilterReader r(&src);
        Doc d(true, false);
        d.xml.AddAttribute("ENCODING", "HEX");
        // The third argument asks for hex. When it is false, as in the calls below, the fourth
        // decides whether the text is escaped.
        d.xml.CreateChild("DATA", r, true, true);
        EXPECT_EQ(d.Text(), "<DATA ENCODING=\"HEX\">00AB</DATA>");
    }
    // A CR LF pair and multi-byte characters across the 4096-byte reading
    // blocks come out as they would from one whole text.
    std::string content;
    const char* fragments[] = {"\r\n", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "<", "\r", "a"};
    std::mt19937 rng(7);
    while (content.size() < 20000) content += fragments[rng() % 6];
    // The prefix is 5, 4, 3 or 6 bytes long, so the first block boundary falls at content offset
    // 4091, 4092, 4093 or 4090. Four neighbouring offsets move the cut through fragments of up to
    // four bytes.
    for (std::size_t cut : {4095u, 4094u, 4093u, 4096u}) {
        std::string shifted = std::string(cut - 4090, 'x') + content;
        ChunkSource src(shifted, 1000);
        FilterReader r(&src);
        Doc streamed(true, false);
        streamed.xml.CreateChild("c", r, false, true);
        Doc whole(true, false);
        whole.xml.CreateChild("c", shifted);
        ASSERT_EQ(streamed.Text(), whole.Text()) << cut;

        // The first reader has been used up by the escaped run, so the raw run needs its own
        // source.
        ChunkSource raw_src(shifted, 1000);
        FilterReader raw_reader(&raw_src);
        Doc raw(true, false);
        raw.xml.CreateChild("c", raw_reader, false, false);
        EXPECT_EQ(raw.Text(), "<c>" + shifted + "</c>");
    }
}

// Parses a document with Python's expat-based parser and prints, per element,
// its tag, its attributes and its text as UTF-8 hex, or the parse error.
const char kParseScript[] = R"PY(
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except ET.ParseError as e:
    print("ERROR", e)
    sys.exit(0)
for el in root.iter():
    attrs = " ".join(k + "=" + v.encode("utf-8").hex() for k, v in sorted(el.attrib.items()))
    print(el.tag, attrs, (el.text or "").encode("utf-8").hex())
)PY";

// Gives lower-case digits to match Python's bytes.hex(). The loop variable is unsigned so that a
// byte such as 0xC3 indexes digits 12 and 3 instead of going negative.
std::string Hex(const std::string& s) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// A parse error comes back as output starting with ERROR, because the script catches it and exits
// normally.
std::string ParseWithPython(const std::string& document) {
    support::ScratchDir dir("kzr-xmlwriter");
    const std::string xml_path = dir.Write("document.xml", document);
    const std::string script_path = dir.Write("parse.py", kParseScript);
    return support::RunCommand({support::Python(), script_path, xml_path}, support::ErrorOutput::e_discard).output;
}

bool HavePython() { return support::RunCommand({support::Python(), "-c", "pass"}).status == 0; }

// Any bytes as text or attribute values give a well-formed document.
TEST(XmlWriter, RandomBytesGiveWellFormedXml) {
    if (!HavePython()) KZR_SKIP_MISSING("python3");
    std::mt19937 rng(99);
    Doc d(false, true);
    d.xml.AddAttribute("id", "root");
    d.xml.StartElement("root");
    const int kElements = 300;
    for (int i = 0; i < kElements; ++i) {
        std::string bytes(rng() % 40, '\0');
        for (char& c : bytes) c = static_cast<char>(rng() % 256);
        d.xml.AddAttribute("v", bytes);
        // Odd rounds put the same bytes into the attribute and the text, even rounds into the
        // attribute of an empty element.
        if (i % 2) {
            d.xml.CreateChild("t", bytes);
        } else {
            d.xml.StartElement("e");
            d.xml.EndElement();
        }
    }
    d.xml.EndElement();
    const std::string parsed = ParseWithPython(d.Text());
    // Values are printed as lower-case hex, so ERROR can come only from the script's error branch.
    ASSERT_EQ(parsed.find("ERROR"), std::string::npos) << parsed;
    int lines = 0;
    for (char c : parsed) lines += c == '\n';
    // The script prints one line per element, root included, hence 301. This also catches a run
    // that printed nothing.
    EXPECT_EQ(lines, kElements + 1);
}

// Well-formed UTF-8 text and values come back from a parser as they were
// written, line breaks of every kind included.
TEST(XmlWriter, ParserReadsBackWhatWasWritten) {
    if (!HavePython()) KZR_SKIP_MISSING("python3");
    const std::vector<std::string> values = {
        "plain",  "a<b>&\"c\"'d", "tab\tline\nend", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
        "]]>",    "x\r\ny",       "&amp;",          std::string("\x01z", 2),
        "a\rb\r", "\r\n\r\n",
    };
    // Indentation is off because its line breaks would be read back as text of root.
    Doc d(false, false);
    d.xml.StartElement("root");
    for (const std::string& v : values) {
        d.xml.AddAttribute("v", v);
        d.xml.CreateChild("t", v);
    }
    d.xml.EndElement();
    // The script prints three fields separated by spaces. With no attributes and no text, root
    // leaves two spaces before the line break.
    std::string expected = "root  \n";
    for (const std::string& v : values) {
        std::string attr = v, text = v;
        // Byte 0x01 is not allowed in XML and was written as a tab reference, so the parser
        // returns a tab.
        if (v[0] == '\x01') attr = text = "\tz";
        expected += "t v=" + Hex(attr) + " " + Hex(text) + "\n";
    }
    EXPECT_EQ(ParseWithPython(d.Text()), expected);
}

}  // namespace
}  // namespace kzr
