// The pagination context's font side over the built-in packs: the style
// switch and its fallbacks, the face metrics against ttx, the style
// characters against fontTools' character maps.
#include "Layout/Paginate/PaginationFonts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/FontsTextState.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Paginate/LayoutFontFixture.h"
#include "Layout/Paginate/PackedFontLibrary.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/FontResolution.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/TabStops.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// This folder of the checkout (ctest gives the test data folder).
std::string FontsTestSourceDir() {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    const std::filesystem::path root = data && *data ? std::filesystem::path(data) / ".." / ".." : ".";
    return (root / "tests" / "Layout" / "Paginate").string();
}

std::string FamilyOf(const FT::FreeTypeFacePtr& face) {
    return face ? face->GetFamilyName().ToString() : std::string("(none)");
}

// A font library of its own; the chain holds the built-in packs only, so
// what the machine's fontconfig knows does not change the outcome.
class PaginationFontsTest : public test::BuiltInFontsFixture {
protected:
    void SetUp() override {
        test::BuiltInFontsFixture::SetUp();
        if (!Ready()) return;
        m_fonts = std::make_unique<PaginationFonts>(&m_document, m_library.get());
        m_packed = std::make_shared<PackedFontLibrary>(m_data.m_packed_data, m_data.m_packed_size, m_library.get());
        m_box = std::make_shared<BoxFontLibrary>(m_data.m_box_data, m_data.m_box_size, m_library.get());
        m_fonts->Chain().AppendProvider(m_packed);
        m_fonts->Chain().SetFallbackLibrary(m_box);
    }
    static SimpleTextStyle Style(const char* face, double size = 12, bool bold = false, bool italic = false) {
        SimpleTextStyle style;
        style.SetFontFace(face);
        style.SetFontSize(size);
        style.SetBold(bold);
        style.SetItalic(italic);
        return style;
    }

    std::shared_ptr<PackedFontLibrary> m_packed;
    std::shared_ptr<BoxFontLibrary> m_box;
    std::unique_ptr<PaginationFonts> m_fonts;
};

// The packs answer the families the fallback list asks for with the
// metric-compatible faces, in every style, under " Italic" and " Oblique".
TEST_F(PaginationFontsTest, BuiltInPacksServeTheFallbackFamilies) {
    struct Case {
        const char* family;
        bool bold, italic, oblique, box;
        const char* face_family;
        const char* face_style;
    };
    const Case cases[] = {
        {"Arial", false, false, false, false, "Liberation Sans", "Regular"},
        {"Helvetica", true, false, false, false, "Liberation Sans", "Bold"},
        {"sans-serif", false, true, true, false, "Liberation Sans", "Italic"},
        {"Times New Roman", true, true, false, false, "Liberation Serif", "Bold Italic"},
        {"serif", false, true, false, false, "Liberation Serif", "Italic"},
        {"Georgia", true, false, false, false, "Liberation Serif", "Bold"},
        {"Courier", false, false, false, false, "Liberation Mono", "Regular"},
        {"monospace", true, true, true, false, "Liberation Mono", "Bold Italic"},
        {"DejaVu Sans", false, false, false, true, "DejaVu Sans", "Book"},
        {"DejaVu Sans", true, true, true, true, "DejaVu Sans", "Bold Oblique"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        FontRequest request;
        request.SetFamilyName(c.family);
        if (c.bold) request.AddStyle(kRequestBoldStyle);
        if (c.italic) request.AddStyle(kRequestItalicStyle);
        if (c.oblique) request.SetOblique(true);
        PackedFontLibrary& library = c.box ? *m_box : *m_packed;
        const FT::FreeTypeFacePtr face = library.FindFont(request, 12 * 64, 720);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->GetFamilyName().ToString(), c.face_family);
        EXPECT_EQ(face->GetStyleName().ToString(), c.face_style);
        // Each pack answers only its own.
        EXPECT_FALSE((c.box ? *m_packed : static_cast<PackedFontLibrary&>(*m_box)).FindFont(request, 12 * 64, 720));
    }
}

