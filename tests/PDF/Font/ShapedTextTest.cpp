// Type0 text shaped with the font's embedded program: glyphs, clusters and
// positions at 4000 units to the em against hb-shape on the same font files
// (Latin, Arabic, Devanagari), the statuses of fonts that shape only
// partly or not at all, and the record list behind the glyph accessors.
#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "../Color/ColorDocFixture.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "FontSupport/TextShaper.h"
#include "FontTestFont.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/ShapedText.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using testing::ColorDoc;
using testing::FileBytes;
using testing::HexStream;

const char* const kShapedDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kShapedLohit = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
// A CFF-flavoured OpenType program (fonts-urw-base35), embedded as /FontFile3.
const char* const kShapedNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// A Type0 font (object 3) over the program, embedded as /FontFile2 (or the
// descriptor key given, /FontFile3 as an OpenType program); cid_map is the
// descendant's /CIDToGIDMap value (a stream at object 6 when it is "6 0 R").
void AddShapedType0(ColorDoc& doc, const std::vector<unsigned char>& program, const std::string& cid_map,
                    const std::string& key = "FontFile2") {
    doc.Obj(3, "<< /Type /Font /Subtype /Type0 /BaseFont /Shaped /Encoding /Identity-H /DescendantFonts [4 0 R] >>");
    doc.Obj(4, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Shaped /CIDToGIDMap " + cid_map +
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                   " /FontDescriptor 5 0 R >>");
    doc.Obj(5, "<< /Type /FontDescriptor /FontName /Shaped /Flags 32 /" + key + " 7 0 R >>");
    doc.Obj(6, HexStream("", {0, 0, 0, 1, 0, 2}));
    doc.Obj(7, HexStream(key == "FontFile3" ? "/Subtype /OpenType" : "/Length1 " + std::to_string(program.size()),
                         program));
}

const ShapedTextImpl& Impl(const Common::CountedRef<iShapedText>& shaped) {
    return dynamic_cast<const ShapedTextImpl&>(*shaped);
}

struct HbGlyph {
    UInt32 glyph;
    UInt32 cluster;
    Int64 dx, dy, ax;
};

// hb-shape with FreeType's metrics at 64000 units to the em (1000 pixels in
// 26.6), left to right as the font layer shapes, UTF-8 byte clusters.
bool RunHbShapeOnFont(const support::ScratchDir& dir, const std::string& font, const std::string& text,
                      std::vector<HbGlyph>& out) {
    const std::string text_file = dir.Write("shaped.txt", text);
    const support::CommandResult r = support::RunCommand(
        {"env", "LC_ALL=C", "hb-shape", "--font-funcs=ft", "--font-size=64000", "--no-glyph-names",
         "--utf8-clusters", "--direction=ltr", "-O", "json", "--text-file=" + text_file,
         "--features=+liga,+rlig,+dlig,+calt,+locl,+kern,+mark,+ccmp,+mkmk", font},
        support::ErrorOutput::e_discard);
    if (!r.ran || r.status != 0) return false;
    const WorkerVar json = WorkerVar::FromJson(StringRef(r.output));
    if (!json.IsArray()) return false;
    for (UInt32 i = 0; i < json.Size(); ++i) {
        const WorkerVar& g = json.At(i);
        out.push_back(HbGlyph{static_cast<UInt32>(g.GetByKey(StringRef("g")).AsInt()),
                              static_cast<UInt32>(g.GetByKey(StringRef("cl")).AsInt()),
                              g.GetByKey(StringRef("dx")).AsInt(), g.GetByKey(StringRef("dy")).AsInt(),
                              g.GetByKey(StringRef("ax")).AsInt()});
    }
    return true;
}

// 26.6 pixels at 1000 pixels to the em into the result's units.
Int32 ToShapedUnits(Int64 v) { return static_cast<Int32>(std::nearbyint(v / 16.0)); }

struct HbCompareCase {
    const char* script;
    const char* font;
    const char* text;
    const char* key = "FontFile2";
};

