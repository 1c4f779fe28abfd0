/*
 * Implements the Font handle, a thin front over a FontImpl that may be shared by several handles.
 * Construction attaches to the implementation registered for a dictionary or creates one and
 * adopts it; nearly every other method fetches the implementation through Impl, which reports an
 * empty handle, and forwards the call. A few methods do work of their own: MapToUnicode cleans the
 * mapped text, CanEncodeAll combines two look-ups, and GetShapedText loads the font program and
 * runs the text shaper over it.
 */
#include "PDF/Font/Font.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/ShapingLimits.h"
#include "FontSupport/TextShaper.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/FontMiscUtils.h"
#include "PDF/Font/ShapedText.h"
#include "PDF/Font/Type0Font.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// U+FFFF is no character; U+FFFD stands for text that cannot be told.
constexpr Unicode kNonCharacter = 0xFFFF;
constexpr Unicode kReplacementCharacter = 0xFFFD;

}  // namespace

// Tries the implementation already registered for the dictionary first and builds a new one only
// when there is none. A null dictionary leaves the handle empty, and the forwarding methods then
// report "Bad font".
Font::Font(SDF::Obj* font_dict) {
    m_handle.AttachRegistered(font_dict);
    if (!m_handle.IsEmpty()) {
        // The registered object may be of another kind than a font. GetImpl casts without a check,
        // so the kind has to be settled here.
        const bool v = dynamic_cast<FontImpl*>(m_handle.Get()) != nullptr;
        if (!v) {
            // The handle is emptied before the report, so it does not keep hold of an object that
            // is no font.
            m_handle.Release();
            Common::ReportText(KZR_SITE("v", "Font"), "Bad font");
        }
        return;
    }
    if (!font_dict) return;
    *this = Adopt(FontImpl::CreateFromDict(font_dict));
}

Font Font::Adopt(FontImpl* impl) {
    Font font;
    if (!impl) return font;
    // Owns the implementation until a handle takes it over, so that it is freed if a step in
    // between throws.
    std::unique_ptr<FontImpl> owned(impl);
    SDF::Obj* dict = impl->GetSDFObj();
    // Only an indirect dictionary is shared through its document.
    if (dict && dict->IsIndirect() && font.m_handle.Register(impl)) {
        // From here the handle answers for the implementation; letting the unique pointer keep it
        // would delete it a second time.
        owned.release();
        // Another implementation registered first must still be a font.
        if (!dynamic_cast<FontImpl*>(font.m_handle.Get())) {
            font.m_handle.Release();
            Common::ReportText(KZR_SITE("v", "Font"), "Bad font");
        }
        return font;
    }
    // Reached for a font without a dictionary, with a direct dictionary, or when the registration
    // was refused: the implementation then belongs to this handle and is not found through the
    // document.
    font.m_handle.OwnAlone(owned.release());
    return font;
}

FontImpl* Font::GetImpl() const noexcept {
    // Only fonts are ever put into a Font handle.
    return static_cast<FontImpl*>(m_handle.Get());
}

// The checked way to the implementation. The function name goes into the report, so that a failure
// names the public call that met the empty handle; the dereference below relies on the report not
// returning.
FontImpl& Font::Impl(const char* function) const {
    FontImpl* impl = GetImpl();
    if (!impl) Common::ReportText(KZR_SITE("mp_impl", function), "Bad font");
    return *impl;
}

