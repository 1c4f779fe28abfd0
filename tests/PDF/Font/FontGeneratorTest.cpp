// Fonts rebuilt at save from the codes their "_Subst" arrays list: the
// arrays' checks, the objects of the new font against FreeType opening its
// program, the refusals that keep the old font, and saved documents checked
// by qpdf, Poppler's renderer and MuPDF's text extraction.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_CID_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/WarningCapture.h"
#include "SDF/Array.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/AppearanceFonts.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/TType/CIDCFFGenerator.h"
#include "PDF/Font/TrueTypeFontCreate.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/FontRegeneration.h"
#include "SDF/SDFDocImpl.h"
#include "OpenTypeCheck.h"
#include "SavedPdfCheck.h"
#include "SubstTestSupport.h"
#include "Support/Missing.h"

namespace kzr::PDF::Fnt {
namespace {

using testing::Decoded;
using testing::kDejaVuSans;
using testing::NameOf;
using testing::kLiberationSerif;
// A collection with Chinese glyphs, used for the font shown by Unicode codes.
const std::string kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Follows a reference to the object it names, so the tests read direct and indirect values alike.
// A null dictionary or an absent key gives null.
SDF::Obj* Key(SDF::Obj* dict, const char* key) {
    SDF::Obj* v = dict ? dict->FindObj(SDF::Name(key)) : nullptr;
    return v ? v->Resolve(true) : nullptr;
}
// The numbers and arrays of a W array as text: "65 [600 610] 68 [590]".
std::string WText(SDF::Obj* w) {
    std::string out;
    // A null array gives empty text, the same as an array without entries.
    for (UInt32 i = 0; w && i < w->Size(); ++i) {
        SDF::Obj* item = w->GetAt(i);
        if (!out.empty()) out += ' ';
        if (item->IsArray()) {
            out += '[';
            for (UInt32 j = 0; j < item->Size(); ++j)
                out += (j ? " " : "") + std::to_string(std::lround(item->GetAt(j)->GetNumber()));
            out += ']';
        } else {
            out += std::to_string(std::lround(item->GetNumber()));
        }
    }
    return out;
}

// One "_Subst" number: the length in bits 32 to 39, the code bytes
// left-aligned in the low 32 bits.
double SubstValue(UInt32 code, UInt32 length) {
    // Code 0x41 with length 1 is shifted by 24 bits and gives 0x01 41000000; with length 2 it is
    // shifted by 16 and gives 0x02 00410000. The lengths 1 to 4 are valid here. The result needs
    // at most 40 bits, which a double holds exactly, and the casts to UInt64 keep the shift by 32
    // within the type.
    return double((UInt64(length) << 32) | (UInt64(code) << (8 * (4 - length))));
}
void SetSubst(SDF::Obj* font_dict, const std::vector<std::pair<UInt32, UInt32>>& codes) {
    SDF::Obj* subst = SDF::PutArray(*font_dict, "_Subst");
    // The codes go in as given, unsorted and with repeats, because the reader has to cope with
    // both.
    for (const auto& [code, length] : codes) SDF::PushBackNumber(*subst, SubstValue(code, length));
}

// For composite fonts only; the entry of the array may be a reference and is resolved.
SDF::Obj* DescendantOf(SDF::Obj* type0) { return Key(type0, "DescendantFonts")->GetAt(0)->Resolve(true); }
// FontFile3 is where a rebuilt font keeps its program. The fonts as created use FontFile2, so this
// is meant for results of a rebuild.
std::string ProgramOf(SDF::Obj* type0) {
    return Decoded(Key(Key(DescendantOf(type0), "FontDescriptor"), "FontFile3"));
}

// The CIDs a CID-keyed program has glyphs for, glyph 0 aside. FreeType
// takes CIDs as glyph indices of such a font (num_glyphs is the highest
// CID + 1) and knows no glyph for a CID the charset does not name.
std::vector<UInt32> GlyphCIDs(FT_Face face) {
    std::vector<UInt32> cids;
    // The indices run upwards, so the result is sorted and can be compared directly with a sorted
    // list.
    for (FT_Long g = 1; g < face->num_glyphs; ++g) {
        FT_UInt cid = 0;
        // An index without a glyph makes the call fail and is passed over, so gaps between the
        // used CIDs leave no trace in the result.
        if (FT_Get_CID_From_Glyph_Index(face, FT_UInt(g), &cid) == 0 && cid != 0) cids.push_back(cid);
    }
    return cids;
}

// The exact bounding box of a glyph in the face's units, times scale.
FT_BBox GlyphBox(FT_Face face, FT_UInt glyph, double scale) {
    FT_BBox box{};
    // The outline is loaded in font units, free of size and hinting. A glyph that can't be loaded
    // leaves the box at zero.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return box;
    // The exact box of the curves. The control box would also take in the off-curve points, which
    // differ between TrueType and CFF outlines of the same shape.
    FT_Outline_Get_BBox(&face->glyph->outline, &box);
    box.xMin = std::lround(box.xMin * scale), box.yMin = std::lround(box.yMin * scale);
    box.xMax = std::lround(box.xMax * scale), box.yMax = std::lround(box.yMax * scale);
    return box;
}

// True for a number the table has no entry for as well as for an entry marked free.
bool IsFreeEntry(SDF::SDFDoc& doc, UInt32 number) {
    SDF::Indirect* entry = doc.GetImpl()->m_xref.Get(number);
    return !entry || entry->IsFree();
}
UInt32 InUseCount(SDF::SDFDoc& doc) {
    UInt32 n = 0;
    // Counting starts at 1, because entry 0 of a cross-reference table is the head of the free
    // list and never an object.
    for (UInt32 i = 1; i < doc.GetImpl()->m_xref.size(); ++i) n += IsFreeEntry(doc, i) ? 0 : 1;
    return n;
}

// The built-in resources are loaded once for the whole suite, after the base environment is set up
// and released before it is torn down. The regenerator that a save calls is installed for each
// test and removed after it, so documents saved by other suites aren't rebuilt.
class FontGenerator : public testing::SubstEnvironment {
protected:
    static void SetUpTestSuite() {
        SubstEnvironment::SetUpTestSuite();
        LoadBuiltInResourceDoc();
    }
    static void TearDownTestSuite() {
        FreeResourceDoc();
        SubstEnvironment::TearDownTestSuite();
    }
    void SetUp() override { InstallFontRegenerator(); }
    // Also restores the plain state after a test that switched the regenerator off and on itself.
    void TearDown() override { SDF::SetFontRegenerator(nullptr); }