const HbCompareCase kHbCompareCases[] = {
    {"Latin", kShapedDejaVu, "AVATAR office Wave, 1.5%"},  // kerning and the ffi ligature
    {"Latin", kShapedDejaVu, "na\xC3\xAFve e\xCC\x81t\xC3\xA9"},  // precomposed and combining marks
    {"Latin", kShapedNimbus, "AVATAR Wave, fine office", "FontFile3"},
    {"Arabic", kShapedDejaVu, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85"},
    {"Arabic", kShapedDejaVu, "\xD9\x84\xD8\xA7 \xD8\xA8\xD9\x8E\xD9\x8A\xD8\xAA"},  // lam-alef, a haraka
    {"Devanagari", kShapedLohit, "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"},
    {"Devanagari", kShapedLohit,
     "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF "
     "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80"},  // conjuncts, pre-base matra
};

// Each drawn glyph is hb-shape's: glyph index, x (pen plus offset), y
// (offset upwards), advance, and the first glyph of each cluster carries the
// cluster's byte length where hb-shape's cluster starts.
TEST(ShapedText, Type0RunsAgreeWithHbShape) {
    if (!support::HaveTool("hb-shape")) KZR_SKIP_MISSING("hb-shape (libharfbuzz-bin)");
    support::ScratchDir dir("kzr-shaped");
    int compared = 0;
    for (const HbCompareCase& c : kHbCompareCases) {
        SCOPED_TRACE(std::string(c.script) + ": " + c.text);
        const std::vector<unsigned char> program = FileBytes(c.font);
        if (program.empty()) {
            std::printf("%-11s SKIPPED: %s missing\n", c.script, c.font);
            continue;
        }
        std::vector<HbGlyph> tool;
        ASSERT_TRUE(RunHbShapeOnFont(dir, c.font, c.text, tool));
        ColorDoc doc;
        AddShapedType0(doc, program, "/Identity", c.key);
        const Font font(doc.Get(3));
        const Common::CountedRef<iShapedText> shaped = font.GetShapedText(UString::FromStdStringUtf8(c.text));
        ++compared;
        ASSERT_EQ(shaped->GetShapingStatus(), 0);
        EXPECT_EQ(shaped->GetFailureReason(), 0);
        EXPECT_EQ(shaped->GetUnitsPerEm(), 4000.0);

        std::vector<FT::ShapedGlyph> drawn;
        UInt32 cluster_start = 0;
        std::vector<std::pair<UInt32, UInt32>> our_clusters;  // (start, length)
        for (const FT::ShapedGlyph& g : Impl(shaped).GetRecords()) {
            if (g.cluster_length != 0) {
                our_clusters.emplace_back(cluster_start, g.cluster_length);
                cluster_start += g.cluster_length;
            }
            if (g.glyph != kPlaceholderGlyph) drawn.push_back(g);
        }
        EXPECT_EQ(cluster_start, std::string(c.text).size());
        ASSERT_EQ(drawn.size(), tool.size());
        ASSERT_EQ(shaped->GetNumGlyphs(), tool.size());

        std::vector<std::pair<UInt32, UInt32>> tool_clusters;
        const UInt32 text_bytes = static_cast<UInt32>(std::string(c.text).size());
        for (size_t i = 0; i < tool.size(); ++i) {
            if (i > 0 && tool[i].cluster == tool[i - 1].cluster) continue;
            UInt32 end = text_bytes;
            for (size_t j = i + 1; j < tool.size(); ++j)
                if (tool[j].cluster != tool[i].cluster) {
                    end = tool[j].cluster;
                    break;
                }
            tool_clusters.emplace_back(tool[i].cluster, end - tool[i].cluster);
        }
        EXPECT_EQ(our_clusters, tool_clusters);

        Int64 pen = 0;
        for (UInt32 i = 0; i < tool.size(); ++i) {
            EXPECT_EQ(drawn[i].glyph, tool[i].glyph) << i;
            EXPECT_EQ(drawn[i].advance, ToShapedUnits(tool[i].ax)) << i;
            EXPECT_EQ(drawn[i].x, ToShapedUnits(pen + tool[i].dx)) << i;
            EXPECT_EQ(drawn[i].y, ToShapedUnits(-tool[i].dy)) << i;
            EXPECT_EQ(shaped->GetGlyph(i), tool[i].glyph) << i;
            EXPECT_EQ(shaped->GetGlyphXPos(i), ToShapedUnits(pen + tool[i].dx)) << i;
            EXPECT_EQ(shaped->GetGlyphYPos(i), ToShapedUnits(-tool[i].dy)) << i;
            pen += tool[i].ax;
        }
        std::printf("%-11s %-26s glyphs %3zu clusters %3zu width %7d/4000 em\n", c.script,
                    std::string(c.font).substr(std::string(c.font).rfind('/') + 1).c_str(), tool.size(),
                    tool_clusters.size(), ToShapedUnits(pen));
    }
    if (compared == 0) KZR_SKIP_MISSING("fonts-dejavu-core and fonts-lohit-deva");
}

// What each kind of font gives: only Type0 fonts shape; a CID-to-glyph map
// that is not the identity switches substitution off (no ffi ligature);
// empty text and failed results keep the font's status and 4000 units.
TEST(ShapedText, StatusesAndTheRecordList) {
    const std::vector<unsigned char> program = FileBytes(kShapedDejaVu);
    if (program.empty()) KZR_SKIP_MISSING("fonts-dejavu-core");
    testing::ScopedFreeTypeLibrary library;

    ColorDoc identity_doc;
    AddShapedType0(identity_doc, program, "/Identity");
    const Font identity(identity_doc.Get(3));
    ColorDoc mapped_doc;
    AddShapedType0(mapped_doc, program, "6 0 R");
    const Font mapped(mapped_doc.Get(3));

    FT_Face face = testing::OpenTestFace(kShapedDejaVu);
    ASSERT_NE(face, nullptr);
    const UInt32 f = FT_Get_Char_Index(face, 'f');
    const UInt32 i = FT_Get_Char_Index(face, 'i');
    FT_Done_Face(face);

    // Positioning only: one glyph per character, none of them a ligature.
    const Common::CountedRef<iShapedText> plain = mapped.GetShapedText(UString::FromStdStringUtf8("ffi"));
    EXPECT_EQ(plain->GetShapingStatus(), 1);
    EXPECT_EQ(plain->GetFailureReason(), 2);
    ASSERT_EQ(plain->GetNumGlyphs(), 3u);
    EXPECT_EQ(plain->GetGlyph(0), f);
    EXPECT_EQ(plain->GetGlyph(1), f);
    EXPECT_EQ(plain->GetGlyph(2), i);
    EXPECT_LT(plain->GetGlyphXPos(0), plain->GetGlyphXPos(1));
    EXPECT_EQ(std::string(plain->GetText().ConvertToUtf8()), "ffi");

    // Full shaping: "fi" becomes one listed glyph carrying 'f' and both
    // bytes, then a placeholder with 'i' that the accessors do not count.
    const Common::CountedRef<iShapedText> liga = identity.GetShapedText(UString::FromStdStringUtf8("fi"));
    EXPECT_EQ(liga->GetShapingStatus(), 0);
    EXPECT_EQ(liga->GetFailureReason(), 0);
    const std::vector<FT::ShapedGlyph>& records = Impl(liga).GetRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].glyph, f);
    EXPECT_EQ(records[0].codepoint, UInt32{'f'});
    EXPECT_EQ(records[0].cluster_length, 2u);
    EXPECT_EQ(records[1].glyph, kPlaceholderGlyph);
    EXPECT_EQ(records[1].codepoint, UInt32{'i'});
    EXPECT_EQ(records[1].cluster_length, 0u);
    ASSERT_EQ(liga->GetNumGlyphs(), 1u);
    EXPECT_EQ(liga->GetGlyph(0), records[0].glyph);
    EXPECT_EQ(support::MessageOf([&] { liga->GetGlyph(1); }), "Index out of range");

    // An empty text: no glyphs, the font's status.
    for (const Font* font : {&identity, &mapped}) {
        const Common::CountedRef<iShapedText> empty = font->GetShapedText(UString());
        EXPECT_EQ(empty->GetNumGlyphs(), 0u);
        EXPECT_TRUE(Impl(empty).GetRecords().empty());
        EXPECT_EQ(empty->GetShapingStatus(), font == &identity ? 0 : 1);
        EXPECT_EQ(empty->GetUnitsPerEm(), 4000.0);
    }

    // A simple TrueType font with the same program does not shape.
    ColorDoc simple_doc;
    simple_doc.Obj(3, "<< /Type /Font /Subtype /TrueType /BaseFont /Shaped /FirstChar 32 /LastChar 32"
                      " /Widths [600] /FontDescriptor 5 0 R >>");
    simple_doc.Obj(5, "<< /Type /FontDescriptor /FontName /Shaped /Flags 32 /FontFile2 7 0 R >>");
    simple_doc.Obj(7, HexStream("/Length1 " + std::to_string(program.size()), program));
    const Font simple(simple_doc.Get(3));
    const Common::CountedRef<iShapedText> refused = simple.GetShapedText(UString::FromStdStringUtf8("fi"));
    EXPECT_EQ(refused->GetShapingStatus(), 2);
    EXPECT_EQ(refused->GetFailureReason(), 1);
    EXPECT_EQ(refused->GetNumGlyphs(), 0u);
    EXPECT_EQ(refused->GetUnitsPerEm(), 4000.0);
    EXPECT_STREQ(refused->RefCountedClassName(), "ShapedTextImpl");
    for (const auto& read : std::vector<std::function<void()>>{[&] { refused->GetGlyph(0); },
                                                                [&] { refused->GetGlyphXPos(0); },
                                                                [&] { refused->GetGlyphYPos(0); }}) {
        const support::ExceptionReport report = support::CatchReport(read);
        EXPECT_EQ(report.message, "Index out of range");
        EXPECT_EQ(report.condition, "index < m_glyphs.size()");
    }

    // The result holds the font: it outlives the caller's handle.
    Common::CountedRef<iShapedText> kept;
    {
        const Font handle(identity_doc.Get(3));
        kept = handle.GetShapedText(UString::FromStdStringUtf8("a"));
    }
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(kept->GetNumGlyphs(), 1u);
}

