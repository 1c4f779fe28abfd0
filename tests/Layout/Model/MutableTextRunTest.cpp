// Working text runs: the group loop that merges runs that look alike, the
// cut at embedded signals, small capitals, and placement on a line with a
// real face, measured against hb-shape.
#include "Layout/Style/Border.h"
#include "Layout/Model/MutableTextRun.h"

#include <gtest/gtest.h>

#include <functional>

#include <fstream>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/FontsTextState.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Paginate/LayoutFontMetrics.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleField.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TextRunPlacer.h"
#include "Layout/Model/WorkingTextRuns.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamTestLog.h"
#include "Layout/Style/StyledShaping.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Support/Command.h"
#include "Support/HbShape.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

const char* const kRunFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const kRunFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kRunCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

std::string RunReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The chain from `first` as text: runs, signals (kind and bytes), null
// elements; it stops at the first immutable element.
std::string RunChain(iConstElement* first) {
    std::string out;
    for (iConstElement* at = first; at;) {
        iMutableElement* element = at->TryMutable();
        if (!element) {
            out += out.empty() ? "|shared" : " |shared";
            break;
        }
        if (!out.empty()) out += ' ';
        if (auto* run = dynamic_cast<MutableTextRun*>(element)) {
            out += "run:" + std::string(run->Text());
            if (!run->LinkTarget().empty()) out += "@" + run->LinkTarget();
        } else if (auto* signal = dynamic_cast<MutableSignal*>(element)) {
            out += "sig" + std::to_string(signal->GetKind()) + "/" + std::to_string(signal->GetText().size());
        } else if (dynamic_cast<NullElement*>(element)) {
            out += "null";
        } else {
            out += "?";
        }
        at = element->NextElement();
    }
    return out;
}

// The font side of a pagination with one face and the style made current.
class RunTestFonts final : public iTextFontState {
public:
    void SetCurrentTextStyle(const iTextStyle& style, bool) override { m_style = &style; }
    const iTextStyle* CurrentStyle() const override { return m_style; }
    FT::FreeTypeFace* CurrentFace() override { return m_face; }
    bool CurrentFaceOS2(OS2Metrics& out) override {
        out = m_os2;
        return m_has_os2;
    }
    FT::FreeTypeFace* FallbackFace(const iTextStyle&) override { return m_fallback; }
    FT::FreeTypeFace* FallbackFaceFor(const iTextStyle&, UInt32 code_point) override {
        ++m_fallback_asks;
        return m_fallback && m_fallback->HasCodepoint(code_point) ? m_fallback : nullptr;
    }
    int m_fallback_asks = 0;

    FT::FreeTypeFace* m_face = nullptr;
    FT::FreeTypeFace* m_fallback = nullptr;
    const iTextStyle* m_style = nullptr;
    OS2Metrics m_os2;
    bool m_has_os2 = false;
};

class MutableTextRunTest : public ::testing::Test {
protected:
    MutableTextRunTest() {
        m_core.m_pools = &m_pools;
        m_core.m_text.fonts = &m_fonts;
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
    }

    SimpleTextRun* AddRun(const char* text, const StyleHandle& style) {
        return m_paragraph->AddChild<SimpleTextRun>(ChildPosition::End(), style, StringRef(text));
    }
    SimpleTextRun* AddLink(const char* text, const StyleHandle& style, const char* href) {
        return m_paragraph->AddChild<SimpleHyperLinkTextRun>(ChildPosition::End(), style, StringRef(text),
                                                              StringRef(href));
    }
    iParagraphStyle& ParagraphStyle() { return *m_paragraph->GetOrCreateTextStyle()->AsParagraphStyle(); }

    // Loads the test face at 12 pt on the context's 720 dpi; false when the
    // font is missing.
    bool LoadFace() {
        m_face = OpenFace(kRunFont);
        m_fonts.m_face = m_face.get();
        return m_face != nullptr;
    }
    std::unique_ptr<FT::FreeTypeFace> OpenFace(const char* path) {
        const std::string bytes = RunReadFile(path);
        if (bytes.empty()) return nullptr;
        auto data = std::make_shared<FT::FontData>();
        data->Allocate(static_cast<UInt32>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), data->GetData());
        return std::make_unique<FT::FreeTypeFace>(m_library, data, FT::FaceSizeKey(12 * 64, 720));
    }

    SimpleFlowDocument m_document;
    SimpleParagraph* m_paragraph = nullptr;
    StyleHandle m_style = m_document.StyleManager().NewTextStyle();
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
    RunTestFonts m_fonts;
    FT::FreeTypeLibrary m_library{UString(), nullptr};
    std::unique_ptr<FT::FreeTypeFace> m_face;
};

// -- working copies -------------------------------------------------------------

TEST_F(MutableTextRunTest, RunsThatLookAlikeShareOneBufferAndLinksSplitTheGroup) {
    StyleHandle bold = m_document.StyleManager().NewTextStyle();
    bold.TextStyle()->SetBold(true);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> runs;  // text, link (null: none)
        bool bold_middle;
        const char* chain;
    };
    const Case cases[] = {
        {"equal look merges", {{"ab", nullptr}, {"cd", nullptr}, {"ef", nullptr}}, false, "run:abcdef"},
        {"a link in the middle", {{"ab", nullptr}, {"cd", "x"}, {"ef", nullptr}}, false, "run:ab |shared"},
        {"a bold middle run", {{"ab", nullptr}, {"cd", nullptr}, {"ef", nullptr}}, true, "run:ab |shared"},
        {"an empty run joins", {{"ab", nullptr}, {"", "x"}, {"ef", nullptr}}, false, "run:abef"},
        {"equal links merge", {{"ab", "x"}, {"cd", "x"}}, false, "run:abcd@x"},
        // A hidden run joins without a test and gives no text.
        {"a hidden middle run", {{"ab", nullptr}, {"HIDDEN", "x"}, {"ef", nullptr}}, false, "run:abef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        SimpleTextRun* first = nullptr;
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            const StyleHandle& style = c.bold_middle && i == 1 ? bold : m_style;
            SimpleTextRun* run = c.runs[i].second ? AddLink(c.runs[i].first, style, c.runs[i].second)
                                                  : AddRun(c.runs[i].first, style);
            if (std::string(c.runs[i].first) == "HIDDEN") run->SetFlags(ElementFlags::kHidden);
            if (!first) first = run;
        }
        iMutableElement* copy = MutableTextRun::MakeGroup(m_context, nullptr, first);
        EXPECT_EQ(RunChain(copy), c.chain);
    }
}