    Common::CountedRef<SDF::SDFLinarDoc> m_doc =
        Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    SDF::SDFDoc& Doc() { return *m_doc; }

    // A simple font with both flags set, so it is embedded and already has an empty "_Subst"
    // array. The Font handle ends here, and just the dictionary is returned.
    SDF::Obj* DejaVuSimple() {
        m_data = testing::FileBytes(kDejaVuSans.c_str());
        Font font = StreamCreate(Doc(), m_data.data(), Int64(m_data.size()), true, true);
        return font.GetImpl()->GetSDFObj();
    }
    // A Type0 font of the file; no handle is left on it.
    SDF::Obj* DejaVuCID(bool subset, Int32 mode) {
        m_data = testing::FileBytes(kDejaVuSans.c_str());
        Font font = CreateCIDTrueTypeFont(Doc(), m_data.data(), m_data.size(), true, subset, mode);
        return font.GetImpl()->GetSDFObj();
    }
    // Rebuilds one font as the save does and frees the old one.
    SDF::Obj* Regenerate(SDF::Obj* font_dict) {
        CFF::CIDCFFGenerator generator;
        UInt32 counter = 0;
        // Read before the rebuild: once the old font is freed, its dictionary must not be used any
        // more. Callers therefore take all they need from the old font first.
        const UInt32 number = font_dict->GetObjNum();
        // The call puts the new font in place and returns the entry of the old one, which the next
        // line frees together with what only that font reached.
        SDF::Indirect* old = RegenerateSubstitutedFont(Doc(), font_dict, counter, generator);
        FreeReplacedFonts(Doc(), {old});
        // The new font stands under the old object number, so references from pages stay valid and
        // the result is found by that number.
        return Doc().GetImpl()->m_xref.Get(number)->Resolve(true);
    }

    std::vector<unsigned char> m_data;
};

// The "_Subst" arrays ----------------------------------------------------------------

TEST_F(FontGenerator, SubstArraysGiveTheirCodesAndMalformedOnesAreRefused) {
    // One array and either the codes it gives or a refusal.
    struct Case {
        const char* what;
        std::vector<double> values;
        CodeLengthMap codes;  // empty with refused
        bool refused;
    };
    // The number is 0x0141000000: length 1 in bits 32 to 39, the byte 41 at the top of the lower
    // 32 bits.
    const double v41 = SubstValue(0x41, 1);
    // The refused rows break one rule each. The one beyond 40 bits adds 2^40 to a valid value, so
    // masking out the length field would still find 1 and accept it. In the last two rows bits are
    // set below the bytes that the length covers.
    const std::vector<Case> cases = {
        {"one byte 41 00 00 00", {v41}, {{0x41, 1}}, false},
        {"two bytes 00 41 00 00", {SubstValue(0x41, 2)}, {{0x41, 2}}, false},
        {"three and four bytes", {SubstValue(0x10203, 3), SubstValue(0x1F600, 4)}, {{0x10203, 3}, {0x1F600, 4}},
         false},
        {"a repeat keeps the later length", {v41, SubstValue(0x41, 2)}, {{0x41, 2}}, false},
        {"code 0 of one byte", {SubstValue(0, 1)}, {{0, 1}}, false},
        {"not an integer", {v41 + 0.5}, {}, true},
        {"negative", {-v41}, {}, true},
        {"beyond 40 bits", {double(UInt64(1) << 40) + v41}, {}, true},
        {"length 0", {double(0x41000000)}, {}, true},
        {"length 5", {double((UInt64(5) << 32) | 0x41)}, {}, true},
        {"one byte with more bytes set", {double((UInt64(1) << 32) | 0x41000001)}, {}, true},
        {"two bytes with a third set", {double((UInt64(2) << 32) | 0x00410100)}, {}, true},
    };
    for (const Case& c : cases) {
        SDF::Obj* dict = SDF::SDFDoc::CreateIndirectDict(Doc());
        SDF::Obj* subst = SDF::PutArray(*dict, "_Subst");
        for (double v : c.values) SDF::PushBackNumber(*subst, v);
        if (c.refused) {
            // The whole array is refused; a partial list of codes isn't returned.
            EXPECT_THROW(ReadSubstCodes(subst), Common::Exception) << c.what;
        } else {
            EXPECT_EQ(ReadSubstCodes(subst), c.codes) << c.what;
        }
    }
    // Entries that are no numbers, and counts beyond what a font can hold.
    SDF::Obj* dict = SDF::SDFDoc::CreateIndirectDict(Doc());
    SDF::Obj* names = SDF::PutArray(*dict, "names");
    SDF::CreateNameObj(*names, "A");
    EXPECT_THROW(ReadSubstCodes(names), Common::Exception);
    SDF::Obj* refs = SDF::PutArray(*dict, "refs");
    // An array in place of a number, held as a separate object of the document.
    SDF::Obj* number = SDF::SDFDoc::CreateIndirectArray(Doc());
    refs->PushBack(number);
    EXPECT_THROW(ReadSubstCodes(refs), Common::Exception);
    // The argument here is a dictionary and not an array at all.
    EXPECT_THROW(ReadSubstCodes(dict), Common::Exception);
    SDF::Obj* repeats = SDF::PutArray(*dict, "repeats");
    // The loop writes one entry more than the limit. All of them are the same code, so it is the
    // number of entries that is limited here, before repeats are merged.
    for (UInt32 i = 0; i <= kMaxSubstEntries; ++i) SDF::PushBackNumber(*repeats, v41);
    EXPECT_THROW(ReadSubstCodes(repeats), Common::Exception);
    SDF::Obj* distinct = SDF::PutArray(*dict, "distinct");
    // One distinct code too many, which tests the second limit, the one on the codes left after
    // merging.
    for (UInt32 code = 1; code <= kMaxSubstCodes + 1; ++code) SDF::PushBackNumber(*distinct, SubstValue(code, 2));
    EXPECT_THROW(ReadSubstCodes(distinct), Common::Exception);
    // With the last entry gone the array holds exactly the limit, which is accepted.
    distinct->EraseAt(distinct->Size() - 1);
    EXPECT_EQ(ReadSubstCodes(distinct).size(), kMaxSubstCodes);
}

// The new font --------------------------------------------------------------------

TEST_F(FontGenerator, SimpleFontBecomesACIDKeyedFontOfExactlyTheUsedGlyphs) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    SDF::Obj* dict = DejaVuSimple();
    const UInt32 number = dict->GetObjNum();
    SDF::Obj* old_descriptor = Key(dict, "FontDescriptor");
    // The number of the program's object, kept as a plain integer so that its entry can be looked
    // up after the object is gone.
    const UInt32 old_program = dict->FindObj(SDF::Name("FontDescriptor"))->Resolve(true)->FindObj(
                                   SDF::Name("FontFile2"))->GetObjNum();
    // Copied as values, since the old descriptor goes with the old font.
    const double old_flags = Key(old_descriptor, "Flags")->GetNumber();
    const double old_ascent = Key(old_descriptor, "Ascent")->GetNumber();
    // A text string (PDFDocEncoding), UTF-8 in the names of the new font.
    SDF::PutString(*dict, "BaseFont", "ABCDEF+Dj\xE9");
    // Listed out of order on purpose: the W array and the program are expected in ascending order.
    SetSubst(dict, {{'D', 1}, {'A', 1}, {'B', 1}});
    std::map<UInt32, double> widths;
    // Taken from the old font before it is replaced. For a simple font the codes become the CIDs,
    // so the same numbers index the new widths.
    for (UInt32 c : {'A', 'B', 'D'}) widths[c] = Font(dict).GetWidth(c);

