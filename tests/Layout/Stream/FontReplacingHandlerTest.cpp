// The font-replacing handler in front of a recording target, on installed
// faces (found by fc-match); glyph indexes are checked against fontTools.
#include "Layout/Stream/FontReplacingHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

// Drives the font-replacing handler with font requests and shaped glyph runs and compares what
// arrives at a recording target behind it. A test builds a request and a run, usually over the
// same code points, then calls SetFont before AddGlyphs, because the handler settles on a
// replacement face at the font change and applies it to the glyphs that follow. A provider that
// counts its calls tells a fresh search from a cached answer. The fixture opens one face that
// lacks the chess king and one that has it, and the tests are skipped where the tools or fonts are
// not installed.
constexpr UInt32 kKing = 0x2654;  // in DejaVu Sans, not in Liberation Sans
constexpr UInt32 kMiddle = 0x4E2D;  // in neither

// Only named inside decltype, so it needs no body. Deducing F from the address of SetFont gives
// the type of its third parameter without spelling it here. The pattern matches a non-const member
// function with exactly three parameters; another signature stops the build at this point.
template <class R, class C, class A, class B, class F>
F ReplacingSlotFaceOf(R (C::*)(A, B, F));
using ReplacingSlotFace = decltype(ReplacingSlotFaceOf(&iBasicContentHandler::SetFont));

// Hands over the raw pointer without ownership, so the fixture's own pointer has to stay alive
// while the handler or the recorder may still use the face.
ReplacingSlotFace Slot(const FT::FreeTypeFacePtr& face) { return reinterpret_cast<ReplacingSlotFace>(face.get()); }

// What reaches the target, with the pen followed so that absolute glyph
// positions can be compared.
class ReplacingRecorder : public NullContentStream {
public:
    struct Glyph {
        // Pen plus glyph offset. A run that arrives in pieces, with moves in between, can
        // therefore still be compared with the x values it was built from.
        Int64 abs_x;
        Int32 glyph;
        Int32 character;
        const void* face;
    };
    void MoveTo(Int32 dx, Int32) override {
        m_pen += dx;
        m_log << "move " << dx << ";";
    }
    // The name is copied at the moment of the call, so later changes to the request do not reach
    // the log.
    void SetFont(FontRequest& request, const Int32*, FreeTypeFace* face) override {
        m_face = face;
        m_families.push_back(request.GetFamilyName().ToString());
        m_log << "font " << request.GetFamilyName().ToString() << ";";
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        // One entry per call, not per glyph, so the log shows where the handler cut a run.
        m_log << "glyphs " << glyphs.m_count << ";";
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            m_glyphs.push_back(Glyph{m_pen + g.m_x, g.m_glyph, g.m_character, m_face});
        }
    }
    // 64 bits wide, so adding a glyph offset of INT32_MIN or INT32_MAX to the pen cannot overflow.
    Int64 m_pen = 0;
    const void* m_face = nullptr;
    std::vector<Glyph> m_glyphs;
    std::vector<std::string> m_families;
    std::ostringstream m_log;
};

// Gives the same answer to whatever is asked: m_face, which stays null unless a test sets it and
// then means that nothing was found.
class CountingProvider : public FontSupport::iFontProvider {
public:
    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32, UInt32) override {
        ++m_calls;
        m_saw_exact.push_back(request.HasOption());
        return m_face;
    }
    StringRef GetName() const override { return "CountingProvider"; }
    FT::FreeTypeFacePtr m_face;
    int m_calls = 0;
    std::vector<bool> m_saw_exact;
};

class FontReplacing : public ::testing::Test {
protected:
    void SetUp() override {
        if (!support::HaveTool("fc-match")) KZR_SKIP_MISSING("fc-match (fontconfig)");
        m_library = std::make_unique<FT::FreeTypeLibrary>(UString(), nullptr);
        m_liberation_file = FontFile("Liberation Sans");
        m_dejavu_file = FontFile("DejaVu Sans");
        // Both faces are needed: an empty name covers a failed lookup as well as a different font
        // offered in place of the one asked for.
        if (m_liberation_file.empty() || m_dejavu_file.empty())
            KZR_SKIP_MISSING("Liberation Sans and DejaVu Sans (fonts-liberation2, fonts-dejavu-core)");
        m_liberation = Open(m_liberation_file, "Liberation Sans");
        m_dejavu = Open(m_dejavu_file, "DejaVu Sans");
        ASSERT_NE(m_liberation, nullptr);
        ASSERT_NE(m_dejavu, nullptr);
    }

