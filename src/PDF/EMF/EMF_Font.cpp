/*
 * Decodes the font and text records of an EMF stream, loads PDF fonts for the logical fonts they
 * name, and computes where a string and its glyphs go. A create-font record yields a LOGFONT,
 * whose identifying fields become a key into the font manager's slot list; the resulting entry
 * refers to its font by slot index. A text record yields items of raw code units and advances,
 * which the functions further down turn into text, glyph offsets, a box, an alignment offset and a
 * matrix. Those geometry functions keep no state, while the slot list and the WMF decoder's loaded
 * CMaps last between calls. The box has to be computed before the alignment offset, and that
 * offset before the text matrix.
 */
#include "PDF/EMF/EMF_Font.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "FontSupport/FaceMetricTables.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/EMF/EMF_DeviceContext.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/FontForRequest.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontRequestFromPdf.h"
#include "PDF/Font/iPlatformFontSubst.h"

namespace kzr::PDF::EMF {

namespace {

// Five 4-byte integers, eight single bytes and 32 two-byte name units: 20 + 8 + 64 = 92.
constexpr UInt64 kLogFontBytes = 92;
constexpr UInt64 kFaceNameUnits = 32;
// ihFont, then the LOGFONTW.
constexpr UInt64 kCreateFontLogFont = 12;
// A record longer than the LOGFONT_PANOSE form holds an ENUMLOGFONTEXDV:
// LOGFONTW, full name, style and script, then dvReserved and dvNumAxes.
constexpr UInt64 kPanoseFormBytes = 332;
// 12 + 92 + 128 + 64 + 64 + 4 = 364. The last 4 steps over dvReserved, so the offset lands on
// dvNumAxes.
constexpr UInt64 kDesignVectorAxes = kCreateFontLogFont + kLogFontBytes + 128 + 64 + 64 + 4;

// Reference point 8, count 4, string offset 4, options 4, rectangle 16 and advance offset 4. This
// is the stride of the EMR_POLYTEXTOUT table, so it holds only for entries that carry the
// rectangle.
constexpr UInt64 kEmrTextBytes = 40;
// ReadHead covers the bytes from 8 up to 36, so the text structure starts right behind it.
// EMR_POLYTEXTOUT has its 4-byte string count there, which moves its table to 40.
constexpr UInt64 kExtTextOutText = 36;
constexpr UInt64 kPolyTextOutTexts = 40;
constexpr UInt64 kSmallTextOutRect = 36;

bool ReadRect(const EmfRecord& r, UInt64 at, Int32 (&out)[4]) {
    for (int i = 0; i < 4; ++i)
        if (!r.ReadI32(at + 4 * UInt64(i), out[i])) return false;
    return true;
}

// Only the exact pattern 0, 0, -1, -1 stands for an absent rectangle. One of four zeros still
// counts as given.
bool IsNoRect(const Int32 (&rect)[4]) noexcept {
    return rect[0] == 0 && rect[1] == 0 && rect[2] == -1 && rect[3] == -1;
}

// Takes `count` units of text or advances from the record's budget.
bool Spend(UInt64& budget, UInt64 count) noexcept {
    // Comparing before subtracting keeps the unsigned budget from wrapping. A refused request
    // leaves the budget as it was.
    if (count > budget) return false;
    budget -= count;
    return true;
}

bool ReadUnits(const EmfRecord& r, UInt64 offset, UInt64 count, std::vector<UInt16>& out) {
    // An empty string succeeds whatever its offset holds, and `out` is left untouched.
    if (count == 0) return true;
    // The whole range is checked before the resize, so a count the record cannot hold fails
    // without allocating for it.
    const UInt8* p = r.Bytes(offset, count * 2);
    if (!p) return false;
    out.resize(count);
    // Units are stored low byte first: bytes 0x42 0x30 give 0x3042. Assembling them by hand works
    // on either host byte order and at odd offsets.
    for (UInt64 i = 0; i < count; ++i) out[i] = UInt16(p[2 * i] | p[2 * i + 1] << 8);
    return true;
}

bool ReadBytes(const EmfRecord& r, UInt64 offset, UInt64 count, std::vector<UInt8>& out) {
    if (count == 0) return true;
    const UInt8* p = r.Bytes(offset, count);
    if (!p) return false;
    out.assign(p, p + count);
    return true;
}

bool ReadAdvances32(const EmfRecord& r, UInt64 offset, UInt64 count, std::vector<Int32>& out) {
    if (count == 0) return true;
    // Covers the full array, which is why the reads in the loop below ignore their results.
    if (!r.Bytes(offset, count * 4)) return false;
    out.resize(count);
    for (UInt64 i = 0; i < count; ++i) r.ReadI32(offset + 4 * i, out[i]);
    return true;
}

bool ReadAdvances16(const EmfRecord& r, UInt64 offset, UInt64 count, std::vector<Int32>& out) {
    if (count == 0) return true;
    if (!r.Bytes(offset, count * 2)) return false;
    out.resize(count);
    for (UInt64 i = 0; i < count; ++i) {
        Int16 v = 0;
        r.ReadI16(offset + 2 * i, v);
        // Widening from Int16 keeps the sign: 0xFFFF becomes -1, a step backwards.
        out[i] = v;
    }
    return true;
}

// One EMRTEXT at `at`. wide: UTF-16 string; wmf16: 16-bit advances, one per
// character; pdy_pairs: ETO_PDY doubles the advances; rect_optional: the
// rectangle is absent when the options hold ETO_NO_RECT (the entries of
// EMR_POLYTEXTOUT have a fixed size and always hold it).
bool ReadEmrText(const EmfRecord& r, UInt64 at, bool wide, bool wmf16, bool pdy_pairs, bool rect_optional,
                 UInt64& budget, EmfTextItem& item) {
    // Offsets to the string and the advances count from the start of the record, not from `at`. On
    // false the item may be partly filled and must not be used.
    UInt32 n_chars = 0, off_string = 0, off_dx = 0;
    if (!r.ReadI32(at, item.ref_x) || !r.ReadI32(at + 4, item.ref_y) || !r.ReadU32(at + 8, n_chars) ||
        !r.ReadU32(at + 12, off_string) || !r.ReadU32(at + 16, item.options))
        return false;
    // The advance offset sits behind the rectangle when there is one, at `at` + 36, and otherwise
    // directly at `at` + 20.
    UInt64 dx_field = at + 20;
    if (!(rect_optional && (item.options & kEtoNoRect))) {
        if (!ReadRect(r, at + 20, item.rect)) return false;
        item.rect_given = !IsNoRect(item.rect);
        dx_field += 16;
    }
    if (!r.ReadU32(dx_field, off_dx)) return false;
    item.wide = wide;
    const UInt64 chars = n_chars;
    // Charged before the copy. Several entries may point at the same bytes, so checking each range
    // against the record would not limit the total copied; the shared budget does.
    if (!Spend(budget, chars)) return false;
    if (wide ? !ReadUnits(r, off_string, chars, item.units) : !ReadBytes(r, off_string, chars, item.bytes))
        return false;
    // A zero offset means the record gives no advances. The item is still valid, with an empty dx.
    if (off_dx == 0) return true;
    // Five characters with paired advances take 10 values, so together with the string the item
    // costs 15 units of budget.
    const UInt64 advances = pdy_pairs && (item.options & kEtoPdy) ? chars * 2 : chars;
    if (!Spend(budget, advances)) return false;
    return wmf16 ? ReadAdvances16(r, off_dx, advances, item.dx) : ReadAdvances32(r, off_dx, advances, item.dx);
}

bool ReadHead(const EmfRecord& r, EmfTextRecord& out) {
    return ReadRect(r, 8, out.bounds) && r.ReadU32(24, out.graphics_mode) && r.ReadF32(28, out.ex_scale) &&
           r.ReadF32(32, out.ey_scale);
}

// The substitute face a font made for a request draws with, if any.
FT::FreeTypeFacePtr ActiveFaceOf(const Font& font) {
    // Null comes back for an empty font, a Type0 font with an empty descendant, a font without an
    // implementation, and one without a substitution source.
    if (font.IsEmpty()) return nullptr;
    Font target = font.GetType() == Font::e_Type0 ? font.GetDescendant() : font;
    FontImpl* impl = target.IsEmpty() ? nullptr : target.GetImpl();
    if (!impl) return nullptr;
    // The substitution source is fetched and queried under the mutex of the font it belongs to,
    // the descendant in the Type0 case.
    std::lock_guard<std::recursive_mutex> lock(target.GetFontMutex());
    iPlatformFontSubst* subst = impl->GetSubstSource();
    return subst ? subst->GetActiveFace() : nullptr;
}

// The face's ascent and descent per 1000 units of the em.
void FaceAscentDescent(const Font& font, const FT::FreeTypeFace* face, double& ascent, double& descent) {
    // The font's own values are the fallback when the face is missing or its tables give nothing
    // usable. Descent is returned as a positive distance below the baseline.
    ascent = font.GetAscent();
    descent = std::fabs(font.GetDescent());
    if (!face) return;
    const FT::FaceMetricTables t = FT::ReadFaceMetricTables(*face);
    // Guards the division below.
    if (t.m_units_per_em == 0) return;
    const double scale = 1000.0 / t.m_units_per_em;
    // The OS/2 Windows metrics win over hhea, and a pair that adds up to zero counts as missing.
    // With 2048 units per em, a win ascent of 1854 gives 1854 * 1000 / 2048, about 905.3.
    if (t.m_has_os2 && t.m_win_ascent + t.m_win_descent > 0) {
        ascent = t.m_win_ascent * scale;
        descent = t.m_win_descent * scale;
    } else if (t.m_has_hhea && t.m_hhea_ascender - t.m_hhea_descender > 0) {
        ascent = t.m_hhea_ascender * scale;
        // The hhea descender is normally negative, unlike the win descent, so its sign is flipped:
        // -434 of 2048 gives about 211.9.
        descent = -double(t.m_hhea_descender) * scale;
    }
}

}  // namespace

// ------------------------------------------------------------- LOGFONT

LogicalFont EmfLogFont::ToLogicalFont() const {
    // Size, angles, line flags and precision are left out, so fonts that differ only in those
    // share one loaded font. The per-use values travel in EmfFontEntry instead.
    LogicalFont out;
    out.weight = weight;
    out.italic = italic;
    out.charset = charset;
    out.face_name = face_name;
    return out;
}

bool EmfLogFont::operator==(const EmfLogFont& o) const noexcept {
    return height == o.height && width == o.width && escapement == o.escapement && orientation == o.orientation &&
           weight == o.weight && italic == o.italic && underline == o.underline && strike_out == o.strike_out &&
           charset == o.charset && out_precision == o.out_precision && clip_precision == o.clip_precision &&
           quality == o.quality && pitch_and_family == o.pitch_and_family && face_name == o.face_name;
}

EmfLogFont DefaultLogFont() {
    EmfLogFont font;
    font.height = 14;
    font.weight = 700;
    font.pitch_and_family = 0x22;
    return font;
}

bool ReadLogFont(const EmfRecord& r, UInt64 offset, EmfLogFont& out) {
    // One check for all 92 bytes. The integer reads and the pointer steps below rely on it and
    // test nothing themselves.
    const UInt8* p = r.Bytes(offset, kLogFontBytes);
    if (!p) return false;
    r.ReadI32(offset, out.height);
    r.ReadI32(offset + 4, out.width);
    r.ReadI32(offset + 8, out.escapement);
    r.ReadI32(offset + 12, out.orientation);
    r.ReadI32(offset + 16, out.weight);
    p += 20;
    out.italic = p[0];
    out.underline = p[1];
    out.strike_out = p[2];
    out.charset = p[3];
    out.out_precision = p[4];
    out.clip_precision = p[5];
    out.quality = p[6];
    out.pitch_and_family = p[7];
    p += 8;
    Unicode name[kFaceNameUnits];
    int length = 0;
    // The name ends at the first zero unit or after 32 units. A full-length name has no
    // terminator, so the length is passed to Assign explicitly.
    while (length < int(kFaceNameUnits)) {
        const Unicode unit = Unicode(p[2 * length] | p[2 * length + 1] << 8);
        if (unit == 0) break;
        name[length++] = unit;
    }
    out.face_name.Assign(name, length);
    return true;
}

bool DecodeExtCreateFontIndirectW(const EmfRecord& r, EmfCreateFont& out) {
    if (!r.IsWhole() || r.Type() != EMR_EXTCREATEFONTINDIRECTW) return false;
    if (!r.ReadU32(8, out.handle) || !ReadLogFont(r, kCreateFontLogFont, out.font)) return false;
    UInt32 axes = 0;
    // A record too short for the axis count is not an error, it just has no design vector. One of
    // 340 bytes passes the size test, but the read at 364 fails and the flag stays false.
    out.has_design_vector = r.Size() > kPanoseFormBytes && r.ReadU32(kDesignVectorAxes, axes) && axes != 0;
    return true;
}

// ------------------------------------------------------------- fonts

UInt32 EMF_FontManager::Acquire(SDF::SDFDoc& doc, const LogicalFont& font, Int32 glyph_mode) {
    // The key is the document's address, the glyph mode and the four logical font fields. The
    // returned index is the position in m_slots, so slots must not be reordered or erased while
    // entries refer to them.
    for (UInt64 i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        if (s.doc == &doc && s.glyph_mode == glyph_mode && s.key.weight == font.weight &&
            s.key.italic == font.italic && s.key.charset == font.charset && s.key.face_name == font.face_name)
            return UInt32(i);
    }
    // Tested after the search, so a font that is already loaded is still found when the list is
    // full.
    if (m_slots.size() >= Limits::kMaxFonts)
        KZR_THROW(Common::Exception, "fonts<kMaxFonts", "Too many fonts in the EMF font manager");
    FontRequest request = FontRequest::FromLogfont(font);
    request.SetFromLogicalFont(true);
    if (glyph_mode != 0 && !m_slots.empty()) {
        // The glyph-index font follows the request of the font already
        // made for this logical font, as the document stores it.
        for (const Slot& s : m_slots)
            if (s.doc == &doc && s.key.weight == font.weight && s.key.italic == font.italic &&
                s.key.charset == font.charset && s.key.face_name == font.face_name && s.font.GetImpl()) {
                request = FontRequestFromPdfFont(*s.font.GetImpl());
                break;
            }
    }
    Font made;
    Fnt::CreateFontForRequest(made, doc, request, StringRef(""), glyph_mode);
    if (made.IsEmpty())
        Common::ReportText(KZR_SITE("loadedFont.IsNotNull()", "LoadGdiLogfont"),
                           "Font::CreateCIDTrueTypeFont failed to load the font");
    const FT::FreeTypeFacePtr face = ActiveFaceOf(made);
    // Decided once per slot and kept there, because the font entries look the flag up by index.
    const bool bold = face ? face->NeedsSyntheticBold(request) : false;
    Slot slot{&doc, font, glyph_mode, made, bold};
    FaceAscentDescent(made, face.get(), slot.ascent, slot.descent);
    m_slots.push_back(std::move(slot));
    return UInt32(m_slots.size() - 1);
}

UInt32 EMF_FontManager::AcquireGlyphMode(SDF::SDFDoc& doc, UInt32 index, Int32 glyph_mode) {
    const Slot* slot = Get(index);
    if (!slot) KZR_THROW(Common::Exception, "index<Count()", "No font %u in the EMF font manager", index);
    if (slot->glyph_mode == glyph_mode) return index;
    // Copied out of the slot because Acquire may grow the list the slot lives in; `slot` must not
    // be used after that call.
    const LogicalFont key = slot->key;
    return Acquire(doc, key, glyph_mode);
}

EmfFontEntry LoadGdiLogfont(EMF_FontManager& fonts, SDF::SDFDoc& doc, const EmfLogFont& font) {
    EmfFontEntry entry;
    entry.font_index = fonts.Acquire(doc, font.ToLogicalFont(), 0);
    // The sign of a LOGFONT height tells cell height from character height; here -16 and 16 both
    // give 16.
    entry.height = std::fabs(double(font.height));
    // LOGFONT angles are tenths of a degree. Escapement changes sign and orientation does not: 900
    // in both fields gives -90 and 90.
    entry.escapement = -double(font.escapement) / 10;
    entry.orientation = double(font.orientation) / 10;
    entry.underline = font.underline == 1;
    entry.strike_out = font.strike_out == 1;
    // Get needs no null test here, since Acquire has just returned this index.
    entry.synthetic_bold = fonts.Get(entry.font_index)->synthetic_bold;
    entry.clip_precision = font.clip_precision;
    entry.charset = font.charset;
    return entry;
}

bool LoadExtCreateFontIndirectW(const EmfRecord& record, EMF_FontManager& fonts, SDF::SDFDoc& doc,
                                UInt32& handle, EmfFontEntry& entry) {
    EmfCreateFont decoded;
    // `handle` and `entry` are written only after decoding and loading have succeeded, so a false
    // return or an exception leaves the caller's values alone.
    if (!DecodeExtCreateFontIndirectW(record, decoded)) return false;
    // A design vector only causes a warning; the font is then loaded from its LOGFONT alone.
    if (decoded.has_design_vector)
        Common::Warn(KZR_SITE("elwWithDesignVector->elfDesignVector.dvNumAxes == 0",
                              "Process_EMR_EXTCREATEFONTINDIRECTW"),
                     "%s", "EXTCREATEFONTINDIRECT has DesignVector data.  Unexplained in spec, unimplemented.");
    entry = LoadGdiLogfont(fonts, doc, decoded.font);
    handle = decoded.handle;
    return true;
}

// Synthetic bold is not carried in the part. FromFontPart gets it back from the slot, so the round
// trip needs the same font manager.
EMF_FontPart ToFontPart(const EmfFontEntry& entry) noexcept {
    EMF_FontPart part;
    part.font_index = Int32(entry.font_index);
    part.height = entry.height;
    part.escapement = entry.escapement;
    part.orientation = entry.orientation;
    part.underline = entry.underline ? 1 : 0;
    part.strike_out = entry.strike_out ? 1 : 0;
    part.clip_precision = UInt8(entry.clip_precision);
    part.char_set = entry.charset;
    part.glyph_index_mode = UInt8(entry.glyph_mode);
    return part;
}

EmfFontEntry FromFontPart(const EMF_FontPart& part, const EMF_FontManager& fonts) noexcept {
    EmfFontEntry entry;
    entry.font_index = UInt32(part.font_index);
    entry.height = part.height;
    entry.escapement = part.escapement;
    entry.orientation = part.orientation;
    entry.underline = part.underline != 0;
    entry.strike_out = part.strike_out != 0;
    entry.clip_precision = part.clip_precision;
    entry.charset = UInt8(part.char_set);
    entry.glyph_mode = part.glyph_index_mode;
    const EMF_FontManager::Slot* slot = fonts.Get(entry.font_index);
    // An index without a slot gives plain text instead of failing.
    entry.synthetic_bold = slot && slot->synthetic_bold;
    return entry;
}

void ReloadForGlyphMode(EMF_FontManager& fonts, SDF::SDFDoc& doc, EmfFontEntry& entry, UInt32 options) {
    const Int32 mode = (options & kEtoGlyphIndex) ? 1 : 0;
    // Text records may alternate between characters and glyph indices. Switching back finds the
    // earlier slot through Acquire, so each mode is loaded once per logical font and document.
    if (mode == entry.glyph_mode) return;
    entry.font_index = fonts.AcquireGlyphMode(doc, entry.font_index, mode);
    entry.glyph_mode = mode;
}

// ------------------------------------------------------------- text records

bool DecodeTextRecord(const EmfRecord& r, bool from_wmf, EmfTextRecord& out) {
    if (!r.IsWhole()) return false;
    // Clears what an earlier record left behind. After a false return `out` may hold a partly
    // decoded record.
    out = EmfTextRecord();
    out.type = r.Type();
    UInt64 budget = Limits::kMaxTextUnitsPerRecord;
    switch (r.Type()) {
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW: {
            const bool w = r.Type() == EMR_EXTTEXTOUTW;
            out.items.resize(1);
            // W records rewritten from a WMF hold its 8-bit string and its
            // 16-bit advances.
            const bool wmf = w && from_wmf;
            // For a W record from a WMF this means 8-bit text, 16-bit advances, no pairs and a
            // rectangle that is always present. Other records get 32-bit advances, pairs under
            // ETO_PDY and an optional rectangle; from_wmf has no effect on A records.
            return ReadHead(r, out) &&
                   ReadEmrText(r, kExtTextOutText, w && !wmf, wmf, !wmf, !wmf, budget, out.items[0]);
        }
        case EMR_POLYTEXTOUTA:
        case EMR_POLYTEXTOUTW: {
            UInt32 count = 0;
            if (!ReadHead(r, out) || !r.ReadU32(36, count)) return false;
            // The count is capped and the whole table checked before the items are allocated.
            if (count > Limits::kMaxPolyTextStrings || !r.Has(kPolyTextOutTexts, UInt64(count) * kEmrTextBytes))
                return false;
            out.items.resize(count);
            for (UInt64 i = 0; i < count; ++i)
                if (!ReadEmrText(r, kPolyTextOutTexts + i * kEmrTextBytes, r.Type() == EMR_POLYTEXTOUTW, false,
                                 false, false, budget, out.items[i]))
                    return false;
            return true;
        }
        case EMR_SMALLTEXTOUT: {
            EmfTextItem item;
            UInt32 n_chars = 0;
            if (!r.ReadI32(8, item.ref_x) || !r.ReadI32(12, item.ref_y) || !r.ReadU32(16, n_chars) ||
                !r.ReadU32(20, item.options) || !r.ReadU32(24, out.graphics_mode) || !r.ReadF32(28, out.ex_scale) ||
                !r.ReadF32(32, out.ey_scale))
                return false;
            // The string follows the fixed fields directly, without an offset: it starts at 36, or
            // at 52 behind a rectangle. This record type has no bounds and no advances, so those
            // members keep their defaults.
            UInt64 at = kSmallTextOutRect;
            if (!(item.options & kEtoNoRect)) {
                if (!ReadRect(r, at, item.rect)) return false;
                item.rect_given = !IsNoRect(item.rect);
                at += 16;
            }
            item.wide = !(item.options & kEtoSmallChars);
            if (!Spend(budget, n_chars)) return false;
            if (item.wide ? !ReadUnits(r, at, n_chars, item.units) : !ReadBytes(r, at, n_chars, item.bytes))
                return false;
            out.items.push_back(std::move(item));
            return true;
        }
        default: return false;
    }
}

UString ItemText(const EmfTextItem& item) {
    UString text;
    if (item.wide) {
        if (!item.units.empty()) text.Assign(item.units.data(), int(item.units.size()));
        return text;
    }
    text.Reserve(int(item.bytes.size()));
    // Each byte becomes the code unit of the same value, with no code page applied: 0xE9 gives
    // U+00E9.
    for (UInt8 b : item.bytes) text.PushBack(Unicode(b));
    return text;
}

// The charsets listed here must match those in CMapFor, which picks a cache slot for each.
const char* WmfCharsetCMapName(UInt8 charset) noexcept {
    switch (charset) {
        case 128: return "90ms-RKSJ-UCS2";
        case 129: return "KSCms-UHC-UCS2";
        case 134: return "GBK-EUC-UCS2";
        case 136: return "ETen-B5-UCS2";
        default: return "Identity-H";
    }
}

const Fnt::CMap* EmfWmfTextDecoder::CMapFor(UInt8 charset) {
    int slot = -1;
    switch (charset) {
        case 128: slot = 0; break;
        case 129: slot = 1; break;
        case 134: slot = 2; break;
        case 136: slot = 3; break;
        default: return nullptr;
    }
    if (!m_loaded[slot]) {
        // Set before the attempt, so a CMap that cannot be loaded is not tried again for each
        // string.
        m_loaded[slot] = true;
        try {
            m_cmaps[slot] = Fnt::CMap::Create(std::string(WmfCharsetCMapName(charset)));
        } catch (const Common::Exception& e) {
            // Running out of resources is passed on to the caller. Other failures leave the slot
            // null, and Decode then widens the bytes.
            if (Common::IsResourceFailure(e)) throw;
        }
        // An identity map converts nothing to Unicode, so it is treated as having no CMap.
        if (m_cmaps[slot] && m_cmaps[slot]->GetName() == "Identity-H") m_cmaps[slot].reset();
    }
    return m_cmaps[slot].get();
}

UString EmfWmfTextDecoder::Decode(const std::vector<UInt8>& bytes, UInt8 charset) {
    UString text;
    const Fnt::CMap* cmap = bytes.empty() ? nullptr : CMapFor(charset);
    if (cmap) {
        // Cut by the CMap's own codes: single-byte characters (ASCII,
        // half-width kana) stand between the double-byte ones.
        const UInt8* p = bytes.data();
        UInt64 left = bytes.size();
        while (left > 0) {
            UInt32 code = 0;
            Int32 cid = 0;
            const Int32 n = cmap->ReadCode(p, Int32(std::min<UInt64>(left, 4)), code, cid);
            // Stops on a code that cannot be read or that claims more bytes than remain. Each pass
            // therefore advances, and `left` cannot wrap below zero.
            if (n <= 0 || UInt64(n) > left) break;
            Unicode units[2];
            Int32 count = 0;
            // These CMaps map to UCS-2, so the cid is itself the character. In Shift-JIS the bytes
            // 41 82 A0 give two units, U+0041 and U+3042. A code with neither mapping adds
            // nothing, so the text can be shorter than the byte count suggests.
            if (cid > 0 && cid <= 0xFFFF)
                text.PushBack(Unicode(cid));
            else if (cmap->CodeToUnicode(code, units, 2, count) && count >= 1)
                for (Int32 i = 0; i < count && i < 2; ++i) text.PushBack(units[i]);
            p += n;
            left -= UInt64(n);
        }
        // Text decoded before a stop is kept. Only when nothing was decoded are the bytes widened
        // one by one below.
        if (!text.Empty()) return text;
    }
    text.Reserve(int(bytes.size()));
    for (UInt8 b : bytes) text.PushBack(Unicode(b));
    return text;
}

void MapSymbolText(UString& text, UInt32 base) {
    if (base == 0 || text.Empty()) return;
    UString out;
    out.Reserve(text.GetLength());
    for (int i = 0; i < text.GetLength(); ++i) {
        const UInt32 c = text.GetAt(i);
        // With base 0xF000, 0x41 becomes 0xF041, 0xF0B7 stays as it is, and 0x3042 passes through.
        // One unit goes out for each unit in, so per-code advances still line up.
        out.PushBack(Unicode(c <= 255 || (c >= 0xE001 && c <= 0xF8FF) ? (base | (c & 0xFF)) : c));
    }
    text.Swap(out);
}

// ------------------------------------------------------------- geometry

void TextBoxAndOffsets(double height, double ascent, double descent, UInt64 code_count,
                       const std::vector<Int32>& dx, UInt32 options, double sx, double sy, EmfTextBox& box,
                       std::vector<EmfGlyphOffset>& offsets) {
    box = EmfTextBox();
    // The baseline is y = 0 and y points up. Height 20 with ascent 900 and descent 200 gives a top
    // of 18 and a bottom of -4.25.
    box.bottom = -(descent * height / 1000) - 0.25;
    box.top = ascent * height / 1000;
    offsets.clear();
    const bool pdy = (options & kEtoPdy) != 0;
    const UInt64 step = pdy ? 2 : 1;
    // With ETO_PDY each code has two advances.
    const UInt64 limit = pdy ? 2 * code_count : code_count;
    // Stops at the shorter of codes and advances, so there may be fewer offsets than codes. With
    // ETO_PDY, dx {10, 0, 12, 3} for two codes gives two offsets and a box width of 22.
    for (UInt64 i = 0; i < limit && i < dx.size(); i += step) {
        // The box adds up unscaled advances, whereas the offsets are scaled by sx and sy.
        box.right += dx[i];
        EmfGlyphOffset o;
        o.x = dx[i] * sx;
        if (pdy && i + 1 < dx.size()) o.y = dx[i + 1] * sy;
        offsets.push_back(o);
    }
}

EmfTextPlacement ChooseTextPlacement(const UString& codes, const std::vector<EmfGlyphOffset>& offsets,
                                     bool from_wmf, UInt32 graphics_mode, double sx, double height,
                                     const char* family_name) {
    // Placing glyphs singly needs exactly one offset per code; with too few or too many, the
    // string is drawn as one run.
    const bool offset_per_code = offsets.size() == UInt64(codes.GetLength());
    if (offset_per_code && (from_wmf || graphics_mode != 1)) return EmfTextPlacement::kPerGlyph;
    if (graphics_mode != 1 || !offset_per_code || codes.Empty()) return EmfTextPlacement::kOneRun;
    std::vector<double> placements;
    std::vector<UInt16> text;
    placements.reserve(offsets.size());
    text.reserve(offsets.size());
    for (int i = 0; i < codes.GetLength(); ++i) {
        placements.push_back(offsets[UInt64(i)].x);
        text.push_back(UInt16(codes.GetAt(i)));
    }
    return HasWideSpaceOrSymbolText(1, placements, text, placements, family_name ? family_name : "", sx, height)
               ? EmfTextPlacement::kGlyphByGlyph
               : EmfTextPlacement::kOneRun;
}

bool AdvancesFollowTheFont(const std::vector<Int32>& dx, UInt32 options, const std::vector<double>& own,
                           double tolerance) noexcept {
    const bool pdy = (options & kEtoPdy) != 0;
    const UInt64 step = pdy ? 2 : 1;
    // Counts whole pairs under ETO_PDY. Surplus advances are ignored, but too few mean no match.
    if (dx.size() / step < own.size()) return false;
    double given = 0, font = 0;
    for (UInt64 i = 0; i < own.size(); ++i) {
        // A vertical advance cannot come from the font's own horizontal widths.
        if (pdy && dx[i * 2 + 1] != 0) return false;
        given += dx[i * step];
        font += own[i];
        // Running totals are compared, so small rounding errors add up. With tolerance 1, given 5,
        // 5, 5 against 5.4, 5.4, 5.4 drifts by 0.4, 0.8 and 1.2 and fails at the third. The
        // negated test also rejects NaN.
        if (!(std::fabs(given - font) <= tolerance)) return false;
    }
    return true;
}

EmfGlyphOffset GlyphByGlyphStep(const EmfGlyphOffset& offset, double ex_scale, double ey_scale) noexcept {
    return {0.235 * offset.x * ex_scale, 0.235 * offset.y * ey_scale};
}

EmfTextOrigin EMFTextOrigin(UInt32 stored_align, const EmfTextBox& box, double height, double ascent,
                            double underline_y, double strike_out_y) {
    EmfTextOrigin out;
    EmfGlyphOffset& o = out.offset;
    // The offset is y-up, and TextMatrix negates it. With height 20 and ascent 900, top alignment
    // gives 18, which puts the baseline 18 below the reference point.
    if (stored_align & kAlignTop)
        o.y = ascent * height / 1000;
    else if (stored_align & kAlignBottom)
        o.y = box.bottom;  // the box's bottom at the reference point
    const double width = box.right - box.left;
    // The first flag that matches wins. A box 50 wide shifts by 0, -25 or -50.
    if (stored_align & kAlignLeft)
        o.x = 0;
    else if (stored_align & kAlignCenter)
        o.x = -0.5 * width;
    else if (stored_align & kAlignRight)
        o.x = -width;
    // Corners run clockwise from the top left. They and the line ends are relative to the start of
    // the baseline; the alignment offset is not added to them.
    out.corners[0] = {box.left, box.top};
    out.corners[1] = {box.right, box.top};
    out.corners[2] = {box.right, box.bottom};
    out.corners[3] = {box.left, box.bottom};
    out.underline[0] = {box.left, underline_y};
    out.underline[1] = {box.right, underline_y};
    out.strike_out[0] = {box.left, strike_out_y};
    out.strike_out[1] = {box.right, strike_out_y};
    return out;
}

EmfGlyphOffset AlignmentOffset(UInt32 text_align, const EmfTextBox& box, double height, double ascent) {
    // SETTEXTALIGN's bits as the device context stores them.
    UInt32 stored = kAlignLeft;
    // TA_CENTER contains the TA_RIGHT bit, so it has to be tested first and against its full mask;
    // otherwise centred text would come out right-aligned.
    if ((text_align & kTaCenter) == kTaCenter)
        stored = kAlignCenter;
    else if (text_align & kTaRight)
        stored = kAlignRight;
    // TA_BASELINE likewise contains the TA_BOTTOM bit, so the masked field is compared as a whole.
    // A value matching no case sets no vertical flag.
    switch (text_align & kTaBaseline) {
        case 0: stored |= kAlignTop; break;
        case kTaBottom: stored |= kAlignBottom; break;
        case kTaBaseline: stored |= kAlignBaseline; break;
        default: break;
    }
    return EMFTextOrigin(stored, box, height, ascent).offset;
}

EmfTextDecoration TextDecoration(double height) noexcept {
    EmfTextDecoration d;
    // Positions are measured up from the baseline. Height 20 puts the underline at -2 and the
    // strike-out at 5.2, both 1 thick.
    d.underline_y = -0.1 * height;
    d.underline_thickness = 0.05 * height;
    d.strike_out_y = 0.26 * height;
    d.strike_out_thickness = 0.05 * height;
    return d;
}

double RecordEscapement(double entry_escapement, Int32 ref_y) noexcept {
    // A negative reference y reverses the turn: an entry escapement of -90 is used as 90.
    return ref_y < 0 ? -entry_escapement : entry_escapement;
}

Common::Matrix2D TextMatrix(double px, double py, double frame_w, double frame_h, double angle_degrees,
                            const Common::Matrix2D& world, bool use_world, EmfGlyphOffset e) {
    Common::Matrix2D m(1, 0, 0, 1, px, py);
    double aspect = frame_w / frame_h;
    // A zero or non-finite frame size would make the matrix degenerate, so the aspect falls back
    // to 1.
    if (!std::isfinite(aspect) || aspect <= 0) aspect = 1;
    m.Scale(1, aspect);
    m *= Common::Matrix2D::RotationMatrixDegrees(angle_degrees);
    // A non-finite world transform would put NaN into the content.
    const bool finite_world = std::isfinite(world.a) && std::isfinite(world.b) && std::isfinite(world.c) &&
                              std::isfinite(world.d);
    if (use_world && finite_world && !world.IsIdentity()) {
        Common::Matrix2D scale, stretch, rotation, translation;
        world.Decompose(scale, stretch, rotation, translation);
        // These steps do not commute: position, aspect, text angle, world rotation and stretch,
        // then alignment must stay in this order.
        m *= rotation.Inverse();
        m *= stretch;
    }
    m.Translate(e.x, -e.y);
    return m;
}

}  // namespace kzr::PDF::EMF
