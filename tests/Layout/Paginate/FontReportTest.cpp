// The font report of a flow document: counting per family and style, the
// embedded faces' coverage, the substitutes and the JSON written.
#include "Layout/Paginate/FontReport.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "Common/JsonSerializer.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

constexpr const char* kReportFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

class FontReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = std::make_unique<FT::FreeTypeLibrary>(UString(m_dir.Path().string(), UString::e_utf8), nullptr);
    }
    void AddRun(SimpleParagraph& para, const std::string& text, const char* family, bool bold = false,
                bool italic = false) {
        StyleHandle style = m_document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace(family);
        style.TextStyle()->SetBold(bold);
        style.TextStyle()->SetItalic(italic);
        para.InsertTextRun(text, style, ChildPosition::End());
    }
    std::shared_ptr<FontReport> Report() { return CollectFontReport(m_document, Root(), m_library.get()); }
    const iConstElement* Root() { return &m_document.RootNode(); }
    static std::string Json(const FontReport& report) {
        JsonSerializer json(false, false, true);
        report.Write(json);
        return json.GetJsonText().ToString();
    }
    static std::vector<UInt32> List(const CodepointSet& set) {
        std::vector<UInt32> out;
        for (const CodepointRange& r : set)
            for (UInt64 cp = r.start; cp < r.End(); ++cp) out.push_back(static_cast<UInt32>(cp));
        return out;
    }

    support::ScratchDir m_dir{"kzr-fontreport"};
    SimpleFlowDocument m_document;
    std::unique_ptr<FT::FreeTypeLibrary> m_library;
};

TEST_F(FontReportTest, NoContentWritesAnEmptyReport) {
    const std::shared_ptr<FontReport> report = CollectFontReport(m_document, nullptr, m_library.get());
    EXPECT_EQ(Json(*report), R"({"documentFonts":{},"substituteFonts":{},"requiresFontSubstitution":false})");
    // A document with a root but no text: the same.
    m_document.AddParagraph();
    EXPECT_EQ(Json(*Report()), Json(*report));
}