    static std::string FontFile(const std::string& family) {
        const support::CommandResult r = support::RunCommand({"fc-match", "-f", "%{family}\n%{file}", family});
        const std::vector<std::string> lines = support::OutputLines(r.output);
        // fc-match answers with its closest font even when the family is not installed. Without
        // the check of the family on the first line, the tests would run on some other font and
        // fail for no visible reason.
        if (r.status != 0 || lines.size() != 2 || lines[0].find(family) == std::string::npos) return "";
        return lines[1];
    }
    FT::FreeTypeFacePtr Open(const std::string& file, const char* family) {
        FT::FaceSource source{StringRef(file)};
        FontRequest request;
        request.SetFamilyName(family);
        FT::FontDataPtr data;
        return m_library->GetFace(source, request, FT::kMeasuringSizeKey, data, nullptr);
    }
    static FontRequest Request(const char* family, const std::vector<UInt32>& codes) {
        FontRequest request;
        request.SetFamilyName(family);
        // Sorts a copy, so tests can list characters in text order. {'A', kKing, 'B'} is added as
        // 0x41, 0x42, 0x2654; a repeated character stays in the list twice.
        std::vector<UInt32> sorted(codes);
        std::sort(sorted.begin(), sorted.end());
        request.GetCodepoints().AddCodepoints(sorted.data(), static_cast<UInt32>(sorted.size()));
        return request;
    }
    // A run as the line builder shapes it with the element's face: x from 50
    // in steps of 100, each glyph the element face's own (0 where it has none).
    std::vector<PositionedGlyph> Run(const std::vector<UInt32>& codes) const {
        std::vector<PositionedGlyph> run;
        Int32 x = 50;
        for (UInt32 code : codes) {
            PositionedGlyph g;
            g.m_x = x;
            g.m_y = 3;
            g.m_glyph = static_cast<Int32>(m_liberation->GetGlyphIndex(code));
            g.m_advance = 100;
            g.m_character = static_cast<Int32>(code);
            g.m_byte_count = 1;
            run.push_back(g);
            x += 100;
        }
        return run;
    }
    // fontTools' glyph index of each code point in the font file.
    static std::vector<Int32> FontToolsGlyphs(const std::string& file, const std::vector<UInt32>& codes) {
        std::string list;
        // Leaves a comma after the last number; the script's final "if c" drops the empty piece
        // this makes.
        for (UInt32 code : codes) list += std::to_string(code) + ",";
        const support::CommandResult r = support::RunCommand(
            {support::Python(), "-c",
             "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\ncmap = f.getBestCmap()\n"
             "print(' '.join(str(f.getGlyphID(cmap[int(c)])) if int(c) in cmap else '0' for c in sys.argv[2].split(',') if c))",
             file, list});
        std::vector<Int32> ids;
        std::istringstream in(r.output);
        // Stops at the first thing that is not a number, so a failed script gives a short or empty
        // list. Callers must check the size before indexing.
        for (Int32 id; in >> id;) ids.push_back(id);
        return ids;
    }

    // Declared before the faces so that it is destroyed after them, since members go in reverse
    // order of declaration.
    std::unique_ptr<FT::FreeTypeLibrary> m_library;
    std::string m_liberation_file;
    std::string m_dejavu_file;
    FT::FreeTypeFacePtr m_liberation;
    FT::FreeTypeFacePtr m_dejavu;
    const Int32 m_metrics[3] = {800, -200, 0};
};