TEST_F(MutableTextRunTest, TextIsCutAtEmbeddedSignals) {
    struct Case {
        const char* text;
        UInt8 justification;
        const char* chain;
    };
    const Case cases[] = {
        {"a\tb", 0, "run:a sig2/1 run:b"},
        {"a\r\nb", 0, "run:a sig3/2 run:b"},
        {"a\rb", 0, "run:a sig5/1 run:b"},
        {"a\fb", 0, "run:a sig4/1 run:b"},
        {"", 0, "null"},
        {"\t", 0, "sig2/1"},
        // Fully justified: spaces before a break and at the paragraph's end go.
        {"word   \nsecond", 2, "run:word sig3/1 run:second"},
        {"end   ", 2, "run:end"},
        {"end   ", 0, "run:end   "},
        // Bytes that do not decode stay in the text and the walk goes on.
        {"a\xFF\tb", 0, "run:a\xFF sig2/1 run:b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        ParagraphStyle().SetJustification(c.justification);
        SimpleTextRun* run = AddRun(c.text, m_style);
        EXPECT_EQ(RunChain(MutableTextRun::MakeGroup(m_context, nullptr, run)), c.chain);
    }
}

TEST_F(MutableTextRunTest, SmallCapitalsUseAReducedStyleForChangedLetters) {
    struct Case {
        double size;
        double reduced;
    };
    for (const Case c : {Case{11, 9}, Case{10, 8}}) {
        SCOPED_TRACE(c.size);
        StyleHandle caps = m_document.StyleManager().NewTextStyle();
        caps.TextStyle()->SetSmallCaps(true);
        caps.TextStyle()->SetFontSize(c.size);
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        iMutableElement* copy = MutableTextRun::MakeGroup(m_context, nullptr, AddRun("Ab c", caps));
        EXPECT_EQ(RunChain(copy), "run:A run:B C");
        auto* upper = dynamic_cast<MutableTextRun*>(copy);
        ASSERT_NE(upper, nullptr);
        auto* reduced = dynamic_cast<MutableTextRun*>(upper->NextElement());
        ASSERT_NE(reduced, nullptr);
        EXPECT_EQ(upper->GetTextStyle()->GetFontSize(), c.size);
        EXPECT_EQ(reduced->GetTextStyle()->GetFontSize(), c.reduced);
        // The reduced piece keeps the line of its own size.
        EXPECT_EQ(reduced->NominalSize(), c.size);
        EXPECT_EQ(upper->NominalSize(), 0);
    }
}

// Pieces of a text (fallback pieces, small-caps stretches) are built one
// after the other: only the last one ends the paragraph, so only its
// trailing spaces go in a fully justified paragraph, and every fallback
// piece still gets small capitals.
TEST_F(MutableTextRunTest, OnlyTheLastPieceOfATextEndsTheParagraph) {
    std::unique_ptr<FT::FreeTypeFace> fallback = OpenFace(kRunFont);
    if (!fallback) KZR_SKIP_MISSING(kRunFont);
    // The fallback face has Latin letters but not U+2794: pieces of kinds 1, 2, 1.
    const std::string arrow = "\xE2\x9E\x94";
    struct Case {
        const char* name;
        std::string text;
        bool small_caps;
        bool with_fallback;
        const char* chain;
    };
    const Case cases[] = {
        {"fallback pieces", "abc " + arrow + " def  ", false, true, "run:abc  run:\xE2\x9E\x94  run:def"},
        {"small-caps stretches", "Ab Cd  ", true, false, "run:A run:B  run:C run:D"},
        {"small capitals in fallback pieces", "ab " + arrow, true, true, "run:AB  run:\xE2\x9E\x94"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fonts.m_fallback = c.with_fallback ? fallback.get() : nullptr;
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        ParagraphStyle().SetJustification(2);
        StyleHandle style = m_document.StyleManager().NewTextStyle();
        style.TextStyle()->SetSmallCaps(c.small_caps);
        iMutableElement* made = BuildTextElementsFromString(m_context, c.text, nullptr, style.TextStyle(),
                                                            &ParagraphStyle(), nullptr, 0, true);
        EXPECT_EQ(RunChain(made), c.chain);
    }
}

TEST_F(MutableTextRunTest, ContinuationsCarryTheRunAndNoPoolsMeanNoCopy) {
    SimpleTextRun* run = AddLink("linked text", m_style, "https://example.org/");
    auto* copy = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, run));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSource(), run);
    copy->SetCarriedText("carried");
    copy->SetBuilderValue(7);
    auto [clone, nominal] = copy->CloneWithSize(m_context, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Text(), "linked text");
    EXPECT_EQ(clone->LinkTarget(), "https://example.org/");
    EXPECT_EQ(clone->CarriedText(), "carried");
    EXPECT_EQ(clone->BuilderValue(), 7);
    EXPECT_EQ(clone->State().Buffer(), copy->State().Buffer());
    EXPECT_EQ(nominal, 0);

    PaginationContextCore bare;
    PaginationContext bare_context(bare);
    EXPECT_EQ(MutableTextRun::MakeGroup(bare_context, nullptr, run), nullptr);
}

// -- placement on a line ----------------------------------------------------------

// Sums hb-shape's advances of `text` in Liberation Serif at 12 pt, in layout
// units (1/40 pt).
double RunToolWidth(const std::string& text) {
    const support::HbShapeResult r = support::RunHbShape({kRunFont, text, 64000, "-kern,-liga,-clig,-dlig,-hlig,-smcp"});
    if (!r.ok) return -1;
    return double(r.TotalAdvance()) * 12 * 40 / 64000.0;
}

// What each placement put on the line.
class RunTestLine final : public TextRunPlacer {
public:
    bool EmitPlacedText(MutableTextRun& run, PaginationContext&, ResultBox&) override {
        m_lines.emplace_back(run.State().PlacedText());
        Int64 width = 0;
        for (UInt32 i = 0; i < run.State().PlacedGlyphs().size(); ++i) width += run.State().PlacedGlyphs()[i].advance;
        m_widths.push_back(width);
        return true;
    }
    std::vector<std::string> m_lines;
    std::vector<Int64> m_widths;
};

