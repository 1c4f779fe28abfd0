// The cascading substitution chain: its look-ups over the sources, the
// history of code points, the printable-ASCII source, the retry of symbol
// codes, vertical writing, the download event, and the builder that installs
// the chain in a PDF font. Sources over real faces are checked against
// FreeType on the installed files; the order of the walks with stub sources.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "FontSupport/SymbolFontCodes.h"
#include "PDF/Font/CascadingFontSubst.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/FontSubst.h"
#include "PDF/Font/FontSubstBase14.h"
#include "PDF/Font/FontSubstPlugins.h"
#include "SDF/Obj.h"
#include "SubstTestSupport.h"

namespace kzr::PDF {
namespace {

using testing::Codepoints;
using testing::RequestFor;

// A source that serves the code points `covers` accepts, with one width and
// one outline for all of them, and counts what it is asked.
class StubSource : public iPlatformFontSubst {
public:
    // The name is kept as a bare pointer, so it must outlive the source; the tests pass string
    // literals.
    explicit StubSource(std::function<bool(UInt32)> covers, const char* name = "Stub")
        : m_covers(std::move(covers)), m_name(name) {}

    UInt32 GetSubstIDNumber() override { return 0; }
    bool InitFontDescriptor(SDF::Obj*) override { return m_describes; }
    SDF::Obj* GetFontDescriptor() override { return nullptr; }
    // The call is counted before the coverage test, so refusals count too. On a refusal `width` is
    // left as the caller had it.
    bool GetGlyphWidth(UInt32 code, bool, Int32& width) override {
        ++width_calls;
        if (!m_covers(code)) return false;
        width = m_width;
        return true;
    }
    // On success the outline is appended to what the vectors hold, without clearing them first.
    // The code and the remaining arguments do not change the shape.
    bool GetGlyphPath(UInt32 code, UInt32, std::vector<UInt8>& ops, std::vector<double>& points, bool,
                      double) override {
        if (!m_covers(code)) {
            // Damage a failing source may leave behind.
            points.push_back(-1);
            return false;
        }
        ops.push_back(1);
        points.insert(points.end(), m_outline.begin(), m_outline.end());
        return true;
    }
    UInt32 GetUnitsPerEm() override { return m_units; }
    Filters::FilterPtr GetFontData() override { return nullptr; }
    // An empty text is covered by any predicate, since `all_of` over nothing is true. A look-up
    // with a null pointer and count 0 therefore succeeds at the first stub asked. The request is
    // recorded before the answer, so `last_find` also shows refused requests.
    bool FindSubstitute(const UInt32* cps, UInt32 count, bool) override {
        ++find_calls;
        last_find.assign(cps, cps + count);
        if (m_always_found) return true;
        return std::all_of(cps, cps + count, m_covers);
    }
    // This answer is independent of `m_always_found`, so a stub can claim a text in
    // `FindSubstitute` and still refuse to draw it.
    bool PrepareToRenderText(const UInt32* cps, UInt32 count) override {
        return !m_never_prepares && std::all_of(cps, cps + count, m_covers);
    }
    void Reset() override { ++reset_calls; }
    StackString128 GetSubstFontName() override {
        StackString128 name;
        name.Write(m_name);
        return name;
    }
    const char* GetName() const override { return m_name; }
    FT::FreeTypeFacePtr GetActiveFace() override { return nullptr; }

