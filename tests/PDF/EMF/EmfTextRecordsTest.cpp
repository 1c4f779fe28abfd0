// The font and text records run through the converter: fonts in their
// table slots and the default font made only for text, the glyph-index
// font, the clip a font of clip precision 64 widens, the current position
// text moves, the placement of the glyphs in the content (alignment,
// escapement, advances, the background), text turned into the outlines of
// an open path, and pictures whose numbers are extreme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <uemf.h>
#include <uemf_utf.h>

#include "Common/WarningCapture.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/EMF/EMF_Font.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/SubstTestSupport.h"
#include "EmfTestUtil.h"
#include "UemfRecordBytes.h"

namespace kzr::PDF::EMF {
namespace text_records_test {

using testing::ConverterRun;
using testing::TakeUemfRecord;
using Bytes = std::vector<UInt8>;

// Valid indices run from 0 to 4, and 0 is reserved for the picture itself. Tests use kHandles as
// the first index outside the table.
constexpr UInt32 kHandles = 5;
// The test header's frame is 100 by 50 pixels; fitted into the default
// target box (612 by 792) it is scaled by 6.12 and moved up by 243.
constexpr double kScale = 6.12;
// The scaled picture is 50 * 6.12 = 306 high; centred in 792 it leaves (792 - 306) / 2 = 243 below
// it.
constexpr double kOffsetY = 243;
double OutX(double x) { return kScale * x; }
// The picture's y grows downwards and the page's upwards, so OutY(0) is 549 and OutY(50) is 243.
double OutY(double y) { return 792 - kOffsetY - kScale * y; }

// Values as a LOGFONT stores them: a negative height gives the em size rather than the cell
// height, and the escapement is in tenths of a degree.
struct FontSpec {
    const char* face = "Arial";
    Int32 height = -20;
    Int32 escapement = 0;
    UInt8 underline = 0;
    UInt8 strike_out = 0;
    UInt8 clip_precision = 0;
    UInt8 charset = U_ANSI_CHARSET;
};

// The escapement is passed twice, since the LOGFONT's orientation takes the same value. The
// converted face name is allocated by libuemf and can be freed once logfont_set has copied it into
// the structure.
Bytes FontRecord(UInt32 handle, const FontSpec& f) {
    uint16_t* name = U_Utf8ToUtf16le(f.face, 0, nullptr);
    const U_LOGFONT lf = logfont_set(f.height, 0, f.escapement, f.escapement, 400, 0, f.underline, f.strike_out,
                                     f.charset, U_OUT_DEFAULT_PRECIS, f.clip_precision, U_DEFAULT_QUALITY,
                                     U_DEFAULT_PITCH | U_FF_SWISS, name);
    uint16_t full[U_LF_FULLFACESIZE] = {0};
    uint16_t style[U_LF_FACESIZE] = {0};
    const U_LOGFONT_PANOSE elf = logfont_panose_set(lf, full, style, 0, panose_set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    std::free(name);
    return TakeUemfRecord(U_EMREXTCREATEFONTINDIRECTW_set(handle, reinterpret_cast<const char*>(&elf), nullptr));
}

// The string is only pointed to, so it must live until TextRecord() has been called.
struct TextSpec {
    Int32 x = 10, y = 20;
    const char* utf8 = "ab";
    UInt32 options = 0;
    std::vector<UInt32> dx;  // empty: 10 for each character (libuemf wants some)
    U_RECTL rect = {0, 0, -1, -1};
    UInt32 graphics_mode = U_GM_COMPATIBLE;
};

// Builds the text block first and then the record around it. The converted string and the block
// are allocations of their own and are freed here.
Bytes TextRecord(const TextSpec& t) {
    size_t n = 0;
    uint16_t* text = U_Utf8ToUtf16le(t.utf8, 0, &n);
    std::vector<UInt32> dx = t.dx;
    // With U_ETO_PDY each character has an x and a y advance, so "ab" gets four values of 10
    // instead of two. Advances given by a test must follow the same count.
    if (dx.empty()) dx.assign(t.options & U_ETO_PDY ? 2 * n : n, 10);
    char* emrtext = emrtext_set(point32_set(t.x, t.y), U_NUM_STR(n), 2, text, t.options, t.rect, dx.data());
    std::free(text);
    const U_RECTL bounds = {0, 0, 100, 50};
    Bytes out = TakeUemfRecord(
        U_EMREXTTEXTOUTW_set(bounds, t.graphics_mode, 1, 1, reinterpret_cast<PU_EMRTEXT>(emrtext)));
    std::free(emrtext);
    return out;
}

Bytes Select(UInt32 index) { return TakeUemfRecord(U_EMRSELECTOBJECT_set(index)); }
Bytes Align(UInt32 mode) { return TakeUemfRecord(U_EMRSETTEXTALIGN_set(mode)); }
Bytes BkMode(UInt32 mode) { return TakeUemfRecord(U_EMRSETBKMODE_set(mode)); }
Bytes IntersectClip(Int32 l, Int32 t, Int32 r, Int32 b) {
    return TakeUemfRecord(U_EMRINTERSECTCLIPRECT_set(rectl_set(pointl_set(l, t), pointl_set(r, b))));
}

// The numbers of each "Tm" of the content, in order.
std::vector<std::vector<double>> TextMatrices(const std::string& content) {
    // Each entry holds a, b, c, d, h and v. Unrotated text at the picture's (10, 20) reads "1 0 0
    // 1 61.2 426.6 Tm" when its baseline lies on the reference point.
    std::vector<std::vector<double>> out;
    static const std::regex tm(
        R"(([-\d.e]+)\s+([-\d.e]+)\s+([-\d.e]+)\s+([-\d.e]+)\s+([-\d.e]+)\s+([-\d.e]+)\s*Tm)");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), tm); it != std::sregex_iterator(); ++it) {
        std::vector<double> m;
        for (int i = 1; i <= 6; ++i) m.push_back(std::stod((*it)[i].str()));
        out.push_back(m);
    }
    return out;
}