class RunPlacementTest : public MutableTextRunTest {
protected:
    // Places `text` line by line into lines of `room` layout units; the
    // texts of the lines.
    std::vector<std::string> PlaceLines(const char* text, Int32 room, UInt32* flags_of_first = nullptr) {
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, AddRun(text, m_style)));
        RunTestLine line;
        PaginationContext context = m_context;
        context.m_available.m_extent[eRightDir] = room;
        // The bits a line builder sets on the line's axis when a line starts
        // (the first element may overflow).
        context.m_flags[0] = 0x100200u | 0x2u | 0x800u | 0x10000u;
        for (int guard = 0; run && guard < 64; ++guard) {
            ResultBox result;
            run->PlaceOnLine(context, result, &line);
            if (guard == 0 && flags_of_first) *flags_of_first = result.m_flags;
            if (result.m_next != run) break;
            run = dynamic_cast<MutableTextRun*>(run->Clone(m_context, nullptr));
        }
        return line.m_lines;
    }

    // Places a run of `text` once, on a line `room` units long, counting into
    // `record`; with `line_start` the line's axis has the bits a line
    // builder sets when a line starts.
    MutableTextRun* PlaceCounted(const char* text, Int32 room, bool line_start, LineEndRecord& record,
                                 RunTestLine& line, ResultBox& result) {
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, AddRun(text, m_style)));
        EXPECT_NE(run, nullptr);
        if (!run) return nullptr;
        run->SetLineEndRecord(&record);
        PaginationContext context = m_context;
        context.m_available.m_extent[eRightDir] = room;
        if (line_start) context.m_flags[0] = 0x100200u | 0x2u | 0x800u | 0x10000u;
        run->PlaceOnLine(context, result, &line);
        return run;
    }

    // Places a run of `text` on one line `room` units long (no line
    // builder): the calls its block holds, and its extent.
    std::vector<std::string> PlaceOnOneLine(const char* text, Int32 room, BoxExtent* extent = nullptr) {
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, AddRun(text, m_style)));
        EXPECT_NE(run, nullptr);
        NullContentStream down;
        PromiseStream stream{&down, nullptr};
        ResultBox box;
        box.m_stream = &stream;
        box.m_content = stream.NewBlock();
        PaginationContext context = m_context;
        context.m_available.m_extent[eRightDir] = room;
        if (run) run->PlaceOnLine(context, box, nullptr);
        stream_test::CallLog log;
        box.Block().ReplayBuffers(log);
        if (extent) *extent = box.BlockExtent();
        return log.calls;
    }
};

TEST_F(RunPlacementTest, LinesBreakAtWordsWhereHbShapeSaysTheyEnd) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    KZR_REQUIRE_TOOL("hb-shape");
    const double first = RunToolWidth("alpha beta ");
    const double into_third = RunToolWidth("alpha beta gam");
    ASSERT_GT(first, 0);
    // Room ends inside the third word: it goes to the next line whole.
    const Int32 room = static_cast<Int32>((first + into_third) / 2);
    UInt32 flags = 0;
    const std::vector<std::string> lines = PlaceLines("alpha beta gamma delta", room, &flags);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "alpha beta ");
    EXPECT_EQ(lines[1], "gamma delta");
    EXPECT_TRUE(flags & ResultBox::HasWrappedText);
    // The run's own width agrees with the tool's.
    RunTestLine line;
    ResultBox result;
    m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
    auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, AddRun("alpha beta ", m_style)));
    PaginationContext wide = m_context;
    wide.m_available.m_extent[eRightDir] = 100000;
    run->PlaceOnLine(wide, result, &line);
    ASSERT_EQ(line.m_widths.size(), 1u);
    EXPECT_NEAR(double(line.m_widths[0]), first, 8.0);  // hinted advances round to the pixel (4 units)
    EXPECT_FALSE(result.m_flags & ResultBox::HasWrappedText);
    EXPECT_EQ(result.m_next, run->NextElement());
}

// While the line collects, each placed span counts into the line-end
// record; the fit mark is up only after the run's last word went on.
TEST_F(RunPlacementTest, PlacedSpansCountIntoTheLineEndRecordWhileItCollects) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    for (const bool collecting : {false, true}) {
        SCOPED_TRACE(collecting);
        for (const char* text : {"alpha beta  ", "alpha beta"}) {
            SCOPED_TRACE(text);
            LineEndRecord record;
            record.m_collecting = collecting;
            RunTestLine line;
            ResultBox result;
            ASSERT_NE(PlaceCounted(text, 100000, false, record, line, result), nullptr);
            const bool trailing = std::string(text).back() == ' ';
            EXPECT_EQ(record.m_word_count, collecting ? 2 : 0);
            EXPECT_EQ(record.m_trailing_width > 0, collecting && trailing);
            EXPECT_EQ(record.m_space_width_total > record.m_trailing_width, collecting);
            EXPECT_EQ(record.m_fit_mark, !trailing);
        }
    }
}

// A line that ends with a word whose space does not fit, or with the first
// part of a hyphenated word, holds that word and the gap before it, just as
// one whose last space still fits: a justified line spreads its room over
// that gap too.
TEST_F(RunPlacementTest, ALineEndWordCountsTheGapBeforeItWhateverOfItFits) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    KZR_REQUIRE_TOOL("hb-shape");
    m_style.TextStyle()->SetLocale("en-GB");
    m_core.m_text.auto_hyphenation = true;
    const struct {
        const char* text;
        const char* fits;
        const char* first_line;
    } cases[] = {{"alpha beta gamma", "alpha beta", "alpha beta"},
                 {"alpha beta gamma", "alpha beta ", "alpha beta "},
                 {"alpha hyphenation", "alpha hyphena", "alpha hyphen-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fits);
        LineEndRecord record;
        record.m_collecting = true;
        RunTestLine line;
        ResultBox result;
        const Int32 room = static_cast<Int32>(RunToolWidth(c.fits) + 2);
        MutableTextRun* run = PlaceCounted(c.text, room, true, record, line, result);
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(result.m_next, run);
        ASSERT_EQ(line.m_lines.size(), 1u);
        EXPECT_EQ(line.m_lines[0], c.first_line);
        EXPECT_EQ(record.m_word_count, 2);
        EXPECT_EQ(record.m_gap_total, 1);
        EXPECT_EQ(record.m_inner_gap_total, 1);
    }
    m_core.m_text.auto_hyphenation = false;
}

TEST_F(RunPlacementTest, TrailingSpacesThatDoNotFitAreDroppedAndSpacesAloneAreWhite) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    KZR_REQUIRE_TOOL("hb-shape");
    const Int32 word = static_cast<Int32>(RunToolWidth("word") + 2);
    UInt32 flags = 0;
    const std::vector<std::string> lines = PlaceLines("word     ", word, &flags);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 4), "word");
    EXPECT_FALSE(flags & ResultBox::HasWrappedText);

    flags = 0;
    PlaceLines("   ", 100000, &flags);
    EXPECT_TRUE(flags & ResultBox::IsAllWhiteSpace);
}