TEST_F(FontReplacing, ACoveringFaceGoesOnWithTheRequestedName) {
    struct Case {
        const char* requested;
        const char* handed_on;
    };
    // In the first two rows one of the two names, requested or face family, begins with the other,
    // and the request goes on unchanged. "Foo" has nothing in common with the face, so the face's
    // family is appended to it.
    const Case cases[] = {
        {"Liberation", "Liberation"},
        {"Liberation Sans Narrow", "Liberation Sans Narrow"},
        {"Foo", "FooLiberation Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        ReplacingRecorder target;
        FontReplacingContentStream handler(&target);
        FontRequest request = Request(c.requested, {'A', 'B'});
        handler.SetFont(request, m_metrics, Slot(m_liberation));
        EXPECT_FALSE(handler.IsReplacing());
        const std::vector<PositionedGlyph> run = Run({'A', 'B'});
        handler.AddGlyphs(PositionedGlyphSpan{run.data(), 2});
        // No move and a single glyphs entry: with nothing to replace, the run is not cut up.
        EXPECT_EQ(target.m_log.str(), std::string("font ") + c.handed_on + ";glyphs 2;");
        ASSERT_EQ(target.m_glyphs.size(), 2u);
        EXPECT_EQ(target.m_glyphs[1].abs_x, 150);
        EXPECT_EQ(target.m_glyphs[1].glyph, run[1].m_glyph);
    }
}

// Nothing is dropped and no glyph becomes 0: without any replacement the
// run reaches the target whole, with the element face's own glyphs.
TEST_F(FontReplacing, WithoutAReplacementEveryCharacterGoesOnAsShaped) {
    for (bool replace_all : {false, true}) {
        SCOPED_TRACE(replace_all);
        ReplacingRecorder target;
        FontReplacingContentStream handler(&target);
        handler.SetReplaceAll(replace_all);
        FontRequest request = Request("Liberation Sans", {'A', kKing, 'B'});
        handler.SetFont(request, m_metrics, Slot(m_liberation));
        // The king is not in the element's face, so the handler counts as replacing even though no
        // provider is there to offer a face.
        EXPECT_TRUE(handler.IsReplacing());
        EXPECT_TRUE(handler.IsIncomplete());
        const std::vector<PositionedGlyph> run = Run({'A', kKing, 'B'});
        handler.AddGlyphs(PositionedGlyphSpan{run.data(), 3});
        ASSERT_EQ(target.m_glyphs.size(), 3u);
        for (size_t i = 0; i < run.size(); ++i) {
            EXPECT_EQ(target.m_glyphs[i].character, run[i].m_character);
            EXPECT_EQ(target.m_glyphs[i].glyph, run[i].m_glyph);
            EXPECT_EQ(target.m_glyphs[i].abs_x, run[i].m_x);
            EXPECT_EQ(target.m_glyphs[i].face, Slot(m_liberation));
        }
        // Without this, the comparison above would also pass if the shaped run itself held nothing
        // but zeros.
        EXPECT_NE(target.m_glyphs[0].glyph, 0);
        EXPECT_EQ(target.m_pen, 0);
    }
}

TEST_F(FontReplacing, TheReplacementTakesWhatItCoversTheRestStaysWithTheElementFace) {
    // Asked first because a missing module would otherwise give an empty glyph list and a failure
    // instead of a skip.
    if (support::RunCommand({support::Python(), "-c", "import fontTools"}).status != 0)
        KZR_SKIP_MISSING("fontTools (python3-fonttools)");
    ReplacingRecorder target;
    FontReplacingContentStream handler(&target);
    CountingProvider provider;
    provider.m_face = m_dejavu;
    handler.AddFontProvider(&provider);
    const std::vector<UInt32> codes{'A', kKing, 'B', kMiddle, 'A'};
    FontRequest request = Request("Liberation Sans", codes);
    handler.SetFont(request, m_metrics, Slot(m_liberation));
    // One call is enough when the first, exact search finds a face; a search that finds nothing
    // can take a second.
    EXPECT_EQ(provider.m_calls, 1);
    EXPECT_EQ(provider.m_saw_exact, std::vector<bool>{true});
    EXPECT_EQ(handler.GetReplacementFace(), m_dejavu.get());
    EXPECT_TRUE(handler.IsReplacing());

    const std::vector<PositionedGlyph> run = Run(codes);
    handler.AddGlyphs(PositionedGlyphSpan{run.data(), static_cast<UInt32>(run.size())});
    // The run is cut in three: A, king and B from the replacement, then the character neither face
    // has, then A again. The pen moves once to the first glyph's x, and the rest is relative to
    // that: the fourth glyph, at 350, arrives with offset 300. The closing move of -50 puts the
    // pen back where the caller left it.
    EXPECT_EQ(target.m_log.str(),
              "font Liberation SansDejaVu Sans;move 50;glyphs 3;font Liberation Sans;glyphs 1;"
              "font Liberation SansDejaVu Sans;glyphs 1;move -50;");
    const std::vector<Int32> dejavu = FontToolsGlyphs(m_dejavu_file, {'A', kKing, 'B'});
    ASSERT_EQ(dejavu.size(), 3u);
    ASSERT_EQ(target.m_glyphs.size(), run.size());
    // Index 3 is the character in neither face, so it keeps the glyph it was shaped with; the
    // others take the replacement's own indexes.
    const std::vector<Int32> want_glyphs{dejavu[0], dejavu[1], dejavu[2], run[3].m_glyph, dejavu[0]};
    for (size_t i = 0; i < run.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.m_glyphs[i].glyph, want_glyphs[i]);
        EXPECT_EQ(target.m_glyphs[i].character, run[i].m_character);
        EXPECT_EQ(target.m_glyphs[i].abs_x, run[i].m_x);
        EXPECT_EQ(target.m_glyphs[i].face, i == 3 ? Slot(m_liberation) : Slot(m_dejavu));
    }
    EXPECT_EQ(target.m_pen, 0);

    // The same request again is served from the cache.
    FontRequest again = Request("Liberation Sans", codes);
    handler.SetFont(again, m_metrics, Slot(m_liberation));
    EXPECT_EQ(provider.m_calls, 1);
    EXPECT_EQ(handler.GetReplacementFace(), m_dejavu.get());
}