// The fonts come from the system through the font layer's substitution.
class EmfTextRecords : public PDF::testing::SubstEnvironment {
protected:
    // A failed ASSERT here leaves only this helper, and the test's body goes on. Every picture run
    // through it also gets the check for balanced saves and finite numbers.
    void Run(ConverterRun& run, const std::vector<Bytes>& records) {
        run.Run(testing::PictureOfRecords(records, kHandles));
        ASSERT_FALSE(run.threw) << run.message;
        run.ExpectSoundContent();
    }
    // The index must name an entry of the table, as the pointer is followed unchecked. The
    // reference points into the run's converter and must not outlive it.
    static const EMF_FontPart& Part(const ConverterRun& run, UInt32 index) {
        return run.converter->ObjectTable()->Entry(index)->font;
    }
    static UInt32 DefaultFont(const ConverterRun& run) {
        return run.converter->ObjectTable()->StockIndex(e_stock_default_font);
    }
};

TEST_F(EmfTextRecords, FontRecordsFillTheirSlotsAndBadOnesMakeNoFont) {
    {
        ConverterRun run;
        FontSpec f;
        f.height = -24;
        f.escapement = 900;
        f.underline = 1;
        f.clip_precision = 64;
        Run(run, {FontRecord(2, f), Select(2)});
        const EMF_ObjectEntry* entry = run.converter->ObjectTable()->Entry(2);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, e_emf_font);
        // The sign of the height is dropped, and the escapement goes from 900 tenths of a degree
        // to -90 degrees.
        EXPECT_EQ(entry->font.height, 24);
        EXPECT_EQ(entry->font.escapement, -90);
        EXPECT_EQ(entry->font.underline, 1);
        EXPECT_EQ(entry->font.clip_precision, 64);
        EXPECT_EQ(run.converter->CurrentFontIndex(), 2u);
        // One font record makes one font; the default font adds none, as no text is drawn.
        EXPECT_EQ(run.converter->Fonts().Count(), 1u);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
    }
    // An index outside the table and a record cut short: dropped before
    // any font is made, and the run is partial.
    Bytes cut = FontRecord(1, FontSpec());
    // 60 bytes end inside the face name, which starts at byte 40. The size field at byte 4 is set
    // to match, so the record is well framed and the Select after it is still read as a record.
    cut.resize(60);
    cut[4] = 60;
    cut[5] = 0;
    // One index just past the table, the reserved index 0, and the record cut short. In all three
    // cases slot 1 must stay empty when Select(1) names it.
    for (const Bytes& bad : {FontRecord(kHandles, FontSpec()), FontRecord(0, FontSpec()), cut}) {
        ConverterRun run;
        Common::WarningCapture warnings;
        Run(run, {bad, Select(1)});
        EXPECT_EQ(run.converter->Fonts().Count(), 0u);
        EXPECT_EQ(run.converter->ObjectTable()->Entry(1)->kind, e_emf_empty_slot);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_partial);
        // The number of warnings is left open; one run may give more than one.
        EXPECT_GE(warnings.Count(), 1u);
    }
}

TEST_F(EmfTextRecords, TheDefaultFontIsMadeOnlyWhenTextUsesIt) {
    // Records that change only the background mode and the alignment need no font, so the default
    // entry keeps its pending mark, though its height is already set.
    ConverterRun plain;
    Run(plain, {BkMode(U_OPAQUE), Align(U_TA_CENTER)});
    EXPECT_EQ(plain.converter->Fonts().Count(), 0u);
    EXPECT_EQ(Part(plain, DefaultFont(plain)).font_index, EMF_ConvertBase::kDefaultFontPending);
    EXPECT_EQ(Part(plain, DefaultFont(plain)).height, 14);
    EXPECT_EQ(plain.converter->GetOutcome(), EmfOutcome::e_full);

    ConverterRun text;
    // Two strings, yet one font: the first string makes the default font and the second finds it
    // in the entry.
    Run(text, {TextRecord(TextSpec()), TextRecord(TextSpec())});
    EXPECT_EQ(text.converter->Fonts().Count(), 1u);
    const EMF_FontPart& part = Part(text, DefaultFont(text));
    EXPECT_EQ(part.font_index, 0);
    EXPECT_EQ(part.height, 14);
    // The default LOGFONT is bold: a regular substitute is emboldened.
    ASSERT_NE(text.converter->Fonts().Get(0), nullptr);
    EXPECT_FALSE(text.converter->Fonts().Get(0)->font.IsEmpty());
}