TEST_F(RunPlacementTest, AWordLongerThanTheLineIsCutOnlyWhenTheLineIsEmpty) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    KZR_REQUIRE_TOOL("hb-shape");
    // Room for about half the word: an empty line takes what fits.
    const Int32 room = static_cast<Int32>(RunToolWidth("incompre"));
    const std::vector<std::string> lines = PlaceLines("incomprehensibilities", room);
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (const std::string& l : lines) joined += l;
    EXPECT_EQ(joined, "incomprehensibilities");
    EXPECT_LE(lines[0].size(), 9u);
}

TEST_F(RunPlacementTest, ASoftHyphenBreaksTheWordWithAHyphen) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    KZR_REQUIRE_TOOL("hb-shape");
    // "abc" + soft hyphen + "defghijklmnop": room for "abc-" and a bit, more
    // than the hyphenation zone (18 pt = 720 units).
    const Int32 room = 1000;
    const double head = RunToolWidth("abc-");
    ASSERT_LT(head, room);
    const std::vector<std::string> lines = PlaceLines("abc\xC2\xAD" "defghijklmnopqrstuvwxyzabcdefghij", room);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "abc-");
}

TEST_F(RunPlacementTest, BytesThatDoNotDecodeAreStillPlacedAndTheLoopEnds) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    // Narrow lines: spaces at line ends go, every other byte is placed once.
    const std::vector<std::string> lines = PlaceLines("ab\xFF\xFE cd \xC3 ef", 400);
    EXPECT_GE(lines.size(), 2u);
    std::string joined;
    for (const std::string& l : lines)
        for (char c : l)
            if (c != ' ') joined += c;
    EXPECT_EQ(joined, "ab\xFF\xFE" "cd\xC3" "ef");
}

TEST_F(RunPlacementTest, TheParagraphMarkPlaceholderWritesNoTextState) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    class StateLine final : public TextRunPlacer {
    public:
        void SetTextState(MutableTextRun&, PaginationContext&, ResultBox&, const iTextStyle&) override { ++m_states; }
        bool EmitPlacedText(MutableTextRun& run, PaginationContext&, ResultBox&) override {
            m_glyphs = run.State().PlacedGlyphs().size();
            return true;
        }
        int m_states = 0;
        UInt32 m_glyphs = 0;
    } line;
    // The paragraph's own mark run (text cuts make a signal of U+FEFF).
    RunTextBufferRef mark = RunTextBuffer::Make("\xEF\xBB\xBF");
    MutableTextRun* run = MutableTextRun::MakeForText(m_context, nullptr, nullptr, m_style.TextStyle(), nullptr,
                                                      mark, mark->Text());
    ASSERT_NE(run, nullptr);
    ResultBox result;
    PaginationContext context = m_context;
    context.m_available.m_extent[eRightDir] = 1000;
    run->PlaceOnLine(context, result, &line);
    EXPECT_EQ(line.m_states, 0);
    EXPECT_EQ(line.m_glyphs, 1u);
    EXPECT_EQ(result.m_next, run->NextElement());
}


TEST_F(RunPlacementTest, DictionaryHyphenationNeedsRoomBeyondTheZone) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    KZR_REQUIRE_TOOL("hb-shape");
    m_style.TextStyle()->SetLocale("en-GB");
    m_core.m_text.auto_hyphenation = true;
    // Room for "hyphena": the last point that fits is after "hyphen".
    const Int32 room = static_cast<Int32>(RunToolWidth("hyphena"));
    ASSERT_GT(room, 720);
    std::vector<std::string> lines = PlaceLines("hyphenation", room);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "hyphen-");
    EXPECT_EQ(lines[1], "ation");
    // Less room than the zone (18 pt): no dictionary point is tried, and an
    // empty line takes as many characters as fit, no hyphen.
    lines = PlaceLines("hyphenation", 600);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_GT(lines[0].size(), 1u);
    EXPECT_LE(RunToolWidth(lines[0]), 600.0);
    EXPECT_GT(RunToolWidth(std::string("hyphenation").substr(0, lines[0].size() + 1)), 600.0);
    std::string joined;
    for (const std::string& line : lines) joined += line;
    EXPECT_EQ(joined, "hyphenation");
    // Without automatic hyphenation the word is not broken at its points.
    m_core.m_text.auto_hyphenation = false;
    lines = PlaceLines("hyphenation", room);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].back(), '-');
}

TEST_F(RunPlacementTest, CjkTextBreaksBetweenIdeographsButNotBeforeAComma) {
    m_face = OpenFace(kRunCjkFont);
    if (!m_face) KZR_SKIP_MISSING(kRunCjkFont);
    m_fonts.m_face = m_face.get();
    // Each ideograph is one em (480 units) wide; room for two and a half.
    // U+4E00 U+4E8C U+3001 U+4E09: the comma may not begin a line, so the
    // break goes before the second ideograph.
    const std::vector<std::string> lines = PlaceLines("\xE4\xB8\x80\xE4\xBA\x8C\xE3\x80\x81\xE4\xB8\x89", 1200);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\xE4\xB8\x80");
    EXPECT_EQ(lines[1].substr(0, 6), "\xE4\xBA\x8C\xE3\x80\x81");
}


// "hyph" then "enation" in a second run of another look, or in a field:
// the word's points lie in the second part, and the look-ahead's choice
// breaks it there.
TEST_F(RunPlacementTest, AWordAcrossTwoRunsIsHyphenatedWhereTheLookAheadChose) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    KZR_REQUIRE_TOOL("hb-shape");
    m_style.TextStyle()->SetLocale("en-GB");
    m_core.m_text.auto_hyphenation = true;
    StyleHandle bold = m_document.StyleManager().NewTextStyle();
    bold.TextStyle()->SetBold(true);
    bold.TextStyle()->SetLocale("en-GB");
    for (const bool field : {false, true}) {
        SCOPED_TRACE(field ? "field" : "run");
        m_core.m_text.pending_hyphen = -1;
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        SimpleTextRun* first_node = AddRun("hyph", m_style);
        iContentElement* second_node = nullptr;
        if (field) {
            auto* f = m_paragraph->AddChild<SimpleField>(ChildPosition::End(), m_style, 0);
            f->SetOwnText(StringRef("enation"));
            second_node = f;
        } else {
            second_node = m_paragraph->AddChild<SimpleTextRun>(ChildPosition::End(), bold, StringRef("enation"));
        }
        auto* first = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, first_node));
        ASSERT_NE(first, nullptr);
        // Not yet a working copy when the first run looks ahead.
        ASSERT_EQ(first->NextElement(), second_node);
        const Int32 room = static_cast<Int32>(RunToolWidth("hyphena"));
        RunTestLine line;
        PaginationContext context = m_context;
        context.m_available.m_extent[eRightDir] = room;
        ResultBox box1;
        first->PlaceOnLine(context, box1, &line);
        ASSERT_EQ(box1.m_next, first->NextElement());  // the first run goes on the line whole
        EXPECT_GE(m_core.m_text.pending_hyphen, 0);
        auto* second = dynamic_cast<MutableTextRun*>(second_node->AsMutable(first, m_context));
        ASSERT_NE(second, nullptr);
        context.m_available.m_extent[eRightDir] = room - first->State().Extent(eRightDir);
        ResultBox box2;
        second->PlaceOnLine(context, box2, &line);
        ASSERT_EQ(line.m_lines.size(), 2u);
        EXPECT_EQ(line.m_lines[0], "hyph");
        // The second part breaks inside itself at a point of the whole word.
        const std::string& part = line.m_lines[1];
        ASSERT_GE(part.size(), 2u);
        EXPECT_EQ(part.back(), '-');
        EXPECT_EQ(std::string("enation").rfind(part.substr(0, part.size() - 1), 0), 0u);
        EXPECT_LT(part.size() - 1, std::string("enation").size());
        EXPECT_TRUE(box2.m_flags & ResultBox::HasWrappedText);
        EXPECT_EQ(m_core.m_text.pending_hyphen, -1);
    }
}