    std::function<bool(UInt32)> m_covers;
    const char* m_name;
    Int32 m_width = 500;
    std::vector<double> m_outline = {600, 0, 700, -50};
    // A value of 0 makes the stub a source without a usable em size.
    UInt32 m_units = 1000;
    // The answer `InitFontDescriptor` gives; the descriptor passed in is not touched in either
    // case.
    bool m_describes = true;
    // Makes `FindSubstitute` accept any text, including code points that `m_covers` refuses.
    bool m_always_found = false;
    bool m_never_prepares = false;
    // The counters let a test show that a source was not asked at all, which the answers alone
    // could not tell.
    int width_calls = 0, find_calls = 0, reset_calls = 0;
    std::vector<UInt32> last_find;
};

bool IsAscii(UInt32 c) { return c >= 0x20 && c < 0x7F; }
bool IsCyrillic(UInt32 c) { return c >= 0x400 && c < 0x500; }

// The chain takes ownership. The returned pointer is for looking at the stub and changing its
// settings afterwards, and is valid while the chain holds the source.
StubSource* Add(CascadingFontSubst& chain, std::unique_ptr<StubSource> source) {
    StubSource* raw = source.get();
    chain.AddSource(std::move(source));
    return raw;
}

// The walks over stub sources ------------------------------------------------------

TEST(ChainWalks, ControlCodesHaveNoGlyphAndAskNoSource) {
    CascadingFontSubst chain(RequestFor("x"), nullptr);
    // The stub covers every code point, so the refusals below come from the chain itself.
    StubSource* all = Add(chain, std::make_unique<StubSource>([](UInt32) { return true; }));
    ASSERT_TRUE(chain.FindSubstitute(nullptr, 0, false));
    // The 7 is there to be overwritten: a control code answers false but still sets a width of
    // 1000.
    Int32 width = 7;
    EXPECT_FALSE(chain.GetGlyphWidth(10, false, width));
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(all->width_calls, 0);
    EXPECT_TRUE(chain.GetGathered().empty());
    // Both vectors start with contents to show that the chain empties them, even when it returns
    // before asking a source.
    std::vector<UInt8> ops = {1};
    std::vector<double> points = {1, 2};
    EXPECT_FALSE(chain.GetGlyphPath(5, 0, ops, points, false, 1000));
    EXPECT_TRUE(ops.empty());
    EXPECT_TRUE(points.empty());
}

// A move goes through two requests. The first holds the history followed by the new code point, so
// that one face can serve the text seen so far; if no source covers that, the second holds the new
// code point alone. After either one the history starts empty, without even the code point that
// caused the move.
TEST(ChainWalks, AFailedCodePointMovesOnWithTheHistoryElseAlone) {
    // Covering the history with the new code point is preferred.
    {
        CascadingFontSubst chain(RequestFor("x"), nullptr);
        StubSource* latin = Add(chain, std::make_unique<StubSource>(IsAscii));
        StubSource* wide = Add(chain, std::make_unique<StubSource>([](UInt32 c) { return IsAscii(c) || IsCyrillic(c); }));
        wide->m_width = 640;
        const std::vector<UInt32> ab = Codepoints("ab");
        ASSERT_TRUE(chain.FindSubstitute(ab.data(), 2, false));
        EXPECT_EQ(chain.GetCurrentSource(), latin);
        Int32 width = 0;
        ASSERT_TRUE(chain.GetGlyphWidth('a', false, width));
        ASSERT_TRUE(chain.GetGlyphWidth('a', false, width));  // recorded once
        ASSERT_TRUE(chain.GetGlyphWidth('b', false, width));
        EXPECT_EQ(chain.GetGathered().size(), 2u);
        ASSERT_TRUE(chain.GetGlyphWidth(0x416, false, width));
        EXPECT_EQ(width, 640);
        EXPECT_EQ(chain.GetCurrentSource(), wide);
        // The request keeps the order in which the code points were first asked for, with the new
        // one last. The repeated 'a' appears once.
        EXPECT_EQ(wide->last_find, (std::vector<UInt32>{'a', 'b', 0x416}));
        EXPECT_TRUE(chain.GetGathered().empty());
    }
    // When no source covers the history with it, one that covers it alone.
    {
        CascadingFontSubst chain(RequestFor("x"), nullptr);
        Add(chain, std::make_unique<StubSource>(IsAscii));
        // Neither stub covers both 'a' and U+0416, so the request with the history fails at both
        // of them.
        StubSource* cyrillic = Add(chain, std::make_unique<StubSource>(IsCyrillic));
        ASSERT_TRUE(chain.FindSubstitute(nullptr, 0, false));
        Int32 width = 0;
        ASSERT_TRUE(chain.GetGlyphWidth('a', false, width));
        ASSERT_TRUE(chain.GetGlyphWidth(0x416, false, width));
        EXPECT_EQ(chain.GetCurrentSource(), cyrillic);
        // `last_find` holds the latest request, so a single code point here shows that the one
        // without the history came last.
        EXPECT_EQ(cyrillic->last_find, (std::vector<UInt32>{0x416}));
        EXPECT_TRUE(chain.GetGathered().empty());
    }
}

// A failed look-up does not leave the chain without a source: the Latin stub stays in use, though
// both stubs have been reset. Text it covers can still be served, and a later look-up is free to
// find another source.
TEST(ChainWalks, AFailedLookUpResetsTheChainAndKeepsTheSourceInUse) {
    CascadingFontSubst chain(RequestFor("x"), nullptr);
    StubSource* latin = Add(chain, std::make_unique<StubSource>(IsAscii));
    StubSource* cyrillic = Add(chain, std::make_unique<StubSource>(IsCyrillic));
    const std::vector<UInt32> ab = Codepoints("ab");
    ASSERT_TRUE(chain.FindSubstitute(ab.data(), 2, false));
    // The number is kept to compare with the one after the next successful look-up. It has to
    // grow, so that a holder of the old number can see that the substitute changed.
    const UInt32 id = chain.GetSubstIDNumber();
    EXPECT_GT(id, 0u);
    const UInt32 han = 0x4E00;
    EXPECT_FALSE(chain.FindSubstitute(&han, 1, false));
    EXPECT_EQ(chain.GetCurrentSource(), latin);
    EXPECT_EQ(latin->reset_calls, 1);
    EXPECT_EQ(cyrillic->reset_calls, 1);
    // A code point no source has answers false, with the width as left.
    Int32 width = 0;
    EXPECT_FALSE(chain.GetGlyphWidth(han, false, width));
    std::vector<UInt8> ops;
    std::vector<double> points;
    EXPECT_FALSE(chain.GetGlyphPath(han, 0, ops, points, false, 1000));
    // The stub pushes -1 into `points` before it fails, so an empty vector means the chain cleared
    // up after it.
    EXPECT_TRUE(points.empty()) << "a failing source's leftovers are dropped";
    // A later look-up starts again at the first source and moves the number.
    const UInt32 zhe = 0x416;
    // The Latin stub is asked again and refuses U+0416, then the Cyrillic one accepts.
    ASSERT_TRUE(chain.FindSubstitute(&zhe, 1, false));
    EXPECT_EQ(chain.GetCurrentSource(), cyrillic);
    EXPECT_GT(chain.GetSubstIDNumber(), id);
}

// These stubs accept every look-up and then refuse the width, the outline, the text and the
// descriptor. Each claim gives the chain a reason to go on, so a walk that started again from the
// first source after a claim would not end. With three stubs, the walk also has to pass over more
// than one false claim.
TEST(ChainWalks, SourcesThatAlwaysClaimButNeverServeEndTheWalks) {
    CascadingFontSubst chain(RequestFor("x"), nullptr);
    for (int i = 0; i < 3; ++i) {
        StubSource* liar = Add(chain, std::make_unique<StubSource>([](UInt32) { return false; }));
        liar->m_always_found = true;
        liar->m_never_prepares = true;
        liar->m_describes = false;
        liar->m_units = 0;
    }
    // The look-up itself succeeds, as the first stub claims the text; the refusals come with the
    // calls that need a real answer.
    ASSERT_TRUE(chain.FindSubstitute(nullptr, 0, false));
    const std::vector<UInt32> text = Codepoints("text");
    Int32 width = 0;
    EXPECT_FALSE(chain.GetGlyphWidth('t', false, width));
    EXPECT_FALSE(chain.PrepareToRenderText(text.data(), 4));
    EXPECT_FALSE(chain.InitFontDescriptor(nullptr));
    // With no source reporting an em size the answer is 0, so callers must be ready for 0 before
    // they divide by it.
    EXPECT_EQ(chain.GetUnitsPerEm(), 0u);
    std::vector<UInt8> ops;
    std::vector<double> points;
    EXPECT_FALSE(chain.GetGlyphPath('t', 0, ops, points, false, 1000));
}

// The history is bounded for two kinds of text: many distinct code points, asked for through the
// chain, and a few that keep repeating, appended directly.
TEST(ChainWalks, TheHistoryStaysBounded) {
    CascadingFontSubst chain(RequestFor("x"), nullptr);
    Add(chain, std::make_unique<StubSource>([](UInt32) { return true; }));
    ASSERT_TRUE(chain.FindSubstitute(nullptr, 0, false));
    Int32 width = 0;
    // Starting at 0x20 keeps the loop clear of the low control codes, which have no glyph and
    // would fail the assertion.
    for (UInt32 c = 0x20; c < 0x20 + 3 * kMaxGatheredCodepoints; ++c) ASSERT_TRUE(chain.GetGlyphWidth(c, false, width));
    EXPECT_LE(chain.GetGathered().size(), kMaxGatheredCodepoints);
    // Few distinct code points asked for ever again fold into room.
    CodepointHistory history;
    // There are 26 distinct letters however many are appended, so dropping repeats is enough to
    // make room.
    for (UInt32 i = 0; i < 2 * kMaxGatheredCodepoints; ++i) history.Append('a' + i % 26);
    EXPECT_LE(history.size(), kMaxGatheredCodepoints);
    // The latest code point has to stay at the end even after folding, because it is the one a
    // look-up is currently about.
    EXPECT_EQ(history.back(), 'a' + (2 * kMaxGatheredCodepoints - 1) % 26);
}

// A source without a face and a null pointer are both dropped when they are added. The stub, added
// third, is thus the first source of the chain, and the indexes of `GetSource` count kept sources.
TEST(ChainWalks, UnavailableSourcesAreNotKept) {
    CascadingFontSubst chain(RequestFor("x"), nullptr);
    chain.AddSource(std::make_unique<FontSubstFreetypeAdaptor>(RequestFor("x"), nullptr));  // no face
    chain.AddSource(nullptr);
    StubSource* stub = Add(chain, std::make_unique<StubSource>(IsAscii));
    EXPECT_EQ(chain.GetSourceCount(), 1u);
    // Without a source in use the first is asked, and its answer is final.
    Int32 width = 0;
    // No look-up came first, so the chain has no source in use. The single call counted below
    // shows that the stub was asked once, without a second walk.
    EXPECT_TRUE(chain.GetGlyphWidth('a', false, width));
    EXPECT_EQ(stub->width_calls, 1);
    EXPECT_STREQ(chain.GetSubstFontName().c_str(), "Stub");
    // A chain without sources still answers its calls, with the name "None", no width and an em
    // size of 0.
    CascadingFontSubst empty(RequestFor("x"), nullptr);
    EXPECT_STREQ(empty.GetSubstFontName().c_str(), "None");
    EXPECT_FALSE(empty.GetGlyphWidth('a', false, width));
    EXPECT_EQ(empty.GetUnitsPerEm(), 0u);
}

// Vertical writing -----------------------------------------------------------------

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, UInt32 code) {
    // The assertion leaves this helper when the sizes differ, which keeps the loop from reading
    // past the shorter vector.
    ASSERT_EQ(got.size(), want.size()) << std::hex << code;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << std::hex << code << " " << i;
}

// A failure is reported with EXPECT because ASSERT cannot be used in a function that returns a
// value. After one, the caller gets whatever points there are and has to check the size.
std::vector<double> PathOf(CascadingFontSubst& chain, UInt32 code) {
    std::vector<UInt8> ops;
    std::vector<double> points;
    EXPECT_TRUE(chain.GetGlyphPath(code, 0, ops, points, false, 1000)) << std::hex << code;
    return points;
}

// The direction comes from the font, passed as the flag of `SubstFont`: false gives the vertical
// angle of 270, true gives 0. Both chains get the same square, so differences in the paths come
// from the writing direction and the code point.
TEST(ChainVertical, GlyphsTurnSidewaysButCjkTextStaysUpright) {
    SDF::SDFDoc doc;
    testing::SubstFont vertical_font(testing::NewFontDict(doc, "V"), false);
    testing::SubstFont horizontal_font(testing::NewFontDict(doc, "H"), true);
    CascadingFontSubst vertical(RequestFor("x"), &vertical_font);
    CascadingFontSubst horizontal(RequestFor("x"), &horizontal_font);
    EXPECT_EQ(vertical.GetVerticalAngle(), 270);
    EXPECT_EQ(horizontal.GetVerticalAngle(), 0);
    const std::vector<double> square = {100, -100, 300, -100, 300, -200, 100, -200};
    for (CascadingFontSubst* chain : {&vertical, &horizontal}) {
        // The outline is replaced after the stub has been handed over, which works because the
        // chain holds the same object.
        Add(*chain, std::make_unique<StubSource>([](UInt32) { return true; }))->m_outline = square;
        ASSERT_TRUE(chain->FindSubstitute(nullptr, 0, false));
    }
    // Turned by 270 degrees about (500, -400): (x, y) -> (100 - y, x - 900).
    const std::vector<double> turned = {200, -800, 200, -600, 300, -600, 300, -800};
    // The choice does not follow Unicode blocks: the prolonged sound mark U+30FC is turned, while
    // the letter U+30A2 of the same Katakana block stays upright below. Hangul is turned like
    // Latin and Cyrillic.
    for (UInt32 code : {UInt32{'A'}, UInt32{0x30FC}, UInt32{0x3005}, UInt32{0xAC00}, UInt32{0x0416}}) {
        ExpectNear(PathOf(vertical, code), turned, code);
        EXPECT_EQ(PathOf(horizontal, code), square) << std::hex << code;
    }
    // An ideograph, a Hiragana letter, a full-width digit and a Katakana letter come back exactly
    // as the source gave them, so exact comparison is fine here.
    for (UInt32 code : {UInt32{0x4E00}, UInt32{0x3042}, UInt32{0xFF11}, UInt32{0x30A2}}) {
        EXPECT_EQ(PathOf(vertical, code), square) << std::hex << code;
    }
    // The ideographic comma keeps its shape; its centre (200, -150) is
    // mirrored through the middle of the cell to (800, -650).
    for (UInt32 code : {UInt32{0x3001}, UInt32{0x3002}}) {
        const std::vector<double> moved = PathOf(vertical, code);
        ASSERT_EQ(moved.size(), square.size());
        for (size_t i = 0; i < moved.size(); i += 2) {
            // The mirrored centre is a move for the whole glyph: 2 * 500 - 200 = 800 is 600 to the
            // right, and 2 * -400 + 150 = -650 is 500 down. Corner (100, -100) goes to (700,
            // -600), and since all the points move alike the shape is not flipped.
            EXPECT_NEAR(moved[i], square[i] + 600, 1e-9);
            EXPECT_NEAR(moved[i + 1], square[i + 1] - 500, 1e-9);
        }
    }
}

// The stub's default outline put through the same turn: (600, 0) becomes (100 - 0, 600 - 900) =
// (100, -300), and (700, -50) becomes (100 + 50, 700 - 900) = (150, -200).
TEST(ChainVertical, TheExampleTurn) {
    SDF::SDFDoc doc;
    testing::SubstFont font(testing::NewFontDict(doc, "V"), false);
    CascadingFontSubst chain(RequestFor("x"), &font);
    Add(chain, std::make_unique<StubSource>([](UInt32) { return true; }));  // (600, 0), (700, -50)
    ASSERT_TRUE(chain.FindSubstitute(nullptr, 0, false));
    const std::vector<double> points = PathOf(chain, 'x');
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(points[0], 100, 1e-9);
    EXPECT_NEAR(points[1], -300, 1e-9);
    EXPECT_NEAR(points[2], 150, 1e-9);
    EXPECT_NEAR(points[3], -200, 1e-9);
}

// Events -----------------------------------------------------------------------------

TEST(ChainEvents, OnlyADownloadOfAFontMarksTheChainAndItsNextTextLooksAgain) {
    CascadingFontSubst chain(RequestFor("x"), nullptr);
    StubSource* stub = Add(chain, std::make_unique<StubSource>(IsAscii));
    const std::vector<UInt32> text = Codepoints("hi");
    // The event's name has to contain both "font" and "download". The first two names lack one of
    // the words, and the third shows that case matters, as "Font" does not count.
    for (const char* name : {"font loaded", "download done", "Font download"}) {
        chain.HandleEvent(name);
        EXPECT_FALSE(chain.IsDownloadPending()) << name;
    }
    // Without a source in use and without a pending download, the text is refused and no look-up
    // is started; the zero count of `FindSubstitute` calls shows that.
    EXPECT_FALSE(chain.PrepareToRenderText(text.data(), 2));
    EXPECT_EQ(stub->find_calls, 0);
    iEventSource source;
    source.AddHandler(chain);
    // "webfont" is enough for the word "font", so the words may be parts of longer ones. The event
    // only sets the mark; the new look-up waits for the next text.
    source.RaiseEvent("webfont download finished");
    EXPECT_TRUE(chain.IsDownloadPending());
    // The same text that was refused above now succeeds, because the mark makes the chain look for
    // a source first. The mark is then cleared, so one download causes one new look-up.
    EXPECT_TRUE(chain.PrepareToRenderText(text.data(), 2));
    EXPECT_FALSE(chain.IsDownloadPending());
    EXPECT_EQ(chain.GetCurrentSource(), stub);
}

// The printable-ASCII source needs a face it can share.
TEST(ChainWalks, NoAsciiSourceWithoutAFaceToShare) {
    // The stubs return no active face, whatever they are called, so a name that looks like a
    // system source does not produce an ASCII source either.
    for (const char* name : {"FontSubstWindowsAdaptor", "Stub"}) {
        CascadingFontSubst chain(RequestFor("x"), nullptr);
        Add(chain, std::make_unique<StubSource>([](UInt32) { return true; }, name));
        const std::vector<UInt32> text = Codepoints("Hi");
        ASSERT_TRUE(chain.FindSubstitute(text.data(), 2, false)) << name;
        EXPECT_EQ(chain.GetAsciiSource(), nullptr) << name;
        // Asking for the source explicitly gives the same result as the look-up: nothing, without
        // an error.
        chain.PrepareAsciiSource();
        EXPECT_EQ(chain.GetAsciiSource(), nullptr) << name;
    }
    // With no source in use there is nothing to take a face from, and the call has to cope with
    // that.
    CascadingFontSubst empty(RequestFor("x"), nullptr);
    empty.PrepareAsciiSource();
    EXPECT_EQ(empty.GetAsciiSource(), nullptr);
}

// Chains over real faces -------------------------------------------------------------

class ChainOnFaces : public testing::SubstEnvironment {
protected:
    // Both settings are global and would change the chains of later tests. Clearing them here
    // works even when an assertion has ended the test early, and it removes the pointer to a test
    // provider that was a local of the test body.
    void TearDown() override {
        SetSystemFontSubstMaker(nullptr);
        TestingFontSubst::SetTestSubstitution(nullptr);
    }

