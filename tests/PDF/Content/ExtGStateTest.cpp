/*
 * Builds a small PDF in memory for each dictionary under test, opens it, applies object 10 to a
 * GStateImpl through ApplyExtGState and reads the state back. Two things are checked throughout:
 * the values the getters return and the change marks, which tell an entry that was ignored from
 * one that set a default value again. The conformance mode travels with the document, so the later
 * tests also look at what the call did to the dictionary itself and to the document's conformance
 * log. The document has to stay open while the state is inspected, as the getters hand out objects
 * that came from it.
 */
#include "PDF/Content/ExtGState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::PDF {
namespace {

using DocPtr = Common::CountedRef<SDF::SDFDoc>;

// Object 10 is the ExtGState under test; 5 a font, 6 a soft mask with its
// group form 7, 8 a soft mask without /G, 9 a transfer function.
DocPtr OpenWithExtGState(const std::string& ext_gstate, UInt32 conformance_mode = 0) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // Widths of its own: the standard-font tables are not loaded here.
    pdf.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 33 /Widths [278 278] >>");
    pdf.Obj(6, "<< /Type /Mask /S /Luminosity /G 7 0 R >>");
    pdf.Obj(7, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >> "
               "/Length LEN >>\nstream\n0 g 0 0 10 10 re f\nendstream");
    pdf.Obj(8, "<< /Type /Mask /S /Alpha >>");
    pdf.Obj(9, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    // Kept as an indirect object of a fixed number, so that ExtGStateOf finds it without walking
    // the page tree.
    pdf.Obj(10, ext_gstate);
    const std::string bytes = pdf.Build("/Root 1 0 R");
    // The mode is a property of the document, not an argument of ApplyExtGState; with the default
    // of 0 nothing is mended, as the conformance tests below show.
    return DocPtr(new SDF::SDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, conformance_mode));
}

SDF::Obj* ExtGStateOf(DocPtr& doc) { return doc->GetObj(10); }

bool HasIssue(DocPtr& doc, UInt32 code) { return SDF::GetConformanceLog(*doc->GetImpl()).HasIssue(code); }

// One entry or a few, their effect on a default state.
struct EntryCase {
    const char* dict;
    // Called after the dictionary was applied to a fresh state, so a mark found by IsChanged can
    // come only from that dictionary.
    std::function<void(GStateImpl&)> check;
};

