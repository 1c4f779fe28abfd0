// What a placed text writes beside its glyphs, through the whole pagination:
// a style with the precise ascender or descender gives its line the text's
// own ink above or below the baseline instead of the face's line, checked
// against the glyph boxes fontTools reads from the same font file.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/TextRunOutput.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamTestLog.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// Baselines (page y in layout units, down) of the glyphs drawn on the first page.
class TextInkRecorder : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        ++m_pages;
        m_page_y = CurrentY();
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        if (m_pages == 1)
            for (UInt32 i = 0; i < glyphs.m_count; ++i) m_baselines[CurrentY() - m_page_y + glyphs.m_data[i].m_y]++;
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    int m_pages = 0;
    Int64 m_page_y = 0;
    std::map<Int64, int> m_baselines;
};

constexpr double kInkTop = 30;   // top margin, points
constexpr double kInkSize = 30;  // text size, points

// The first page's baselines of paragraphs of `words` in Liberation Serif.
std::vector<Int64> TextInkBaselines(const std::vector<std::string>& words, bool precise_up, bool precise_down) {
    SimpleFlowDocument document;
    for (const std::string& word : words) {
        SimpleParagraph& para = document.AddParagraph();
        StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(kInkSize);
        style.TextStyle()->SetUsePreciseAscender(precise_up);
        style.TextStyle()->SetUsePreciseDescender(precise_down);
        para.InsertTextRun(word, style, ChildPosition::End());
    }
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(400, 600);
    d.SetMargins(kInkTop, 30, 30, 30);
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    TextInkRecorder recorder;
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings));
    std::vector<Int64> out;
    for (const auto& [y, count] : recorder.m_baselines) out.push_back(y);
    return out;
}

// fontTools' ink of `text` in the file: highest yMax and lowest yMin of its
// glyphs, in layout units at kInkSize.
bool TextInkFromFontTools(const std::string& font, const std::string& text, double& top, double& bottom) {
    const char* script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1]); cmap = f.getBestCmap(); glyf = f['glyf']\n"
        "gs = [glyf[cmap[ord(c)]] for c in sys.argv[2]]\n"
        "print(f['head'].unitsPerEm, max(g.yMax for g in gs), min(g.yMin for g in gs))\n";
    const support::CommandResult r =
        support::RunCommand({support::Python(), "-c", script, font, text}, support::ErrorOutput::e_discard);
    if (!r.ran || r.status != 0) return false;
    std::istringstream in(r.output);
    double upem = 0, y_max = 0, y_min = 0;
    in >> upem >> y_max >> y_min;
    if (upem <= 0) return false;
    top = y_max * kInkSize * 40 / upem;
    bottom = -y_min * kInkSize * 40 / upem;
    return true;
}

// Each word is a one-line paragraph: the first baseline lies the line's
// upper extent below the top margin, and the pitch between two lines is the
// first line's lower extent plus the second's upper one. One pixel at the
// face's 720 dpi is 4 layout units: the outline boxes are read hinted.
TEST(TextRunOutput, PreciseAscenderAndDescenderTakeTheTextsInk) {
    KZR_REQUIRE_TOOL("fc-match");
    const support::CommandResult file =
        support::RunCommand({"fc-match", "Liberation Serif:style=Regular", "--format=%{file}"});
    if (file.status != 0 || file.output.find("LiberationSerif-Regular") == std::string::npos)
        KZR_SKIP_MISSING("fonts-liberation2");
    if (support::RunCommand({support::Python(), "-c", "import fontTools"}).status != 0)
        KZR_SKIP_MISSING("python3-fonttools");
    const std::vector<std::string> words = {"xnux", "gyp", "Hdb"};
    std::vector<double> top(words.size()), bottom(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        ASSERT_TRUE(TextInkFromFontTools(file.output, words[i], top[i], bottom[i])) << words[i];

    const Int64 margin = Int64(kInkTop * 40);
    const std::vector<Int64> plain = TextInkBaselines(words, false, false);
    ASSERT_EQ(plain.size(), words.size());
    // Without the switches every line is the face's line, whatever its text.
    EXPECT_EQ(plain[1] - plain[0], plain[2] - plain[1]);
    EXPECT_GT(plain[0] - margin, top[2] + 8);

    struct Case {
        const char* name;
        bool up, down;
    } cases[] = {{"ascender", true, false}, {"descender", false, true}, {"both", true, true}};
    const Int64 plain_upper = plain[0] - margin;
    const Int64 plain_pitch = plain[1] - plain[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Int64> precise = TextInkBaselines(words, c.up, c.down);
        ASSERT_EQ(precise.size(), words.size());
        const Int64 upper = precise[0] - margin;
        if (c.up) {
            EXPECT_NEAR(double(upper), top[0], 4.0);
        } else {
            EXPECT_EQ(upper, plain_upper);
        }
        // Line 1 to 2: "xnux" has no descender, "gyp" the deepest one;
        // line 2 to 3: "Hdb" reaches highest.
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            const Int64 pitch = precise[i + 1] - precise[i];
            const double lower = c.down ? bottom[i] : double(plain_pitch - plain_upper);
            const double next_upper = c.up ? top[i + 1] : double(plain_upper);
            EXPECT_NEAR(double(pitch), lower + next_upper, 8.0) << "lines " << i << " and " << i + 1;
        }
    }

    // A line of spaces has no ink: it keeps the face's line rather than
    // collapsing onto its neighbours.
    const std::vector<Int64> spaced = TextInkBaselines({words[0], "   ", words[2]}, true, true);
    ASSERT_EQ(spaced.size(), 3u);
    EXPECT_NEAR(double(spaced[1] - spaced[0]), bottom[0] + double(plain_upper), 8.0);
    EXPECT_NEAR(double(spaced[2] - spaced[1]), double(plain_pitch - plain_upper) + top[2], 8.0);
}