    // The system-font source of these tests: DejaVu Sans through a provider.
    static std::unique_ptr<iPlatformFontSubst> MakeDejaVuSource(const FontRequest& request, FontImpl* font) {
        // The provider is static because the sources keep a pointer to it. It is made at the first
        // call and outlives the chains built from it.
        static testing::FileFontProvider provider({testing::kDejaVuSans});
        return std::make_unique<testing::ProviderSource>(request, font, &provider);
    }

    // The fixture owns the document, so it outlives the fonts in the test bodies whose
    // dictionaries belong to it.
    SDF::SDFDoc m_doc;
};

TEST_F(ChainOnFaces, AStandardFontWithoutTextGetsItsStandardFace) {
    testing::SubstFont font(testing::NewFontDict(m_doc, "Times-Bold"));
    // The request as a PostScript name reads: family Times, bold.
    FontRequest request;
    request.SetPostScriptName("Times-Bold");
    ASSERT_EQ(request.GetFamilyName(), StringRef("Times"));
    FT::WebFontProvider& web = FT::GetFreeTypeLibrary()->GetWebFontProvider();
    // The web provider belongs to the shared FreeType library and may already have handlers, so
    // the test compares against this count and not against zero.
    const UInt32 handlers = web.GetHandlerCount();
    ASSERT_TRUE(CreateSubstitutionChain(font, request, nullptr, 0));
    auto* chain = dynamic_cast<CascadingFontSubst*>(font.GetSubstSource());
    ASSERT_NE(chain, nullptr);
    // Without a system-font source: the standard source, then the web one.
    ASSERT_EQ(chain->GetSourceCount(), 2u);
    EXPECT_STREQ(chain->GetSource(0)->GetName(), "FontSubstBase14");
    EXPECT_STREQ(chain->GetSource(1)->GetName(), "FontSubstWeb");
    EXPECT_EQ(chain->GetCurrentSource(), chain->GetSource(0));
    EXPECT_STREQ(GetSubstFontName(font).c_str(), "Times-Bold");
    ASSERT_TRUE(chain->GetActiveFace());
    EXPECT_EQ(chain->GetActiveFace()->GetFamilyName(), StringRef("Nimbus Roman"));
    EXPECT_EQ(chain->GetActiveFace()->GetStyleName(), StringRef("Bold"));
    // The standard face in use can be shared, so the chain has its ASCII source already after the
    // first look-up, though no text was given.
    ASSERT_NE(chain->GetAsciiSource(), nullptr);
    // The font reads its metrics from the substitute's descriptor, which its
    // document keeps; the dictionary is not changed.
    EXPECT_EQ(font.GetSDFObj()->FindObj(SDF::Name("FontDescriptor")), nullptr);
    ASSERT_NE(font.GetDescriptor(), nullptr);
    const std::string path = testing::kUrwType1 + "NimbusRoman-Bold.t1";
    // The ascent can be compared only where the reference face is installed; the rest of the test
    // goes on without it.
    if (testing::FileExists(path)) {
        const testing::ReferenceFace reference(path);
        // The ascender is in the face's own units and the font's ascent in thousandths of an em,
        // hence the scaling and the rounding to a whole number.
        EXPECT_EQ(font.GetAscent(), std::nearbyint(reference.Get()->ascender * 1000.0 / reference.Get()->units_per_EM));
    }
    EXPECT_EQ(web.GetHandlerCount(), handlers + 1);
    // Installing null destroys the chain, and `chain` must not be used after this line. The chain
    // had registered with the web provider, which would otherwise keep a handler that no longer
    // exists.
    font.InstallSubstSource(nullptr, nullptr);
    EXPECT_EQ(web.GetHandlerCount(), handlers) << "a destroyed chain is unlinked";
}

// While a test provider is installed it stands alone after the standard
// faces: neither the system's fonts nor the web's are asked. Removed, it
// serves nothing, and the next chain is the usual one.
TEST_F(ChainOnFaces, ATestProviderStandsInForTheSystemAndWebFonts) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    KZR_REQUIRE_FILE(testing::kDejaVuSerif);
    // A system source is set up as well, so its absence from the first chain is due to the test
    // provider and not to a missing maker.
    SetSystemFontSubstMaker(&MakeDejaVuSource);
    // The test provider has the serif face and the system source the sans one, so the substitute's
    // name tells which of them answered.
    testing::FileFontProvider provider({testing::kDejaVuSerif});
    EXPECT_FALSE(TestingFontSubst::HasTestSubstitution());
    // The setter returns the provider it replaces: null here, and this provider when it is removed
    // below.
    EXPECT_EQ(TestingFontSubst::SetTestSubstitution(&provider), nullptr);
    EXPECT_TRUE(TestingFontSubst::HasTestSubstitution());
    EXPECT_EQ(TestingFontSubst::GetTestSubstitution(), &provider);