    SDF::Obj* type0 = Regenerate(dict);
    EXPECT_EQ(NameOf(type0, "Subtype"), "Type0");
    EXPECT_EQ(NameOf(type0, "BaseFont"), "Dj\xC3\xA9");
    SDF::Obj* cid_font = DescendantOf(type0);
    EXPECT_EQ(NameOf(cid_font, "Subtype"), "CIDFontType0");
    // 65 and 66 are consecutive and share a group; 67 isn't used, so 68 starts a new one.
    EXPECT_EQ(WText(Key(cid_font, "W")), "65 [" + std::to_string(std::lround(widths['A'])) + " " +
                                             std::to_string(std::lround(widths['B'])) + "] 68 [" +
                                             std::to_string(std::lround(widths['D'])) + "]");
    SDF::Obj* info = Key(cid_font, "CIDSystemInfo");
    EXPECT_EQ(Key(info, "Registry")->GetAsPDFText(), "Vantrel");
    EXPECT_EQ(Key(info, "Ordering")->GetAsPDFText(), "Identity");
    SDF::Obj* encoding = Key(type0, "Encoding");
    ASSERT_TRUE(encoding && encoding->IsStream());
    // The encoding is an embedded CMap stream and not the predefined name Identity-H.
    EXPECT_EQ(Decoded(encoding), IdentityEncodingCMapText());
    EXPECT_EQ(NameOf(encoding, "CMapName"), "Generic");
    SDF::Obj* descriptor = Key(cid_font, "FontDescriptor");
    EXPECT_EQ(NameOf(descriptor, "FontName"), "Dj\xC3\xA9");
    // The flags and the ascent are carried over from the old descriptor.
    EXPECT_EQ(Key(descriptor, "Flags")->GetNumber(), old_flags);
    EXPECT_EQ(Key(descriptor, "Ascent")->GetNumber(), old_ascent);
    // The TrueType program isn't referred to any more; a CFF program under FontFile3 takes its
    // place.
    EXPECT_EQ(Key(descriptor, "FontFile2"), nullptr);
    EXPECT_EQ(NameOf(Key(descriptor, "FontFile3"), "Subtype"), "CIDFontType0C");
    EXPECT_TRUE(IsFreeEntry(Doc(), old_program)) << "the old program stays in the document";

    // FreeType: glyph 0 and the three used glyphs, by CID, with the
    // outlines of the file's glyphs in thousandths of an em.
    const std::string program = ProgramOf(type0);
    // FreeType reads a memory face from the caller's buffer, so the string is declared first and
    // outlives the face.
    testing::MemoryFace face(reinterpret_cast<const UInt8*>(program.data()), program.size());
    ASSERT_NE(face.Get(), nullptr);
    FT_Bool cid_keyed = 0;
    EXPECT_EQ(FT_Get_CID_Is_Internally_CID_Keyed(face.Get(), &cid_keyed), 0);
    EXPECT_TRUE(cid_keyed);
    // An exact comparison: a missing glyph fails, and so does any glyph beyond the three.
    EXPECT_EQ(GlyphCIDs(face.Get()), (std::vector<UInt32>{65, 66, 68}));
    FT_Face source = testing::OpenTestFace(kDejaVuSans);
    ASSERT_NE(source, nullptr);
    // The file's em differs from the 1000 units of the rebuilt program, so the boxes of the file
    // are scaled before they are compared.
    const double scale = 1000.0 / source->units_per_EM;
    for (char c : {'A', 'B', 'D'}) {
        const FT_BBox want = GlyphBox(source, FT_Get_Char_Index(source, FT_ULong(c)), scale);
        // In the new program the code is the CID, and FreeType takes it as the glyph index. In the
        // file above the glyph has to be looked up through the charmap.
        const FT_BBox got = GlyphBox(face.Get(), FT_UInt(c), 1);
        const char g = c;
        // One unit of tolerance, since outline coordinates and box edges are both rounded to whole
        // units.
        EXPECT_NEAR(got.xMin, want.xMin, 1) << g;
        EXPECT_NEAR(got.yMin, want.yMin, 1) << g;
        EXPECT_NEAR(got.xMax, want.xMax, 1) << g;
        EXPECT_NEAR(got.yMax, want.yMax, 1) << g;
    }
    FT_Done_Face(source);
    // The old object number now opens as the new kind of font.
    EXPECT_EQ(Font(Doc().GetImpl()->m_xref.Get(number)).GetType(), Font::e_Type0);
}

TEST_F(FontGenerator, EdgesOfTheCodeMapAndTheName) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    struct Case {
        const char* what;
        std::vector<std::pair<UInt32, UInt32>> codes;
        const char* base_font;
        std::vector<UInt32> cids;
        const char* w_starts;  // the W array's text up to the first '['
        const char* name;
    };
    // In the second row the program has glyph 0 in any case, so only 'a' is expected among the
    // CIDs, while W does list a width for CID 0. In the third row the part before the plus sign
    // isn't a six-letter tag and is cut all the same.
    const std::vector<Case> cases = {
        {"empty map: glyph 0 only", {}, "Serif", {}, "", "Serif"},
        {"code 0 is glyph 0", {{0, 1}, {'a', 1}}, "ABCDEF+Serif", {'a'}, "0 ", "Serif"},
        {"only the first '+' cut", {{'a', 1}}, "Serif+Bold", {'a'}, "97 ", "Bold"},
    };
    for (const Case& c : cases) {
        SDF::Obj* dict = DejaVuSimple();
        // Each case needs a font of its own, not the one found again.
        Doc().GetImpl()->m_private->Erase(SDF::Name("Font"));
        SDF::PutName(*dict, "BaseFont", c.base_font);
        SetSubst(dict, c.codes);
        SDF::Obj* type0 = Regenerate(dict);
        EXPECT_EQ(NameOf(type0, "BaseFont"), c.name) << c.what;
        const std::string w = WText(Key(DescendantOf(type0), "W"));
        // Without a bracket, as for the empty map, find gives npos and substr returns the whole
        // text, which is then empty.
        EXPECT_EQ(w.substr(0, w.find('[')), c.w_starts) << c.what;
        const std::string program = ProgramOf(type0);
        testing::MemoryFace face(reinterpret_cast<const UInt8*>(program.data()), program.size());
        ASSERT_NE(face.Get(), nullptr) << c.what;
        EXPECT_EQ(GlyphCIDs(face.Get()), c.cids) << c.what;
    }
}