TEST(ExtGStateTest, EachEntrySetsItsAttribute) {
    const std::vector<EntryCase> cases = {
        {"<< /AIS true >>", [](GStateImpl& g) { EXPECT_TRUE(g.GetAlphaIsShape()); }},
        {"<< /CA 0.4 /ca 0.6 >>",
         [](GStateImpl& g) {
             EXPECT_EQ(g.GetStrokeAlpha(), 0.4);
             EXPECT_EQ(g.GetFillAlpha(), 0.6);
         }},
        {"<< /CA 1.7 /ca -0.2 >>",
         [](GStateImpl& g) {
             // Alphas are clamped to 0..1 rather than refused: 1.7 becomes 1 and -0.2 becomes 0.
             EXPECT_EQ(g.GetStrokeAlpha(), 1.0);
             EXPECT_EQ(g.GetFillAlpha(), 0.0);
         }},
        {"<< /D [[3 2 1] 4] >>",
         [](GStateImpl& g) {
             std::vector<double> d;
             g.GetDashArray(d);
             EXPECT_EQ(d, (std::vector<double>{3, 2, 1}));
             EXPECT_EQ(g.GetDashPhase(), 4.0);
         }},
        {"<< /D [[] 0] >>",
         [](GStateImpl& g) {
             // An empty dash array means a solid line, which is also the default, so the change
             // mark is what proves that the entry was taken.
             EXPECT_TRUE(g.IsChanged(GState::e_dash_pattern));
             // Starts with one element so that a getter that left its argument alone, or appended
             // to it, would fail the check.
             std::vector<double> d{1};
             g.GetDashArray(d);
             EXPECT_TRUE(d.empty());
         }},
        {"<< /D [[3 -1] 0] >>", [](GStateImpl& g) { EXPECT_FALSE(g.IsChanged(GState::e_dash_pattern)); }},
        {"<< /D [[0 0 0 0] 0] >>",
         [](GStateImpl& g) {
             std::vector<double> d;
             g.GetDashArray(d);
             EXPECT_EQ(d, (std::vector<double>(4, 0.0)));
         }},
        {"<< /FL 3 /LW 2.5 /ML 4 /SM 0.02 >>",
         [](GStateImpl& g) {
             EXPECT_EQ(g.GetFlatness(), 3.0);
             EXPECT_EQ(g.GetLineWidth(), 2.5);
             EXPECT_EQ(g.GetMiterLimit(), 4.0);
             EXPECT_EQ(g.GetSmoothness(), 0.02);
         }},
        {"<< /LC 1.9 /LJ -2.7 /OPM 1 >>",
         [](GStateImpl& g) {
             // Numbers are cut toward zero: 1.9 gives 1 and -2.7 gives -2, where rounding down
             // would give -3. The range is not checked either, so a join of -2 reaches the state.
             EXPECT_EQ(g.GetLineCap(), 1);
             EXPECT_EQ(g.GetLineJoin(), -2);
             EXPECT_EQ(g.GetOverprintMode(), 1);
         }},
        // Truncation saturates: no value reaches an undefined conversion.
        {"<< /LC 99999999999999999999 /LJ -99999999999999999999 /OPM 4294967297 >>",
         [](GStateImpl& g) {
             EXPECT_EQ(g.GetLineCap(), std::numeric_limits<int>::max());
             EXPECT_EQ(g.GetLineJoin(), std::numeric_limits<int>::min());
             // 4294967297 is 2^32 + 1, so wrapping to 32 bits would give a plausible 1. The
             // expected 255 equals the low eight bits of the largest int.
             EXPECT_EQ(g.GetOverprintMode(), 0xFF);
         }},
        {"<< /OP true >>",
         [](GStateImpl& g) {
             // /OP alone sets both attributes, stroke and fill.
             EXPECT_TRUE(g.GetStrokeOverprint());
             EXPECT_TRUE(g.GetFillOverprint());
         }},
        {"<< /op false /OP true >>",
         [](GStateImpl& g) {
             // /op decides the fill even though it is written first here: in byte order "OP" comes
             // before "op", so the order in the file does not matter.
             EXPECT_TRUE(g.GetStrokeOverprint());
             EXPECT_FALSE(g.GetFillOverprint());
         }},
        {"<< /op true >>",
         [](GStateImpl& g) {
             // The reverse does not hold: /op leaves the stroke attribute at its default.
             EXPECT_FALSE(g.GetStrokeOverprint());
             EXPECT_TRUE(g.GetFillOverprint());
         }},
        {"<< /RI /Perceptual >>", [](GStateImpl& g) { EXPECT_EQ(g.GetRenderingIntent(), GState::e_perceptual); }},
        {"<< /RI /Foo >>", [](GStateImpl& g) { EXPECT_EQ(g.GetRenderingIntent(), GState::e_other_intent); }},
        {"<< /RI 3 >>", [](GStateImpl& g) { EXPECT_FALSE(g.IsChanged(GState::e_rendering_intent)); }},
        {"<< /SA true /TK false >>",
         [](GStateImpl& g) {
             EXPECT_TRUE(g.GetStrokeAdjustment());
             EXPECT_FALSE(g.GetTextKnockout());
         }},
        {"<< /BM /Multiply >>", [](GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), GState::e_bl_multiply); }},
        {"<< /BM /Foo >>", [](GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), GState::e_bl_compatible); }},
        {"<< /BM [/Foo /Multiply /Screen] >>", [](GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), GState::e_bl_multiply); }},
        {"<< /BM [3 /Screen] >>", [](GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), GState::e_bl_screen); }},
        {"<< /BM [/Foo /Bar] >>", [](GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), GState::e_bl_compatible); }},
        {"<< /BM [] >>", [](GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), GState::e_bl_compatible); }},
        {"<< /BM 5 >>", [](GStateImpl& g) { EXPECT_FALSE(g.IsChanged(GState::e_blend_mode)); }},
        {"<< /HT /Default /BG2 /Default /UCR 9 0 R >>",
         [](GStateImpl& g) {
             // A failed ASSERT inside a lambda leaves just that lambda; it keeps a null from being
             // dereferenced below, and the loop goes on with the next case.
             ASSERT_NE(g.GetHalftone(), nullptr);
             EXPECT_STREQ(g.GetHalftone()->GetName(), "Default");
             ASSERT_NE(g.GetBlackGeneration(), nullptr);
             EXPECT_TRUE(g.GetBlackGeneration()->IsName());
             ASSERT_NE(g.GetUndercolorRemoval(), nullptr);
             EXPECT_TRUE(g.GetUndercolorRemoval()->IsDict());
         }},
        // BG2, TR2 and UCR2 win over their older forms.
        {"<< /BG 9 0 R /BG2 /Default /TR /Identity /TR2 9 0 R /UCR /Identity /UCR2 /Default >>",
         [](GStateImpl& g) {
             // /BG is a dictionary and /BG2 a name, while /TR is a name and /TR2 a dictionary, so
             // the kind of the object shows which of the two was used.
             EXPECT_TRUE(g.GetBlackGeneration()->IsName());
             EXPECT_TRUE(g.GetTransfer()->IsDict());
             EXPECT_TRUE(g.GetUndercolorRemoval()->IsName());
         }},
        {"<< /TR /Default >>", [](GStateImpl& g) { EXPECT_STREQ(g.GetTransfer()->GetName(), "Default"); }},
        {"<< /SMask 5 >>", [](GStateImpl& g) { EXPECT_FALSE(g.IsChanged(GState::e_soft_mask)); }},
        {"<< /Unknown 1 /ca2 3 /lw 7 >>", [](GStateImpl& g) { EXPECT_EQ(g.FirstChanged(), GState::e_null); }},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.dict);
        DocPtr doc = OpenWithExtGState(c.dict);
        GStateImpl gs;
        // The result is 1 also for dictionaries whose entries are ignored, such as /RI 3 or
        // unknown keys, so it does not tell whether anything changed.
        EXPECT_EQ(ApplyExtGState(gs, ExtGStateOf(doc)), 1);
        c.check(gs);
    }
}