    FT::WebFontProvider& web = FT::GetFreeTypeLibrary()->GetWebFontProvider();
    const UInt32 handlers = web.GetHandlerCount();
    // The chain of a font without a program, for Cyrillic text.
    const auto chain_for = [](testing::SubstFont& font) {
        // Neither the family nor the Cyrillic text suits the standard source, so the look-up has
        // to go past it to the source under test.
        const UInt32 cyrillic[] = {0x416, 0x44F};
        EXPECT_TRUE(CreateSubstitutionChain(font, RequestFor("Unheard"), cyrillic, 2));
        return dynamic_cast<CascadingFontSubst*>(font.GetSubstSource());
    };
    testing::SubstFont font(testing::NewFontDict(m_doc, "Unheard"));
    CascadingFontSubst* chain = chain_for(font);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->GetSourceCount(), 2u);
    EXPECT_STREQ(chain->GetSource(0)->GetName(), "FontSubstBase14");
    EXPECT_STREQ(chain->GetSource(1)->GetName(), "TestingFontSubst");
    EXPECT_EQ(chain->GetCurrentSource(), chain->GetSource(1));
    EXPECT_STREQ(GetSubstFontName(font).c_str(), "DejaVuSerif");
    EXPECT_EQ(web.GetHandlerCount(), handlers) << "no web source, no handler";

    EXPECT_EQ(TestingFontSubst::SetTestSubstitution(nullptr), &provider);
    EXPECT_FALSE(TestingFontSubst::HasTestSubstitution());
    // The first chain still holds its test source, but the source sees at once that the provider
    // is gone. Removing a provider therefore affects chains that already exist.
    EXPECT_FALSE(chain->GetSource(1)->IsAvailable());
    // The second chain needs a font of its own, since the first font keeps the chain it was given.
    testing::SubstFont later(testing::NewFontDict(m_doc, "Unheard"));
    CascadingFontSubst* usual = chain_for(later);
    ASSERT_NE(usual, nullptr);
    ASSERT_EQ(usual->GetSourceCount(), 3u);
    EXPECT_STREQ(usual->GetSource(1)->GetName(), "ProviderSource");
    EXPECT_STREQ(usual->GetSource(2)->GetName(), "FontSubstWeb");
    EXPECT_STREQ(GetSubstFontName(later).c_str(), "DejaVuSans");
}