// The forwarders below pass their own names to Impl and hand on arguments and results unchanged.
int Font::GetType() const { return Impl("GetType").GetType(); }
bool Font::IsSimple() const { return Impl("IsSimple").IsSimple(); }
SDF::Obj* Font::GetDescriptor() const { return Impl("GetDescriptor").GetDescriptor(); }
const char* Font::GetName() const { return Impl("GetName").GetName(); }
int Font::GetStandardType1FontType() const { return Impl("GetStandardType1FontType").GetStandardType1FontType(); }
double Font::GetMissingWidth() const { return Impl("GetMissingWidth").GetMissingWidth(); }
bool Font::IsFixedWidth() const { return Impl("IsFixedWidth").IsFixedWidth(); }
bool Font::IsSerif() const { return Impl("IsSerif").IsSerif(); }
bool Font::IsSymbolic() const { return Impl("IsSymbolic").IsSymbolic(); }
bool Font::IsItalic() const { return Impl("IsItalic").IsItalic(); }
bool Font::IsAllCap() const { return Impl("IsAllCap").IsAllCap(); }
bool Font::IsForceBold() const { return Impl("IsForceBold").IsForceBold(); }
bool Font::IsHorizontalMode() const { return Impl("IsHorizontalMode").IsHorizontalMode(); }
double Font::GetWidth(UInt32 char_code) const { return Impl("GetWidth").GetWidth(char_code); }
double Font::GetMaxWidth() const { return Impl("GetMaxWidth").GetMaxWidth(); }
const Rect& Font::GetBBox() const { return Impl("GetBBox").GetBBox(); }
Rect Font::GetBBoxForSelection() const { return Impl("GetBBoxForSelection").GetBBoxForSelection(); }
double Font::GetAscent() const { return Impl("GetAscent").GetAscent(); }
double Font::GetDescent() const { return Impl("GetDescent").GetDescent(); }
bool Font::IsEmbedded() const { return Impl("IsEmbedded").IsEmbedded(); }
SDF::Obj* Font::GetEmbeddedFont() const { return Impl("GetEmbeddedFont").GetEmbeddedFont(); }
bool Font::IsCFF() const { return Impl("IsCFF").IsCFF(); }
bool Font::MapToCharcode(UInt32 unicode, UInt32* char_code) const { return Impl("MapToCharcode").MapToCharcode(unicode, char_code); }
bool Font::CanMapToByteEncoding(const UString& text, bool newlines_as_spaces) const { return Impl("CanMapToByteEncoding").CanMapToByteEncoding(text, newlines_as_spaces); }
const char* Font::GetFamilyName() const { return Impl("GetFamilyName").GetFamilyName(); }
UInt16 Font::GetUnitsPerEm() const { return Impl("GetUnitsPerEm").GetUnitsPerEm(); }
SDF::Obj* Font::GetType3GlyphStream(UInt32 char_code) const { return Impl("GetType3GlyphStream").GetType3GlyphStream(char_code); }
Common::Matrix2D Font::GetType3FontMatrix() const { return Impl("GetType3FontMatrix").GetType3FontMatrix(); }
bool Font::GetType3GlyphMetricsFromDOp(UInt32 char_code, double& wx, double& wy, Rect& box, bool& is_d0) const {
    return Impl("GetType3GlyphMetricsFromDOp").GetType3GlyphMetricsFromDOp(char_code, wx, wy, box, is_d0);
}
bool Font::HasOnlyEmptyGlyphs() const { return Impl("HasOnlyEmptyGlyphs").HasOnlyEmptyGlyphs(); }
double Font::GetVerticalAdvance(UInt32 cid, double* pos_x, double* pos_y) const { return Impl("GetVerticalAdvance").GetVerticalAdvance(cid, pos_x, pos_y); }
Font Font::GetDescendant() const { return Impl("GetDescendant").GetDescendant(); }
UInt32 Font::MapToCID(UInt32 char_code) const { return Impl("MapToCID").MapToCID(char_code); }
int Font::MapToCID(const UInt8* bytes, int count, UInt32* char_code, UInt32* cid) const { return Impl("MapToCID").MapToCID(bytes, count, char_code, cid); }
double Font::GetBuiltInWidth(UInt32 char_code) const { return Impl("GetBuiltInWidth").GetBuiltInWidth(char_code); }
bool Font::IsVisible(UInt32 char_code) const { return Impl("IsVisible").IsVisible(char_code); }
void Font::GetCmapInfo(UInt32* count, Int32* flags) const { return Impl("GetCmapInfo").GetCmapInfo(count, flags); }
bool Font::GetGlyphIndex(UInt32 char_code, UInt32* glyph_index) const { return Impl("GetGlyphIndex").GetGlyphIndex(char_code, glyph_index); }
double Font::GetGIDHorzAdvance(UInt32 glyph_index) const { return Impl("GetGIDHorzAdvance").GetGIDHorzAdvance(glyph_index); }
double Font::GetGIDVertAdvance(UInt32 glyph_index) const { return Impl("GetGIDVertAdvance").GetGIDVertAdvance(glyph_index); }
double Font::GetGIDDescender(UInt32 glyph_index) const { return Impl("GetGIDDescender").GetGIDDescender(glyph_index); }
bool Font::IsSubsetted() const { return Impl("IsSubsetted").IsSubsetted(); }
Int32 Font::GetSubstIDNumber() const { return Impl("GetSubstIDNumber").GetSubstIDNumber(); }
CharCodeIterator Font::CharCodeBegin() const { return Impl("CharCodeBegin").CharCodeBegin(); }
CharCodeIterator Font::CharCodeEnd() const { return Impl("CharCodeEnd").CharCodeEnd(); }
std::unique_ptr<Filters::Filter> Font::GetSubstFontData() const { return Impl("GetSubstFontData").GetSubstFontData(); }