// Without a usable embedded program the substitute's is asked for; with no
// FreeType library there is none. A /FontFile program is a Type 1 one, not
// the shaper's, even when (as here) its bytes would open.
TEST(ShapedText, NoUsableProgramGivesReasonThree) {
    const std::vector<unsigned char> program = FileBytes(kShapedDejaVu);
    if (program.empty()) KZR_SKIP_MISSING("fonts-dejavu-core");
    for (const char* key : {"", "FontFile"}) {
        SCOPED_TRACE(key);
        ColorDoc doc;
        if (*key) {
            AddShapedType0(doc, program, "/Identity", key);
        } else {
            AddShapedType0(doc, program, "/Identity");
            doc.Obj(5, "<< /Type /FontDescriptor /FontName /Shaped /Flags 32 >>");
        }
        const Font font(doc.Get(3));
        const Common::CountedRef<iShapedText> shaped = font.GetShapedText(UString::FromStdStringUtf8("Hi"));
        EXPECT_EQ(shaped->GetShapingStatus(), 2);
        EXPECT_EQ(shaped->GetFailureReason(), 3);
        EXPECT_EQ(shaped->GetNumGlyphs(), 0u);
        EXPECT_EQ(shaped->GetUnitsPerEm(), 4000.0);
    }
}

// Programs that cannot be read: one of no bytes, and a small stream that
// inflates past the font layer's bound on decoded programs (refused before
// it is held whole).
TEST(ShapedText, UnreadableProgramsFail) {
    ColorDoc empty_doc;
    AddShapedType0(empty_doc, {}, "/Identity");
    const Font empty(empty_doc.Get(3));
    support::ExceptionReport report =
        support::CatchReport([&] { empty.GetShapedText(UString::FromStdStringUtf8("a")); });
    EXPECT_EQ(report.message, "Unable to read font data");
    EXPECT_EQ(report.condition, "read.size() > 0");
    EXPECT_EQ(report.function, "GetShapedText");

    const std::vector<unsigned char> zeros((64u << 20) + 1, 0);
    uLongf packed_size = compressBound(zeros.size());
    std::vector<unsigned char> packed(packed_size);
    ASSERT_EQ(compress2(packed.data(), &packed_size, zeros.data(), zeros.size(), 9), Z_OK);
    packed.resize(packed_size);
    ColorDoc bomb_doc;
    AddShapedType0(bomb_doc, {}, "/Identity");
    std::string bomb = HexStream("", packed);
    bomb.replace(bomb.find("/ASCIIHexDecode"), 15, "[/ASCIIHexDecode /FlateDecode]");
    bomb_doc.Obj(7, bomb);
    const Font inflated(bomb_doc.Get(3));
    report = support::CatchReport([&] { inflated.GetShapedText(UString::FromStdStringUtf8("a")); });
    EXPECT_EQ(report.message, "The embedded font program is too large");
    EXPECT_EQ(report.function, "GetShapedText");
}

}  // namespace
}  // namespace kzr::PDF