// ASCII and other text can come from different faces at the same time. The look-up for "Hello"
// settles the ASCII source on the standard face; the later move to DejaVu Sans changes the source
// in use but not that one, so Latin widths do not change in the middle of a document.
TEST_F(ChainOnFaces, AsciiKeepsItsSourceAfterCyrillicMovesTheChain) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    const std::string helvetica = testing::kUrwType1 + "NimbusSans-Regular.t1";
    KZR_REQUIRE_FILE(helvetica);
    const testing::ReferenceFace nimbus(helvetica);
    const testing::ReferenceFace dejavu(testing::kDejaVuSans);
    // This has to come before the chain is built, as the sources are put together at that point.
    SetSystemFontSubstMaker(&MakeDejaVuSource);
    testing::SubstFont font(testing::NewFontDict(m_doc, "Helvetica"));
    const std::vector<UInt32> hello = Codepoints("Hello");
    ASSERT_TRUE(CreateSubstitutionChain(font, RequestFor("Helvetica"), hello.data(), 5));
    auto* chain = dynamic_cast<CascadingFontSubst*>(font.GetSubstSource());
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->GetSourceCount(), 3u);
    EXPECT_STREQ(chain->GetSource(1)->GetName(), "ProviderSource");
    EXPECT_EQ(chain->GetCurrentSource(), chain->GetSource(0));
    Int32 width = 0;
    ASSERT_TRUE(chain->GetGlyphWidth('H', false, width));
    EXPECT_EQ(width, nimbus.Width('H'));
    // Cyrillic text lies beyond the standard repertoire (the URW programs
    // have the letters, but the standard fonts need not): the text to be
    // drawn moves the chain on.
    const UInt32 cyrillic[] = {0x416, 0x44F};
    // The move is caused by the text to be drawn, not by a width that failed.
    ASSERT_TRUE(chain->PrepareToRenderText(cyrillic, 2));
    EXPECT_EQ(chain->GetCurrentSource(), chain->GetSource(1));
    ASSERT_TRUE(chain->GetGlyphWidth(0x416, false, width));
    EXPECT_EQ(width, dejavu.Width(0x416));
    EXPECT_STREQ(GetSubstFontName(font).c_str(), "DejaVuSans");
    // ASCII still comes from the standard face, Cyrillic from DejaVu Sans.
    for (UInt32 c : Codepoints("Hello, world")) {
        ASSERT_TRUE(chain->GetGlyphWidth(c, false, width));
        EXPECT_EQ(width, nimbus.Width(c)) << c;
        std::vector<UInt8> ops;
        std::vector<double> points;
        ASSERT_TRUE(chain->GetGlyphPath(c, 0, ops, points, false, 5000));
        // The points are compared without scaling, as this face's outlines are already in
        // thousandths of an em.
        EXPECT_EQ(points, nimbus.OutlinePoints(c)) << c;
    }
    std::vector<UInt8> ops;
    std::vector<double> points;
    ASSERT_TRUE(chain->GetGlyphPath(0x44F, 0, ops, points, false, 5000));
    const std::vector<double> design = dejavu.OutlinePoints(0x44F);
    ASSERT_EQ(points.size(), design.size());
    // DejaVu Sans has 2048 units to the em, and the chain delivers thousandths: a coordinate of
    // 1024 comes out as 500.
    for (size_t i = 0; i < points.size(); ++i) EXPECT_DOUBLE_EQ(points[i], design[i] * 1000 / 2048);
    // Going back to ASCII text after the move succeeds as well.
    EXPECT_TRUE(chain->PrepareToRenderText(hello.data(), 5));
}