TEST_F(EmfTextRecords, GlyphIndexTextSwitchesTheEntrysFont) {
    ConverterRun run;
    // With U_ETO_GLYPH_INDEX the 16-bit codes of "ab" are glyph numbers, 97 and 98, not
    // characters.
    TextSpec glyphs;
    glyphs.options = U_ETO_GLYPH_INDEX;
    Run(run, {FontRecord(1, FontSpec()), Select(1), TextRecord(glyphs)});
    EXPECT_EQ(Part(run, 1).glyph_index_mode, 1);
    // The font made for characters stays in the list beside the glyph-index one; the entry's
    // font_index now leads to the latter.
    EXPECT_EQ(run.converter->Fonts().Count(), 2u);
    EXPECT_EQ(run.converter->Fonts().Get(UInt32(Part(run, 1).font_index))->glyph_mode, 1);
    // Ordinary text after glyph-index text switches the entry back. The count stays at 2, so the
    // earlier character font is used again rather than a third one made.
    ConverterRun back;
    Run(back, {FontRecord(1, FontSpec()), Select(1), TextRecord(glyphs), TextRecord(TextSpec())});
    EXPECT_EQ(Part(back, 1).glyph_index_mode, 0);
    EXPECT_EQ(back.converter->Fonts().Count(), 2u);
}