TEST(ExtGStateTest, SoftMaskDictionaryTakesTheCTMAndNoneTheIdentity) {
    DocPtr doc = OpenWithExtGState("<< /SMask 6 0 R >>");
    GStateImpl gs;
    // A matrix other than the identity, so that the mask's matrix can be told from an unset one.
    // It must be in place before the call, which records the CTM of that moment.
    gs.Concat(2, 0, 0, 2, 30, 40);
    ApplyExtGState(gs, ExtGStateOf(doc));
    ASSERT_NE(gs.GetSoftMask(), nullptr);
    EXPECT_STREQ(gs.GetSoftMask()->GetSubtype()->GetName(), "Luminosity");
    EXPECT_TRUE(gs.GetSoftMask()->GetGroupForm()->IsStream());
    EXPECT_TRUE(gs.GetSoftMask()->GetGroupDict()->IsDict());
    EXPECT_EQ(gs.GetSoftMaskMatrix(), Common::Matrix2D(2, 0, 0, 2, 30, 40));

    DocPtr none = OpenWithExtGState("<< /SMask /None >>");
    // Applied to the same state on purpose: /None has to remove the mask and matrix left by the
    // first call.
    ApplyExtGState(gs, ExtGStateOf(none));
    EXPECT_EQ(gs.GetSoftMask(), nullptr);
    EXPECT_TRUE(gs.GetSoftMaskMatrix().IsIdentity());

    // A mask without its group form is no soft mask, but it was set.
    DocPtr partial = OpenWithExtGState("<< /SMask 8 0 R >>");
    // The earlier calls already marked the soft mask; without clearing, the next check would pass
    // whatever this call did.
    gs.ClearChangeList();
    ApplyExtGState(gs, ExtGStateOf(partial));
    EXPECT_TRUE(gs.IsChanged(GState::e_soft_mask));
    EXPECT_EQ(gs.GetSoftMask(), nullptr);
    // The CTM is recorded even though no mask results, so a null mask does not imply an identity
    // matrix.
    EXPECT_EQ(gs.GetSoftMaskMatrix(), Common::Matrix2D(2, 0, 0, 2, 30, 40));
}

// Receives the font in place of a builder and leaves the graphics state alone, so the test can see
// whether ApplyExtGState writes the font there itself.
class RecordingSelection : public iFontSelection {
public:
    void SelectFont(const Font& font, double size) override {
        m_font = font;
        m_size = size;
        ++m_calls;
    }
    Font m_font;
    double m_size = 0;
    int m_calls = 0;
};