TEST_F(PaginationFontsTest, StyleSwitchLooksUpOnlyWhenTheRequestOrSizeChanges) {
    const SimpleTextStyle times = Style("Times New Roman");
    ASSERT_TRUE(m_fonts->SetCurrentTextStyle(times));
    const FT::FreeTypeFacePtr face = m_fonts->CurrentFontFace();
    EXPECT_EQ(FamilyOf(face), "Liberation Serif");
    EXPECT_EQ(face->GetCharSize(), (UInt64{768} << 32) | 768);
    EXPECT_EQ(face->GetResolution(), 720u);
    EXPECT_TRUE(m_fonts->CurrentFaceCovers());
    // The same style again, or forced with no characters required: nothing.
    EXPECT_FALSE(m_fonts->SetCurrentTextStyle(times));
    EXPECT_FALSE(m_fonts->SetCurrentTextStyle(times, true));
    // Another style of equal values: the request is the same and so is the size.
    const SimpleTextStyle twin = Style("Times New Roman");
    EXPECT_FALSE(m_fonts->SetCurrentTextStyle(twin));
    // Only the size differs: the face stays and is resized.
    const SimpleTextStyle larger = Style("Times New Roman", 14);
    EXPECT_TRUE(m_fonts->SetCurrentTextStyle(larger));
    EXPECT_EQ(m_fonts->CurrentFontFace(), face);
    EXPECT_EQ(face->GetCharSize(), (UInt64{896} << 32) | 896);
    // A new family is a new lookup.
    const SimpleTextStyle mono = Style("Courier New", 10, true);
    EXPECT_TRUE(m_fonts->SetCurrentTextStyle(mono));
    EXPECT_EQ(FamilyOf(m_fonts->CurrentFontFace()), "Liberation Mono");
    EXPECT_EQ(m_fonts->CurrentFontFace()->GetStyleName().ToString(), "Bold");
    EXPECT_EQ(m_fonts->WorkingStyle().GetFontSize(), 10.0);
}

// A family no provider knows goes down the fallback list, whose order
// comes from the words it shares with the requested name; the document's
// substitute family comes before it.
TEST_F(PaginationFontsTest, UnknownFamiliesFallBackByLikeness) {
    struct Case {
        const char* family;
        const char* face_family;
    };
    const Case cases[] = {
        {"Comic Sans MS", "Liberation Sans"},  // no word in common: "Arial" leads the ties
        {"Courier Prime", "Liberation Mono"},
        {"Georgia Pro", "Liberation Serif"},
        {"Wingdings", "Liberation Sans"},      // no symbol face in the packs: the ordinary chain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        PaginationFonts fonts(&m_document, m_library.get());
        fonts.Chain().AppendProvider(m_packed);
        fonts.Chain().SetFallbackLibrary(m_box);
        const SimpleTextStyle style = Style(c.family);
        ASSERT_TRUE(fonts.SetCurrentTextStyle(style));
        EXPECT_EQ(FamilyOf(fonts.CurrentFontFace()), c.face_family);
    }
    m_fonts->SetSubstituteLookup([](StringRef family, std::string& substitute) {
        if (!(family == StringRef("Comic Sans MS"))) return false;
        substitute = "Courier New";
        return true;
    });
    const SimpleTextStyle comic = Style("Comic Sans MS");
    ASSERT_TRUE(m_fonts->SetCurrentTextStyle(comic));
    EXPECT_EQ(FamilyOf(m_fonts->CurrentFontFace()), "Liberation Mono");
}

// Characters the style's own face lacks ask for a face that has them; when
// none of the fallbacks has them either, a face is still chosen but marked
// as not covering.
TEST_F(PaginationFontsTest, CoverageDecidesTheFaceAndIsRecorded) {
    const SimpleTextStyle sans = Style("Arial");
    m_fonts->CharSets().FindOrAdd("Arial").AddText("\xCE\xA9");  // Omega: Liberation has it
    ASSERT_TRUE(m_fonts->SetCurrentTextStyle(sans));
    EXPECT_EQ(FamilyOf(m_fonts->CurrentFontFace()), "Liberation Sans");
    EXPECT_TRUE(m_fonts->CurrentFaceCovers());

    const SimpleTextStyle cjk = Style("Arial", 12, true);
    m_fonts->CharSets().FindOrAdd("Arial_B").AddText("\xE4\xB8\x80");  // U+4E00: no face of the packs
    ASSERT_TRUE(m_fonts->SetCurrentTextStyle(cjk));
    ASSERT_TRUE(m_fonts->HasCurrentFace());
    EXPECT_FALSE(m_fonts->CurrentFaceCovers());
    // Forced again: the face was found with any coverage, so its request
    // holds no characters and nothing is looked up.
    EXPECT_FALSE(m_fonts->SetCurrentTextStyle(cjk));
    EXPECT_FALSE(m_fonts->SetCurrentTextStyle(cjk, true));
    EXPECT_FALSE(m_fonts->CurrentFaceCovers());
    // A face found for required characters is looked up again when forced,
    // without them, and counts as covering.
    ASSERT_TRUE(m_fonts->SetCurrentTextStyle(sans));
    EXPECT_FALSE(m_fonts->SetCurrentTextStyle(sans));
    EXPECT_TRUE(m_fonts->SetCurrentTextStyle(sans, true));
    EXPECT_TRUE(m_fonts->CurrentFaceCovers());
    EXPECT_EQ(m_fonts->CurrentFontFace()->GetStyleName().ToString(), "Regular");
}

