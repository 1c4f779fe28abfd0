/*
 * Feeds small XML documents from memory to ReadSubstConfig and compares the handler calls it makes
 * with an expected log. Read connects the text to the parser through a filter and a reader and
 * turns an exception into its message, while Recorder writes down the calls in the order they
 * arrive. A table of documents fixes the grammar, and a separate test covers malformed input.
 */
#include "PDF/Font/SubstConfigReader.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

// Records the entries as "name=file" and "[collection]=file", one per line.
class Recorder : public iSubstConfigHandler {
public:
    // Lines are appended, so the log shows order and repeats: NAME="A" FILE="a" File="b" on one
    // element gives A=a and then A=b.
    void OnSubstitute(const std::string& name, const std::string& file) override { log += name + "=" + file + "\n"; }
    void OnCollection(const std::string& collection, const std::string& file) override {
        log += "[" + collection + "]=" + file + "\n";
    }
    std::string log;
};

// Returns the empty string when nothing was thrown. The recorder belongs to the caller, so the
// entries logged before an exception are still there afterwards.
std::string Read(const std::string& document, Recorder& recorder) {
    Filters::ExtBufInputFilter filter(reinterpret_cast<const unsigned char*>(document.data()), document.size());
    Filters::FilterReader reader(&filter);
    return support::MessageOf([&] { ReadSubstConfig(reader, recorder); });
}

struct GrammarCase {
    const char* what;
    const char* document;
    const char* entries;
};

// Attributes take effect in document order: a file is reported at once under the first name or
// collection seen before it. With name="A" collection="gb1" NAME="B" file="a", A is kept, the next
// two are ignored and the result is A=a. With the file first there is nothing to report it under,
// so the log stays empty.
const GrammarCase kGrammar[] = {
    {"plain", "<config><fonts><subst name=\"Arial\" file=\"a.ttf\"/></fonts></config>", "Arial=a.ttf\n"},
    {"config deeper than the root",
     "<settings><x><Config/></x><y><fonts><subst name=\"A\" file=\"a\"/></fonts></y></settings>", "A=a\n"},
    {"fonts before any config", "<r><fonts><subst name=\"A\" file=\"a\"/></fonts><config/></r>", ""},
    {"config inside an early fonts",
     "<fonts><config/><fonts><subst name=\"A\" file=\"a\"/></fonts></fonts>", "A=a\n"},
    {"case of names", "<CONFIG><Fonts><SUBST NAME=\"A\" FILE=\"a\" File=\"b\"/></Fonts></CONFIG>", "A=a\nA=b\n"},
    {"file before name", "<config><fonts><subst file=\"a\" name=\"A\"/></fonts></config>", ""},
    {"a second name or collection is ignored",
     "<config><fonts><subst name=\"A\" collection=\"gb1\" NAME=\"B\" file=\"a\"/>"
     "<subst collection=\"Japan1\" name=\"C\" file=\"j\"/></fonts></config>",
     "A=a\n[Japan1]=j\n"},
    {"only subst children count, and not their children",
     "<config><fonts><other name=\"X\" file=\"x\"/><subst name=\"A\" file=\"a\"><subst name=\"B\" file=\"b\"/>"
     "</subst><fonts><subst name=\"C\" file=\"c\"/></fonts></fonts></config>",
     "A=a\n"},
    {"every fonts element after config",
     "<config><fonts><subst name=\"A\" file=\"a\"/></fonts><g><fonts><subst name=\"B\" file=\"b\"/></fonts></g>"
     "</config>",
     "A=a\nB=b\n"},
    {"names in a namespace are other names",
     "<c:config xmlns:c=\"urn:c\"><fonts><subst name=\"A\" file=\"a\"/></fonts></c:config>", ""},
    {"values as XML gives them",
     "<config><fonts><subst name=\"A&amp;B\" file=\"/f&#x20AC;/x y.ttf\"/></fonts></config>",
     "A&B=/f\xE2\x82\xAC/x y.ttf\n"},
    {"empty elements and text", "<config>text<fonts/><fonts>t<subst/></fonts></config>", ""},
};

TEST(SubstConfigReader, GrammarTable) {
    for (const GrammarCase& c : kGrammar) {
        // A new recorder for each case, since the log only grows.
        Recorder recorder;
        EXPECT_EQ("", Read(c.document, recorder)) << c.what;
        EXPECT_EQ(c.entries, recorder.log) << c.what;
    }
}

// A malformed file reports what and where; the entries before the fault
// have been handed on.
TEST(SubstConfigReader, MalformedFileKeepsEarlierEntries) {
    Recorder recorder;
    const std::string message = Read(
        "<config>\n<fonts>\n<subst name=\"A\" file=\"a\"/>\n<subst name=\"B\" file=\"b\">\n</fonts></config>", recorder);
    EXPECT_EQ("XML Parsing error: mismatched tag (line 5, column 3)", message);
    EXPECT_EQ("A=a\nB=b\n", recorder.log);

    Recorder none;
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // message begins with this text; the position that follows is not compared.
    EXPECT_EQ(0u, Read("", none).rfind("XML Parsing error: no element found", 0));
    // FF FE announces little-endian UTF-16, but single-byte text follows it, so the parser cannot
    // read the element.
    EXPECT_EQ(0u, Read("\xFF\xFE<config/>", none).rfind("XML Parsing error:", 0));
}

}  // namespace
}  // namespace kzr::PDF