TEST(ExtGStateTest, FontArraySelectsTheFontThroughTheBuilderOrTheState) {
    DocPtr doc = OpenWithExtGState("<< /Font [5 0 R 14] >>");
    GStateImpl gs;
    ApplyExtGState(gs, ExtGStateOf(doc));
    EXPECT_TRUE(gs.IsChanged(GState::e_font));
    ASSERT_FALSE(gs.GetFont().IsEmpty());
    EXPECT_STREQ(gs.GetFont().GetName(), "Helvetica");
    EXPECT_EQ(gs.GetFontSize(), 14.0);

    GStateImpl other;
    RecordingSelection selection;
    ApplyExtGState(other, ExtGStateOf(doc), &selection);
    EXPECT_EQ(selection.m_calls, 1);
    EXPECT_EQ(selection.m_size, 14.0);
    EXPECT_STREQ(selection.m_font.GetName(), "Helvetica");
    // With a selection given, the font goes to it and not to the state; an implementation that
    // wants the state updated has to do so in SelectFont.
    EXPECT_FALSE(other.IsChanged(GState::e_font));
}

TEST(ExtGStateTest, WrongKindsFailInTheAccessorAfterEarlierEntries) {
    // Keys are visited in byte order: "CA" before "LW".
    const char* cases[] = {
        "<< /CA 0.5 /LW /Thick >>", "<< /CA 0.5 /SA 1 >>",        "<< /CA 0.5 /D [3 0] >>",
        "<< /CA 0.5 /D [[/a] 0] >>", "<< /CA 0.5 /Font [5 0 R] >>", "<< /CA 0.5 /Font 5 0 R >>",
        "<< /CA 0.5 /Font [5 0 R /Big] >>", "<< /CA 0.5 /OP (yes) >>",
    };
    for (const char* dict : cases) {
        SCOPED_TRACE(dict);
        DocPtr doc = OpenWithExtGState(dict);
        GStateImpl gs;
        // These keys throw on a value of the wrong kind, unlike /RI, /BM and /SMask, which skip a
        // number in the table above.
        EXPECT_THROW(ApplyExtGState(gs, ExtGStateOf(doc)), Common::Exception);
        // Nothing is rolled back: the entries visited before the bad one stay applied, so a caller
        // that catches the exception holds a partly changed state.
        EXPECT_EQ(gs.GetStrokeAlpha(), 0.5);
    }
}

TEST(ExtGStateTest, NonFiniteNumbersChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // PDF syntax has no spelling for NaN or infinity, so the file carries zeros and the values are
    // put into the parsed objects afterwards.
    DocPtr doc = OpenWithExtGState("<< /CA 0 /ca 0 /LW 0 /ML 0 /FL 0 /SM 0 /LC 0 /LJ 0 /OPM 0 /D [[1 2] 0] >>");
    SDF::Obj* dict = ExtGStateOf(doc);
    for (const char* key : {"CA", "LW", "FL", "LC", "OPM"}) dict->FindObj(SDF::Name(key))->SetNumber(nan);
    // Negative infinity would clamp to an alpha of 0; the fill alpha expected below is still 1, so
    // the finite test has to come before the clamping.
    for (const char* key : {"ca", "ML", "SM", "LJ"}) dict->FindObj(SDF::Name(key))->SetNumber(-inf);
    // The dash array itself is good here; a bad phase alone makes the whole entry ignored.
    dict->FindObj(SDF::Name("D"))->GetAt(1)->SetNumber(inf);
    GStateImpl gs;
    EXPECT_EQ(ApplyExtGState(gs, dict), 1);
    EXPECT_EQ(gs.FirstChanged(), GState::e_null);
    EXPECT_EQ(gs.GetLineWidth(), 1.0);
    EXPECT_EQ(gs.GetStrokeAlpha(), 1.0);
    EXPECT_EQ(gs.GetFillAlpha(), 1.0);

    // Now the other way round: a NaN among the dashes and a finite phase. The state is still
    // unmarked from the first call, so it can be used again.
    dict->FindObj(SDF::Name("D"))->GetAt(0)->GetAt(0)->SetNumber(nan);
    dict->FindObj(SDF::Name("D"))->GetAt(1)->SetNumber(0);
    ApplyExtGState(gs, dict);
    EXPECT_FALSE(gs.IsChanged(GState::e_dash_pattern));
}