TEST_F(FontGenerator, FontWithoutDescriptorGetsTheDefaultMetrics) {
    // Helvetica of the standard 14: no descriptor, outlines from the
    // built-in program.
    Font helvetica = Font::Create(Doc(), Font::e_helvetica);
    SDF::Obj* dict = helvetica.GetImpl()->GetSDFObj();
    ASSERT_TRUE(dict->IsIndirect());
    ASSERT_EQ(Key(dict, "FontDescriptor"), nullptr);
    SetSubst(dict, {{'H', 1}, {'i', 1}});
    // Drops the handle before the rebuild, which frees the object the handle refers to.
    helvetica = Font();
    SDF::Obj* type0 = Regenerate(dict);
    SDF::Obj* descriptor = Key(DescendantOf(type0), "FontDescriptor");
    // The values used where there is no old descriptor to copy from.
    const std::map<std::string, double> defaults = {
        {"Flags", 4}, {"ItalicAngle", 0}, {"Ascent", 950}, {"Descent", -350}, {"CapHeight", 950}, {"StemV", 0}};
    for (const auto& [key, value] : defaults) EXPECT_EQ(Key(descriptor, key.c_str())->GetNumber(), value) << key;
    // Metrics without a default are left out and not written as zero.
    EXPECT_EQ(Key(descriptor, "XHeight"), nullptr);
    EXPECT_EQ(Key(descriptor, "StemH"), nullptr);
    const std::string program = ProgramOf(type0);
    testing::MemoryFace face(reinterpret_cast<const UInt8*>(program.data()), program.size());
    ASSERT_NE(face.Get(), nullptr);
    EXPECT_EQ(GlyphCIDs(face.Get()), (std::vector<UInt32>{'H', 'i'}));
    FT_BBox h = GlyphBox(face.Get(), 'H', 1);
    // An empty glyph would have a box of width 0, so this tells a real outline from a bare CID
    // entry.
    EXPECT_GT(h.xMax - h.xMin, 400) << "the H has its outline";
}

TEST_F(FontGenerator, KeptAscentAndDescentReplaceTheGlyphBox) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    // A font of one '.' has a small glyph box; the kept box spans the
    // font's ascent and descent.
    auto box_of = [&](bool keep) {
        SDF::Obj* dict = DejaVuSimple();
        // The second call needs a new font, as the first one has been rebuilt by then.
        Doc().GetImpl()->m_private->Erase(SDF::Name("Font"));
        SetSubst(dict, {{'.', 1}});
        SDF::PutBool(*dict, "_kzrKeepAscentDescentBox", keep);
        // Read before Regenerate, which frees the old font.
        const double ascent = Font(dict).GetAscent(), descent = Font(dict).GetDescent();
        const std::string program = ProgramOf(Regenerate(dict));
        testing::MemoryFace face(reinterpret_cast<const UInt8*>(program.data()), program.size());
        EXPECT_NE(face.Get(), nullptr);
        if (keep && face.Get()) {
            EXPECT_NEAR(face.Get()->bbox.yMin, descent, 1);
            EXPECT_NEAR(face.Get()->bbox.yMax, ascent, 1);
        }
        // A face that didn't open gives zeros, which the comparisons below don't accept as a kept
        // box.
        return face.Get() ? std::make_pair(face.Get()->bbox.yMin, face.Get()->bbox.yMax) : std::make_pair(0L, 0L);
    };
    const auto glyph_box = box_of(false);
    const auto kept = box_of(true);
    // The dot sits near the baseline, so the kept box has to reach clearly further both down and
    // up. The margins show that the flag changes the box by more than rounding.
    EXPECT_LT(kept.first, glyph_box.first - 100);
    EXPECT_GT(kept.second, glyph_box.second + 500);
}