// Made again on demand, the ASCII source follows the source then in use:
// a fresh standard-font source, or one over the face in use.
TEST_F(ChainOnFaces, TheAsciiSourceIsMadeFromTheSourceInUse) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    const FontRequest request = RequestFor("Helvetica");
    CascadingFontSubst chain(request, nullptr);
    // The order of adding is the order of asking: the standard source at index 0, DejaVu Sans at
    // index 1.
    chain.AddSource(std::make_unique<FontSubstBase14>(request, nullptr));
    chain.AddSource(MakeDejaVuSource(request, nullptr));
    const std::vector<UInt32> hello = Codepoints("Hello");
    ASSERT_TRUE(chain.FindSubstitute(hello.data(), 5, false));
    iPlatformFontSubst* first_ascii = chain.GetAsciiSource();
    ASSERT_NE(first_ascii, nullptr);
    EXPECT_STREQ(first_ascii->GetName(), "FontSubstBase14");
    // The ASCII source is an object of its own. If it were source 0 itself, later look-ups on the
    // chain would change it too.
    EXPECT_NE(first_ascii, chain.GetSource(0));
    // The same standard font: its face is the one in use, not opened again.
    EXPECT_EQ(first_ascii->GetActiveFace(), chain.GetSource(0)->GetActiveFace());
    EXPECT_EQ(first_ascii->GetSubstIDNumber(), 1u);
    const UInt32 cyrillic[] = {0x416};
    // U+0416 is beyond the standard source, so the chain goes on to DejaVu Sans.
    ASSERT_TRUE(chain.Advance(cyrillic, 1, false));
    ASSERT_EQ(chain.GetCurrentSource(), chain.GetSource(1));
    EXPECT_EQ(chain.GetAsciiSource(), first_ascii) << "kept while the chain moves on";
    // The call makes the ASCII source anew from the source now in use, so the pointer is fetched
    // again below and `first_ascii` is not used any more.
    chain.PrepareAsciiSource();
    iPlatformFontSubst* ascii = chain.GetAsciiSource();
    ASSERT_NE(ascii, nullptr);
    EXPECT_STREQ(ascii->GetName(), "FontSubstFreetypeAdaptor");
    // The new source shares the face already in use, so ASCII and Cyrillic now come from the same
    // face.
    EXPECT_EQ(ascii->GetActiveFace(), chain.GetSource(1)->GetActiveFace());
    const testing::ReferenceFace dejavu(testing::kDejaVuSans);
    Int32 width = 0;
    // The width of 'H' follows the new ASCII source, although the standard source is still first
    // in the chain.
    ASSERT_TRUE(chain.GetGlyphWidth('H', false, width));
    EXPECT_EQ(width, dejavu.Width('H'));
}

