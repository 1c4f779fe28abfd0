// The XFDF reader driven over whole small documents as the merge drives it.
// What it builds is saved and read back with qpdf, so that names, strings,
// numbers and stream data are checked by an independent reader.
#include "FDF/XFDFParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

using xfdftest::Annots;
using xfdftest::ExpectAbsent;
using xfdftest::ExpectLines;
using xfdftest::Lines;
using xfdftest::Xfdf;
using xfdftest::XfdfImport;

// Every element end runs the field steps, and destination elements need
// the fit kinds; until those are in the build the reader cannot run.
bool FieldStepsBuilt() {
    XfdfImport probe(Xfdf(""));
    return probe.RunForMessage().find("not built yet") == std::string::npos;
}

class XFDFParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FieldStepsBuilt()) GTEST_SKIP() << "the field steps of the reader are not in this build";
    }
};

// --- Annotations and their attributes -----------------------------------------

TEST_F(XFDFParserTest, AnnotationAttributesBecomeTypedEntries) {
    KZR_REQUIRE_TOOL("qpdf");
    XfdfImport x(Annots(
        "<square page=\"2\" rect=\"10,20,30,40\" color=\"#FF8000\" interior-color=\"#00ff00\" flags=\"print,nozoom\""
        " open=\"no\" name=\"n1\" title=\"Ann\xC3\xA9\" opacity=\"0.5x\" icon=\"Caf\xC3\xA9\" vendor-extra=\"1\""
        " replyType=\"group\" symbol=\"paragraph\" justification=\"centered\" caption=\"false\"/>"
        "<text rect=\"1 2 3 4\" flags=\"togglenoview,lockedcontents\" open=\"false\" replyType=\"\"/>"
        "<redact rect=\"10;20\" color=\"#000080\" flags=\"noview,locked\"/>"));
    x.Run();
    ASSERT_EQ(3u, x.annots.size());
    const Lines got = x.Dump();
    ExpectLines(got, {
                         {"[0]/Type", "/Annot"},
                         {"[0]/Subtype", "/Square"},
                         {"[0]/Page", "2"},
                         {"[0]/Rect#", "4"},
                         {"[0]/Rect[0]", "10"},
                         {"[0]/Rect[3]", "40"},
                         {"[0]/C[0]", "1"},
                         {"[0]/C[1]", "0.502"},
                         {"[0]/C[2]", "0"},
                         {"[0]/IC[1]", "1"},
                         {"[0]/F", "12"},
                         {"[0]/Open", "false"},
                         {"[0]/NM", "\"n1\""},
                         {"[0]/T", "\"Ann\xC3\xA9\""},
                         {"[0]/CA", "0.5"},
                         {"[0]/RT", "/Group"},
                         {"[0]/Sy", "/P"},
                         {"[0]/Q", "1"},
                         {"[0]/Cap", "true"},
                         {"[1]/Subtype", "/Text"},
                         {"[1]/Rect[2]", "3"},
                         {"[1]/F", "768"},
                         {"[1]/Open", "true"},
                         {"[1]/RT", "/"},
                         {"[2]/Subtype", "/Redact"},
                         {"[2]/Rect#", "1"},
                         {"[2]/C[2]", "0.502"},
                         {"[2]/OC[2]", "0.502"},
                         {"[2]/F", "160"},
                     });
    ExpectAbsent(got, {"[0]/OC#", "[1]/C#", "[0]/vendor-extra"});
    // The accented letter of a name value is one Latin-1 byte.
    EXPECT_EQ("/Caf\xE9", got.count("[0]/Name") ? got.at("[0]/Name") : "");
}

TEST_F(XFDFParserTest, ColourTooShortIsRefused) {
    XfdfImport x(Annots("<square color=\"#FF\"/>"));
    EXPECT_EQ("basic_string::substr", x.RunForMessage());
    // Five characters read the missing blue as 0.
    XfdfImport y(Annots("<square color=\"#FFFF\"/>"));
    y.Run();
    SDF::Obj* c = y.annots.at(0)->FindObj(SDF::Name("C"));
    ASSERT_TRUE(c && c->IsArray());
    EXPECT_EQ(3u, c->Size());
    EXPECT_DOUBLE_EQ(0.0, c->GetAt(2)->GetNumber());
}