TEST_F(FontGenerator, CodesOfOneCIDGiveOneGlyphAndCodesOfCIDZeroNone) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    // A Type0 font whose encoding maps two codes to one CID and a third to
    // CID 0: a second glyph of a CID, or a glyph named CID 0 beside glyph
    // 0, would leave the CID ambiguous in the program and in W.
    SDF::Obj* dict = DejaVuCID(true, kCIDModeGlyphIndex);
    // The codes 0x41 and 0x42 both lead to CID 36, and 0x43 leads to CID 0.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
        "/CMapName /Doubled def /CMapType 1 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "3 begincidchar <0041> 36 <0042> 36 <0043> 0 endcidchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    SDF::Obj* encoding = SDF::CreateIndirectStream(Doc(), StringRef(cmap));
    SDF::PutName(*encoding, "Type", "CMap");
    SDF::PutName(*encoding, "CMapName", "Doubled");
    dict->Put(SDF::Name("Encoding"), encoding);
    // Cached resources could still hold the font with its earlier encoding, so they are cleared.
    // The assertion after this shows that the new CMap is in use before anything is rebuilt.
    Doc().GetImpl()->m_caches.m_resources.Clear();
    ASSERT_EQ(Font(dict).MapToCID(0x42), 36u);
    SetSubst(dict, {{0x41, 2}, {0x42, 2}, {0x43, 2}});
    // Taken from the old font, where the code reaches its width through CID 36.
    const double width = Font(dict).GetWidth(0x41);
    SDF::Obj* type0 = Regenerate(dict);
    // One width for the two codes, and no entry for CID 0.
    EXPECT_EQ(WText(Key(DescendantOf(type0), "W")), "36 [" + std::to_string(std::lround(width)) + "]");
    const std::string program = ProgramOf(type0);
    testing::MemoryFace face(reinterpret_cast<const UInt8*>(program.data()), program.size());
    ASSERT_NE(face.Get(), nullptr);
    EXPECT_EQ(GlyphCIDs(face.Get()), (std::vector<UInt32>{36}));
    EXPECT_EQ(face.Get()->num_glyphs, 37) << "the highest CID is 36";
}

// The old font's objects go, except what the rest of the document still
// refers to: here its descriptor, shared with a font of another page.
TEST_F(FontGenerator, ObjectsOfTheOldFontThatOthersReachAreKept) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    SDF::Obj* dict = DejaVuSimple();
    testing::AddPage(Doc(), dict, "(Shared)", 700);
    // The reference is kept unresolved, so that the second font below points at the same object
    // and not at a copy.
    SDF::Obj* descriptor_ref = dict->FindObj(SDF::Name("FontDescriptor"));
    const UInt32 descriptor = descriptor_ref->GetObjNum();
    const UInt32 program = Key(dict, "FontDescriptor")->FindObj(SDF::Name("FontFile2"))->GetObjNum();
    // Something only the old font reaches.
    SDF::Obj* own = SDF::CreateIndirectStream(Doc(), StringRef("old text map"));
    dict->Put(SDF::Name("ToUnicode"), own);
    const UInt32 own_number = own->GetObjNum();
    // A second, hand-made font that points at the same descriptor.
    SDF::Obj* other = SDF::SDFDoc::CreateIndirectDict(Doc());
    SDF::PutName(*other, "Type", "Font");
    SDF::PutName(*other, "Subtype", "TrueType");
    SDF::PutName(*other, "BaseFont", "DejaVuSans");
    other->Put(SDF::Name("FontDescriptor"), descriptor_ref);
    testing::AddPage(Doc(), other, "(Other)", 700);
    // The letters of the text shown on the page, each of them once.
    SetSubst(dict, {{'S', 1}, {'h', 1}, {'a', 1}, {'r', 1}, {'e', 1}, {'d', 1}});

    support::ScratchDir dir;
    const std::string path = dir.File("shared.pdf");
    // The save runs the installed regenerator, so the rebuild and the freeing of old objects
    // happen inside this call.
    Doc().Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
    EXPECT_FALSE(IsFreeEntry(Doc(), descriptor));
    // The program is reached only through the descriptor, so keeping the descriptor has to keep
    // what it refers to as well.
    EXPECT_FALSE(IsFreeEntry(Doc(), program)) << "the shared descriptor keeps its program";
    EXPECT_TRUE(IsFreeEntry(Doc(), own_number)) << "what only the old font reached goes";
    EXPECT_NE(Key(Key(other, "FontDescriptor"), "FontFile2"), nullptr);
    // Placed after the checks on the document, so those run even where qpdf isn't installed.
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    const auto check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
}

// Refusals -----------------------------------------------------------------------

TEST_F(FontGenerator, Type0FontWithoutEncodingIsABadFontAndLeavesNothingBehind) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    SDF::Obj* dict = DejaVuCID(true, 0);
    // A composite font without an Encoding gives no way from a code to a CID, so no glyph can be
    // chosen for the listed code.
    dict->Erase(SDF::Name("Encoding"));
    SetSubst(dict, {{'A', 2}});
    // Counted before the attempt, to show afterwards that objects created on the way to the
    // failure were given back.
    const UInt32 in_use = InUseCount(Doc());
    Common::WarningCapture warnings;
    CFF::CIDCFFGenerator generator;
    CodeLengthMap codes{{'A', 2}};
    // Null says that nothing was replaced. The reason is reported as a warning and not thrown, so
    // a save can go on with the next font.
    EXPECT_EQ(GenerateAndReplaceFont(Doc(), dict, codes, "0", generator), nullptr);
    EXPECT_TRUE(warnings.Contains("Bad font"));
    EXPECT_EQ(InUseCount(Doc()), in_use);
    // The old dictionary is still in place and unchanged in kind.
    EXPECT_EQ(NameOf(dict, "Subtype"), "Type0");
    EXPECT_EQ(Key(dict, "ToUnicode") != nullptr, true);
    // A generator is passed in from outside and can serve several fonts in turn, so glyphs
    // collected before a failure have to be cleared.
    EXPECT_EQ(generator.GetGlyphCount(), 0u) << "no glyph is carried into the next font";
}