// The code is looked up as it stands first. When no source has it, the chain asks again for the
// Unicode character that the symbol code stands for, and the caller gets that glyph under the old
// code.
TEST_F(ChainOnFaces, AWingdingsCodeNoSourceHasIsAskedAsTheCharacterItDepicts) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    // The table is tested on its own first, so that a wrong entry is not mistaken for a fault in
    // the chain's second attempt.
    ASSERT_EQ(FT::MapSymbolPUAToUnicode(0xEE22), 0x2702u);
    const testing::ReferenceFace dejavu(testing::kDejaVuSans);
    SetSystemFontSubstMaker(&MakeDejaVuSource);
    testing::SubstFont font(testing::NewFontDict(m_doc, "Wingdings"));
    ASSERT_TRUE(CreateSubstitutionChain(font, RequestFor("Wingdings"), nullptr, 0));
    iPlatformFontSubst* chain = font.GetSubstSource();
    Int32 width = 0;
    ASSERT_TRUE(chain->GetGlyphWidth(0xEE22, false, width));
    EXPECT_EQ(width, dejavu.Width(0x2702));
    std::vector<UInt8> ops;
    std::vector<double> points;
    ASSERT_TRUE(chain->GetGlyphPath(0xEE22, 0, ops, points, false, 5000));
    // Only the number of points is compared, because the chain's outline is scaled to thousandths
    // of an em and the reference is in design units.
    EXPECT_EQ(points.size(), dejavu.OutlinePoints(0x2702).size());
}