// What a piece gives the line beside its glyphs: its text to the core's
// collected text on a line's context (not a list symbol's), and its style as
// the box's drawing when the style has a background to paint.
TEST(TextRunOutput, APieceHandsOnItsTextAndItsBackground) {
    PaginationContextCore core;
    PaginationContext context(core);
    stream_test::CallLog log;
    PromiseStream stream(&log, &context);
    std::string collected;
    core.mp_collected_text = &collected;
    SimpleTextStyle plain;
    SimpleTextStyle highlighted;
    highlighted.SetTextBackgroundColor(0xFFFFFF00u);
    struct Case {
        const char* name;
        const char* text;
        bool line_flag;
        bool list_symbol;
        const SimpleTextStyle* style;
        const char* collected_after;
        bool drawable;
    } cases[] = {
        {"on a line", "ab", true, false, &plain, "ab", false},
        {"a list symbol", "1.", true, true, &plain, "ab", false},
        {"outside a line", "cd", false, false, &plain, "ab", false},
        {"highlighted", "ef", true, false, &highlighted, "abef", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.m_flags[0] = context.m_flags[1] = c.line_flag ? 0x40u : 0u;
        ResultBox box;
        box.InitRoot(stream, &log);
        TextRunPiece piece;
        piece.m_text = c.text;
        piece.m_glyphs = {FT::ShapedGlyph{0, 0, 5, 100, UInt32(c.text[0]), 1},
                          FT::ShapedGlyph{100, 0, 6, 150, UInt32(c.text[1]), 1}};
        TextRunOutputSource run;
        run.m_list_symbol = c.list_symbol;
        run.m_style = c.style;
        EXPECT_TRUE(EmitTextRun(run, piece, context, box));
        EXPECT_EQ(collected, c.collected_after);
        EXPECT_EQ(box.m_drawable, c.drawable ? static_cast<const iDrawableBox*>(c.style) : nullptr);
        box.m_drawable = nullptr;
        box.FinalizeContent();
        box.ReleaseContent();
    }
}

// Glyphs the face cannot load (an index past its glyphs) give no ink: the
// precise sides then take the face's line, as text without ink does, and
// never stay at the 0 the run left them.
TEST(TextRunOutput, GlyphsTheFaceCannotLoadTakeTheFacesLine) {
    const LayoutFontData data = BuiltInFontData();
    if (data.m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    support::ScratchDir dir("kzr-text-ink");
    FT::FreeTypeLibrary library(UString(dir.Path().string(), UString::e_utf8), nullptr);
    SimpleFlowDocument document;
    PaginationSettings settings;
    settings.SetFontData(data);
    settings.m_font_library = &library;
    PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, settings);
    core.Fonts();
    ASSERT_NE(core.m_text.fonts, nullptr);
    PaginationContext context(core);
    SimpleTextStyle style;
    style.SetFontFace("Liberation Serif");
    style.SetFontSize(kInkSize);
    style.SetUsePreciseAscender(true);
    style.SetUsePreciseDescender(true);
    core.m_text.fonts->SetCurrentTextStyle(style, false);
    FT::FreeTypeFace* face = core.m_text.fonts->CurrentFace();
    ASSERT_NE(face, nullptr);
    const LineMetrics line = GetLineMetrics(context);
    const UInt8 down = context.m_flow_side & 3, up = (down + 2) & 3;

    const FT::ShapedGlyph x{0, 0, face->GetGlyphIndex('x'), 100, 'x', 1};
    const FT::ShapedGlyph missing{100, 0, 0xFFFFFFu, 100, 'y', 1};
    EXPECT_THROW(MeasureTextInk(*face, &missing, 1, true, core.m_face_scale), FT::FreeTypeException);

    BoxExtent inked;
    RaiseToTextInk(context, style, &x, 1, inked);
    EXPECT_GT(inked.m_extent[up], 0);
    EXPECT_LT(inked.m_extent[up], line.above);
    EXPECT_EQ(inked.m_extent[down], 0);  // an x sits on the baseline

    const FT::ShapedGlyph both[2] = {x, missing};
    BoxExtent fallback;
    RaiseToTextInk(context, style, both, 2, fallback);
    EXPECT_EQ(fallback.m_extent[up], line.above);
    EXPECT_EQ(fallback.m_extent[down], line.below);
}

}  // namespace
}  // namespace kzr::Layout