void Font::PrepareToRenderText(const UInt32* codes, size_t count, const Font* unicode_source) {
    // The Unicode source is optional: a null pointer and an empty handle both arrive as a null
    // implementation, because GetImpl, unlike Impl, reports nothing.
    Impl("PrepareToRenderText").PrepareToRenderText(codes, count, unicode_source ? unicode_source->GetImpl() : nullptr);
}
void Font::PrepareToRenderText(const UString& text) { Impl("PrepareToRenderText").PrepareToRenderText(text); }

Int32 Font::GetSubstGlyphWidth(UInt32 char_code) const {
    FontImpl& impl = Impl("GetSubstGlyphWidth");
    // A composite font is asked through its own type, so that the version declared for Type0Font
    // answers.
    if (auto* type0 = dynamic_cast<Fnt::Type0Font*>(&impl)) return type0->GetSubstGlyphWidth(char_code);
    return impl.GetSubstGlyphWidth(char_code);
}

// Changes the implementation and not just this handle, so other handles on the same font see the
// new mode as well.
void Font::SetHMode(bool horizontal) { Impl("SetHMode").SetHMode(horizontal); }
void Font::ReadFontDescriptor() { Impl("ReadFontDescriptor").ReadFontDescriptor(); }

bool Font::GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                        bool conics2cubics, const Common::Matrix2D* transform, bool char_code_is_gid,
                        UInt32* glyph_index) const {
    return Impl("GetGlyphPath").GetGlyphPath(char_code, oprs, data, conics2cubics, transform,
                                             char_code_is_gid, glyph_index);
}

bool Font::GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                        const Common::Matrix2D* transform, bool char_code_is_gid) const {
    // The short form asks for conics turned into cubics and does not hand back the glyph index.
    return GetGlyphPath(char_code, oprs, data, true, transform, char_code_is_gid, nullptr);
}

bool Font::MapToUnicode(UInt32 char_code, Unicode* out, Int32 out_cap, Int32* out_count,
                        bool use_to_unicode) const {
    // Takes a value the implementation's interface asks room for; it is dropped here.
    UInt32 scratch = 0;
    bool mapped = Impl("MapToUnicode").MapToUnicode(char_code, &scratch, out, out_cap, out_count, use_to_unicode);
    // Without both the buffer and the count there is no text to look through, so the
    // implementation's answer stands.
    if (!out || !out_count) return mapped;
    // Producers write <FFFF> in a ToUnicode map for a glyph without text
    // (pdfjs/arial_unicode_ab_cidfont.pdf). The non-character is no text:
    // it reads as the replacement character, and alone as no mapping.
    const Int32 written = std::min(*out_count, out_cap);
    bool replaced = false;
    // The scan stops at the smaller of count and capacity, so a count of 5 with room for 3 looks
    // at 3 units and stays inside the buffer.
    for (Int32 i = 0; i < written; ++i) {
        if (out[i] != kNonCharacter) continue;
        out[i] = kReplacementCharacter;
        replaced = true;
    }
    // A lone U+FFFF leaves U+FFFD in the buffer and answers false. The pair "A", U+FFFF becomes
    // "A", U+FFFD and stays mapped. The count is left as it was in both cases.
    if (replaced && *out_count == 1) mapped = false;
    return mapped;
}