TEST_F(FontReportTest, CountsPerFamilyAndStyleWithoutSpaces) {
    SimpleParagraph& para = m_document.AddParagraph();
    AddRun(para, "Hello", "Arial", true, true);
    AddRun(para, "   ", "Courier");
    AddRun(para, "He", "Arial", true, true);
    // Invalid UTF-8 ends the counting of its run only.
    AddRun(para, "ab\xFF" "cd", "Zz");
    AddRun(para, "e", "Zz");
    const std::shared_ptr<FontReport> report = Report();
    ASSERT_EQ(report->m_document_fonts.size(), 3u);
    // Longer families first, equal lengths in descending byte order.
    EXPECT_EQ(report->m_document_fonts[0].m_family, "Courier");
    EXPECT_EQ(report->m_document_fonts[1].m_family, "Arial");
    EXPECT_EQ(report->m_document_fonts[1].m_style, "BoldItalic");
    EXPECT_EQ(report->m_document_fonts[2].m_family, "Zz");
    EXPECT_EQ(report->m_document_fonts[0].m_chars_in_doc, 0u);
    EXPECT_TRUE(report->m_document_fonts[0].m_codepoints.IsEmpty());
    EXPECT_EQ(report->m_document_fonts[1].m_chars_in_doc, 7u);
    EXPECT_EQ(List(report->m_document_fonts[1].m_codepoints), (std::vector<UInt32>{72, 101, 108, 111}));
    EXPECT_EQ(report->m_document_fonts[2].m_chars_in_doc, 3u);
    // No face anywhere: every character missed, fraction 1; a font with no
    // characters needs no substitute.
    ASSERT_EQ(report->m_substitutes.size(), 2u);
    EXPECT_EQ(report->m_substitutes[0].m_family, "Arial");
    EXPECT_EQ(report->m_substitutes[0].m_miss_count, 7u);
    EXPECT_DOUBLE_EQ(report->m_substitutes[0].m_fraction_missing, 1.0);
    const std::string json = Json(*report);
    EXPECT_NE(json.find(R"("Arial BoldItalic":{"font":"Arial BoldItalic","numCharsInDoc":7,"numCharsMissed":7,)"
                        R"("codepointsInDoc":[72,101,108,111]})"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("Courier":{"font":"Courier","numCharsInDoc":0)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("nonEmbedded":true,"incompleteEmbeddedFont":false,"emptyEmbeddedFont":false)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("requiresFontSubstitution":true)"), std::string::npos);
}

TEST_F(FontReportTest, StylesOfOneFamilyComeInStyleOrder) {
    SimpleParagraph& para = m_document.AddParagraph();
    AddRun(para, "x", "Ab", false, true);
    AddRun(para, "x", "Ab", true, false);
    AddRun(para, "x", "Ab");
    AddRun(para, "x", "Ab", true, true);
    const std::shared_ptr<FontReport> report = Report();
    std::vector<std::string> names;
    for (const FontUsage& f : report->m_document_fonts) names.push_back(FontDisplayName(f.m_family, f.m_style));
    EXPECT_EQ(names, (std::vector<std::string>{"Ab", "Ab Bold", "Ab BoldItalic", "Ab Italic"}));
}

// The embedded face's misses are the text's characters less what fc-query
// says the font holds; registrations without data are reported as empty.
TEST_F(FontReportTest, MissedCharactersAreTheTextLessTheEmbeddedFacesCharset) {
    std::ifstream in(kReportFont, std::ios::binary);
    if (!in) KZR_SKIP_MISSING("fonts-liberation2");
    auto bytes = std::make_shared<std::vector<UInt8>>(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>());
    const support::CommandResult fc = support::RunCommand({"fc-query", "--format", "%{charset}", kReportFont});
    if (!fc.ran) KZR_SKIP_MISSING("fontconfig (fc-query)");
    ASSERT_EQ(fc.status, 0) << fc.output;
    CodepointSet charset;
    std::istringstream ranges(fc.output);
    for (std::string range; ranges >> range;) {
        const std::size_t dash = range.find('-');
        const UInt32 first = static_cast<UInt32>(std::stoul(range.substr(0, dash), nullptr, 16));
        const UInt32 last = dash == std::string::npos ? first : static_cast<UInt32>(std::stoul(range.substr(dash + 1), nullptr, 16));
        charset.AppendRange(first, last - first + 1);
    }
    const std::string text = "Grüße Ωμέγα Привет שלום 漢字 ☃ 〈x〉 \xF0\x9F\x98\x80 ﬁ";
    m_document.AddEmbeddedFont("Arial", false, false, bytes);
    m_document.AddEmbeddedFont("Arial", true, false, nullptr);
    SimpleParagraph& para = m_document.AddParagraph();
    AddRun(para, text, "Arial");
    AddRun(para, "bold \xE4\xB8\x80", "Arial", true);
    // A font its face covers completely needs no substitute.
    m_document.AddEmbeddedFont("Covered", false, false, bytes);
    AddRun(para, "plain text", "Covered");
    const std::shared_ptr<FontReport> report = Report();
    ASSERT_EQ(report->m_document_fonts.size(), 3u);
    EXPECT_EQ(report->m_document_fonts[0].m_family, "Covered");
    EXPECT_EQ(report->m_document_fonts[0].m_chars_in_doc, 9u);
    EXPECT_EQ(report->m_document_fonts[0].m_chars_missed, 0u);
    ASSERT_EQ(report->m_substitutes.size(), 2u);

    CodepointSet used;
    used.AddText(text);
    CodepointSet space;
    space.AppendRange(0x20, 1);
    CodepointSet without_space, expected;
    without_space.Difference(used, space);
    expected.Difference(without_space, charset);
    const FontSubstitution& regular = report->m_substitutes[0];
    ASSERT_EQ(regular.m_style, "");
    EXPECT_EQ(List(regular.m_missed), List(expected));
    EXPECT_TRUE(regular.m_embedded_with_data);
    EXPECT_FALSE(regular.m_embedded_but_empty);
    const FontUsage& usage = report->m_document_fonts[1];
    EXPECT_EQ(regular.m_miss_count, usage.m_chars_missed);
    EXPECT_DOUBLE_EQ(regular.m_fraction_missing, static_cast<double>(usage.m_chars_missed) / usage.m_chars_in_doc);

    // A registration without data: nothing covered, reported as empty.
    const FontSubstitution& bold = report->m_substitutes[1];
    ASSERT_EQ(bold.m_style, "Bold");
    EXPECT_EQ(List(bold.m_missed), (std::vector<UInt32>{'b', 'd', 'l', 'o', 0x4E00}));
    EXPECT_FALSE(bold.m_embedded_with_data);
    EXPECT_TRUE(bold.m_embedded_but_empty);
    const std::string json = Json(*report);
    EXPECT_NE(json.find(R"("nonEmbedded":false,"incompleteEmbeddedFont":true,"emptyEmbeddedFont":true)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("nonEmbedded":false,"incompleteEmbeddedFont":true,"emptyEmbeddedFont":false)"),
              std::string::npos)
        << json;
}

// Every name a registration was filed under, per name and style; the report
// keeps the registrations that have more than one name.
TEST_F(FontReportTest, NamesOfOneRegistrationAreGrouped) {
    const struct {
        const char* name;
        bool bold;
    } filed[] = {
        {"Serif Bold", true},       // the family Serif in bold
        {"Serif", true},            // the same registration
        {"Serif bold", true},       // the suffix in any case
        {"serif", true},            // names are case-sensitive
        {"Serif Bold", false},      // a family that says bold is its own weight
        {"Demibold Sans", true},    // the bold bit dropped...
        {"Demibold Sans", false},   // ...so the same key, and one name once
        {"Heavy ExtraBold", true},  // extra bold keeps the bit
    };
    for (const auto& f : filed) m_document.AddEmbeddedFont(f.name, f.bold, false, nullptr);
    using Groups = std::vector<std::vector<std::string>>;
    EXPECT_EQ(m_document.FontNameGroups(), (Groups{{"Serif", "Serif Bold", "Serif bold"},
                                                   {"serif"},
                                                   {"Serif Bold"},
                                                   {"Demibold Sans"},
                                                   {"Heavy ExtraBold"}}));
    const std::shared_ptr<FontReport> report = m_document.CollectFonts(m_library.get());
    EXPECT_EQ(report->m_name_groups, (Groups{{"Serif", "Serif Bold", "Serif bold"}}));
    EXPECT_EQ(Json(*report), R"({"documentFonts":{},"substituteFonts":{},"requiresFontSubstitution":false})");
}

// A face filed under the name fc-query gives it (family and style) and under
// its family: one group, and the family's bold text is covered by the face;
// the groups change nothing written.
TEST_F(FontReportTest, AFaceFiledUnderItsOwnNameAndItsFamily) {
    constexpr const char* kBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
    std::ifstream in(kBold, std::ios::binary);
    if (!in) KZR_SKIP_MISSING("fonts-liberation2");
    auto bytes = std::make_shared<std::vector<UInt8>>(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>());
    const support::CommandResult fc = support::RunCommand({"fc-query", "--format", "%{family[0]}|%{style[0]}", kBold});
    if (!fc.ran) KZR_SKIP_MISSING("fontconfig (fc-query)");
    ASSERT_EQ(fc.status, 0) << fc.output;
    const std::size_t bar = fc.output.find('|');
    ASSERT_NE(bar, std::string::npos) << fc.output;
    const std::string family = fc.output.substr(0, bar);
    const std::string full = family + " " + fc.output.substr(bar + 1);
    m_document.AddEmbeddedFont(full, true, false, bytes);
    m_document.AddEmbeddedFont(family, true, false, bytes);
    AddRun(m_document.AddParagraph(), "Bold words", family.c_str(), true);
    const std::shared_ptr<FontReport> report = m_document.CollectFonts(m_library.get());
    EXPECT_EQ(report->m_name_groups, (std::vector<std::vector<std::string>>{{family, full}}));
    ASSERT_EQ(report->m_document_fonts.size(), 1u);
    EXPECT_EQ(report->m_document_fonts[0].m_chars_in_doc, 9u);
    EXPECT_EQ(report->m_document_fonts[0].m_chars_missed, 0u);
    EXPECT_TRUE(report->m_substitutes.empty());
    EXPECT_EQ(Json(*report), Json(*Report()));
}

}  // namespace
}  // namespace kzr::Layout