// A font whose "_Subst" cannot be used is saved as it was, without the
// working keys, and the save reports it.
TEST_F(FontGenerator, SaveKeepsTheProgramOfAFontThatCannotBeRebuilt) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    struct Case {
        const char* what;
        // Adds one unusable entry to an array that is otherwise valid.
        std::function<void(SDF::Obj&)> spoil;
    };
    // The first four rows are refused when the array is read. The last one is a well-formed entry,
    // but a simple font has codes of one byte only, so it is the font that doesn't fit.
    const std::vector<Case> cases = {
        {"a fraction", [](SDF::Obj& s) { SDF::PushBackNumber(s, SubstValue('A', 1) + 0.25); }},
        {"length 5", [](SDF::Obj& s) { SDF::PushBackNumber(s, double((UInt64(5) << 32) | 0x41)); }},
        {"too wide", [](SDF::Obj& s) { SDF::PushBackNumber(s, double((UInt64(1) << 32) | 0x4142)); }},
        {"a name", [](SDF::Obj& s) { SDF::CreateNameObj(s, "A"); }},
        {"two bytes in a simple font", [](SDF::Obj& s) { SDF::PushBackNumber(s, SubstValue('A', 2)); }},
    };
    support::ScratchDir dir;
    for (const Case& c : cases) {
        // Each row has a document of its own, so its font isn't the one left over from the row
        // before.
        auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
        m_data = testing::FileBytes(kDejaVuSans.c_str());
        Font font = StreamCreate(*doc, m_data.data(), Int64(m_data.size()), true, true);
        SDF::Obj* dict = font.GetImpl()->GetSDFObj();
        const UInt32 number = dict->GetObjNum();
        SDF::Obj* subst = dict->FindObj(SDF::Name("_Subst"));
        // A good code comes first, which shows that one bad entry rejects the whole array: the
        // font isn't rebuilt from the codes that could be read.
        SDF::PushBackNumber(*subst, SubstValue('B', 1));
        c.spoil(*subst);
        testing::AddPage(*doc, dict, "(AB)", 700);
        // No handle stays on the font while the save works on it.
        font = Font();
        const std::string path = dir.File("kept.pdf");
        Common::WarningCapture warnings;
        doc->Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
        EXPECT_TRUE(warnings.Contains("keeps its program")) << c.what;
        // Looked up by number, as a save may replace the object under it.
        SDF::Obj* kept = doc->GetImpl()->m_xref.Get(number)->Resolve(true);
        EXPECT_EQ(NameOf(kept, "Subtype"), "TrueType") << c.what;
        // The complete original program is still referred to, so the text shows as before.
        EXPECT_NE(Key(Key(kept, "FontDescriptor"), "FontFile2"), nullptr) << c.what;
        EXPECT_EQ(Key(kept, "_Subst"), nullptr) << c.what;
        const auto check = support::RunCommand({"qpdf", "--check", path});
        EXPECT_EQ(check.status, 0) << c.what << check.output;
    }
}

// A created font without "_Subst" keeps its program and gets its ToUnicode
// supplement merged.
TEST_F(FontGenerator, SaveMergesTheToUnicodeSupplementOfFontsNotRebuilt) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    SDF::Obj* dict = DejaVuCID(false, kCIDModeGlyphIndex);
    // Without a "_Subst" array the save has no reason to rebuild this font.
    ASSERT_EQ(Key(dict, "_Subst"), nullptr);
    // The key is the code in hex digits and the value is the code point it stands for: code 0005
    // means B.
    SDF::PutNumberByName(*SDF::PutDict(*dict, "__toUnicodeSup"), "0005", 0x42);
    testing::AddPage(Doc(), dict, "<0005>", 700);
    support::ScratchDir dir;
    Doc().Save(UString(StringRef(dir.File("merged.pdf"))), 0, nullptr, "%PDF-1.7");
    // The dictionary pointer from before the save is still good, because this font is kept and not
    // replaced.
    EXPECT_EQ(NameOf(DescendantOf(dict), "Subtype"), "CIDFontType2");
    EXPECT_EQ(Key(dict, "__toUnicodeSup"), nullptr);
    // The supplement has become an ordinary entry of the CMap, and its working key is gone.
    EXPECT_NE(Decoded(Key(dict, "ToUnicode")).find("<0005> <0042>"), std::string::npos);
}

// Saved documents ----------------------------------------------------------------

// Four created fonts (a simple DejaVu Sans, a Liberation Serif by glyph
// index, a DejaVu Sans of 2- and 4-byte codes, a WenQuanYi by Unicode), one
// page each, their "_Subst" arrays
// listing the codes shown; each font's used glyphs as expected CIDs.
struct ShownFonts {
    std::vector<UInt32> numbers;
    // Sorted and without repeats, the form in which GlyphCIDs reports a program.
    std::vector<std::vector<UInt32>> cids;
    std::vector<std::string> texts;
};