// A character passes only when it has a character code and that code has a glyph; the first one to
// fail ends the search. Empty text passes.
bool Font::CanEncodeAll(const UString& text) const {
    for (int i = 0; i < text.GetLength(); ++i) {
        UInt32 code = 0;
        if (!MapToCharcode(text.GetAt(i), &code)) return false;
        UInt32 glyph = 0;
        if (!GetGlyphIndex(code, &glyph)) return false;
    }
    return true;
}

// Like SetHMode, this acts on the implementation that other handles may share.
void Font::SetGIDMap(bool flag, Int32 value) { Impl("SetGIDMap").SetGIDMap(flag, value); }

namespace {

// HarfBuzz's 26.6 pixels at 1000 pixels to the em, divided by 16.
constexpr double kShapedUnitsPerEm = 4000.0;
// An advance of half an em is 500 pixels, or 32000 in 26.6 units; times 1/16 that is 2000, half of
// the 4000 units to the em.
constexpr double kShapedScale = 1.0 / 16;
// 1000 points at 72 dpi: 1000 pixels to the em.
constexpr FT::FaceSizeKey kShapingSize{64000, 72};

// Wraps a result together with its status and reason. The early exits of GetShapedText pass null
// records with a count of 0, so its caller gets an object that tells why nothing was shaped, not a
// null reference.
Common::CountedRef<iShapedText> MakeShapedText(const Font& font, const FT::ShapedGlyph* records, UInt32 count,
                                               const UString& text, Int32 status, Int32 reason) {
    return Common::CountedRef<iShapedText>(
        new ShapedTextImpl(font, records, count, text, status, reason, kShapedUnitsPerEm));
}

// The program the font is drawn with: an embedded TrueType or CFF/OpenType
// program, else the substitute's. A Type 1 program (/FontFile) is not one
// the shaper's face could give layout tables for.
Filters::FilterPtr OpenShapingProgram(const Font& font) {
    // The embedded program counts only when it was found, is a stream and is not under the
    // FontFile key; anything else falls through to the substitute's data, which may be null and is
    // checked by the caller.
    const FontFileInfo file = GetFontFile(font);
    if (file.m_found && file.m_stream && file.m_stream->IsStream() && std::strcmp(file.m_key, "FontFile") != 0)
        return file.m_stream->GetDecodedStream();
    return font.GetSubstFontData();
}

}  // namespace