// A field right after a word continues it: the look-ahead measures the
// text the field shows on this page, so the word does not stay behind
// alone when the field does not fit.
TEST_F(RunPlacementTest, AFieldAfterAWordCountsInTheLookAhead) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    KZR_REQUIRE_TOOL("hb-shape");
    m_core.m_display_page_number = 4567;
    struct Case {
        const char* name;
        Int32 kind;
        const char* own;
        const char* room_for;  // the line holds this much
        const char* placed;    // what of "abc" goes on the line
    };
    const Case cases[] = {
        {"own text goes on past the line end", 0, "def", "abcde", ""},
        {"page number goes on past the line end", e_field_page_number, "", "abc45", ""},
        {"own text fits", 0, "def", "abcdefg", "abc"},
        {"field starts with a space", 0, " def", "abcd", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        SimpleTextRun* node = AddRun("abc", m_style);
        auto* field = m_paragraph->AddChild<SimpleField>(ChildPosition::End(), m_style, c.kind);
        field->SetOwnText(StringRef(c.own));
        auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, node));
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->NextElement(), field);
        RunTestLine line;
        PaginationContext context = m_context;
        context.m_available.m_extent[eRightDir] = static_cast<Int32>(RunToolWidth(c.room_for));
        ResultBox box;
        run->PlaceOnLine(context, box, &line);
        std::string placed;
        for (const std::string& l : line.m_lines) placed += l;
        EXPECT_EQ(placed, c.placed);
    }
}

TEST_F(RunPlacementTest, APlacedRunNamesItsStyleAndFaceBeforeItsGlyphs) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    BoxExtent extent;
    const std::vector<std::string> calls = PlaceOnOneLine("ab", 10000, &extent);
    std::vector<std::string> kinds;
    for (const std::string& call : calls) {
        const std::string kind = call.substr(0, call.find(' '));
        if (kind == "SetTextState" || kind == "SetFont" || kind == "AddGlyphs") kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"SetTextState", "SetFont", "AddGlyphs"}));
    // The font names the face (described from it) and the line metrics.
    for (const std::string& call : calls) {
        if (call.rfind("SetFont", 0) != 0) continue;
        EXPECT_NE(call.find("Liberation Serif"), std::string::npos) << call;
        EXPECT_NE(call.find(" face"), std::string::npos) << call;
    }
    EXPECT_GT(extent.m_extent[eRightDir], 0);
}

// A character the current face lacks is shaped with a fallback face; its
// glyph id is no glyph of the current face's font, so the run goes out under
// a font without a face (written by its characters) and the current face is
// named again after it. A run of the face's own glyphs keeps the face.
TEST_F(RunPlacementTest, FallbackGlyphsGoOutUnderAFontWithoutFace) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    std::unique_ptr<FT::FreeTypeFace> fallback = OpenFace(kRunFallbackFont);
    if (!fallback) KZR_SKIP_MISSING(kRunFallbackFont);
    m_fonts.m_fallback = fallback.get();
    const auto fonts_of = [&](const char* text) {
        std::vector<std::string> calls;
        for (const std::string& call : PlaceOnOneLine(text, 20000)) {
            if (call.rfind("SetFont", 0) == 0)
                calls.push_back(call.find(" noface") != std::string::npos ? "SetFont noface" : "SetFont face");
            else if (call.rfind("AddGlyphs", 0) == 0)
                calls.push_back("AddGlyphs");
        }
        return calls;
    };
    EXPECT_EQ(fonts_of("ab\xE2\x98\x80" "cd"),
              (std::vector<std::string>{"SetFont face", "SetFont noface", "AddGlyphs", "SetFont face"}));
    EXPECT_EQ(fonts_of("abcd"), (std::vector<std::string>{"SetFont face", "AddGlyphs"}));
}

