#include "XMLParserGen/XMLParser.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::XML {
namespace {

// A document held in memory with a reader over it; the parser borrows the reader.
struct Source {
    explicit Source(std::string text)
        : bytes(std::move(text)),
          filter(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
          reader(&filter) {}
    std::string bytes;
    Filters::ExtBufInputFilter filter;
    Filters::FilterReader reader;
};

struct Parser : Source, XMLParser {
    explicit Parser(std::string text, bool report_text = false, const ParseLimits& limits = ParseLimits())
        : Source(std::move(text)), XMLParser(&reader, report_text, limits) {}
};

void Descend(XMLParser& p) { p.SetLevel(p.GetLevel() + 1); }
void Ascend(XMLParser& p) { p.SetLevel(p.GetLevel() - 1); }

TEST(XMLParser, WalksOneLevelAtATime) {
    Parser p("<?xml version=\"1.0\"?>\n<r x=\"1\"><a>some <i>deep</i> text</a><b/><c>x&amp;y</c></r>\n", true);
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("r", p.GetName());
    EXPECT_EQ(XMLParser::Event::e_start, p.GetEvent());
    EXPECT_EQ(0, p.GetElementDepth());
    EXPECT_EQ(1, p.GetDepth());
    ASSERT_NE(nullptr, p.FindAttribute("x"));
    EXPECT_EQ("1", *p.FindAttribute("x"));

    Descend(p);
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("a", p.GetName());
    EXPECT_TRUE(p.IsElementOpen());
    EXPECT_EQ(nullptr, p.FindAttribute("x"));

    // Inside a: its text runs and its child i, in document order; i's own
    // text is one level deeper and passed over.
    Descend(p);
    std::string seen;
    while (p.Advance()) seen += p.GetEvent() == XMLParser::Event::e_text ? "[" + p.GetText() + "]" : "<" + p.GetName() + ">";
    EXPECT_EQ("[some ]<i>[ text]", seen);
    EXPECT_EQ(XMLParser::Event::e_end, p.GetEvent());
    EXPECT_EQ("", p.GetText());  // emptied when the level ends
    Ascend(p);

    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("b", p.GetName());
    EXPECT_FALSE(p.IsElementOpen());  // an empty-element tag is closed when reported

    // Each run of character data is an event of its own, replacing the last.
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("c", p.GetName());
    Descend(p);
    seen.clear();
    while (p.Advance()) seen += "[" + p.GetText() + "]";
    EXPECT_EQ("[x][&][y]", seen);
    Ascend(p);

    EXPECT_FALSE(p.Advance());  // r closed
    Ascend(p);
    EXPECT_FALSE(p.Advance());  // end of the document
    EXPECT_EQ(XMLParser::Event::e_document_end, p.GetEvent());
    EXPECT_FALSE(p.Advance());  // and it stays there
}

// A reader that descends into an empty element gets its end at once; the
// children of the next sibling are not taken for the empty element's.
TEST(XMLParser, DescendingIntoAnEmptyElementEndsAtOnce) {
    Parser p("<r><e/><s><child/></s><t/></r>");
    ASSERT_TRUE(p.Advance());
    Descend(p);
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("e", p.GetName());
    Descend(p);
    EXPECT_FALSE(p.Advance());
    EXPECT_FALSE(p.Advance());  // still ended until the reader goes back up
    Ascend(p);
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("s", p.GetName());
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("t", p.GetName());
    EXPECT_FALSE(p.Advance());
}

TEST(XMLParser, NamespacedNamesCarryTheirURI) {
    Parser p("<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:k=\"v\" plain=\"w\"><p:c/><c xmlns=\"\"/></r>");
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("urn:d@r", p.GetName());
    const char* const* a = p.GetAttributes();
    ASSERT_NE(nullptr, a[0]);
    EXPECT_STREQ("urn:p@k", a[0]);
    EXPECT_STREQ("v", a[1]);
    EXPECT_STREQ("plain", a[2]);  // unprefixed attributes are in no namespace
    EXPECT_STREQ("w", a[3]);
    EXPECT_EQ(nullptr, a[4]);
    Descend(p);
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("urn:p@c", p.GetName());
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("c", p.GetName());
}

// The hooks see every event at every depth, whatever the level.
struct Counting : Parser {
    using Parser::Parser;
    void StartElement(const char* name, const char**) override {
        ++starts;
        max_depth = std::max(max_depth, GetDepth());
        if (std::string(name) == "boom") Common::ReportText(KZR_SITE("false", "StartElement"), "hook failed");
    }
    void EndElement(const char*) override { ++ends; }
    void CharacterData(const char* data, Int32 length) override { text.append(data, length); }
    void StartNamespace(const char* prefix, const char* uri) override { scopes += std::string("+") + prefix + "=" + uri; }
    void EndNamespace(const char* prefix) override { scopes += std::string("-") + prefix; }
    int starts = 0, ends = 0;
    Int32 max_depth = 0;
    std::string text, scopes;
};

TEST(XMLParser, HooksSeeEveryEvent) {
    Counting p("<r xmlns:q=\"urn:q\"><a>1<b>2<c>3</c></b></a><q:d/></r>");
    EXPECT_EQ(0, p.ReadToEnd());
    EXPECT_EQ(-1, p.GetLevel());
    EXPECT_EQ(5, p.starts);
    EXPECT_EQ(5, p.ends);
    EXPECT_EQ(4, p.max_depth);
    EXPECT_EQ("123", p.text);
    EXPECT_EQ("+q=urn:q-q", p.scopes);
    EXPECT_EQ(-1, p.ReadToEnd());  // a negative level is answered as it stands
}

// ReadToEnd from inside the document consumes the rest, and still finds a
// fault after the point reached.
TEST(XMLParser, ReadToEndFromAnInnerLevel) {
    Parser good("<r><a><b/></a><c/></r>");
    ASSERT_TRUE(good.Advance());
    Descend(good);
    ASSERT_TRUE(good.Advance());
    Descend(good);
    EXPECT_EQ(0, good.ReadToEnd());
    EXPECT_EQ(-1, good.GetLevel());

    Parser bad("<r><a/><c></r>");
    ASSERT_TRUE(bad.Advance());
    EXPECT_THROW(bad.ReadToEnd(), Common::Exception);
}

struct FailureCase {
    const char* what;
    std::string document;
    const char* message;  // start of the report's message
};

// Hostile and malformed documents: each is refused with our exception and a
// message that says what and where.
TEST(XMLParser, MalformedAndHostileDocuments) {
    std::string deep, too_deep;
    for (int i = 0; i < kMaxXmlDepth; ++i) deep += "<a>";
    for (int i = 0; i < kMaxXmlDepth; ++i) deep += "</a>";
    for (int i = 0; i <= kMaxXmlDepth; ++i) too_deep += "<a>";
    std::string many_attributes = "<r", too_many_attributes;
    for (UInt32 i = 0; i < kMaxXmlAttributesPerTag; ++i) many_attributes += " a" + std::to_string(i) + "=\"\"";
    too_many_attributes = many_attributes + " last=\"\"/>";
    many_attributes += "/>";
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
        "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]><r a=\"&h;\">&h;</r>";
    const FailureCase cases[] = {
        {"empty input", "", "XML Parsing error: no element found (line 1"},
        {"mismatched tag", "<r>\n  <a></b></r>", "XML Parsing error: mismatched tag (line 2, column 8)"},
        {"unclosed root", "<r><a/>", "XML Parsing error: no element found"},
        {"junk after the root", "<r/><s/>", "XML Parsing error: junk after document element"},
        {"undefined entity", "<r>&nope;</r>", "XML Parsing error: undefined entity"},
        {"bad UTF-8", "<r>\xC3\x28</r>", "XML Parsing error: not well-formed"},
        {"nested past the limit", too_deep, "XML Parsing error: elements nested deeper than 256"},
        // Nothing of a document type's internal subset is processed: entity
        // and attribute declarations are refused before any is expanded.
        {"entity amplification", laughs, "XML Parsing error: a document type with declarations is not allowed"},
        {"attribute default", "<!DOCTYPE r [<!ATTLIST r d CDATA \"x\">]><r/>",
         "XML Parsing error: a document type with declarations is not allowed (line 1)"},
        {"too many attributes", too_many_attributes, "XML Parsing error: more than 4096 attributes on one start tag"},
    };
    for (const FailureCase& c : cases) {
        Parser p(c.document);
        const std::string message = support::MessageOf([&] { p.ReadToEnd(); });
        EXPECT_EQ(0u, message.rfind(c.message, 0)) << c.what << ": " << message;
        // A spent parser refuses every later call.
        EXPECT_THROW(p.Advance(), Common::Exception) << c.what;
    }
    Parser at_limit(deep);
    EXPECT_EQ(0, at_limit.ReadToEnd());
    Parser attributes_at_limit(many_attributes);
    ASSERT_TRUE(attributes_at_limit.Advance());
    EXPECT_NE(nullptr, attributes_at_limit.FindAttribute("a4095"));

    // The byte limit is checked before Expat sees anything.
    Parser big("<r>" + std::string(200, 'x') + "</r>", false, ParseLimits{kMaxXmlDepth, 100});
    EXPECT_EQ("XML Parsing error: the document is larger than 100 bytes", support::MessageOf([&] { big.Advance(); }));
}

// No entity is read from a file: an external subset that a document type
// names is never opened (its entities stay unknown and give no text), and a
// document type declaring an external entity is refused.
TEST(XMLParser, ExternalEntitiesAreNotRead) {
    support::ScratchDir dir("kzr-xmlparser");
    const std::string secret = dir.Write("secret.txt", "SECRET");
    const std::string dtd = dir.Write("x.dtd", "<!ENTITY x SYSTEM \"file://" + secret + "\">");
    Parser p("<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>[&x;]</r>", true);
    ASSERT_TRUE(p.Advance());
    Descend(p);
    std::string text;
    while (p.Advance()) text += p.GetText();
    EXPECT_EQ("[]", text);

    Parser declared("<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>[&x;]</r>", true);
    EXPECT_EQ(0u, support::MessageOf([&] { declared.ReadToEnd(); })
                      .rfind("XML Parsing error: a document type with declarations is not allowed", 0));
}

// A hook's exception reaches the caller of Advance unchanged, after Expat
// has returned; the parser is spent after it.
TEST(XMLParser, HookExceptionReachesTheCaller) {
    Counting p("<r><a/><boom/><c/></r>");
    ASSERT_TRUE(p.Advance());
    Descend(p);
    ASSERT_TRUE(p.Advance());
    EXPECT_EQ("hook failed", support::MessageOf([&] { p.Advance(); }));
    EXPECT_THROW(p.Advance(), Common::Exception);
    EXPECT_EQ(3, p.starts);
}

// Long documents against Python's parser (xml.etree over its own copy of
// Expat; the walk compared is ours): every element, attribute and text run,
// with runs far longer than any read or buffer block, in document order.
// Values are written as their byte count, ':' and the bytes, so that any
// text compares as it is.
const char kDumpScript[] = R"PY(
import sys, xml.etree.ElementTree as ET
def name(n):
    return n[1:].replace("}", "@", 1) if n.startswith("{") else n
def value(v):
    b = v.encode()
    return str(len(b)).encode() + b":" + b
def walk(el, out):
    out.append(b"S " + name(el.tag).encode() + b"".join(b" " + name(k).encode() + b"=" + value(v) for k, v in el.attrib.items()))
    if el.text: out.append(b"T " + value(el.text))
    for child in el:
        walk(child, out)
        if child.tail: out.append(b"T " + value(child.tail))
    out.append(b"E")
out = []
walk(ET.parse(sys.argv[1]).getroot(), out)
sys.stdout.buffer.write(b"".join(line + b"\n" for line in out))
)PY";

std::string Value(const std::string& s) { return std::to_string(s.size()) + ":" + s; }

void Dump(XMLParser& p, std::vector<std::string>& out) {
    std::string text;
    auto flush = [&] {
        if (!text.empty()) out.push_back("T " + Value(text));
        text.clear();
    };
    while (p.Advance()) {
        if (p.GetEvent() == XMLParser::Event::e_text) {
            text += p.GetText();
            continue;
        }
        flush();
        std::string line = "S " + p.GetName();
        for (const char* const* a = p.GetAttributes(); *a; a += 2) line += " " + std::string(a[0]) + "=" + Value(a[1]);
        out.push_back(line);
        if (p.IsElementOpen()) {
            Descend(p);
            Dump(p, out);
            Ascend(p);
        }
        out.push_back("E");
    }
    flush();
}

std::string RandomDocument(std::mt19937& rng, int elements) {
    const char* const kNames[] = {"a", "p:b", "q:c", "long-name.x", "d"};
    const char* const kFragments[] = {"plain", " ", "&amp;", "&lt;&gt;", "&#x20AC;", "\xC3\xA9", "\r\n", "<![CDATA[<&>]]>",
                                   "<!--c-->", "\t", "&#10;"};
    auto fragment_run = [&](std::size_t n, bool cdata_ok) {
        std::string s;
        while (s.size() < n) {
            const char* fragment = kFragments[rng() % 11];
            if (!cdata_ok && (fragment[0] == '<')) continue;
            s += fragment;
        }
        return s;
    };
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root xmlns=\"urn:default\" xmlns:p=\"urn:p\" "
                      "xmlns:q=\"urn:q\">";
    std::vector<std::string> open;
    for (int i = 0; i < elements; ++i) {
        const unsigned r = rng() % 10;
        if (r < 3 && !open.empty()) {
            doc += "</" + open.back() + ">";
            open.pop_back();
        } else if (r < 6) {
            doc += fragment_run(rng() % 9000, true);
        } else {
            const std::string name = kNames[rng() % 5];
            doc += "<" + name;
            const unsigned attrs = rng() % 3;
            for (unsigned k = 0; k < attrs; ++k)
                doc += std::string(k ? " p:v" : " v") + "=\"" + fragment_run(k ? 70000 : rng() % 300, false) + "\"";
            if (rng() % 3 == 0) {
                doc += "/>";
            } else {
                doc += ">";
                open.push_back(name);
            }
        }
    }
    while (!open.empty()) {
        doc += "</" + open.back() + ">";
        open.pop_back();
    }
    return doc + "</root>\n";
}

TEST(XMLParser, LongDocumentsMatchPython) {
    if (support::RunCommand({support::Python(), "-c", "pass"}).status != 0) KZR_SKIP_MISSING("python3");
    support::ScratchDir dir("kzr-xmlparser");
    const std::string script = dir.Write("dump.py", kDumpScript);
    std::mt19937 rng(20250205);
    for (int round = 0; round < 3; ++round) {
        const std::string doc = RandomDocument(rng, 400);
        ASSERT_GT(doc.size(), 100000u);
        const auto python = support::RunCommand({support::Python(), script, dir.Write("doc.xml", doc)});
        ASSERT_EQ(0, python.status) << python.output.substr(0, 2000);
        ASSERT_GT(python.output.size(), doc.size() / 8);
        Parser p(doc, true);
        std::vector<std::string> ours;
        Dump(p, ours);
        std::string joined;
        for (const std::string& line : ours) joined += line + "\n";
        EXPECT_TRUE(python.output == joined) << "round " << round << ": the dumps differ";
    }
}

}  // namespace
}  // namespace kzr::XML