TEST_F(PaginationFontsTest, NoFaceAnywhereThrowsFromCurrentFontFace) {
    PaginationFonts empty(&m_document, m_library.get());
    const SimpleTextStyle style = Style("Arial");
    EXPECT_FALSE(empty.SetCurrentTextStyle(style));
    EXPECT_FALSE(empty.HasCurrentFace());
    const support::ExceptionReport report = support::CatchReport([&] { empty.CurrentFontFace(); });
    ASSERT_TRUE(report.thrown);
    EXPECT_EQ(report.type, "LayoutException");
    EXPECT_EQ(report.message, "Cannot load font, and cannot find any fallback fonts.");
    EXPECT_EQ(empty.CurrentFaceOrNull(), nullptr);
    // With faces, the document's default style answers when none is current.
    EXPECT_TRUE(m_fonts->CurrentFontFace());
    EXPECT_EQ(m_fonts->CurrentFaceOrNull(), m_fonts->CurrentFontFace().get());
}

// Superscript and subscript: the face is set at the scaled size, and the
// shift follows the layout mode.
TEST_F(PaginationFontsTest, ScriptTextSizesAndShiftsPerLayoutMode) {
    struct Case {
        int mode;
        bool super;
        Int32 size;
        Int32 shift;
    };
    // 10 pt; the font's own sizes in mode 1 are Liberation Sans's 1331/2048.
    const Case cases[] = {
        {0, true, 384, 0}, {2, true, 427, -200}, {2, false, 427, 80}, {3, true, 422, -120}, {3, false, 422, 100},
        {1, true, 416, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.super ? " super" : " sub"));
        SimpleFlowDocument document;
        if (c.mode == 1) document.BeginLayoutMode1();
        if (c.mode == 2) document.BeginLayoutMode2();
        if (c.mode == 3) document.BeginLayoutMode3();
        PaginationFonts fonts(&document, m_library.get());
        fonts.Chain().AppendProvider(m_packed);
        SimpleTextStyle style = Style("Arial", 10);
        if (c.super)
            style.SetSuperScript(true);
        else
            style.SetSubScript(true);
        ASSERT_TRUE(fonts.SetCurrentTextStyle(style));
        EXPECT_EQ(fonts.ScaledFontSize(), c.size);
        EXPECT_EQ(fonts.CurrentFontFace()->GetCharSize(), (static_cast<UInt64>(c.size) << 32) | c.size);
        if (c.mode >= 2) EXPECT_EQ(fonts.ScriptBaselineShift(8, 2), c.shift);
    }
}

TEST_F(PaginationFontsTest, FacesForOutputAreRecordedOnce) {
    const SimpleTextStyle a = Style("Arial");
    const SimpleTextStyle b = Style("Courier");
    ASSERT_TRUE(m_fonts->SetCurrentTextStyle(a));
    const FT::FreeTypeFacePtr first = m_fonts->CurrentFontFaceForOutput();
    m_fonts->CurrentFontFaceForOutput();
    ASSERT_TRUE(m_fonts->SetCurrentTextStyle(b));
    m_fonts->CurrentFontFaceForOutput();
    ASSERT_EQ(m_fonts->UsedFaces().Faces().size(), 2u);
    EXPECT_EQ(m_fonts->UsedFaces().Faces()[0], first);
    // A restart drops the current face, not the faces content names.
    m_fonts->DropCurrentFace();
    EXPECT_FALSE(m_fonts->HasCurrentFace());
    EXPECT_EQ(m_fonts->UsedFaces().Faces().size(), 2u);
}

TEST(PaginationFontsSymbols, RequiredCharactersMoveIntoTheSymbolRange) {
    struct Case {
        const char* text;
        UInt32 base;
        const char* expected;  // CodepointSet::ToString of the result
    };
    const auto set_of = [](std::initializer_list<UInt32> cps) {
        CodepointSet set;
        std::vector<UInt32> v(cps);
        set.AssignSortedCodepoints(v.data(), static_cast<UInt32>(v.size()));
        return set;
    };
    // Single bytes and the private-use window fold onto base | low byte;
    // anything else stays.
    CodepointSet a = set_of({0x41, 0x42, 0xF041, 0x4E00});
    RemapIntoSymbolRange(a, 0xEE00);
    EXPECT_EQ(a, set_of({0x4E00, 0xEE41, 0xEE42}));
    CodepointSet b = set_of({0xE000, 0xF8FF, 0xF900});
    RemapIntoSymbolRange(b, 0xED00);
    EXPECT_EQ(b, set_of({0xE000, 0xEDFF, 0xF900}));
    // A range over the whole code space keeps its outside parts as ranges.
    CodepointSet all;
    all.AppendRange(0, 0x110000);
    RemapIntoSymbolRange(all, 0xE200);
    EXPECT_FALSE(all.Contains(0x41));
    EXPECT_TRUE(all.Contains(0xE241));
    EXPECT_TRUE(all.Contains(0x4E00));
    EXPECT_TRUE(all.Contains(0x10FFFF));
    EXPECT_FALSE(all.Contains(0xF041));
    EXPECT_TRUE(all.Contains(0xE000));
}

