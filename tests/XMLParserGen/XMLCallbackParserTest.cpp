#include "XMLParserGen/XMLCallbackParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Support/ExceptionText.h"

namespace kzr::XML {
namespace {

std::unique_ptr<Filters::Filter> CallbackInput(const std::string& bytes) {
    return std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                        bytes.size());
}

std::string PrintableRawName(StringRef s) {
    std::string out;
    for (char c : s) out += c == kNamespaceSeparator ? std::string("|") : std::string(1, c);
    return out;
}

// Records every event as a line; text runs are joined until the next tag.
struct CallbackRecorder : XMLCallbackParser {
    explicit CallbackRecorder(const ParseLimits& limits = ParseLimits()) : XMLCallbackParser(nullptr, limits) {}
    void StartElement(StringRef uri, StringRef localName, AttributeList attributes) override {
        FlushText();
        std::string line = "<{" + uri.ToString() + "}" + localName.ToString();
        for (const AttributeRecord& a : attributes)
            line += " {" + a.uri.ToString() + "}" + a.local_name.ToString() + "=" + a.value.ToString();
        events.push_back(line);
        if (localName == StringRef("boom")) Common::ReportText(KZR_SITE("false", "StartElement"), "handler failed");
    }
    void EndElement(StringRef rawName) override {
        FlushText();
        events.push_back("</" + PrintableRawName(rawName));
    }
    void CharacterData(StringRef text) override { this->text += text.ToString(); }
    void DeclareNamespace(StringRef uri, StringRef prefix) override {
        events.push_back("ns " + prefix.ToString() + "=" + uri.ToString());
    }
    void FlushText() {
        if (!text.empty()) events.push_back("text " + text);
        text.clear();
    }
    std::string Joined() {
        FlushText();
        std::string s;
        for (const std::string& e : events) s += e + "\n";
        return s;
    }
    std::vector<std::string> events;
    std::string text;
};

// Names split at the separator, attributes in document order with their
// namespaces, declarations before the tag that carries them, and end tags
// with the raw name.
TEST(XMLCallbackParser, EventsOfADocument) {
    CallbackRecorder r;
    const std::string doc = "<r xmlns='urn:d' xmlns:p='urn:p' a='1' p:b='2' xml:lang='en'>x&amp;y<p:c/><d xmlns=''/></r>";
    EXPECT_TRUE(r.Parse(CallbackInput(doc)));
    EXPECT_EQ("ns =urn:d\nns p=urn:p\n<{urn:d}r {}a=1 {urn:p}b=2 {http://www.w3.org/XML/1998/namespace}lang=en\n"
              "text x&y\n<{urn:p}c\n</urn:p|c\nns =\n<{}d\n</d\n</urn:d|r\n",
              r.Joined());
}

struct CallbackFailure {
    const char* what;
    std::string document;
    const char* message;
    const char* events;  // delivered before the failure
};

// Every failure is our exception with the text it names; events before it
// stay delivered.
TEST(XMLCallbackParser, Failures) {
    std::string deep, many = "<r";
    for (int i = 0; i <= kMaxXmlDepth; ++i) deep += "<a>";
    for (UInt32 i = 0; i <= kMaxXmlAttributesPerTag; ++i) many += " a" + std::to_string(i) + "=''";
    const CallbackFailure cases[] = {
        {"empty input", "", "XML parse error: no element found", ""},
        {"mismatched tag", "<r><a></b></r>", "XML parse error: mismatched tag", "<{}r\n<{}a\n"},
        {"a document type", "<!DOCTYPE r><r/>", "DOCTYPE is not allowed", ""},
        {"entity declarations", "<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>", "DOCTYPE is not allowed", ""},
        {"an undefined entity", "<r>&e;</r>", "XML parse error: undefined entity", "<{}r\n"},
        {"too deep", deep, "XML parse error: elements nested deeper than 256", nullptr},
        {"too many attributes", many + "/>", "XML parse error: more than 4096 attributes on one start tag", ""},
        {"a handler's exception", "<r><boom/><after/></r>", "handler failed", "<{}r\n<{}boom\n"},
    };
    for (const CallbackFailure& c : cases) {
        CallbackRecorder r;
        EXPECT_EQ(c.message, support::MessageOf([&] { r.Parse(CallbackInput(c.document)); })) << c.what;
        if (c.events) {
            EXPECT_EQ(c.events, r.Joined()) << c.what;
        }
    }
    CallbackRecorder small(ParseLimits{kMaxXmlDepth, 100});
    EXPECT_EQ("XML parse error: the document is larger than 100 bytes",
              support::MessageOf([&] { small.Parse(CallbackInput("<r>" + std::string(200, 'x') + "</r>")); }));
}

// Input is fed in blocks of 8192 bytes; a byte limit stops after the block
// that reaches it and a later call goes on; long runs of text or long
// tokens give the same events as short ones.
TEST(XMLCallbackParser, FeedsInBlocks) {
    std::string doc = "<r>";
    while (doc.size() + 8 <= 20000) doc += "<a/>";
    doc.resize(20000 - 4, ' ');
    doc += "</r>";
    CallbackRecorder r;
    r.Reset(CallbackInput(doc));
    EXPECT_FALSE(r.ParseImpl(8192));
    EXPECT_EQ(8192u, r.GetBytesFed());
    const std::size_t early = r.events.size();
    EXPECT_GT(early, 100u);
    EXPECT_TRUE(r.ParseImpl(-1));
    EXPECT_EQ(20000u, r.GetBytesFed());
    EXPECT_EQ("</r", r.events.back());

    // A 100 KB attribute and a 100 KB text run arrive whole.
    const std::string value(100000, 'v');
    CallbackRecorder big;
    EXPECT_TRUE(big.Parse(CallbackInput("<r k='" + value + "'>" + value + "<e/></r>")));
    ASSERT_EQ(5u, big.events.size());
    EXPECT_EQ("<{}r {}k=" + value, big.events[0]);
    EXPECT_EQ("text " + value, big.events[1]);
}

// Reset makes the parser ready for another document, after success or
// failure; no input parses as complete.
TEST(XMLCallbackParser, ResetForAnotherDocument) {
    CallbackRecorder r;
    EXPECT_TRUE(r.ParseImpl(-1));
    EXPECT_THROW(r.Parse(CallbackInput("<r><x></r>")), Common::Exception);
    r.events.clear();
    EXPECT_TRUE(r.Parse(CallbackInput("<s/>")));
    EXPECT_EQ("<{}s\n</s\n", r.Joined());
    r.events.clear();
    EXPECT_THROW(r.Parse(CallbackInput("<!DOCTYPE s><s/>")), Common::Exception);
    EXPECT_TRUE(r.HasDoctype());
    EXPECT_TRUE(r.Parse(CallbackInput("<t/>")));
    EXPECT_FALSE(r.HasDoctype());
    EXPECT_EQ("<{}t\n</t\n", r.Joined());
}

}  // namespace
}  // namespace kzr::XML
