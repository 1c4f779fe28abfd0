// Core-properties and document-structure markup, case by case.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "XPS/CoreProperties.h"
#include "XPS/XPSContext.h"
#include "XpsReadSupport.h"

namespace kzr::xps {
namespace {

// Each expected text is this start tag, the body of the case and kCoreEnd, so a case with an empty
// body still demands the root element with its four namespace declarations.
const std::string kCoreStart =
    "<coreProperties xmlns=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
const std::string kCoreEnd = "</coreProperties>\n";

// The fill function works on a new record, and body holds just the markup expected between the
// start and end tags, without either of them.
struct CoreCase {
    const char* what;
    std::function<void(CoreProperties&)> fill;
    std::string body;
};

// Text fields end with a line feed and dates do not. With both dates set, created, modified and
// the closing root tag therefore stand on one line, which is why the date bodies have no \n.
TEST(CorePropertiesTest, WritesFieldsInOrderEscapedDatesWithoutLineFeed) {
    const std::vector<CoreCase> cases = {
        {"all empty: root only", [](CoreProperties&) {}, ""},
        {"title escaped", [](CoreProperties& r) { r.SetTitle("A & B"); }, "<dc:title>A &amp; B</dc:title>\n"},
        {"dates share a line",
         [](CoreProperties& r) {
             r.SetCreated("2024-01-02T03:04:05Z");
             r.SetModified("2024-02-03T04:05:00+01:00");
         },
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-01-02T03:04:05Z</dcterms:created>"
         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-02-03T04:05:00+01:00</dcterms:modified>"},
        // A date text from elsewhere cannot break the markup.
        {"markup in a date is escaped", [](CoreProperties& r) { r.SetCreated("<x/>"); },
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">&lt;x/&gt;</dcterms:created>"},
        {"record order, not setter order",
         [](CoreProperties& r) {
             // The calls run title, subject, keywords, creator, category, version, while the
             // markup comes out as category, creator, keywords, subject, title, version. A writer
             // that followed the order of the calls would fail here.
             r.SetTitle("T");
             r.SetSubject("S");
             r.SetKeywords("K");
             r.SetCreator("C <me>");
             r.category = "cat";
             r.version = "v";
         },
         "<category>cat</category>\n<dc:creator>C &lt;me&gt;</dc:creator>\n<keywords>K</keywords>\n"
         "<dc:subject>S</dc:subject>\n<dc:title>T</dc:title>\n<version>v</version>\n"},
        {"UTF-8 and quotes", [](CoreProperties& r) { r.SetSubject("\xC3\xA9t\xC3\xA9 \"q\""); },
         "<dc:subject>\xC3\xA9t\xC3\xA9 &quot;q&quot;</dc:subject>\n"},
    };
    for (const CoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        CoreProperties record;
        c.fill(record);
        XPSContext context;
        const std::string markup =
            testing::Written([&](Filters::FilterWriter& out) { WriteCoreProperties(record, context, out); });
        EXPECT_EQ(markup, kCoreStart + c.body + kCoreEnd);
    }
}

// The level is just a number on a flat entry. An empty language, the default, leaves xml:lang off
// the OutlineEntry.
OutlineEntryData Entry(UInt32 level, const std::string& target, const std::string& name,
                       const std::string& description, const std::string& language = "") {
    OutlineEntryData e;
    e.level = level;
    e.target = URI(target);
    e.name = name;
    e.description = description;
    e.language = language;
    return e;
}

std::string Structure(const DocumentStructureData& record, bool openxps) {
    XPSContext context;
    context.SetOpenXPS(openxps);
    return testing::Written([&](Filters::FilterWriter& out) { WriteDocumentStructure(record, context, out); });
}

// Unlike core properties, which keep their root when nothing is set, a structure without entries
// gives no text at all, in either flavour.
TEST(DocumentStructureTest, NoEntriesWriteNothing) {
    DocumentStructureData record;
    EXPECT_EQ(Structure(record, false), "");
    EXPECT_EQ(Structure(record, true), "");
}

// Levels 1, 2, 2, 3, 1 come out as siblings: depth lives in OutlineLevel alone and never nests
// elements. OutlineTarget is the target, a '#' and the name.
TEST(DocumentStructureTest, WritesFlatEntriesWithTargetsAndNamespaceOfFlavour) {
    DocumentStructureData record;
    record.entries.push_back(Entry(1, "../FixedDocument_1.fdoc", "P1", "One & two"));
    record.entries.push_back(Entry(2, "/FixedDocumentSequence.fdseq", "3", ""));
    // With no target the name stands alone, without a '#', so the expected value is "P2" and not
    // "#P2". With both empty, as in the last entry, the attribute is written empty.
    record.entries.push_back(Entry(2, "", "P2", "no target part", "de-DE"));
    // A target with an empty name still gets its '#', hence the trailing one after the escaped
    // query.
    record.entries.push_back(Entry(3, "http://x.test/?a=1&b=\"2\"", "", "uri"));
    record.entries.push_back(Entry(1, "", "", "empty target"));
    const std::string body =
        ">\n<DocumentStructure.Outline>\n<DocumentOutline xml:lang=\"und\">\n"
        "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"../FixedDocument_1.fdoc#P1\" Description=\"One &amp; two\"/>\n"
        "<OutlineEntry OutlineLevel=\"2\" OutlineTarget=\"/FixedDocumentSequence.fdseq#3\" Description=\"\"/>\n"
        "<OutlineEntry OutlineLevel=\"2\" OutlineTarget=\"P2\" Description=\"no target part\" xml:lang=\"de-DE\"/>\n"
        "<OutlineEntry OutlineLevel=\"3\" OutlineTarget=\"http://x.test/?a=1&amp;b=&quot;2&quot;#\" "
        "Description=\"uri\"/>\n"
        "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"\" Description=\"empty target\"/>\n"
        "</DocumentOutline>\n</DocumentStructure.Outline>\n</DocumentStructure>\n";
    // One body serves both flavours, so the flavour may change the namespace of the root and
    // nothing else.
    EXPECT_EQ(Structure(record, false),
              "<DocumentStructure xmlns=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\"" + body);
    EXPECT_EQ(Structure(record, true),
              "<DocumentStructure xmlns=\"http://schemas.openxps.org/oxps/v1.0/documentstructure\"" + body);
}

// The test above leaves the record language alone and gets "und". Here it is cleared, and the
// search text closes the tag right after its name, so any attribute on DocumentOutline would make
// it fail.
TEST(DocumentStructureTest, EmptyRecordLanguageLeavesTheAttributeOut) {
    DocumentStructureData record;
    record.language.clear();
    record.entries.push_back(Entry(1, "/", "x", "d"));
    const std::string markup = Structure(record, false);
    EXPECT_NE(markup.find("<DocumentOutline>\n"), std::string::npos) << markup;
}

}  // namespace
}  // namespace kzr::xps