// The characters each style's face lacks, walked over a document, against
// fontTools' reading of the face's character map.
class PaginationFontsCollectTest : public PaginationFontsTest {
protected:
    const iConstElement* Root() { return &m_document.RootNode(); }
    StyleHandle RunStyle(const char* face) {
        StyleHandle handle = m_document.StyleManager().NewTextStyle();
        handle.TextStyle()->SetFontFace(face);
        handle.TextStyle()->SetFontSize(11);
        return handle;
    }
    // What the font file's cmap lacks of the text, by fontTools; a space
    // right after a lacking character goes with it (it joins that run).
    static std::string MissingByFontTools(const std::string& font, const std::string& text) {
        const std::string script =
            "import sys\n"
            "from fontTools.ttLib import TTFont\n"
            "cmap = TTFont(sys.argv[1]).getBestCmap()\n"
            "text = open(sys.argv[2], encoding='utf-8').read()\n"
            "miss = {ord(ch) for ch in text} - set(cmap)\n"
            "miss |= {32 for a, b in zip(text, text[1:]) if b == ' ' and ord(a) in miss}\n"
            "print(' '.join('%X' % c for c in sorted(miss)))\n";
        const std::string path = (m_static_dir.Path() / "text.txt").string();
        std::ofstream(path, std::ios::binary) << text;
        const support::CommandResult r = support::RunCommand({support::Python(), "-c", script, font, path});
        EXPECT_EQ(r.status, 0) << r.output;
        std::string out = r.output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    static std::string Hex(const CodepointSet* set) {
        std::ostringstream out;
        if (set == nullptr) return "(no set)";
        bool first = true;
        for (const CodepointRange& r : *set)
            for (UInt64 cp = r.start; cp < r.End(); ++cp) {
                out << (first ? "" : " ") << std::hex << std::uppercase << cp;
                first = false;
            }
        return out.str();
    }
    static support::ScratchDir m_static_dir;
};
support::ScratchDir PaginationFontsCollectTest::m_static_dir{"kzr-paginationfonts-text"};

TEST_F(PaginationFontsCollectTest, MissingCharactersPerStyleAsFontToolsReadsTheFace) {
    if (support::RunCommand({support::Python(), "-c", "import fontTools"}).status != 0)
        KZR_SKIP_MISSING("python3-fonttools");
    // Latin, Greek, Cyrillic, Hebrew, CJK, and a CJK mark Liberation lacks.
    const std::string text = "Grüße Ωμέγα Привет שלום 漢字 〈x〉";
    SimpleParagraph& para = m_document.AddParagraph();
    para.InsertTextRun(text, RunStyle("Arial"), ChildPosition::End());
    // Arrows and a pictograph are recorded as symbols.
    para.InsertTextRun("a\xE2\x86\x92" "b\xF0\x9F\x98\x80", RunStyle("Arial"), ChildPosition::End());
    // A fully covered run in another style leaves no set behind.
    SimpleParagraph& other = m_document.AddParagraph();
    other.InsertTextRun("plain text", RunStyle("Courier"), ChildPosition::End());

    m_fonts->CollectCharsPerStyle({Root()});
    const std::string font = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    EXPECT_EQ(Hex(m_fonts->CharSets().Find("Arial")), MissingByFontTools(font, text));
    // Liberation Sans has the arrow; the emoji is a symbol it lacks.
    EXPECT_EQ(Hex(m_fonts->CharSets().Find("Arial_SYM")), MissingByFontTools(font, "a\xE2\x86\x92" "b\xF0\x9F\x98\x80"));
    EXPECT_EQ(Hex(m_fonts->CharSets().Find("Arial_SYM")), "1F600");
    const CodepointSet* courier = m_fonts->CharSets().Find("Courier");
    EXPECT_TRUE(courier == nullptr || courier->IsEmpty());

    // The style switch now asks for those characters: no face of the packs
    // has the CJK ones, so the face is marked as not covering.
    const SimpleTextStyle arial = Style("Arial", 11);
    ASSERT_TRUE(m_fonts->SetCurrentTextStyle(arial));
    EXPECT_FALSE(m_fonts->CurrentFaceCovers());
}

TEST_F(PaginationFontsCollectTest, TabLeadersAndListLabelsAreCollected) {
    SimpleParagraph& para = m_document.AddParagraph();
    Tab tab;
    tab.SetPosition(7200);
    tab.SetFillString("\xE2\x80\xA5");  // two-dot leader: covered, still recorded
    para.GetStyleHandle().ParagraphStyle()->SetTabStops(TabStopsView{&tab, 1});
    para.InsertTextRun("a\tb", RunStyle("Arial"), ChildPosition::End());
    SimpleParagraph& no_tab = m_document.AddParagraph();
    no_tab.GetStyleHandle().ParagraphStyle()->SetTabStops(TabStopsView{&tab, 1});
    no_tab.InsertTextRun("cd", RunStyle("Courier"), ChildPosition::End());
    // A list item's label counts in the label's style.
    SimpleParagraph& item = m_document.AddParagraph();
    item.InsertTextRun("x", RunStyle("Arial"), ChildPosition::End());
    item.SetListItemInfo(std::make_unique<SimpleListItemInfo>(nullptr, &item));
    item.GetListItemInfo()->SetLabel("\xE4\xB8\x80.");
    item.GetListItemInfo()->SetLabelTextStyle(RunStyle("Times"));
    // A label with a tab draws its paragraph's leaders in the label's style.
    SimpleParagraph& tabbed = m_document.AddParagraph();
    tabbed.InsertTextRun("y", RunStyle("Arial"), ChildPosition::End());
    Tab dots;
    dots.SetPosition(3600);
    dots.SetFillString("\xE2\x80\xA6");
    tabbed.GetStyleHandle().ParagraphStyle()->SetTabStops(TabStopsView{&dots, 1});
    tabbed.SetListItemInfo(std::make_unique<SimpleListItemInfo>(nullptr, &tabbed));
    tabbed.GetListItemInfo()->SetLabel("1.\t");
    tabbed.GetListItemInfo()->SetLabelTextStyle(RunStyle("Georgia"));
    m_fonts->CollectCharsPerStyle({Root()});
    EXPECT_EQ(Hex(m_fonts->CharSets().Find("Arial")), "2025");
    EXPECT_EQ(Hex(m_fonts->CharSets().Find("Times")), "4E00");
    EXPECT_EQ(Hex(m_fonts->CharSets().Find("Georgia")), "2026");
    const CodepointSet* courier = m_fonts->CharSets().Find("Courier");
    EXPECT_TRUE(courier == nullptr || courier->IsEmpty());
}

TEST_F(PaginationFontsCollectTest, RefreshRebuildsOnlyWhenTheRevisionMoves) {
    SimpleParagraph& para = m_document.AddParagraph();
    para.InsertTextRun("\xE4\xB8\x80", RunStyle("Arial"), ChildPosition::End());
    UInt32 revision = 5;
    UInt32 walks = 0;
    m_fonts->SetRevisionSource([&] { return revision; });
    m_fonts->SetRootsSource([&] {
        ++walks;
        return std::vector<const iConstElement*>{Root()};
    });
    m_fonts->RefreshStyleCharSets();
    EXPECT_EQ(walks, 1u);
    EXPECT_EQ(Hex(m_fonts->CharSets().Find("Arial")), "4E00");
    m_fonts->CharSets().FindOrAdd("Stale").AddText("x");
    m_fonts->RefreshStyleCharSets();
    EXPECT_EQ(walks, 1u);
    EXPECT_NE(m_fonts->CharSets().Find("Stale"), nullptr);
    revision = 6;
    m_fonts->RefreshStyleCharSets();
    EXPECT_EQ(walks, 2u);
    EXPECT_EQ(m_fonts->CharSets().Find("Stale"), nullptr);
    EXPECT_EQ(Hex(m_fonts->CharSets().Find("Arial")), "4E00");
}

// Face metrics as this layout reads them against the same formulas on the
// values ttx dumps, for Latin, CJK (code-page bits) and a collection face.
struct TtxFace {
    const char* path;
    UInt32 index;
};

void CheckFaceMetricsAgainstTtx(const TtxFace& c) {
    std::ifstream in(c.path, std::ios::binary);
    if (!in) KZR_SKIP_MISSING(c.path);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    support::ScratchDir dir("kzr-facemetrics");
    FT::FreeTypeLibrary library(UString(dir.Path().string(), UString::e_utf8), nullptr);
    FT::FreeTypeFace face(library, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<UInt32>(bytes.size()), FT::FaceSizeKey(640, 720));
    const double points = 10, ascent_pt = 9.05, descent_pt = 2.12;
    const support::CommandResult r = support::RunCommand(
        {support::Python(), FontsTestSourceDir() + "/FaceMetricsFromTtx.py", c.path, std::to_string(c.index), "10",
         "9.05", "2.12"});
    if (!r.ran || (r.status != 0 && r.output.find("No module named") != std::string::npos))
        KZR_SKIP_MISSING("python3-fonttools (ttx)");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = support::OutputLines(r.output);
    ASSERT_EQ(lines.size(), 18u) << r.output;

    const FaceLineValues v = FaceLineValuesOf(face);
    std::ostringstream tables;
    tables << "tables " << v.units_per_em << ' ' << v.is_cff << ' ' << v.has_os2 << ' ' << v.win_ascent << ' '
           << v.win_descent << ' ' << v.typo_ascender << ' ' << v.typo_descender << ' ' << v.typo_line_gap << ' '
           << v.fs_selection << ' ' << v.code_page_range1 << ' ' << v.superscript_y_size << ' '
           << v.superscript_y_offset << ' ' << v.subscript_y_size << ' ' << v.subscript_y_offset << ' ' << v.has_hhea
           << ' ' << v.hhea_ascender << ' ' << v.hhea_descender << ' ' << v.hhea_line_gap;
    EXPECT_EQ(tables.str(), lines[0]);
    Int32 ascent = 0, descent = 0;
    FontLineExtent(v, ascent, descent);
    EXPECT_EQ("extent " + std::to_string(ascent) + " " + std::to_string(descent), lines[1]);
    std::size_t line = 2;
    for (int mode = 0; mode < 4; ++mode) {
        for (const auto& [position, name] :
             {std::pair{ScriptPosition::e_normal, "normal"}, std::pair{ScriptPosition::e_superscript, "super"},
              std::pair{ScriptPosition::e_subscript, "sub"}}) {
            double scale = 0;
            const Int32 size = ScaledFontSize(points, position, mode, &v, scale);
            const Int32 shift = ScriptBaselineShift(points, position, mode, &v, ascent_pt, descent_pt);
            std::ostringstream ours;
            ours << "script " << mode << ' ' << name << ' ' << size << ' ' << shift;
            EXPECT_EQ(ours.str(), lines[line]);
            ++line;
        }
    }
    // The line's extent above and below the baseline, as the text placement
    // takes it from the face at 10 pt (720 dpi: 26.6 units are 1/16 of 1/40 pt).
    LineMetricsFace metrics;
    metrics.ascender = face.GetAscender();
    metrics.descender = face.GetDescender();
    metrics.height = double(face.GetAscender()) - face.GetDescender() + face.GetLineGap();
    metrics.char_height = double(face.GetCharSize() >> 32);
    metrics.scale = 1.0 / 16;
    metrics.units_per_em = v.units_per_em;
    metrics.has_os2 = v.has_os2;
    metrics.os2.win_ascent = v.win_ascent;
    metrics.os2.win_descent = v.win_descent;
    metrics.os2.typo_ascender = v.typo_ascender;
    metrics.os2.typo_descender = v.typo_descender;
    metrics.os2.typo_line_gap = v.typo_line_gap;
    metrics.os2.fs_selection = v.fs_selection;
    metrics.os2.code_page_range1 = v.code_page_range1;
    metrics.os2.hhea_ascender = v.hhea_ascender;
    metrics.os2.hhea_descender = v.hhea_descender;
    metrics.os2.hhea_line_gap = v.hhea_line_gap;
    metrics.os2.is_cff = v.is_cff;
    std::string figure;
    for (int mode = 0; mode < 4; ++mode, ++line) {
        const LineMetrics m = FaceLineMetrics(metrics, mode, points);
        std::ostringstream ours;
        ours << "line " << mode << ' ' << m.above << ' ' << m.below;
        if (mode == 3) ours << ' ' << m.ascent << ' ' << m.descent << ' ' << m.line_gap;
        EXPECT_EQ(ours.str(), lines[line]);
        figure += " " + ours.str().substr(5);
    }
    std::cout << "[figure] " << c.path << ": " << lines[1] << "; above/below per mode:" << figure << std::endl;
}

class PaginationFontsTtxTest : public ::testing::TestWithParam<TtxFace> {};

TEST_P(PaginationFontsTtxTest, FaceMetricsFollowTheTablesTtxShows) { CheckFaceMetricsAgainstTtx(GetParam()); }

// Faces made with fontTools where the line's pair rules part: USE_TYPO_METRICS
// with a typographic line gap (the gap goes above, no hhea excess), and a
// CFF face whose fsSelection and taller hhea are both ignored.
TEST(PaginationFontsTtx, TypoMetricsAndCffFacesFollowTheTablesTtxShows) {
    const char* source = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!std::filesystem::exists(source)) KZR_SKIP_MISSING(source);
    support::ScratchDir dir("kzr-metricfaces");
    const support::CommandResult made = support::RunCommand(
        {support::Python(), FontsTestSourceDir() + "/MakeLineMetricsFaces.py", source, dir.Path().string()});
    if (!made.ran || (made.status != 0 && made.output.find("No module named") != std::string::npos))
        KZR_SKIP_MISSING("python3-fonttools");
    ASSERT_EQ(made.status, 0) << made.output;
    for (const char* name : {"typo-metrics.ttf", "cff-metrics.otf"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir.Path() / name).string();
        CheckFaceMetricsAgainstTtx(TtxFace{path.c_str(), 0});
        if (HasFatalFailure() || IsSkipped()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    InstalledFaces, PaginationFontsTtxTest,
    ::testing::Values(TtxFace{"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0},
                      TtxFace{"/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf", 0},
                      TtxFace{"/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", 0},
                      TtxFace{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
                      TtxFace{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", 0},
                      TtxFace{"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0}));

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// The chain from a font data record in its fixed order, the box library
// as last resort; without a roots source the document's root group is
// walked for the style characters.
TEST_F(PaginationFontsTest, ChainFromFontDataAndDocumentWalk) {
    SimpleParagraph& para = m_document.AddParagraph();
    StyleHandle style = m_document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Arial");
    para.InsertTextRun("x\xE4\xB8\x80", style, ChildPosition::End());
    PaginationFonts fonts(&m_document, m_library.get());
    fonts.BuildChain(m_data);
    std::vector<std::string> names;
    for (const auto& provider : fonts.Chain().Providers()) names.push_back(provider->GetName().ToString());
    EXPECT_EQ(names, (std::vector<std::string>{"CachedFontProvider", "EmbeddedFontProvider", "PackedFontLibrary",
                                               "BoxFontLibrary"}));
    ASSERT_TRUE(fonts.Chain().FallbackLibrary());
    EXPECT_EQ(fonts.Chain().FallbackLibrary()->GetName().ToString(), "BoxFontLibrary");
    fonts.RefreshStyleCharSets();
    const CodepointSet* arial = fonts.CharSets().Find("Arial");
    ASSERT_NE(arial, nullptr);
    EXPECT_TRUE(arial->Contains(0x4E00));
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// The box library answers only names it holds, and a styled name only when
// its plain family does not answer already (asked with the same required
// characters); the answer itself ignores them.
TEST_F(PaginationFontsTest, BoxFaceForNamesTheBoxHolds) {
    struct Case {
        const char* family;
        bool bold;
        bool cjk;
        bool found;
    };
    const Case cases[] = {{"DejaVu Sans", false, true, true},
                          {"DejaVu Sans", true, false, false},
                          {"DejaVu Sans", true, true, true},
                          {"Arial", false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.cjk ? " cjk" : ""));
        FontRequest request;
        request.SetFamilyName(c.family);
        if (c.bold) request.AddStyle(kRequestBoldStyle);
        if (c.cjk) request.GetCodepoints().AddText("\xE4\xB8\x80");
        const FT::FreeTypeFacePtr face = m_fonts->Chain().BoxFaceFor(request, 768, 720);
        EXPECT_EQ(face != nullptr, c.found);
        if (face) EXPECT_EQ(FamilyOf(face), "DejaVu Sans");
    }
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// Mathematical text records the forms it is drawn in, all of them.
TEST_F(PaginationFontsTest, MathematicalTextRecordsItsDrawnForms) {
    SimpleTextStyle math = Style("Arial");
    math.SetTextClass(4);
    m_fonts->CollectStyleChars("a1", math, StringRef());
    const CodepointSet* set = m_fonts->CharSets().Find("Arial_MATH");
    ASSERT_NE(set, nullptr);
    const UInt32 a = MapMathCodePoint('a', 4, math.GetFlags());
    const UInt32 one = MapMathCodePoint('1', 4, math.GetFlags());
    EXPECT_NE(a, UInt32{'a'});
    EXPECT_TRUE(set->Contains(a));
    EXPECT_TRUE(set->Contains(one));
    EXPECT_FALSE(set->Contains('a'));
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// The core's font side is made over the providers the core built from its
// settings, in their order, the box library as last resort.
TEST_F(PaginationFontsTest, CoreFontsUseTheCoresProviders) {
    PaginationContextCore core(&m_document, &m_document.CurrentDescription(), nullptr, nullptr, CoreSettings());
    PaginationFonts& fonts = core.Fonts();
    EXPECT_EQ(&core.Fonts(), &fonts);
    std::vector<std::string> names;
    for (const auto& provider : fonts.Chain().Providers()) names.push_back(provider->GetName().ToString());
    EXPECT_EQ(names, (std::vector<std::string>{"CachedFontProvider", "EmbeddedFontProvider", "PackedFontLibrary",
                                               "BoxFontLibrary"}));
    ASSERT_TRUE(fonts.Chain().FallbackLibrary());
    EXPECT_EQ(fonts.Chain().FallbackLibrary(), std::static_pointer_cast<PackedFontLibrary>(core.m_font_providers.back()));
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// The fallback face for characters a style's face lacks comes from the box
// library alone, whatever it covers.
TEST_F(PaginationFontsTest, FallbackFaceComesFromTheBoxLibraryOnly) {
    const SimpleTextStyle dejavu = Style("DejaVu Sans", 12, true);
    const FT::FreeTypeFacePtr face = m_fonts->FallbackFaceFor(dejavu);
    ASSERT_TRUE(face);
    EXPECT_EQ(FamilyOf(face), "DejaVu Sans");
    EXPECT_EQ(face->GetStyleName().ToString(), "Bold");
    ASSERT_EQ(m_fonts->UsedFaces().Faces().size(), 1u);
    EXPECT_EQ(m_fonts->UsedFaces().Faces()[0], face);
    // The packed library has Arial; the box does not.
    EXPECT_FALSE(m_fonts->FallbackFaceFor(Style("Arial")));
}

// A system provider that has one face, for requests that need a character
// it holds.
class PaginationFontsSystemFake : public FontSupport::iFontProvider {
public:
    explicit PaginationFontsSystemFake(FT::FreeTypeFacePtr face) : m_face(std::move(face)) {}
    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32, UInt32) override {
        ++asked;
        last_bold = request.IsBold();
        for (UInt32 c : {0x4E2Du, 0x6587u})
            if (request.GetCodepoints().Contains(c)) return m_face;
        return nullptr;
    }
    StringRef GetName() const override { return StringRef("FontConfigFontProvider"); }
    int asked = 0;
    bool last_bold = false;

private:
    FT::FreeTypeFacePtr m_face;
};

// Characters the style's face and the box library lack come from the
// system provider, asked for the one character with the style's weight.
TEST_F(PaginationFontsTest, ShapingAsksTheSystemProviderForMissingCharacters) {
    const char* const path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    std::ifstream in(path, std::ios::binary);
    if (!in) KZR_SKIP_MISSING("fonts-wqy-microhei");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto data = std::make_shared<FT::FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->GetData());
    const auto cjk = std::make_shared<FT::FreeTypeFace>(*m_library, data, FT::FaceSizeKey(12 * 64, 720));
    const SimpleTextStyle arial = Style("Arial", 12, true);
    FontsTextState state(*m_fonts);
    // Without a system provider: the box library's answer only (none for Arial).
    EXPECT_EQ(state.FallbackFaceFor(arial, 0x4E2D), nullptr);
    auto system = std::make_shared<PaginationFontsSystemFake>(cjk);
    m_fonts->Chain().AddFontProvider(system);
    EXPECT_EQ(state.FallbackFaceFor(arial, 0x4E2D), cjk.get());
    EXPECT_TRUE(system->last_bold);
    EXPECT_EQ(state.FallbackFaceFor(arial, 0x10FFFD), nullptr);  // nobody has it
    // The face is kept for the output that names it.
    const auto& used = m_fonts->UsedFaces().Faces();
    EXPECT_NE(std::find(used.begin(), used.end(), cjk), used.end());
}

// Asking the box library alone says nothing about the other providers: the
// style's own face, asked for afterwards, is still the bold or italic one.
TEST_F(PaginationFontsTest, FallbackLookupLeavesTheStylesFaceAlone) {
    struct Case {
        const char* face;
        bool bold, italic;
        const char* family;
        const char* style;
    } const cases[] = {
        {"Arial", true, false, "Liberation Sans", "Bold"},
        {"Helvetica", true, true, "Liberation Sans", "Bold Italic"},
        {"Times New Roman", false, true, "Liberation Serif", "Italic"},
    };
    std::vector<SimpleTextStyle> styles;  // apart: the current style is known by its address
    for (const Case& c : cases) styles.push_back(Style(c.face, 12, c.bold, c.italic));
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const Case& c = cases[i];
        const SimpleTextStyle& style = styles[i];
        SCOPED_TRACE(c.face);
        EXPECT_FALSE(m_fonts->FallbackFaceFor(style));
        m_fonts->SetCurrentTextStyle(style);
        EXPECT_EQ(FamilyOf(m_fonts->CurrentFontFace()), c.family);
        EXPECT_EQ(m_fonts->CurrentFontFace()->GetStyleName().ToString(), c.style);
    }
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// An empty name in a face list is an assertion failure, not a name skipped.
TEST_F(PaginationFontsTest, EmptyFaceNameInAListAsserts) {
    SimpleTextStyle scratch = Style("Arial");
    int tried = 0;
    const StyleFaceTry count = [&](const SimpleTextStyle&, bool, const std::vector<StringRef>&,
                                   const CodepointSet*) { return ++tried, false; };
    EXPECT_THROW(TryFaces(scratch, {StringRef("Times"), StringRef(), StringRef("Arial")}, false, {}, nullptr, count),
                 LayoutAssertException);
    EXPECT_EQ(tried, 1);
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// The text placement reaches the core's font side through its view: line
// metrics of a style come from the built-in face it resolves to.
TEST_F(PaginationFontsTest, TextPlacementSeesTheCoresFonts) {
    PaginationContextCore core(&m_document, &m_document.CurrentDescription(), nullptr, nullptr, CoreSettings());
    PaginationFonts& fonts = core.Fonts();
    ASSERT_NE(core.m_text.fonts, nullptr);
    // Liberation Sans at 10 pt: 375 above, 85 below (the line metrics figure).
    const SimpleTextStyle style = Style("Liberation Sans", 10);
    core.m_text.fonts->SetCurrentTextStyle(style, false);
    ASSERT_EQ(core.m_text.fonts->CurrentFace(), fonts.CurrentFontFace().get());
    PaginationContext context(core);
    const LineMetrics metrics = GetLineMetrics(context);
    EXPECT_EQ(metrics.above, 375);
    EXPECT_EQ(metrics.below, 85);
}

}  // namespace
}  // namespace kzr::Layout