// Picks the font program, reads it whole into memory, opens a face on it, shapes the UTF-8 text
// and wraps the glyphs. A font that is not Type 0 or has no program is an ordinary result with a
// reason; an oversized or empty program and overlong text are reported as errors.
Common::CountedRef<iShapedText> Font::GetShapedText(const UString& text) const {
    FontImpl& impl = Impl("GetShapedText");
    if (impl.GetType() != e_Type0)
        return MakeShapedText(*this, nullptr, 0, text, iShapedText::e_not_shaped, iShapedText::e_not_type0);

    Filters::FilterPtr program = OpenShapingProgram(*this);
    if (!program)
        return MakeShapedText(*this, nullptr, 0, text, iShapedText::e_not_shaped, iShapedText::e_no_font_program);

    // Glyph substitution yields glyph indices; they are CIDs of the font
    // only under the identity map.
    const bool identity = impl.HasIdentityCIDToGIDMap();
    // Without the identity map the text is still shaped, but with substitution switched off, and
    // the status tells the caller so.
    const Int32 status = identity ? iShapedText::e_shaped : iShapedText::e_shaped_without_substitution;
    const Int32 reason = identity ? iShapedText::e_no_failure : iShapedText::e_cids_not_glyph_indices;

    // The program is decoded into this buffer first because its decoded size is not known
    // beforehand; the bytes are then copied into a block of exactly that size for the face.
    FlexVector<UInt8> read;
    Filters::FilterReader reader(program.get());
    // The font layer's bound on decoded programs: a small stream may
    // inflate to gigabytes.
    if (reader.ReadAll(read, kMaxFontProgramBytes) > kMaxFontProgramBytes)
        Common::ReportText(KZR_SITE("read.size() <= kMaxFontProgramBytes", "GetShapedText"),
                           "The embedded font program is too large");
    // An empty program stops here, before an empty buffer is allocated and given to the face.
    if (!(read.size() > 0)) Common::ReportText(KZR_SITE("read.size() > 0", "GetShapedText"), "Unable to read font data");
    auto data = std::make_shared<FT::FontData>();
    data->Allocate(read.size());
    std::memcpy(data->GetData(), read.data(), read.size());

    // The face keeps the library's FreeType handle; it goes first.
    FT::FreeTypeLibrary library(UString(), nullptr);
    // Opened at the fixed shaping size that the scale and the units per em are worked out from;
    // changing one of the three means changing the others.
    FT::FreeTypeFace face(library, data, kShapingSize);
    TextShaper& shaper = face.GetTextShaper();

    // The two branches differ in the features that replace glyphs. A ligature, for example, may
    // turn "f" and "i" into a single glyph whose index means nothing as a CID unless the identity
    // map holds.
    FeatureMask mask;
    if (identity) {
        for (UInt32 f : {e_feature_liga, e_feature_rlig, e_feature_dlig, e_feature_calt, e_feature_locl,
                         e_feature_kern, e_feature_mark, e_feature_ccmp, e_feature_mkmk})
            mask.Enable(f);
    } else {
        // These features can put other glyphs in place of the ones the text maps to, so they are
        // switched off explicitly and not just left unset.
        for (UInt32 f : {e_feature_liga, e_feature_rlig, e_feature_dlig, e_feature_calt, e_feature_locl,
                         e_feature_ccmp})
            mask.Disable(f);
        // Kerning and mark placement move glyphs without exchanging them, so they stay useful
        // without the identity map.
        for (UInt32 f : {e_feature_mark, e_feature_mkmk, e_feature_kern}) mask.Enable(f);
    }
    // Used for the feature array and again by ShapeText; it lives to the end of the function, past
    // the point where the run's glyphs are handed on.
    ShapingBuffers buffers;
    const FeatureArrayPtr features = buffers.GetFeatureArray(mask);
    // The size limit below therefore counts bytes, not characters: "é" takes two of them.
    const std::string utf8 = text.ConvertToUtf8();
    // The shaper's own limit, checked before the length is cut to 32 bits.
    if (utf8.size() > kMaxShapedTextBytes)
        Common::ReportText<StorageCapacityException>(KZR_SITE("utf8.size() <= kMaxShapedTextBytes", "GetShapedText"),
                                                     "The text is too long to shape");
    // Filled by ShapeText. Its glyphs go straight into the result object below, while the face and
    // the buffers are still alive.
    GlyphRun run;
    ShapeText(run, buffers, StringRef(utf8.data(), static_cast<UInt32>(utf8.size())), shaper, PackShapingPair(0, 0),
              PackShapingPair(0, 0), kShapedScale, features, false);
    // The original text goes along with the glyphs, and status and reason tell whether
    // substitution took part.
    return MakeShapedText(*this, run.glyphs, run.glyph_count, text, status, reason);
}

// The mutex belongs to the implementation, so handles that share one lock the same mutex. The
// reference must not be used after the implementation is gone.
std::recursive_mutex& Font::GetFontMutex() const { return Impl("GetFontMutex").GetFontMutex(); }

}  // namespace kzr::PDF