TEST(ExtGStateTest, LongDashArraysAreTakenAsWritten) {
    std::string dashes;
    // Even places hold 2.5 and odd ones 0, so the last of the 5000, at index 4999, is 0. A limit
    // on the length would show in the size or in that element.
    for (int i = 0; i < 5000; ++i) dashes += (i % 2) ? "0 " : "2.5 ";
    DocPtr doc = OpenWithExtGState("<< /D [[" + dashes + "] 7] >>");
    GStateImpl gs;
    ApplyExtGState(gs, ExtGStateOf(doc));
    std::vector<double> got;
    gs.GetDashArray(got);
    ASSERT_EQ(got.size(), 5000u);
    EXPECT_EQ(got[0], 2.5);
    EXPECT_EQ(got[4999], 0.0);
    EXPECT_EQ(gs.GetDashPhase(), 7.0);
}

// Conformance levels of parts 2 to 4 record and mend unknown blend modes;
// every level renames a /TR of /Default.
TEST(ExtGStateConformanceTest, BlendModeNamesAreMendedInPartsTwoToFour) {
    struct Case {
        const char* dict;
        UInt32 mode;
        // The blend mode as a number: 2 is Multiply, 3 is Screen, and 0 results both from an
        // unknown name and from its replacement Normal. The mode does not affect it: /Foo gives 0
        // at each level tried, mended or not.
        int code;
        const char* bm_after;  // the /BM entry's name after, null: still an array
        // In these cases an issue is logged exactly when the entry is rewritten. [/Multiply /Foo]
        // does neither at level 4, since its first name is already known.
        bool issue;
    } cases[] = {
        {"<< /BM /Foo >>", 4, 0, "Normal", true},
        {"<< /BM /Foo >>", 0, 0, "Foo", false},
        {"<< /BM /Foo >>", 1, 0, "Foo", false},
        {"<< /BM /Foo >>", 11, 0, "Normal", true},
        {"<< /BM /Foo >>", 12, 0, "Foo", false},
        {"<< /BM /Screen >>", 4, 3, "Screen", false},
        {"<< /BM [/Foo /Multiply] >>", 4, 2, "Multiply", true},
        {"<< /BM [/Foo /Multiply] >>", 0, 2, nullptr, false},
        {"<< /BM [/Multiply /Foo] >>", 4, 2, nullptr, false},
        {"<< /BM [/Foo /Compatible] >>", 5, 0, "Compatible", true},
        {"<< /BM [/Foo /Bar] >>", 3, 0, "Normal", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dict) + " mode " + std::to_string(c.mode));
        DocPtr doc = OpenWithExtGState(c.dict, c.mode);
        GStateImpl gs;
        ApplyExtGState(gs, ExtGStateOf(doc));
        EXPECT_EQ(gs.GetBlendMode(), c.code);
        // Fetched after the call, so that it is the entry the call left in the dictionary,
        // possibly a name where an array stood.
        SDF::Obj* bm = ExtGStateOf(doc)->FindObj(SDF::Name("BM"));
        ASSERT_NE(bm, nullptr);
        if (c.bm_after) {
            ASSERT_TRUE(bm->IsName());
            EXPECT_STREQ(bm->GetName(), c.bm_after);
        } else {
            EXPECT_TRUE(bm->IsArray());
        }
        EXPECT_EQ(HasIssue(doc, kIssueBlendModeName), c.issue);
    }
}

TEST(ExtGStateConformanceTest, DefaultTransferBecomesBadInAnyLevel) {
    for (UInt32 mode : {0u, 1u, 6u, 11u, 12u}) {
        SCOPED_TRACE(mode);
        DocPtr doc = OpenWithExtGState("<< /TR /Default >>", mode);
        GStateImpl gs;
        ApplyExtGState(gs, ExtGStateOf(doc));
        // Levels 1 to 11 rename, a wider range than for blend modes: level 1 leaves /BM /Foo as it
        // is but still changes /TR. Modes 0 and 12 lie just outside the range.
        const bool checking = mode >= 1 && mode <= 11;
        // Read from the state, not the dictionary: the new name has to reach the graphics state
        // within the same call.
        EXPECT_STREQ(gs.GetTransfer()->GetName(), checking ? "Bad" : "Default");
    }
}

}  // namespace
}  // namespace kzr::PDF