// The font bytes are added to a vector owned by the caller and so outlive this function. When that
// vector grows, the inner vectors are moved, and their bytes keep their addresses.
ShownFonts BuildShownFonts(SDF::SDFDoc& doc, std::vector<std::vector<unsigned char>>& data) {
    ShownFonts shown;
    // For fonts whose codes are also their CIDs: the listed codes, once sorted and stripped of
    // repeats, are the glyphs expected later.
    auto add = [&](SDF::Obj* dict, const std::vector<UInt32>& codes, UInt32 length, const std::string& show,
                   const std::string& text) {
        std::vector<std::pair<UInt32, UInt32>> subst;
        std::set<UInt32> unique(codes.begin(), codes.end());
        // Repeats in the text go into the array as they are, as they would when text is shown
        // piece by piece.
        for (UInt32 c : codes) subst.emplace_back(c, length);
        SetSubst(dict, subst);
        testing::AddPage(doc, dict, show, 700);
        shown.numbers.push_back(dict->GetObjNum());
        shown.cids.emplace_back(unique.begin(), unique.end());
        shown.texts.push_back(text);
    };
    data.push_back(testing::FileBytes(kDejaVuSans.c_str()));
    Font simple = StreamCreate(doc, data.back().data(), Int64(data.back().size()), true, true);
    const std::string latin = "Subset, rebuilt & saved!";
    // The text has neither parentheses nor backslashes, so it can stand between parentheses
    // without escapes.
    add(simple.GetImpl()->GetSDFObj(), std::vector<UInt32>(latin.begin(), latin.end()), 1, "(" + latin + ")", latin);

    data.push_back(testing::FileBytes(kLiberationSerif.c_str()));
    Font serif = CreateCIDTrueTypeFont(doc, data.back().data(), data.back().size(), true, true, kCIDModeGlyphIndex);
    FT_Face face = testing::OpenTestFace(kLiberationSerif);
    const std::u16string serif_text = u"Liberation \u00C9t\u00E9 \u0416";
    std::vector<UInt32> glyphs;
    // The codes of this font are glyph indices, so the text is turned into glyphs before it is
    // shown and recorded.
    for (char16_t c : serif_text) glyphs.push_back(FT_Get_Char_Index(face, c));
    FT_Done_Face(face);
    add(serif.GetImpl()->GetSDFObj(), glyphs, 2, testing::Hex(glyphs, 2),
        "Liberation \xC3\x89t\xC3\xA9 \xD0\x96");

    // Codes of 2 and 4 bytes (UTF-16) through a code -> CID CMap, its CIDs
    // mapped to the glyphs of the code points.
    data.push_back(testing::FileBytes(kDejaVuSans.c_str()));
    Font mixed = CreateCIDTrueTypeFont(doc, data.back().data(), data.back().size(), true, true, 2);
    SDF::Obj* mixed_dict = mixed.GetImpl()->GetSDFObj();
    // The position in the list is the CID, so the three code points get the CIDs 1 to 3, and entry
    // 0 is a placeholder.
    const CodeToCIDList old_list{{0, 'B', 0x416, 0x1F600}, 3};
    SDF::Obj* encoding = WriteCIDCMap(old_list, doc);
    SDF::PutName(*encoding, "Type", "CMap");
    SDF::PutName(*encoding, "CMapName", "Generic");
    mixed_dict->Put(SDF::Name("Encoding"), encoding);
    FT_Face dejavu = testing::OpenTestFace(kDejaVuSans);
    // Two bytes for each of the CIDs 0 to 3, with CID 0 left at glyph 0.
    std::string gid_map(8, '\0');
    for (UInt32 cid = 1; cid < 4; ++cid) {
        const FT_UInt g = FT_Get_Char_Index(dejavu, old_list.codes[cid]);
        // High byte first, as a CIDToGIDMap stream requires.
        gid_map[2 * cid] = char(g >> 8), gid_map[2 * cid + 1] = char(g & 0xFF);
    }
    FT_Done_Face(dejavu);
    DescendantOf(mixed_dict)->Put(SDF::Name("CIDToGIDMap"), SDF::CreateIndirectStream(doc, StringRef(gid_map)));
    testing::TableSource texts;
    texts.texts = {{'B', u"B"}, {0x416, u"\u0416"}, {0x1F600, u"\U0001F600"}};
    const CodeLengthMap mixed_codes{{'B', 2}, {0x416, 2}, {0x1F600, 4}};
    bool long_codes = false;
    mixed_dict->Put(SDF::Name("ToUnicode"),
                    SDF::CreateIndirectStream(doc, StringRef(BuildToUnicodeCMapText(mixed_codes, texts, long_codes))));
    // Written out here and not through the lambda above: the lengths differ from code to code, and
    // the expected CIDs are 1 to 3 and not the codes.
    SetSubst(mixed_dict, {{'B', 2}, {0x416, 2}, {0x1F600, 4}});
    testing::AddPage(doc, mixed_dict, "<0042 0416 D83DDE00>", 700);
    shown.numbers.push_back(mixed_dict->GetObjNum());
    shown.cids.push_back({1, 2, 3});
    shown.texts.push_back("B\xD0\x96\xF0\x9F\x98\x80");

    data.push_back(testing::FileBytes(kMicroHei.c_str()));
    Font cjk = CreateCIDTrueTypeFont(doc, data.back().data(), data.back().size(), true, true, 0);
    // The first character comes twice, and its glyph is expected once. In the text below the
    // literal is split before the A, because a hex escape would otherwise take the A as a further
    // digit.
    const std::vector<UInt32> han = {0x4E2D, 0x6587, 0x5B57, 0x4E2D, 'A'};
    add(cjk.GetImpl()->GetSDFObj(), han, 2, testing::Hex(han, 2),
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE4\xB8\xAD" "A");
    return shown;
}

// A font made for a request has no program of its own: the rebuilt one is
// a subset of the substitute face, named after it with a subset tag, and
// its box is the box of its glyphs (read back by FreeType).
TEST_F(FontGenerator, FontOfASubstituteIsNamedAfterItsFaceWithATagAndItsBox) {
    if (!support::HaveTool("fc-match")) KZR_SKIP_MISSING("fc-match");
    // The capital omega narrows the choice of substitute to faces that contain it.
    const UString text(StringRef(u8"\u03A9mega"));
    Font made = FindSubstituteFont(Doc(), "Times-Roman", &text, 0);
    SDF::Obj* dict = made.GetImpl()->GetSDFObj();
    // Drops the handle, since Regenerate frees the font behind it.
    made = Font();
    // Two-byte codes for the five characters of the text.
    SetSubst(dict, {{0x3A9, 2}, {'m', 2}, {'e', 2}, {'g', 2}, {'a', 2}});
    SDF::Obj* type0 = Regenerate(dict);
    const std::string program = ProgramOf(type0);
    testing::MemoryFace face(reinterpret_cast<const UInt8*>(program.data()), program.size());
    ASSERT_NE(face.Get(), nullptr);
    // FreeType gives null for a face without a PostScript name, and a std::string can't be built
    // from null.
    const std::string ps_name = FT_Get_Postscript_Name(face.Get()) ? FT_Get_Postscript_Name(face.Get()) : "";
    const support::CommandResult fc =
        support::RunCommand({"fc-match", "-f", "%{postscriptname}", "Times:charset=3a9"});
    // Fontconfig is asked for the same family and character, which gives the expected face
    // independently of the library.
    ASSERT_EQ(fc.status, 0) << fc.output;
    EXPECT_EQ(ps_name, fc.output);

    const std::string base = NameOf(type0, "BaseFont");
    // Six letters of the tag and the plus sign make the 7 extra characters.
    ASSERT_EQ(base.size(), ps_name.size() + 7) << base;
    EXPECT_EQ(base.substr(6), "+" + ps_name);
    EXPECT_TRUE(std::all_of(base.begin(), base.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) << base;
    SDF::Obj* cid_font = DescendantOf(type0);
    SDF::Obj* descriptor = Key(cid_font, "FontDescriptor");
    // The same tagged name has to stand in all three dictionaries of the font.
    EXPECT_EQ(NameOf(cid_font, "BaseFont"), base);
    EXPECT_EQ(NameOf(descriptor, "FontName"), base);

    // Starts inside out, with the minimum far above and the maximum far below any coordinate, so
    // the first glyph sets all four edges.
    FT_BBox glyphs{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (FT_Long g = 1; g < face.Get()->num_glyphs; ++g) {
        const FT_BBox b = GlyphBox(face.Get(), FT_UInt(g), 1);
        // Blank glyphs and CIDs without a glyph give a box without width. Counting them would pull
        // the origin into the union.
        if (b.xMin == b.xMax) continue;
        glyphs.xMin = std::min(glyphs.xMin, b.xMin), glyphs.yMin = std::min(glyphs.yMin, b.yMin);
        glyphs.xMax = std::max(glyphs.xMax, b.xMax), glyphs.yMax = std::max(glyphs.yMax, b.yMax);
    }
    SDF::Obj* box = Key(descriptor, "FontBBox");
    // Fatal, because the four entries are read by index below: left, bottom, right, top.
    ASSERT_TRUE(box && box->IsArray() && box->Size() == 4);
    EXPECT_NEAR(box->GetAt(0)->GetNumber(), glyphs.xMin, 1);
    EXPECT_NEAR(box->GetAt(1)->GetNumber(), glyphs.yMin, 1);
    EXPECT_NEAR(box->GetAt(2)->GetNumber(), glyphs.xMax, 1);
    EXPECT_NEAR(box->GetAt(3)->GetNumber(), glyphs.yMax, 1);
    // Keeps two empty boxes from passing as equal.
    EXPECT_GT(glyphs.yMax - glyphs.yMin, 500);
}

TEST_F(FontGenerator, SavedCreatedFontsHoldTheUsedGlyphsAndRenderAndExtractAsBefore) {
    for (const std::string& file : {kDejaVuSans, kLiberationSerif, kMicroHei}) KZR_REQUIRE_FILE(file);
    for (const char* tool : {"qpdf", "mutool", "pdftoppm"})
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    support::ScratchDir dir;
    std::vector<std::vector<unsigned char>> data;

    // The same document saved without regeneration, for comparison.
    SDF::SetFontRegenerator(nullptr);
    const std::string plain_path = dir.File("plain.pdf");
    {
        auto plain = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
        // The same builder fills both documents, so the two files differ only in what the save
        // does to the fonts.
        BuildShownFonts(*plain, data);
        plain->Save(UString(StringRef(plain_path)), 0, nullptr, "%PDF-1.7");
    }
    InstallFontRegenerator();
    const ShownFonts shown = BuildShownFonts(Doc(), data);
    const std::string path = dir.File("rebuilt.pdf");
    Common::WarningCapture warnings;
    Doc().Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
    // A font that couldn't be rebuilt would be kept with a warning, so a count of zero means no
    // rebuild was refused.
    EXPECT_EQ(warnings.Count(), 0u) << (warnings.Messages().empty() ? "" : warnings.Messages()[0]);

    const auto check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;

    // Every font of the saved file is a rebuilt one, its program the used
    // glyphs only.
    PDFDoc saved{UString(StringRef(path))};
    std::size_t page_index = 0;
    for (PageIterator it = saved.GetPageIterator(); it != saved.GetPageEnd(); it.Next(), ++page_index) {
        // An additional page would index past the expected lists, so this is fatal.
        ASSERT_LT(page_index, shown.cids.size());
        SDF::Obj* font_dict = Key(Key(Key(it.Current().GetSDFObj(), "Resources"), "Font"), "F1");
        ASSERT_NE(font_dict, nullptr);
        EXPECT_EQ(NameOf(font_dict, "Subtype"), "Type0") << page_index;
        EXPECT_EQ(NameOf(DescendantOf(font_dict), "Subtype"), "CIDFontType0") << page_index;
        EXPECT_EQ(Key(font_dict, "_Subst"), nullptr);
        const std::string program = ProgramOf(font_dict);
        testing::MemoryFace face(reinterpret_cast<const UInt8*>(program.data()), program.size());
        ASSERT_NE(face.Get(), nullptr) << page_index;
        EXPECT_EQ(GlyphCIDs(face.Get()), shown.cids[page_index]) << page_index;
        // Codes of 3 or 4 bytes reach their CIDs through a written CMap.
        SDF::Obj* encoding = Key(font_dict, "Encoding");
        ASSERT_NE(encoding, nullptr);
        // The third font is the one with codes of 2 and 4 bytes. Its code for U+1F600 keeps CID 3,
        // the CID it had in the old encoding.
        if (page_index == 2) {
            EXPECT_TRUE(encoding->IsStream());
            EXPECT_EQ(NameOf(encoding, "Type"), "CMap");
            EXPECT_NE(Decoded(encoding).find("<D83DDE00> 3"), std::string::npos) << Decoded(encoding);
        }
    }
    // The loop would also pass on a document without pages, so the number visited is checked.
    EXPECT_EQ(page_index, shown.cids.size());

    const std::vector<testing::GrayPage> before = testing::RenderGray(plain_path, dir.File("plain"));
    const std::vector<testing::GrayPage> after = testing::RenderGray(path, dir.File("rebuilt"));
    ASSERT_EQ(before.size(), shown.cids.size());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Text is drawn at all: a blank page would compare equal.
        const auto ink = std::count_if(after[i].pixels.begin(), after[i].pixels.end(), [](unsigned char p) { return p < 128; });
        // Pixels darker than the middle grey count as ink.
        EXPECT_GT(ink, 200) << i;
        // Up to half a percent of the pixels may differ: outlines rounded to thousandths of an em
        // can shift the grey values along their edges.
        EXPECT_LT(testing::DifferingShare(before[i], after[i]), 0.005) << i;
    }

    // Equal to the reference first, then to the known text, so a loss that affects both files is
    // noticed too.
    EXPECT_EQ(testing::MuPdfText(path), testing::MuPdfText(plain_path));
    EXPECT_EQ(testing::MuPdfText(path), shown.texts);
}

}  // namespace
}  // namespace kzr::PDF::Fnt