TEST_F(RunPlacementTest, ABorderedRunInLayoutMode1TakesItsBorderOnBothSides) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    SimpleBorder border;
    border.SetThickness(40);
    border.SetStyle(1);  // drawn three times its thickness wide
    border.SetColor(0xFF0000FFu);
    const StyleHandle boxed = m_document.StyleManager().NewTextStyle();
    m_document.StyleManager().GetTextStyle(boxed.GetIndex())->SetTextBorder(border);
    // The block's extent of "ab" in `style`, in `mode`.
    auto extent = [&](const StyleHandle& style, bool mode1) {
        m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
        auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, AddRun("ab", style)));
        NullContentStream down;
        PromiseStream stream{&down, nullptr};
        ResultBox box;
        box.m_stream = &stream;
        box.m_content = stream.NewBlock();
        if (mode1) m_document.BeginLayoutMode1();
        else m_document.EndLayoutMode1();
        m_core.m_document = &m_document;
        PaginationContext context = m_context;
        context.m_available.m_extent[eRightDir] = 10000;
        run->PlaceOnLine(context, box, nullptr);
        m_core.m_document = nullptr;
        return box.BlockExtent();
    };
    const Int32 plain = extent(m_style, true).m_extent[eRightDir];
    ASSERT_GT(plain, 0);
    EXPECT_EQ(extent(boxed, true).m_extent[eRightDir], plain + 2 * 120);
    // Other layout modes draw the border without making room for it.
    EXPECT_EQ(extent(boxed, false).m_extent[eRightDir], plain);

    // Above and below the baseline: a precise side takes only the ink of the glyphs placed ("ab": less
    // than the face's line ascent and descent), and a bordered run in layout mode 1 makes room for its
    // border's outer extent (thickness plus offset) on both sides.
    auto sides = [&](const std::function<void(iTextStyle&)>& set, bool mode1) {
        const StyleHandle style = m_document.StyleManager().NewTextStyle();
        iTextStyle& text = *m_document.StyleManager().GetTextStyle(style.GetIndex());
        text.CopyFrom(*m_style.TextStyle());
        if (set) set(text);
        const BoxExtent e = extent(style, mode1);
        return std::pair{e.m_extent[eUpDir], e.m_extent[eDownDir]};
    };
    const auto plain0 = sides(nullptr, false);
    const auto plain1 = sides(nullptr, true);
    ASSERT_GT(plain0.first, 0);
    ASSERT_GT(plain0.second, 0);
    const auto ink = sides(
        [](iTextStyle& t) {
            t.SetUsePreciseAscender(true);
            t.SetUsePreciseDescender(true);
        },
        false);
    EXPECT_LT(ink.first, plain0.first);
    EXPECT_LT(ink.second, plain0.second);
    SimpleBorder offset_border;
    offset_border.SetThickness(40);
    offset_border.SetOffset(20);
    offset_border.SetColor(0xFF0000FFu);
    const auto bordered = [&offset_border](iTextStyle& t) { t.SetTextBorder(offset_border); };
    struct Case {
        const char* name;
        std::function<void(iTextStyle&)> set;
        bool mode1;
        std::pair<Int32, Int32> expected;
    } cases[] = {
        {"precise ascender", [](iTextStyle& t) { t.SetUsePreciseAscender(true); }, false, {ink.first, plain0.second}},
        {"precise descender", [](iTextStyle& t) { t.SetUsePreciseDescender(true); }, false, {plain0.first, ink.second}},
        {"border, mode 1", bordered, true, {plain1.first + 60, plain1.second + 60}},
        {"border, mode 0", bordered, false, plain0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sides(c.set, c.mode1), c.expected);
    }
}

TEST_F(RunPlacementTest, WithoutAFaceARunIsPassedOverNotHeldOnTheLine) {
    // No face at all: nothing can be drawn, and the run must not come back
    // line after line.
    m_fonts.m_face = nullptr;
    m_paragraph = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
    auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, AddRun("two words", m_style)));
    ASSERT_NE(run, nullptr);
    PaginationContext context = m_context;
    context.m_available.m_extent[eRightDir] = 100;
    ResultBox box;
    run->PlaceOnLine(context, box, nullptr);
    EXPECT_EQ(box.m_next, run->NextElement());
    EXPECT_FALSE(box.m_flags & ResultBox::HasWrappedText);
}

// -- measures ---------------------------------------------------------------------

TEST_F(MutableTextRunTest, RemainingExtentGivesTheFittingLineItsAllowance) {
    auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, AddRun("x", m_style)));
    ASSERT_NE(run, nullptr);
    PaginationContext context = m_context;
    context.m_available.m_extent[eRightDir] = 900;
    context.m_available.m_extent[eLeftDir] = 100;
    EXPECT_EQ(run->RemainingExtent(context, 50), 1000);
    // A line being fitted word by word in layout mode 1 from level 15 on.
    LineEndRecord record;
    record.m_collecting = true;
    record.m_trailing_width = 30;
    record.m_space_width_total = 400;
    run->SetLineEndRecord(&record);
    m_document.BeginLayoutMode1();
    m_core.m_document = &m_document;
    m_core.m_text.mode_level = 15;
    EXPECT_EQ(run->RemainingExtent(context, 270), 1000 + 100);  // min(300 / 3, 400 / 4)
    record.m_fit_mark = true;
    EXPECT_EQ(run->RemainingExtent(context, 270), 270);
    record.m_suspended = true;
    EXPECT_EQ(run->RemainingExtent(context, 270), 1000);
    m_core.m_document = nullptr;
}

// New text takes the East-Asian punctuation classes only on a line that
// breaks East-Asian text, and only with the document's option on.
TEST_F(MutableTextRunTest, SetTextTakesEastAsianClassesFromTheLineAndTheOption) {
    const struct {
        bool record, east_asian_line, option, classes;
    } rows[] = {{true, true, true, true},
                {true, true, false, false},
                {true, false, true, false},
                {false, false, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.record << row.east_asian_line << row.option);
        m_core.m_text.east_asian_punctuation = row.option;
        auto* run = dynamic_cast<MutableTextRun*>(MutableTextRun::MakeGroup(m_context, nullptr, AddRun("x", m_style)));
        ASSERT_NE(run, nullptr);
        LineEndRecord record;
        record.m_east_asian = row.east_asian_line;
        if (row.record) run->SetLineEndRecord(&record);
        run->SetText("\xE3\x80\x8C\xE4\xB8\x80\xE3\x80\x8D", false);
        EXPECT_EQ(run->State().EastAsian(), row.classes);
        run->SetLineEndRecord(nullptr);
    }
    m_core.m_text.east_asian_punctuation = false;
}

// -- shaping and metrics through the context -------------------------------------

TEST_F(MutableTextRunTest, ShapingThroughTheContextUsesItsFaceDirectionAndPlaceholder) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    const iTextStyle& style = *m_style.TextStyle();
    // The paragraph mark: one record, the core's own, read as neutral.
    const ShapedText mark = ShapeText(m_context, "\xEF\xBB\xBF", nullptr, style, false);
    EXPECT_EQ(mark.count, 1u);
    EXPECT_EQ(mark.glyphs, &m_core.m_text.shaping.placeholder);
    EXPECT_EQ(mark.direction, 'N');

    const ShapedText across = ShapeText(m_context, "AV", nullptr, style, false);
    ASSERT_EQ(across.count, 2u);
    const std::vector<GlyphRecord> right(across.glyphs, across.glyphs + across.count);
    // A split span goes on with the last shaping's glyphs.
    ASSERT_EQ(m_core.m_text.last_shaping.size(), 2u);
    EXPECT_EQ(m_core.m_text.last_shaping[1].x, right[1].x);
    // Lines that run down: (x, y) becomes (-y, x).
    PaginationContext down = m_context;
    down.m_cross_side = eDownDir;
    const ShapedText downward = ShapeText(down, "AV", nullptr, style, false);
    ASSERT_EQ(downward.count, 2u);
    EXPECT_EQ(downward.glyphs[1].x, -right[1].y);
    EXPECT_EQ(downward.glyphs[1].y, right[1].x);
    EXPECT_EQ(downward.glyphs[1].advance, right[1].advance);

    // Without a face nothing is shaped and the text counts as uncovered.
    m_fonts.m_face = nullptr;
    const ShapedText none = ShapeText(m_context, "AV", nullptr, style, false);
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(none.uncovered);
    EXPECT_FALSE(ApplyFaceSize(m_context, 640, 640));
}