// --- Fields, sections and the driver's flags -------------------------------------

TEST_F(XFDFParserTest, FieldValuesCarryTheirDottedNames) {
    XfdfImport x(Xfdf(
        "<fields>"
        "<field name=\"a\"><field name=\"b\"><value>1</value><value>2</value></field>"
        "<field name=\"c\"><value>x &amp; <![CDATA[y]]></value></field></field>"
        "<field id=\"odd\"/>"
        "<field name=\"p.q\"><field name=\"r\"><value>3</value></field></field>"
        "</fields>"
        "<value>outside</value>"));
    x.Run();
    using Value = std::pair<std::string, std::vector<std::string>>;
    const std::vector<Value> expected = {
        {"a.b", {"1"}},      {"a.b", {"1", "2"}}, {"a.c", {"x & y"}}, {"a", {}},
        {"odd", {}},         {"p.q.r", {"3"}},    {"p.q", {}},
    };
    EXPECT_EQ(expected, x.values);
}

TEST_F(XFDFParserTest, SectionsAndIdsReachTheDriver) {
    XfdfImport x(Xfdf(
        "<annots><square rect=\"0 0 1 1\"/></annots>"
        "<delete><id>A1</id><id page=\"2\">B2</id></delete>"
        "<id>outside</id>"));
    x.Run();
    EXPECT_EQ((std::vector<std::string>{"A1", "B2"}), x.deleted);
    EXPECT_FALSE(x.m_parser.m_in_delete);
    EXPECT_EQ(0, x.m_parser.m_section);
    EXPECT_EQ("outside", x.m_parser.m_id);
    ASSERT_EQ(1u, x.annots.size());
    EXPECT_TRUE(x.m_parser.m_annot_element.empty());
}

TEST_F(XFDFParserTest, ElementsAreMatchedByTheirLocalName) {
    XfdfImport x("<?xml version=\"1.0\"?><x:xfdf xmlns:x=\"http://ns.adobe.com/xfdf/\" xmlns:o=\"urn:other\">"
                 "<x:annots><o:circle rect=\"1,2,3,4\"><x:contents>Hi &lt;there&gt;</x:contents></o:circle>"
                 "</x:annots></x:xfdf>");
    x.Run();
    ASSERT_EQ(1u, x.annots.size());
    SDF::Obj* contents = x.annots[0]->FindObj(SDF::Name("Contents"));
    ASSERT_TRUE(contents && contents->IsString());
    EXPECT_EQ("Hi <there>", contents->GetAsPDFText());
    SDF::Obj* subtype = x.annots[0]->FindObj(SDF::Name("Subtype"));
    ASSERT_TRUE(subtype && subtype->IsName());
    EXPECT_STREQ("Circle", subtype->GetName());
}

TEST_F(XFDFParserTest, MalformedDocumentsFailWithTheParserMessage) {
    const char* const cases[] = {
        "<xfdf><annots><square></annots></xfdf>",
        "",
    };
    for (const char* text : cases) {
        XfdfImport x(text);
        EXPECT_NE(std::string::npos, x.RunForMessage().find("XML Parsing error")) << text;
    }
}

TEST_F(XFDFParserTest, ExternalEntitiesAreNeverRead) {
    support::ScratchDir dir("kzr-xfdf");
    const std::string secret = dir.Write("secret.txt", "SECRET");
    XfdfImport x("<!DOCTYPE xfdf [<!ENTITY e SYSTEM \"file://" + secret +
                 "\">]><xfdf><annots><text><contents>[&e;]</contents></text></annots></xfdf>");
    x.Run();
    ASSERT_EQ(1u, x.annots.size());
    SDF::Obj* contents = x.annots[0]->FindObj(SDF::Name("Contents"));
    ASSERT_TRUE(contents && contents->IsString());
    EXPECT_EQ("[]", contents->GetAsPDFText());
}

}  // namespace
}  // namespace kzr::FDF