TEST_F(FontReplacing, RequestsThatFoundNothingAreSearchedAgainOnlyWithAFaceOfTheirOwn) {
    ReplacingRecorder target;
    FontReplacingContentStream handler(&target);
    CountingProvider empty;
    handler.AddFontProvider(&empty);

    // No face at all: asked with the code points, then without; then never again.
    FontRequest faceless = Request("Nowhere", {'A', kKing});
    handler.SetFont(faceless, m_metrics, nullptr);
    // Two calls for one font change, and the repeat below adds none because the request is now
    // marked as tried.
    EXPECT_EQ(empty.m_calls, 2);
    EXPECT_TRUE(handler.WasTried(faceless));
    handler.SetFont(faceless, m_metrics, nullptr);
    EXPECT_EQ(empty.m_calls, 2);
    // Its glyphs still reach the target.
    const std::vector<PositionedGlyph> run = Run({'A', kKing});
    handler.AddGlyphs(PositionedGlyphSpan{run.data(), 2});
    EXPECT_EQ(target.m_glyphs.size(), 2u);

    // A usable face of its own: the search is repeated at every font change.
    FontRequest own = Request("Liberation Sans", {'A', kKing});
    handler.SetFont(own, m_metrics, Slot(m_liberation));
    handler.SetFont(own, m_metrics, Slot(m_liberation));
    // The two calls from before plus one for each of these font changes.
    EXPECT_EQ(empty.m_calls, 4);
    EXPECT_FALSE(handler.WasTried(own));
}

TEST_F(FontReplacing, RecordedPositionsAtTheLimitsDoNotWrap) {
    ReplacingRecorder target;
    FontReplacingContentStream handler(&target);
    FontRequest request = Request("Liberation Sans", {'A', kKing});
    handler.SetFont(request, m_metrics, Slot(m_liberation));
    std::vector<PositionedGlyph> run = Run({'A', kKing, 'A'});
    // The distance between these neighbours is 4294967295, which does not fit in 32 signed bits,
    // so a plain Int32 difference would overflow.
    run[0].m_x = INT32_MIN;
    run[1].m_x = INT32_MAX;
    // A negative value is no code point, yet the glyph must still be passed on.
    run[2].m_character = -5;
    handler.AddGlyphs(PositionedGlyphSpan{run.data(), 3});
    EXPECT_EQ(target.m_glyphs.size(), 3u);
    // An empty run may come with a null pointer, so the count has to be looked at before the data.
    handler.AddGlyphs(PositionedGlyphSpan{nullptr, 0});
}

}  // namespace
}  // namespace kzr::Layout