TEST_F(MutableTextRunTest, TheFaceTakesANewSizeOnlyWhenItDiffers) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    EXPECT_TRUE(ApplyFaceSize(m_context, 10 * 64, 10 * 64));
    EXPECT_EQ(m_face->GetCharSize(), (UInt64(640) << 32) | 640);
    EXPECT_EQ(m_face->GetResolution(), 720u);
    EXPECT_FALSE(ApplyFaceSize(m_context, 10 * 64, 10 * 64));
    // A new resolution alone is taken without a size change.
    m_core.m_resolution = 360;
    EXPECT_FALSE(ApplyFaceSize(m_context, 10 * 64, 10 * 64));
    EXPECT_EQ(m_face->GetResolution(), 360u);
}

TEST_F(MutableTextRunTest, LineMetricsOfTheCurrentFaceFollowItsTables) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    const char* script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1])\n"
        "o = f['OS/2']; h = f['hhea']\n"
        "print(f['head'].unitsPerEm, o.usWinAscent, o.usWinDescent, o.sTypoAscender, o.sTypoDescender,\n"
        "      o.sTypoLineGap, o.fsSelection, o.ulCodePageRange1, h.ascent, h.descent, h.lineGap)\n";
    const support::CommandResult r = support::RunCommand({support::Python(), "-c", script, kRunFont},
                                                         support::ErrorOutput::e_discard);
    if (!r.ran || r.status != 0) KZR_SKIP_MISSING("python3 fontTools");
    std::istringstream in(r.output);
    long upem = 0, win_a = 0, win_d = 0, typo_a = 0, typo_d = 0, typo_g = 0, fs = 0, cp = 0, hh_a = 0, hh_d = 0,
         hh_g = 0;
    in >> upem >> win_a >> win_d >> typo_a >> typo_d >> typo_g >> fs >> cp >> hh_a >> hh_d >> hh_g;
    ASSERT_GT(upem, 0);
    m_fonts.m_has_os2 = true;
    m_fonts.m_os2.win_ascent = static_cast<UInt16>(win_a);
    m_fonts.m_os2.win_descent = static_cast<UInt16>(win_d);
    m_fonts.m_os2.typo_ascender = static_cast<Int32>(typo_a);
    m_fonts.m_os2.typo_descender = static_cast<Int32>(typo_d);
    m_fonts.m_os2.typo_line_gap = static_cast<Int32>(typo_g);
    m_fonts.m_os2.fs_selection = static_cast<UInt16>(fs);
    m_fonts.m_os2.code_page_range1 = static_cast<UInt32>(cp);
    m_fonts.m_os2.hhea_ascender = static_cast<Int32>(hh_a);
    m_fonts.m_os2.hhea_descender = static_cast<Int32>(hh_d);
    m_fonts.m_os2.hhea_line_gap = static_cast<Int32>(hh_g);
    m_fonts.m_style = m_style.TextStyle();
    const LineMetrics m = GetLineMetrics(m_context);
    // 12 pt is 480 units; FreeType's size metrics round to whole pixels (4 units).
    const double k = 480.0 / upem;
    EXPECT_NEAR(m.ascent, hh_a * k, 4.0);
    EXPECT_NEAR(m.descent, -hh_d * k, 4.0);
    // The Windows pair, with what the hhea line is taller above it.
    const long ascent = win_a + std::max(0L, (hh_a - hh_d + hh_g) - (win_a + win_d));
    EXPECT_EQ(m.above, std::lround(std::nearbyint(ascent * k)));
    EXPECT_EQ(m.below, std::lround(std::nearbyint((ascent + win_d) * k)) - std::lround(std::nearbyint(ascent * k)));
    EXPECT_EQ(m_core.m_text.last_metrics.above, m.above);
    // Without a face: from the style's size.
    m_fonts.m_face = nullptr;
    m_style.TextStyle()->SetFontSize(12);
    const LineMetrics bare = GetLineMetrics(m_context);
    EXPECT_EQ(bare.ascent, 480);
    EXPECT_EQ(bare.descent, 120);
    EXPECT_EQ(bare.above, 528);
    EXPECT_EQ(bare.below, 120);
}


TEST_F(MutableTextRunTest, StyledShapingFallsBackPerSegmentAndKeepsTheLine) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    std::unique_ptr<FT::FreeTypeFace> fallback = OpenFace(kRunFallbackFont);
    if (!fallback) KZR_SKIP_MISSING(kRunFallbackFont);
    const iTextStyle& style = *m_style.TextStyle();
    // Covered text: one shaping with the current face.
    const ShapedText plain = ShapeStyledText(m_context, "abc", style, 0, true, false);
    EXPECT_EQ(plain.count, 3u);
    EXPECT_FALSE(plain.shared);
    EXPECT_EQ(m_fonts.m_fallback_asks, 0);

    // U+2600 is not in the current face: three segments, the middle one from
    // the fallback face, each starting where the glyphs before it end.
    m_fonts.m_fallback = fallback.get();
    const ShapedText mixed = ShapeStyledText(m_context, "ab\xE2\x98\x80" "cd", style, 0, true, false);
    ASSERT_EQ(mixed.count, 5u);
    EXPECT_TRUE(mixed.shared);
    EXPECT_EQ(mixed.glyphs[2].glyph, fallback->GetGlyphIndex(0x2600));
    EXPECT_NE(mixed.glyphs[2].glyph, 0u);
    EXPECT_EQ(mixed.glyphs[2].x, mixed.glyphs[0].advance + mixed.glyphs[1].advance);
    EXPECT_EQ(mixed.glyphs[3].x, mixed.glyphs[2].x + mixed.glyphs[2].advance);
    EXPECT_EQ(mixed.glyphs[3].glyph, m_face->GetGlyphIndex('c'));

    // No face has it: it stays with the segment's face (a missing glyph).
    m_fonts.m_fallback = nullptr;
    const ShapedText missing = ShapeStyledText(m_context, "ab\xE2\x98\x80" "cd", style, 0, true, false);
    ASSERT_EQ(missing.count, 5u);
    EXPECT_EQ(missing.glyphs[2].glyph, 0u);

    // The pen moves the glyphs along the line.
    const ShapedText later = ShapeStyledText(m_context, "abc", style, 400, true, false);
    EXPECT_EQ(later.glyphs[0].x, plain.glyphs[0].x + 400);
}