TEST_F(EmfTextRecords, ClipPrecision64JoinsTheWidenedRectangleToTheClip) {
    FontSpec joining;
    joining.clip_precision = 64;
    TextSpec t;
    // Overlaps the clip of 0..50 only in x from 40 to 50; the rest, up to 90, must not count.
    t.rect = rectl_set(pointl_set(40, 10), pointl_set(90, 40));
    const struct Case {
        const char* name;
        FontSpec font;
        double x2;  // the clip's right edge afterwards
    } cases[] = {
        // The part of the rectangle inside the clip (40..50) reaches
        // 1.05 * 50 after the widening.
        {"precision 64", joining, 1.05 * OutX(50)},
        {"other precision", FontSpec(), OutX(50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run;
        // The clip has to be set before the text, as the text record is what joins the rectangle
        // to it.
        Run(run, {IntersectClip(0, 0, 50, 50), FontRecord(1, c.font), Select(1), TextRecord(t)});
        const EMF_RegionState& state = *run.converter->CurrentDC().mp_regionState;
        ASSERT_TRUE(state.clipped);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ASSERT_TRUE(state.clip.Bounds(x1, y1, x2, y2));
        // The join only adds area: the left edge stays at 0, while the right one goes from 306 to
        // 321.3 with precision 64.
        EXPECT_NEAR(x1, 0, 1e-3);
        EXPECT_NEAR(x2, c.x2, 1e-3);
    }
    // A rectangle outside the clip changes nothing, nor writes a clip.
    ConverterRun outside;
    // Starts at 60, to the right of the clip's edge at 50, so no part of it is inside.
    t.rect = rectl_set(pointl_set(60, 10), pointl_set(90, 40));
    Run(outside, {IntersectClip(0, 0, 50, 50), FontRecord(1, joining), Select(1), TextRecord(t)});
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(outside.converter->CurrentDC().mp_regionState->clip.Bounds(x1, y1, x2, y2));
    EXPECT_NEAR(x2, OutX(50), 1e-3);
}

TEST_F(EmfTextRecords, UpdatingTheCurrentPositionChainsTheStrings) {
    // Both strings have the same reference point (10, 20), so any difference in their places must
    // come from the current position.
    TextSpec first, second;
    // Near Arial's own advances (11.1 each at 20 units): one run.
    first.dx = {11, 11};
    second.utf8 = "c";
    second.dx = {5};
    ConverterRun run;
    Run(run, {FontRecord(1, FontSpec()), Select(1), Align(U_TA_UPDATECP | U_TA_TOP | U_TA_LEFT), TextRecord(first),
              TextRecord(second)});
    // From the picture's origin, each string ends at the top right corner
    // of its box: 22 units on, then 5 more, at the reference's height.
    EXPECT_NEAR(run.converter->CurrentDC().m_currentX, OutX(27), 1e-6);
    EXPECT_NEAR(run.converter->CurrentDC().m_currentY, OutY(0), 1e-6);
    // Two matrices for three characters: "ab" was written as one run. The second string starts at
    // 22 units, where the first one ended, and not at its reference x of 10.
    const auto matrices = TextMatrices(run.content);
    ASSERT_EQ(matrices.size(), 2u) << run.content;
    EXPECT_NEAR(matrices[0][4], OutX(0), 1e-3);
    EXPECT_NEAR(matrices[1][4], OutX(22), 1e-3);
    // Without the flag the position stays, and the strings stand at their
    // own reference points.
    ConverterRun still;
    Run(still, {FontRecord(1, FontSpec()), Select(1), TextRecord(first), TextRecord(second)});
    EXPECT_NEAR(still.converter->CurrentDC().m_currentX, OutX(0), 1e-6);
    const auto own = TextMatrices(still.content);
    // Now the second string starts at its own x of 10, although the first one covers that place
    // too.
    ASSERT_EQ(own.size(), 2u) << still.content;
    EXPECT_NEAR(own[1][4], OutX(10), 1e-3);
}

TEST_F(EmfTextRecords, MalformedTextRecordsAreDroppedAndTheRunIsPartial) {
    // The character count is at byte 44: after 8 bytes of type and size, 16 of bounds, 12 of mode
    // and scales and 8 of reference point. Three bytes of 0xFF make it 16777215.
    Bytes cut = TextRecord(TextSpec());
    // nChars far past the record.
    cut[44] = 0xFF;
    cut[45] = 0xFF;
    cut[46] = 0xFF;
    ConverterRun run;
    Run(run, {cut});
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_partial);
    // Text that is dropped must not cause the default font to be made.
    EXPECT_EQ(run.converter->Fonts().Count(), 0u);
}

// The numbers of the "x y m" and "x y l" operators before the first "BT".
std::vector<std::pair<double, double>> PathPointsBeforeText(const std::string& content) {
    std::vector<std::pair<double, double>> out;
    // Without a "BT" the find gives npos and the whole content is searched.
    const std::string head = content.substr(0, content.find("BT"));
    // The word boundary keeps longer operators that begin with m or l from matching. Curves and
    // "re" rectangles give no points here.
    static const std::regex point(R"(([-\d.e]+)\s+([-\d.e]+)\s+[ml]\b)");
    for (auto it = std::sregex_iterator(head.begin(), head.end(), point); it != std::sregex_iterator(); ++it)
        out.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
    return out;
}

TEST_F(EmfTextRecords, GlyphsStandWhereAlignmentEscapementAndAdvancesPutThem) {
    FontSpec up;
    // Tenths of a degree: a quarter turn.
    up.escapement = 900;
    TextSpec ab;  // "ab" at (10, 20), one run: Arial's own advances
    ab.dx = {11, 11};
    TextSpec below = ab;
    // Lies above the picture's origin, where the expected direction of the turn is reversed.
    below.y = -20;
    // The box is 22 units wide, the sum of the advances. Centring moves the start left by 11
    // units, from 61.2 to -6.12, and right alignment by 22, to -73.44. A quarter turn changes the
    // matrix, but the start stays at the reference.
    const struct Case {
        const char* name;
        std::vector<Bytes> records;
        // a, b, c, d, h, v of the first Tm
        std::vector<double> tm;
    } cases[] = {
        {"centre, baseline: the middle of the box at the reference",
         {FontRecord(1, FontSpec()), Select(1), Align(U_TA_CENTER | U_TA_BASELINE), TextRecord(ab)},
         {1, 0, 0, 1, OutX(10) - 11 * kScale, OutY(20)}},
        {"right", {FontRecord(1, FontSpec()), Select(1), Align(U_TA_RIGHT | U_TA_BASELINE), TextRecord(ab)},
         {1, 0, 0, 1, OutX(10) - 22 * kScale, OutY(20)}},
        {"escapement 900 turns the text upwards",
         {FontRecord(1, up), Select(1), Align(U_TA_BASELINE), TextRecord(ab)},
         {0, 1, -1, 0, OutX(10), OutY(20)}},
        {"below y = 0 the other way", {FontRecord(1, up), Select(1), Align(U_TA_BASELINE), TextRecord(below)},
         {0, -1, 1, 0, OutX(10), OutY(-20)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run;
        Run(run, c.records);
        const auto matrices = TextMatrices(run.content);
        ASSERT_EQ(matrices.size(), 1u) << run.content;
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(matrices[0][i], c.tm[i], 1e-3) << i;
    }
    // After the rotated record, one above y = 0 turns upwards again.
    ConverterRun both;
    // The same font entry serves both strings, so the reversed turn of the first must not stick to
    // it. Only the sign of b is compared: -1 and then 1.
    Run(both, {FontRecord(1, up), Select(1), TextRecord(below), TextRecord(ab)});
    const auto matrices = TextMatrices(both.content);
    ASSERT_EQ(matrices.size(), 2u);
    EXPECT_NEAR(matrices[0][1], -1, 1e-9);
    EXPECT_NEAR(matrices[1][1], 1, 1e-9);
}

TEST_F(EmfTextRecords, AdvancesPlaceEachGlyphInAdvancedMode) {
    TextSpec pdy;
    pdy.options = U_ETO_PDY;
    // Pairs of x and y: the a advances by (10, 4) and the b by (12, 6). The gap between the two
    // glyphs shows only the first pair.
    pdy.dx = {10, 4, 12, 6};
    pdy.graphics_mode = U_GM_ADVANCED;
    const struct Case {
        const char* name;
        Rect box;
        double sx, sy;
    } cases[] = {
        {"uniform scale", Rect(0, 0, 612, 792), kScale, kScale},
        // The unit square: x and y scaled apart, 1/100 and 1/50.
        {"unit square", Rect(0, 0, 1, 1), 0.01, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run;
        // Must be set before Run(), which builds the converter from the options.
        run.options.m_targetBox = c.box;
        Run(run, {FontRecord(1, FontSpec()), Select(1), Align(U_TA_BASELINE), TextRecord(pdy)});
        const auto m = TextMatrices(run.content);
        // One matrix per glyph, since each one is placed by its own advance pair.
        ASSERT_EQ(m.size(), 2u) << run.content;
        // Glyph and advance keep the picture's aspect: y is scaled by
        // sy / sx against x.
        EXPECT_NEAR(m[0][3] / m[0][0], c.sy / c.sx, 1e-9);
        EXPECT_NEAR(m[1][4] - m[0][4], 10 * c.sx, 1e-6);
        // A positive y advance moves the next glyph up the page: by 4 * 6.12 = 24.48 in the
        // default box and by 4 * 0.02 = 0.08 in the unit square.
        EXPECT_NEAR(m[1][5] - m[0][5], 4 * c.sy, 1e-6);
    }
}

TEST_F(EmfTextRecords, CompatibleModeKeepsOneRunOnlyWhereTheFontPutsTheGlyphs) {
    // Arial's a and b are about 11.12 units wide at this size, so advances of 11 are near enough
    // for one run. Advances of 30 or 4 are not, and the second glyph gets a text object of its
    // own. A y advance of 3 splits the string even though its x advances fit; y advances of 0
    // don't.
    const struct Case {
        const char* name;
        UInt32 options;
        std::vector<UInt32> dx;
        std::vector<double> h;  // the Tm's h of each text object, less the reference's
    } cases[] = {
        {"the font's own advances", 0, {11, 11}, {0}},
        {"wider", 0, {30, 30}, {0, 30 * kScale}},
        {"narrower", 0, {4, 4}, {0, 4 * kScale}},
        {"a vertical advance", U_ETO_PDY, {11, 3, 11, 0}, {0, 11 * kScale}},
        {"PDY without vertical advances", U_ETO_PDY, {11, 0, 11, 0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSpec t;
        t.options = c.options;
        t.dx = c.dx;
        ConverterRun run;
        Run(run, {FontRecord(1, FontSpec()), Select(1), TextRecord(t)});
        const auto m = TextMatrices(run.content);
        // The number of matrices is the number of runs the string was split into.
        ASSERT_EQ(m.size(), c.h.size()) << run.content;
        for (UInt64 i = 0; i < m.size(); ++i) EXPECT_NEAR(m[i][4] - OutX(10), c.h[i], 1e-6);
    }
}

TEST_F(EmfTextRecords, AStringPastTheGlyphCapIsOneRun) {
    // One character more than the limit. The string must outlive TextRecord(), as the spec holds
    // only a pointer to its characters.
    const std::string text(Limits::kMaxPlacedGlyphsPerString + 1, 'a');
    TextSpec t;
    t.utf8 = text.c_str();
    t.dx.assign(text.size(), 30);  // far from the font's advances
    ConverterRun run;
    Run(run, {FontRecord(1, FontSpec()), Select(1), TextRecord(t)});
    // Advances of 30 would split a shorter string at each glyph, as the "wider" case above shows;
    // past the cap they no longer do.
    EXPECT_EQ(TextMatrices(run.content).size(), 1u);
}

TEST_F(EmfTextRecords, TextWithoutAdvancesIsAlignedByTheFontsWidths) {
    const char text[] = "ab";
    const U_RECTL none = {0, 0, -1, -1};
    // With U_ETO_SMALL_CHARS the record holds one byte per character, and this record type has no
    // advance array. The converter therefore needs the font's widths to centre the string.
    const Bytes small = TakeUemfRecord(U_EMRSMALLTEXTOUT_set(point32_set(50, 20), U_NUM_STR(2), U_ETO_SMALL_CHARS,
                                                              U_GM_COMPATIBLE, 1, 1, none, text));
    ConverterRun run;
    Run(run, {FontRecord(1, FontSpec()), Select(1), Align(U_TA_CENTER | U_TA_BASELINE), small});
    const auto m = TextMatrices(run.content);
    ASSERT_EQ(m.size(), 1u) << run.content;
    // Arial's a and b are 0.556 of the em each: the pair is 22.2 units.
    EXPECT_NEAR(m[0][4], OutX(50 - 11.12), 0.05 * kScale);
    EXPECT_NEAR(m[0][5], OutY(20), 1e-6);
}

TEST_F(EmfTextRecords, AnOpaqueBackgroundFillsTheTextBoxBehindTheGlyphs) {
    TextSpec ab;
    // The sum of 22 sets the box's width: from the reference x of 10 to 32, or from 61.2 to 195.84
    // on the page.
    ab.dx = {10, 12};
    ConverterRun run;
    Run(run, {FontRecord(1, FontSpec()), Select(1), BkMode(U_OPAQUE), TextRecord(ab)});
    const auto points = PathPointsBeforeText(run.content);
    // One rectangle as a move and three lines; a fifth point would mean that another path was
    // drawn before the text.
    ASSERT_EQ(points.size(), 4u) << run.content;
    double x1 = 1e9, x2 = -1e9, y1 = 1e9, y2 = -1e9;
    for (const auto& p : points) {
        x1 = std::min(x1, p.first);
        x2 = std::max(x2, p.first);
        y1 = std::min(y1, p.second);
        y2 = std::max(y2, p.second);
    }
    // The box's top at the reference (TA_TOP), as wide as the advances;
    // its bottom is below the baseline.
    EXPECT_NEAR(x1, OutX(10), 1e-3);
    EXPECT_NEAR(x2, OutX(32), 1e-3);
    // The page's y grows upwards, so the larger y is the top of the box.
    EXPECT_NEAR(y2, OutY(20), 1e-3);
    EXPECT_LT(y1, TextMatrices(run.content).at(0)[5]);
    // The background colour (white by default) fills it before the text.
    EXPECT_NE(run.content.find("f*"), std::string::npos);
    // Later painting covers earlier painting, so a fill after the text would hide it.
    EXPECT_LT(run.content.find("f*"), run.content.find("BT"));
    // The same text without the background mode record draws no path at all before the text.
    ConverterRun transparent;
    Run(transparent, {FontRecord(1, FontSpec()), Select(1), TextRecord(ab)});
    EXPECT_TRUE(PathPointsBeforeText(transparent.content).empty()) << transparent.content;
}

// An EMR_POLYTEXTOUTW of strings at their own reference points (libuemf
// has no setter for it).
Bytes PolyTextW(const std::vector<std::pair<Int32, const char*>>& strings) {
    const UInt32 count = UInt32(strings.size());
    // Ten words, 40 bytes, before the string descriptors. The size in the second word is 0 until
    // the end, and 0x3F800000 is 1.0f for both scales.
    std::vector<UInt32> w = {EMR_POLYTEXTOUTW, 0, 0, 0, 100, 50, U_GM_COMPATIBLE, 0x3F800000, 0x3F800000, count};
    // The characters follow all the descriptors, which take 40 bytes each; for two strings they
    // begin at byte 120.
    const UInt32 text_at = 40 + 40 * count;
    std::vector<UInt32> tail;
    for (UInt32 i = 0; i < count; ++i) {
        const UInt32 n = UInt32(std::strlen(strings[i].second));
        // Offsets count from the start of the record. "one" takes two words, so with two strings
        // it stands at 120 and the next one at 128.
        const UInt32 at = text_at + 4 * UInt32(tail.size());
        // In order: the reference point, the character count, the offset of the characters, the
        // options, the rectangle and the offset of the advances. The last is 0, as none are
        // written.
        for (UInt32 v : {UInt32(10), UInt32(strings[i].first), n, at, UInt32(0), UInt32(0), UInt32(0), UInt32(-1),
                         UInt32(-1), UInt32(0)})
            w.push_back(v);
        // Two 16-bit characters share a word, the first in the low half; an odd last one is paired
        // with 0. Bytes are widened as they are, so the strings must be plain ASCII.
        for (UInt32 c = 0; c < n; c += 2) {
            const UInt32 lo = UInt8(strings[i].second[c]);
            const UInt32 hi = c + 1 < n ? UInt8(strings[i].second[c + 1]) : 0;
            tail.push_back(lo | hi << 16);
        }
    }
    w.insert(w.end(), tail.begin(), tail.end());
    // Now the length is known: "one" and "three" give 30 words of header and descriptors and 5 of
    // characters, 140 bytes in all.
    w[1] = UInt32(4 * w.size());
    Bytes out;
    for (UInt32 v : w)
        for (int i = 0; i < 4; ++i) out.push_back(UInt8(v >> (8 * i)));
    return out;
}

TEST_F(EmfTextRecords, EachStringOfAPolyTextRecordIsDrawnAtItsPoint) {
    ConverterRun run;
    Run(run, {FontRecord(1, FontSpec()), Select(1), Align(U_TA_BASELINE), PolyTextW({{20, "one"}, {40, "three"}})});
    // Strings without advances are valid; they don't make the run partial.
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
    const auto m = TextMatrices(run.content);
    ASSERT_EQ(m.size(), 2u) << run.content;
    EXPECT_NEAR(m[0][5], OutY(20), 1e-6);
    EXPECT_NEAR(m[1][5], OutY(40), 1e-6);
    // Each character is written as two bytes, high byte first, with the zero byte as the escape
    // \0.
    EXPECT_NE(run.content.find("(\\0t\\0h\\0r\\0e\\0e)"), std::string::npos) << run.content;
}

TEST_F(EmfTextRecords, ASymbolFontDrawsFromItsPrivateUseBlock) {
    FontSpec wingdings;
    wingdings.face = "Wingdings";
    TextSpec a;
    // Character 0x41. In the string written, the low byte is still "A", while the high byte
    // becomes 0xEE, octal 356.
    a.utf8 = "A";
    ConverterRun run;
    Run(run, {FontRecord(1, wingdings), Select(1), TextRecord(a)});
    // U+EE41, high byte first.
    EXPECT_NE(run.content.find("(\\356A)"), std::string::npos) << run.content;
}

TEST_F(EmfTextRecords, ClippedTextDrawsInsideItsRectangle) {
    TextSpec t;
    // Its right edge, 20, is 122.4 on the page; the check below looks for "122" before the text.
    t.rect = rectl_set(pointl_set(10, 20), pointl_set(20, 40));
    const struct Case {
        UInt32 options;
        // Only U_ETO_CLIPPED with a rectangle clips. The rectangle alone doesn't, and
        // U_ETO_NO_RECT overrides the clipping flag.
        bool clip;
    } cases[] = {{U_ETO_CLIPPED, true}, {0, false}, {U_ETO_CLIPPED | U_ETO_NO_RECT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        t.options = c.options;
        ConverterRun run;
        Run(run, {FontRecord(1, FontSpec()), Select(1), TextRecord(t)});
        const std::string& s = run.content;
        const std::size_t bt = s.find("BT");
        ASSERT_NE(bt, std::string::npos) << s;
        // The rectangle's clip in a group opened before the text and closed
        // after it.
        const std::size_t clip = s.rfind("W", bt);
        // Any "W" before the text counts as a clip, so the cases without clipping must write none
        // at all.
        EXPECT_EQ(clip != std::string::npos, c.clip) << s;
        if (!c.clip) continue;
        EXPECT_NE(s.rfind(std::to_string(int(OutX(20))), bt), std::string::npos) << s;
        // The saves still open where the text begins, the clip's own group among them.
        const auto saves = testing::CountSaves(s.substr(0, bt));
        EXPECT_EQ(saves.first - saves.second, 3) << s;
        EXPECT_NE(s.find("Q", s.find("ET")), std::string::npos);
    }
}

TEST_F(EmfTextRecords, TextInsideAPathBracketBecomesGlyphOutlines) {
    ConverterRun run;
    // This run only fills the font slot and selects it. The converter it leaves behind is then
    // driven directly, with a path opened by hand.
    Run(run, {FontRecord(1, FontSpec()), Select(1)});
    EMF_ConvertBase& c = *run.converter;
    ASSERT_TRUE(c.BeginPathIfNeeded(c.PathBuilder()));
    TextSpec h;
    h.utf8 = "HH";
    h.dx = {10, 10};
    // Kept in a variable because the record below is made from a pointer to its bytes.
    const Bytes record = TextRecord(h);
    c.DispatchRecord(EmfRecord(record.data(), record.size()));
    ASSERT_NE(c.EndPathBracket(), nullptr);
    const ElementBuilderImpl& path = c.PathBuilder();
    // The count is of coordinates, not points: x and y alternate in the array, hence the steps of
    // two below. More than 8 values rules out a plain box of four corners.
    ASSERT_GT(path.GetPathPointCount(), 8);
    double x1 = 1e9, x2 = -1e9, y1 = 1e9, y2 = -1e9;
    for (Int32 i = 0; i + 1 < path.GetPathPointCount(); i += 2) {
        x1 = std::min(x1, path.GetPathPoints()[i]);
        x2 = std::max(x2, path.GetPathPoints()[i]);
        y1 = std::min(y1, path.GetPathPoints()[i + 1]);
        y2 = std::max(y2, path.GetPathPoints()[i + 1]);
    }
    // Two capitals of 20 units: from the reference rightwards, under the
    // top (TA_TOP) and above the baseline the ascent lower.
    const double size = 20 * kScale;
    EXPECT_GT(x1, OutX(10));
    EXPECT_LT(x1, OutX(10) + 0.2 * size);
    EXPECT_GT(x2, OutX(10) + 0.9 * size);
    EXPECT_LT(x2, OutX(10) + 2 * size);
    EXPECT_LT(y2, OutY(20));
    EXPECT_GT(y1, OutY(20) - size);
    EXPECT_GT(y2 - y1, 0.6 * size);
    // Nothing of it is written as text.
    run.content = testing::StreamText(run.writer->End());
    EXPECT_EQ(run.content.find("BT"), std::string::npos);
}

TEST_F(EmfTextRecords, ExtremeHeightsEscapementsAndAdvancesStayFinite) {
    // The lowest value is written as a difference because 2147483648 doesn't fit a 32-bit int
    // before the minus sign is applied.
    const Int32 heights[] = {0, 1, -2147483647 - 1, 2147483647};
    const Int32 escapements[] = {0, 2147483647, -2147483647 - 1};
    // Read as signed numbers, the last pair is the lowest 32-bit value and -1, so advances that
    // run backwards are covered too.
    const std::vector<UInt32> advances[] = {{0, 0}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x80000000, 0xFFFFFFFF}};
    for (Int32 height : heights) {
        for (Int32 escapement : escapements) {
            for (const auto& dx : advances) {
                SCOPED_TRACE(std::to_string(height) + " " + std::to_string(escapement) + " " + std::to_string(dx[0]));
                FontSpec f;
                f.height = height;
                f.escapement = escapement;
                // Underline, strike-out and the opaque background add lines and a box whose
                // coordinates also depend on the extreme values.
                f.underline = 1;
                f.strike_out = 1;
                TextSpec t;
                t.dx = dx;
                t.graphics_mode = U_GM_ADVANCED;
                ConverterRun run;
                // The second string starts at the position the first one moved to, so a bad
                // position would spread into its content. Run() itself checks the content for
                // non-finite numbers.
                Run(run, {FontRecord(1, f), Select(1), BkMode(U_OPAQUE), Align(U_TA_CENTER | U_TA_UPDATECP),
                          TextRecord(t), TextRecord(t)});
                EXPECT_TRUE(std::isfinite(run.converter->CurrentDC().m_currentX));
            }
        }
    }
}

// The built-in CMaps too, for the text of rewritten WMF pictures.
class EmfTextRecordsOfWmf : public EmfTextRecords {
protected:
    // The resource document is loaded after the base environment is set up and freed before it is
    // torn down.
    static void SetUpTestSuite() {
        EmfTextRecords::SetUpTestSuite();
        LoadBuiltInResourceDoc();
    }
    static void TearDownTestSuite() {
        FreeResourceDoc();
        EmfTextRecords::TearDownTestSuite();
    }
};

// An EMR_EXTTEXTOUTW as the WMF rewriting writes it: the WMF's bytes and
// 16-bit advances.
Bytes RewrittenTextW(const std::vector<UInt8>& bytes) {
    const UInt32 n = UInt32(bytes.size());
    // 19 words, 76 bytes, which is why the string's offset is 76. The last word, the offset of the
    // advances, is 0, and no advances are appended.
    std::vector<UInt32> w = {EMR_EXTTEXTOUTW, 0, 0, 0, 100, 50, U_GM_COMPATIBLE, 0, 0,
                             10, 20, n, 76, 0, 0, 0, 0, 0, 0};
    Bytes out;
    for (UInt32 v : w)
        for (int i = 0; i < 4; ++i) out.push_back(UInt8(v >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4) out.push_back(0);
    // Only the lowest byte of the size is set, so the padded record must stay below 256 bytes; the
    // string can have up to 176. Two bytes give 78, padded to 80.
    out[4] = UInt8(out.size());
    return out;
}

TEST_F(EmfTextRecordsOfWmf, BytesOfAFarEastFontAreDecodedByItsCharacterSet) {
    FontSpec japanese;
    // Only this field tells the two cases apart; the text bytes are the same.
    japanese.charset = 128;  // SHIFTJIS_CHARSET
    const struct Case {
        const char* name;
        FontSpec font;
        const char* run;  // the string operand as written
    } cases[] = {
        {"Shift-JIS", japanese, "(0B)"},  // U+3042
        {"other sets: a byte a character", FontSpec(), "(\\0\\202\\0\\240)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run;
        // Tells the converter that the picture came from a WMF; it must be set before Run().
        run.options.m_sourceWasWMF = true;
        Run(run, {FontRecord(1, c.font), Select(1), RewrittenTextW({0x82, 0xA0})});
        EXPECT_NE(run.content.find(c.run), std::string::npos) << run.content;
    }
}

// ------------------------------------------------------------- geometry

TEST(EmfTextOrigin, StoredAlignmentGivesTheOffsetAndTheCorners) {
    // The baseline is at y = 0 and y grows upwards: the box reaches 16 above it and 4.25 below it.
    EmfTextBox box;
    box.left = 0;
    box.right = 100;
    box.top = 16;
    box.bottom = -4.25;
    // x is 0, minus half or minus the whole of the width of 100. y is the height of the box's line
    // that goes to the reference: 16 for the top, -4.25 for the bottom and 0 for the baseline.
    const struct {
        UInt32 align;
        double x, y;
    } cases[] = {
        {kAlignLeft | kAlignTop, 0, 16},
        {kAlignCenter | kAlignTop, -50, 16},
        {kAlignRight | kAlignBaseline, -100, 0},
        // The box's bottom at the reference: the baseline moves up.
        {kAlignLeft | kAlignBottom, 0, -4.25},
        {kAlignCenter | kAlignBottom, -50, -4.25},
        // No vertical bit (SETTEXTALIGN's 0x10): the baseline.
        {kAlignRight, -100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        // The last two arguments come back as the heights of the underline and strike-out lines.
        const EmfTextOrigin o = EMFTextOrigin(c.align, box, 20, 800, -2, 5);
        EXPECT_DOUBLE_EQ(o.offset.x, c.x);
        EXPECT_DOUBLE_EQ(o.offset.y, c.y);
        // The corners are the box's own, the second at the top right and the fourth at the bottom
        // left. They are the same for every alignment; only the offset changes.
        EXPECT_DOUBLE_EQ(o.corners[1].x, 100);
        EXPECT_DOUBLE_EQ(o.corners[1].y, 16);
        EXPECT_DOUBLE_EQ(o.corners[3].x, 0);
        EXPECT_DOUBLE_EQ(o.corners[3].y, -4.25);
        EXPECT_DOUBLE_EQ(o.underline[1].y, -2);
        EXPECT_DOUBLE_EQ(o.strike_out[0].y, 5);
    }
    // SETTEXTALIGN's own values give the same offsets.
    EXPECT_DOUBLE_EQ(AlignmentOffset(kTaBottom | kTaCenter, box, 20, 800).y, -4.25);
    EXPECT_DOUBLE_EQ(AlignmentOffset(kTaCenter, box, 20, 800).x, -50);
}

}  // namespace text_records_test
}  // namespace kzr::PDF::EMF