// The first font has a chain and is still refused because it is embedded, so having a substitute
// does not help there. The second is not embedded but has no chain.
TEST_F(ChainOnFaces, TheSubstituteNameNeedsAFontWithoutProgramAndWithASource) {
    struct Case {
        bool embedded;
        bool chain;
        const char* message;
    } cases[] = {{true, true, "GetSubstFontName() cannot be used for embedded fonts"},
                 {false, false, "Substitution font is not loaded"}};
    for (const Case& c : cases) {
        testing::SubstFont font(testing::NewFontDict(m_doc, "Courier"), true, c.embedded);
        if (c.chain) ASSERT_TRUE(CreateSubstitutionChain(font, RequestFor("Courier"), nullptr, 0));
        try {
            GetSubstFontName(font);
            // FAIL records the failure and returns from the test without throwing, so the handler
            // below does not catch it.
            FAIL() << c.message;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), c.message);
            // The exception also names the function and file that raised it, and callers can see
            // both.
            EXPECT_STREQ(e.GetFunction(), "GetSubstFontName");
            EXPECT_STREQ(e.GetFileName(), "FontSubst.cpp");
        }
    }
}

// This overload takes no request and derives one from the font. A failed build leaves the font
// without a source, so `GetSubstSource` can be null even after a substitute was decided on.
TEST_F(ChainOnFaces, AFontThatDecidesOnTheChainBuildsItFromItsOwnRequest) {
    const std::string helvetica = testing::kUrwType1 + "NimbusSans-Regular.t1";
    KZR_REQUIRE_FILE(helvetica);
    const testing::ReferenceFace nimbus(helvetica);
    // A standard family by its own name: the first look-up, without text,
    // finds the standard face.
    testing::SubstFont named(testing::NewFontDict(m_doc, "Helvetica"));
    ASSERT_TRUE(CreateSubstitutionChain(named, nullptr, 0));
    auto* chain = dynamic_cast<CascadingFontSubst*>(named.GetSubstSource());
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetCurrentSource(), chain->GetSource(0));
    // The kind is the same for the font below that ends up without a chain, so it does not tell
    // whether there is one; `GetSubstSource` does.
    EXPECT_EQ(named.GetSubstKind(), 2);
    // A family of no standard look, without text: no source answers, no
    // chain is installed, and the font falls back on the standard font of
    // its flags (Helvetica here) and that font's widths.
    testing::SubstFont other(testing::NewFontDict(m_doc, "Frutiger"));
    // Asking for a width is enough to make the font decide on its substitute, so this call has to
    // come before the checks of the result.
    EXPECT_EQ(other.GetSubstGlyphWidth('A'), 667);
    EXPECT_EQ(other.GetSubstKind(), 2);
    EXPECT_EQ(other.GetSubstBase14(), 4);
    EXPECT_EQ(other.GetSubstSource(), nullptr);
    EXPECT_FALSE(CreateSubstitutionChain(other, nullptr, 0));
    // With Latin text the look-alike rule has nothing either; a family that
    // resembles one does.
    const std::vector<UInt32> text = Codepoints("Text");
    EXPECT_FALSE(CreateSubstitutionChain(other, text.data(), 4));
    // "ArialMT" is not a standard name but resembles Helvetica, and with Latin text that is enough
    // for the standard source to accept it.
    testing::SubstFont arial(testing::NewFontDict(m_doc, "ArialMT"));
    ASSERT_TRUE(CreateSubstitutionChain(arial, text.data(), 4));
    EXPECT_STREQ(GetSubstFontName(arial).c_str(), "Helvetica");
    Int32 width = 0;
    ASSERT_TRUE(arial.GetSubstSource()->GetGlyphWidth('T', false, width));
    EXPECT_EQ(width, nimbus.Width('T'));
}

// "Courier New" is served by the standard Courier face because of its likeness, and the font's own
// width calls go through the chain.
TEST_F(ChainOnFaces, TheFontsWidthsComeFromItsChain) {
    const std::string courier = testing::kUrwType1 + "NimbusMonoPS-Regular.t1";
    KZR_REQUIRE_FILE(courier);
    const testing::ReferenceFace reference(courier);
    testing::SubstFont font(testing::NewFontDict(m_doc, "CourierNew"));
    ASSERT_TRUE(CreateSubstitutionChain(font, RequestFor("Courier New"), nullptr, 0));
    EXPECT_EQ(font.GetSubstGlyphWidth('m'), reference.Width('m'));
    // Code 9 is a control code, so this is the chain's default width of 1000 and not a width from
    // the face.
    EXPECT_EQ(font.GetSubstGlyphWidth(9), 1000);
    // The descriptor the chain gave is the font's now.
    EXPECT_EQ(font.InitSubstFontDescriptor(), font.GetDescriptor());
}

}  // namespace
}  // namespace kzr::PDF