TEST_F(MutableTextRunTest, BreakMarksAreDashedLinesAroundTheirLabel) {
    stream_test::CallLog log;
    NullContentStream down;
    PromiseStream stream{&down, nullptr};
    ResultBox box;
    box.m_stream = &stream;
    box.m_content = stream.NewBlock();
    EXPECT_EQ(DrawBreakMarker("", m_context, box, 0), 180);
    box.Block().ReplayBuffers(log);
    std::vector<std::string> calls;
    for (const std::string& call : log.calls)
        if (call.rfind("MarkPosition ", 0) != 0) calls.push_back(call);
    const std::vector<std::string> expected = {
        "MoveTo 0 0", "MoveTo 90 0", "SetLineWidth 30", "SetStrokeColor FF000000", "SetLineEndCap 2",
        "SetLineStartCap 2", "SetDash 30 30", "MoveTo -90 -60", "LineTo 90 0", "ClosePath", "MoveTo 0 0",
        "LineTo 90 0", "ClosePath", "MoveTo 0 60"};
    EXPECT_EQ(calls, expected);
    // A minimum wider than the mark widens it.
    ResultBox bare;
    EXPECT_EQ(DrawBreakMarker("", m_context, bare, 10), 400);

    // A label is drawn in the mark's own style: its face is named before its glyphs.
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    ResultBox labelled;
    labelled.m_stream = &stream;
    labelled.m_content = stream.NewBlock();
    EXPECT_GT(DrawBreakMarker("Page", m_context, labelled, 0), 180);
    stream_test::CallLog label_log;
    labelled.Block().ReplayBuffers(label_log);
    std::vector<std::string> kinds;
    for (const std::string& call : label_log.calls) {
        const std::string kind = call.substr(0, call.find(' '));
        if (kind == "SetTextState" || kind == "SetFont" || kind == "AddGlyphs") kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"SetTextState", "SetFont", "AddGlyphs"}));
}


// A break label goes out as a text run of the mark's style laid out in 250 pt of line: its text is there to
// read back with its glyphs, and a label longer than that room keeps only the words that fit, while the
// dashes still span the whole label.
TEST_F(MutableTextRunTest, BreakLabelsAreTextRunsLaidOutInAQuarterOfAThousandPoints) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    std::string long_label;
    for (int i = 0; i < 30; ++i) long_label += "Break ";
    long_label.pop_back();
    struct Case {
        std::string label;
        bool whole;
    };
    const Case cases[] = {{"Page", true}, {long_label, false}};
    NullContentStream down;
    PromiseStream stream{&down, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.substr(0, 12));
        SimpleParagraphStyle mark;
        mark.SetFontFace("Arial");
        mark.SetFontSize(6);
        m_fonts.SetCurrentTextStyle(mark, false);
        const ShapedText shaped = ShapeStyledText(m_context, c.label, mark, 0, true, false);
        const Int32 label_width = TotalAdvance(shaped.glyphs, shaped.count, 1.0);
        ResultBox box;
        box.m_stream = &stream;
        box.m_content = stream.NewBlock();
        EXPECT_EQ(DrawBreakMarker(c.label, m_context, box, 0), 180 + label_width);
        stream_test::CallLog log;
        box.Block().ReplayBuffers(log);
        std::string text;
        std::size_t glyphs = 0;
        Int64 glyph_end = 0;
        for (const std::string& call : log.calls) {
            if (call.rfind("Signal '", 0) == 0) text = call.substr(8, call.size() - 9);
            if (call.rfind("AddGlyphs ", 0) != 0) continue;
            // Records read "[x y glyph advance character bytes]".
            for (std::size_t at = call.find('['); at != std::string::npos; at = call.find('[', at + 1)) {
                long long x = 0, y = 0, id = 0, advance = 0;
                if (std::sscanf(call.c_str() + at, "[%lld %lld %lld %lld", &x, &y, &id, &advance) != 4) continue;
                glyph_end = x + advance;
                ++glyphs;
            }
        }
        if (c.whole) {
            EXPECT_EQ(text, c.label);
            EXPECT_EQ(glyphs, shaped.count);
            EXPECT_EQ(glyph_end, label_width);
        } else {
            EXPECT_LT(glyphs, shaped.count);
            EXPECT_LE(glyph_end, 10000);
            EXPECT_GT(glyph_end, 10000 - 1500);  // cut at the last word that fits, not before
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text, c.label.substr(0, text.size()));
            EXPECT_EQ(text.size(), glyphs);
        }
    }
}

// The pagination's font state as the text placement sees it.
struct RunTestFontState {
    bool SetCurrentTextStyle(const iTextStyle& style, bool = false) {
        m_style = &style;
        return true;
    }
    const iTextStyle* CurrentStyle() const { return m_style; }
    FT::FreeTypeFace* CurrentFaceOrNull() { return m_face; }
    FaceLineValues CurrentFaceValues() { return m_values; }
    FT::FreeTypeFacePtr FallbackFaceFor(const iTextStyle&) { return nullptr; }
    FT::FreeTypeFacePtr SystemFaceFor(const iTextStyle&, UInt32) { return nullptr; }
    const FontRequest& ActiveRequest() const { return m_request; }
    FT::FreeTypeFacePtr CurrentFontFaceForOutput() { return nullptr; }
    Int32 ScriptBaselineShift(double, double) { return 0; }

    FontRequest m_request;
    const iTextStyle* m_style = nullptr;
    FT::FreeTypeFace* m_face = nullptr;
    FaceLineValues m_values;
};

TEST_F(MutableTextRunTest, TheFontStateAnswersThroughItsView) {
    if (!LoadFace()) KZR_SKIP_MISSING(kRunFont);
    RunTestFontState state;
    FontsTextState<RunTestFontState> view(state);
    OS2Metrics os2;
    EXPECT_FALSE(view.CurrentFaceOS2(os2));  // no face yet
    state.m_face = m_face.get();
    state.m_values.has_os2 = true;
    state.m_values.win_ascent = 1825;
    state.m_values.typo_descender = -442;
    state.m_values.has_hhea = true;
    state.m_values.hhea_line_gap = 87;
    ASSERT_TRUE(view.CurrentFaceOS2(os2));
    EXPECT_EQ(os2.win_ascent, 1825);
    EXPECT_EQ(os2.typo_descender, -442);
    EXPECT_EQ(os2.hhea_line_gap, 87);
    view.SetCurrentTextStyle(*m_style.TextStyle(), false);
    EXPECT_EQ(view.CurrentStyle(), m_style.TextStyle());
    EXPECT_EQ(view.CurrentFace(), m_face.get());
    EXPECT_EQ(view.FallbackFace(*m_style.TextStyle()), nullptr);
}

}  // namespace
}  // namespace kzr::Layout
