/*
 * Builds font objects from PDF font dictionaries and gives them their descriptor data, names,
 * boxes and opened font program. CreateFromDict picks the class by Subtype; the constructor then
 * reads the descriptor, which only notes that a program exists. LoadFont decodes the program and
 * hands it to FreeType when first needed, and methods such as GetBBox and GetFamilyName call it
 * before they touch the face. If the program does not open, LoadFont clears m_embedded, and the
 * font is served by its descriptor or a substitute. Where both locks are needed, m_font_mutex is
 * taken before the FreeType lock.
 */
#include "PDF/Font/FontImpl.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/CIDFont.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/TrueTypeFont.h"
#include "PDF/Font/Type0Font.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Font/Type3Font.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::PDF {

namespace {

SDF::Obj* FindIn(SDF::Obj* dict, const char* key) {
    return dict ? dict->FindObj(SDF::Name(key)) : nullptr;
}

// A number value, or nothing for absent and wrong-typed values.
bool NumberOf(SDF::Obj* value, double& out) {
    if (!SDF::Obj::IsNumber(value)) return false;
    out = value->GetNumber();
    return true;
}

// The conformance log of a document read for a conformance level, or null.
SDF::ConformanceLog* ConformanceLogOf(SDF::Obj* obj) {
    SDF::SDFDoc* doc = obj ? obj->GetDoc() : nullptr;
    SDF::SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    if (!impl || !SDF::IsRecordingMode(SDF::GetConformanceMode(*impl))) return nullptr;
    return &SDF::GetConformanceLog(*impl);
}

// Works from the dictionary rather than GetType because the descriptor is read in the base
// constructor, when overrides in derived classes cannot be reached yet.
bool IsCIDFontDict(SDF::Obj* font_dict) {
    SDF::Obj* subtype = FindIn(font_dict, "Subtype");
    if (subtype) subtype = subtype->Resolve(true);
    if (!subtype || !subtype->IsName()) return false;
    return std::strcmp(subtype->GetName(), "CIDFontType0") == 0 || std::strcmp(subtype->GetName(), "CIDFontType2") == 0;
}

// Marked as never returning, so the value-returning methods that only call it need no return
// statement.
[[noreturn]] void ReportType0Only(const char* function) {
    Common::ReportText(KZR_SITE("false", function), "This method can be used only on Type0 font");
}

}  // namespace

// Construction and type -------------------------------------------------------

namespace {

UInt64 NextFontSerial() noexcept {
    static std::atomic<UInt64> s_count{0};
    // The first serial is 1. Relaxed order is enough, as only the uniqueness of the number
    // matters, not its order against other memory.
    return s_count.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

FontImpl::FontImpl(SDF::Obj* font_dict)
    : mp_font_dict(font_dict), mp_doc(font_dict ? font_dict->GetDoc() : nullptr), m_serial(NextFontSerial()) {
    ReadFontDescriptorNoVirtual();
    if (SDF::ConformanceLog* log = ConformanceLogOf(font_dict)) {
        SDF::Obj* type = FindIn(font_dict, "Type");
        if (type) type = type->Resolve(true);
        if (!type || !type->IsName() || std::strcmp(type->GetName(), "Font") != 0) {
            log->AddIssue(SDF::kIssueFontType);
        }
        if (GetTypeFromDict(font_dict) != Font::e_Type3 && !FindIn(font_dict, "BaseFont")) {
            log->AddIssue(SDF::kIssueFontBaseFont);
        }
    }
}

// The faces are closed in the body, before the members go: the program bytes in m_font_data and
// the library held by m_ft_library are still alive then, and an open face depends on both.
FontImpl::~FontImpl() {
    if (m_font_face || m_subst_face) {
        FT::FreeTypeLock lock;
        if (m_font_face) FT_Done_Face(m_font_face);
        if (m_subst_face) FT_Done_Face(m_subst_face);
        m_font_face = nullptr;
        m_subst_face = nullptr;
    }
    delete mp_to_unicode;
}

// Sorts a font dictionary by its Subtype. OpenType counts as TrueType and an unknown name as Type
// 1, so an odd name still leads to a class; when a conformance log is kept, names off the list are
// also recorded.
int FontImpl::GetTypeFromDict(SDF::Obj* font_dict) {
    SDF::Obj* subtype = font_dict->Get(SDF::Name("Subtype"))->second->Resolve(true);
    const char* name = subtype->GetName();
    static const char* const kListed[] = {"Type1", "MMType1", "TrueType", "Type3", "Type0", "CIDFontType0",
                                          "CIDFontType2"};
    if (SDF::ConformanceLog* log = ConformanceLogOf(font_dict)) {
        // OpenType is accepted below but is not in the list.
        bool listed = false;
        for (const char* known : kListed) listed = listed || std::strcmp(name, known) == 0;
        if (!listed) log->AddIssue(SDF::kIssueFontSubtype, font_dict);
    }
    if (std::strcmp(name, "Type1") == 0) return Font::e_Type1;
    if (std::strcmp(name, "TrueType") == 0 || std::strcmp(name, "OpenType") == 0) return Font::e_TrueType;
    if (std::strcmp(name, "Type0") == 0) return Font::e_Type0;
    if (std::strcmp(name, "Type3") == 0) return Font::e_Type3;
    if (std::strcmp(name, "MMType1") == 0) return Font::e_MMType1;
    if (std::strcmp(name, "CIDFontType0") == 0) return Font::e_CIDType0;
    if (std::strcmp(name, "CIDFontType2") == 0) return Font::e_CIDType2;
    return Font::e_Type1;
}

FontImpl* FontImpl::CreateFromDict(SDF::Obj* font_dict) {
    const int code = GetTypeFromDict(font_dict);
    switch (code) {
        case Font::e_Type1: return new Fnt::Type1Font(font_dict);
        case Font::e_TrueType: return new Fnt::TrueTypeFont(font_dict);
        case Font::e_MMType1: return new Fnt::MMType1Font(font_dict);
        case Font::e_Type3: return new Fnt::Type3Font(font_dict);
        case Font::e_Type0: return new Fnt::Type0Font(font_dict);
        case Font::e_CIDType0: return new Fnt::CIDType0Font(font_dict);
        case Font::e_CIDType2: return new Fnt::CIDType2Font(font_dict);
        default: return new Fnt::Type1Font(font_dict);
    }
}

// Descriptor ------------------------------------------------------------------

void FontImpl::ReadFontDescriptor() { ReadFontDescriptorNoVirtual(); }

void FontImpl::ReadFontDescriptorNoVirtual() {
    // Everything is reset first, so the method can run again without old values showing through.
    // Ascent 950 and descent -350 stay in force when the descriptor has no usable ones.
    mp_font_descriptor = nullptr;
    m_embedded = false;
    m_missing_width = 0;
    m_ascent_descent_given = false;
    m_ascent = 950;
    m_flags = 0;
    m_descent = -350;
    m_bbox.Set(0, 0, 0, 0);
    if (!mp_font_dict) return;
    mp_font_descriptor = FindIn(mp_font_dict, "FontDescriptor");
    // A CIDFont's descriptor that is no dictionary counts as none: the font
    // is drawn with a substitute (CIDFont.cpp) rather than lost.
    if (mp_font_descriptor && !mp_font_descriptor->IsDict() && IsCIDFontDict(mp_font_dict)) {
        mp_font_descriptor = nullptr;
    }
    if (!mp_font_descriptor) mp_font_descriptor = mp_subst_descriptor;
    if (!mp_font_descriptor) return;
    SDF::Obj* fd = mp_font_descriptor;
    // Tells only that a program entry exists; whether it opens is found out in LoadFont, which may
    // clear the flag.
    m_embedded = FindIn(fd, "FontFile") || FindIn(fd, "FontFile2") || FindIn(fd, "FontFile3");
    double value = 0;
    // The bound matters because converting a double outside the 64-bit range is undefined; 9.2e18
    // lies just under 2^63. A value of 4294967300 keeps its low 32 bits and becomes 4, and -1 sets
    // all 32 bits.
    if (NumberOf(FindIn(fd, "Flags"), value) && std::isfinite(value)) {
        // Truncated to 64 bits, the low 32 kept; out-of-range values are
        // damage and count as no flags.
        if (std::fabs(value) < 9.2e18) m_flags = static_cast<UInt32>(static_cast<Int64>(value));
    }
    if (NumberOf(FindIn(fd, "MissingWidth"), value) && std::isfinite(value)) m_missing_width = value;
    bool ascent_given = false;
    if (NumberOf(FindIn(fd, "Ascent"), value) && value != 0 && std::isfinite(value)) {
        m_ascent = value;
        ascent_given = true;
    }
    // Zero counts as missing, as for the ascent, and a positive 212 is stored as -212. The flag
    // for given values is set only when both are usable; GetBBoxForSelection relies on that.
    if (NumberOf(FindIn(fd, "Descent"), value) && value != 0 && std::isfinite(value)) {
        m_descent = value > 0 ? -value : value;
        m_ascent_descent_given = ascent_given;
    }
    ReadDescriptorBBox();
}

// Sets m_bbox only when all four corners are good; otherwise the old box stays and the result is
// false. Corners may come in any order: 500 700 -10 -200 gives x from -10 to 500 and y from -200
// to 700.
bool FontImpl::ReadDescriptorBBox() {
    SDF::Obj* box = FindIn(mp_font_descriptor, "FontBBox");
    if (!box || !box->IsArray() || box->Size() != 4) return false;
    double v[4];
    for (UInt32 i = 0; i < 4; ++i) {
        // A non-number or non-finite corner makes the whole box unusable.
        if (!NumberOf(box->GetAt(i), v[i]) || !std::isfinite(v[i])) return false;
    }
    Rect r(v[0], v[1], v[2], v[3]);
    r.Normalize();
    m_bbox.Set(r.x1, r.y1, r.x2, r.y2);
    return true;
}

SDF::Obj* FontImpl::GetDescriptor() const { return mp_font_descriptor; }
bool FontImpl::IsEmbedded() const { return m_embedded; }
double FontImpl::GetMissingWidth() const { return m_missing_width; }
bool FontImpl::IsFixedWidth() const { return (m_flags & e_fixed_pitch) != 0; }
bool FontImpl::IsSerif() const { return (m_flags & e_serif) != 0; }
// A descriptor with both bits set counts as nonsymbolic.
bool FontImpl::IsSymbolic() const { return (m_flags & e_symbolic) != 0 && (m_flags & e_nonsymbolic) == 0; }
bool FontImpl::IsItalic() const { return (m_flags & e_italic) != 0; }
bool FontImpl::IsAllCap() const { return (m_flags & e_all_cap) != 0; }
bool FontImpl::IsForceBold() const { return (m_flags & e_force_bold) != 0; }

// Names -----------------------------------------------------------------------

const char* FontImpl::GetName() {
    SDF::Obj* base = FindIn(mp_font_dict, "BaseFont");
    if (!base) return "";
    base = base->Resolve(true);
    if (!base) return "";
    if (base->IsName()) return base->GetName();
    if (base->IsString()) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        // The text needs a home that outlives the call. The pointer returned is good until
        // m_name_buf changes, which a later GetName on such a font will do.
        m_name_buf = base->GetAsPDFText();
        return m_name_buf.c_str();
    }
    return "";
}

const char* FontImpl::GetFamilyName() {
    if (LoadFont()) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        if (m_font_face && m_font_face->family_name) return m_font_face->family_name;
        return m_name_buf.c_str();
    }
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (!m_name_buf.empty()) return m_name_buf.c_str();
    if (mp_font_descriptor) {
        SDF::Obj* family = FindIn(mp_font_descriptor, "FontFamily");
        if (family) family = family->Resolve(true);
        if (family && family->IsString()) {
            m_name_buf = family->GetAsPDFText();
        } else if (family && family->IsName()) {
            m_name_buf = family->GetName();
        }
    } else {
        m_name_buf = "unknown";
    }
    return m_name_buf.c_str();
}

bool FontImpl::IsSubsetted() {
    const char* name = GetName();
    const char* plus = std::strchr(name, '+');
    // A subset tag is six characters and a plus, as in ABCDEF+Arial. ABCDEF+ alone has length 7
    // and does not pass, since a name must follow; the kind of the six characters is not checked.
    return plus && plus - name == 6 && std::strlen(name) > 7;
}

// Metrics ---------------------------------------------------------------------

const Rect& FontImpl::GetBBox() {
    // Without a program the substitute would be set up here; until one can
    // be, the descriptor's box stands.
    if (!LoadFont()) return m_bbox;
    if (m_bbox.Width() * m_bbox.Height() != 0) return m_bbox;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    ReadDescriptorBBox();
    return m_bbox;
}

// Adjusts a copy of the font's box to the face's line metrics; the adjustments never reach m_bbox.
// Without a face only the XHeight limit at the end applies.
Rect FontImpl::GetBBoxForSelection() {
    Rect r = GetBBox();
    if (LoadFont()) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        const double u = m_font_face->units_per_EM;
        if (u > 0) {
            const int a = m_font_face->height + m_font_face->descender;
            const int d = m_font_face->descender;
            // Here s is the number of font units in a thousandth of the em, and t is a in
            // thousandths. With 2048 units per em, height 2355 and descender -434, a is 1921 and t
            // about 938; a box top of 905 is under 3 * t, so both edges are multiplied by 2.048.
            const double s = u / 1000.0;
            const double k = 1.0 / s;
            const double t = a * k;
            if (t > 1.1 * r.y1 || d != 0) {
                if (3 * t > r.y2) {
                    r.y1 *= s;
                    r.y2 *= s;
                } else {
                    r.y2 = t;
                    r.y1 = k * d;
                }
            } else {
                r.y2 = t;
                r.y1 = k * d;
            }
            // With 1000 units per em the descriptor's descent and the box share one scale, so the
            // descent can lift a bottom edge that reaches lower: -300 with a descent of -200
            // becomes -200.
            if (m_ascent_descent_given && u == 1000) r.y1 = std::max(r.y1, m_descent);
            r.x1 *= s;
            r.x2 *= s;
        }
    }
    double h = 0;
    if (mp_font_descriptor && NumberOf(FindIn(mp_font_descriptor, "XHeight"), h) && h > 0 &&
        r.y2 - r.y1 > 3 * h) {
        // A box over three x-heights tall is cut down: with an XHeight of 500, anything taller
        // than 1500 becomes 1000 above and 200 below the baseline.
        r.y2 = 2 * h;
        r.y1 = 2 * (-h) * 0.2;
    }
    return r;
}

// Glyphs ----------------------------------------------------------------------

bool FontImpl::ValidateGlyphOutlines(UInt32 char_code) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (!LoadFont()) return false;
    FT::FreeTypeLock ft_lock;
    // Looked up in the charmap now selected, not through GetGlyphIndex; a code it lacks gives
    // glyph 0, which is then judged instead.
    const FT_UInt glyph = FT_Get_Char_Index(m_font_face, char_code);
    if (FT_Load_Glyph(m_font_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return false;
    }
    return (m_font_face->glyph->outline.flags & (16 | 64)) == 0;
}

bool FontImpl::IsVisible(UInt32 char_code) {
    if (GetType() == Font::e_Type3) return true;
    std::vector<UInt8> oprs;
    std::vector<double> data;
    // The result can be ignored because GetGlyphPath empties the list first. It also appends a
    // closing operator to an embedded outline without contours, so a non-empty list alone does not
    // prove that something is drawn.
    GetGlyphPath(char_code, oprs, data, false, nullptr, false, nullptr);
    return oprs.size() > 2;
}

// The base has no mapping from codes, so with it GlyphOfCode accepts only codes that are glyph
// indices already.
bool FontImpl::GetGlyphIndex(UInt32, UInt32* glyph_index) {
    if (glyph_index) *glyph_index = 0;
    return false;
}

// Base answers ----------------------------------------------------------------

bool FontImpl::IsSimple() const { return false; }
void FontImpl::SetHMode(bool) {}
// Methods that make sense only for Type 0 fonts raise an error here instead of returning a made-up
// value; the others answer with a neutral default.
double FontImpl::GetVerticalAdvance(UInt32, double*, double*) { ReportType0Only("GetVerticalAdvance"); }
bool FontImpl::MapToCharcode(UInt32, UInt32*) { return false; }
bool FontImpl::CanMapToByteEncoding(const UString&, bool) { return false; }
bool FontImpl::HasIdentityCIDToGIDMap() { return false; }
std::string FontImpl::GetOrdering() { return std::string(); }
const char* FontImpl::GetDescriptorFontName() const {
    SDF::Obj* name = FindIn(mp_font_descriptor, "FontName");
    if (name) name = name->Resolve(true);
    return name && name->IsName() ? name->GetName() : "";
}

int FontImpl::GetStandardType1FontType() { return Font::e_null; }
bool FontImpl::IsCFF() { return false; }
const Rect& FontImpl::GetFontBBoxRect() { return m_bbox; }
Common::Matrix2D FontImpl::GetType3FontMatrix() { return Common::Matrix2D(); }
SDF::Obj* FontImpl::GetType3GlyphStream(UInt32) { return nullptr; }
bool FontImpl::GetType3GlyphMetricsFromDOp(UInt32, double&, double&, Rect&, bool&) { return false; }
Font FontImpl::GetDescendant() { ReportType0Only("GetDescendant"); }
UInt32 FontImpl::MapToCID(UInt32) { ReportType0Only("MapToCID"); }
int FontImpl::MapToCID(const UInt8*, int, UInt32*, UInt32*) { ReportType0Only("MapToCID"); }
bool FontImpl::SetToUnicode(SDF::Obj*) { return false; }
bool FontImpl::HasOnlyEmptyGlyphs() { return false; }

void FontImpl::ClearSubstCache() {
    if (!mp_font_dict) return;
    mp_font_dict->Erase(SDF::Name("__kzrGlyphWidths"));
    mp_font_dict->Erase(SDF::Name("__kzrScaling"));
}

Int32 FontImpl::GetSubstIDNumber() { return 0; }

}  // namespace kzr::PDF

namespace kzr::PDF {

// Embedded program -------------------------------------------------------------

namespace {

bool NameIs(SDF::Obj* obj, const char* name) {
    return obj && obj->IsName() && std::strcmp(obj->GetName(), name) == 0;
}

// Whether a program of entry key (and FontFile3 subtype) serves font type.
bool ProgramFitsType(const char* key, SDF::Obj* subtype, int type) {
    // Multiple master fonts share the program kinds of Type 1, and CIDFontType2 those of TrueType,
    // so FontFile2 fits a TrueType font but not a Type 1 font.
    const bool type1 = type == Font::e_Type1 || type == Font::e_MMType1;
    const bool true_type = type == Font::e_TrueType || type == Font::e_CIDType2;
    if (std::strcmp(key, "FontFile") == 0) return type1;
    if (std::strcmp(key, "FontFile2") == 0) return true_type;
    if (NameIs(subtype, "Type1") || NameIs(subtype, "Type1C")) return type1;
    if (NameIs(subtype, "TrueType")) return true_type;
    if (NameIs(subtype, "OpenType")) return type1 || true_type || type == Font::e_CIDType0;
    if (NameIs(subtype, "CIDFontType0C")) return type == Font::e_CIDType0;
    return false;
}

Int32 TruncatedLength(SDF::Obj* stm, const char* key) {
    SDF::Obj* value = FindIn(stm, key);
    if (value) value = value->Resolve(true);
    return value && value->IsNumber() ? Fnt::TruncateToInt32(value->GetNumber()) : 0;
}

}  // namespace

// Takes the first of the three entries that is present and returns its stream. Null comes back
// only for a font not marked as embedded; a marked font without a stream raises an error.
SDF::Obj* FontImpl::GetEmbeddedFont() const {
    if (!m_embedded) return nullptr;
    if (!mp_font_descriptor) {
        Common::ReportText(KZR_SITE("mp_font_descriptor", "GetEmbeddedFont"), "Missing FontDescriptor.");
    }
    SDF::Obj* stm = nullptr;
    bool fits = false;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        stm = FindIn(mp_font_descriptor, key);
        if (!stm) continue;
        SDF::Obj* subtype = nullptr;
        if (std::strcmp(key, "FontFile3") == 0) {
            subtype = stm->Get(SDF::Name("Subtype"))->second->Resolve(true);
            // A subtype that is no name raises the object layer's type error.
            subtype->GetName();
        }
        fits = ProgramFitsType(key, subtype, GetType());
        break;
    }
    // A program of the wrong kind is at most logged; it is still returned, and FreeType decides
    // whether it opens.
    if (!fits) {
        if (SDF::ConformanceLog* log = ConformanceLogOf(mp_font_dict)) {
            log->AddIssue(SDF::kIssueFontProgramKind, mp_font_dict);
        }
    }
    if (!stm) Common::ReportText(KZR_SITE("stm", "GetEmbeddedFont"), "Embedded font not found");
    return stm;
}

// Adds up the declared lengths, which OpenEmbeddedProgram uses only as a hint. Type 1 programs
// have three parts: 1500, 30000 and 532 give 32032. The sum is held in 64 bits, since three 32-bit
// lengths can overflow, and then clamped.
Int32 FontImpl::GetEmbeddedFontBufSize() const {
    SDF::Obj* stm = GetEmbeddedFont();
    if (!stm || !FindIn(stm, "Length1")) return 0;
    Int64 size = TruncatedLength(stm, "Length1");
    const int type = GetType();
    if (type == Font::e_Type1 || type == Font::e_MMType1) {
        size += TruncatedLength(stm, "Length2");
        size += TruncatedLength(stm, "Length3");
    }
    return static_cast<Int32>(std::max<Int64>(std::min<Int64>(size, INT32_MAX), INT32_MIN));
}

// Opens the program on first use; once a face is open, later calls return at once. The mutex is
// recursive because callers such as GetGlyphPath already hold it.
bool FontImpl::LoadFont() {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (m_font_face) return true;
    if (!m_embedded) return false;
    // Before the toolkit has its FreeType library the program cannot open,
    // but nothing is wrong with it: a later call tries again.
    if (!FT::GetFreeTypeLibrary()) return false;
    try {
        if (OpenEmbeddedProgram()) return true;
    } catch (const Common::Exception& e) {
        // A resource failure says nothing about the program itself, so it goes to the caller and
        // m_embedded stays set instead of condemning the font to its substitute.
        if (Common::IsResourceFailure(e)) throw;
    }
    // The failed state is final: the font is served by its substitute.
    Common::Warn(KZR_SITE("m_font_face", "LoadFont"), "The embedded program of font '%s' does not open: substituted",
                 GetName());
    // A face can exist here when it opened but sizing it failed in OpenFaceFromMemory.
    if (m_font_face) {
        FT::FreeTypeLock ft_lock;
        FT_Done_Face(m_font_face);
    }
    m_font_face = nullptr;
    m_embedded = false;
    return false;
}

bool FontImpl::OpenEmbeddedProgram() {
    SDF::Obj* stm = GetEmbeddedFont();
    if (mp_known_program) {
        // Read where it lies: FreeType only reads a program in memory.
        std::vector<UInt8>().swap(m_font_data);
        return OpenProgramData(mp_known_program, static_cast<std::size_t>(m_known_program_size));
    }
    Int64 hint = GetEmbeddedFontBufSize();
    if (hint < 1) hint = static_cast<Int64>(stm->Get(SDF::Name("Length"))->second->GetNumber() * 2);
    Filters::FilterPtr decoded = stm->GetDecodedStream();
    m_font_data.clear();
    if (decoded) {
        // The hint only sizes the reads; the data is read to its end.
        const UInt64 chunk = static_cast<UInt64>(std::clamp<Int64>(hint + 2000, 128, 1 << 20));
        // A hint of 30000 gives reads of 32000 bytes, one of 5000000 is held to 1048576, and the
        // size never falls below 128.
        std::vector<UInt8> buf(chunk);
        Filters::FilterReader reader(decoded.get());
        for (UInt64 got; (got = reader.Read(buf.data(), chunk)) > 0;) {
            // Checked before the append, so m_font_data never grows past the limit however far a
            // small stream expands.
            if (m_font_data.size() + got > kMaxFontProgramBytes) {
                Common::ReportText(KZR_SITE("size <= kMaxFontProgramBytes", "LoadFont"),
                                   "The embedded font program is too large");
            }
            m_font_data.insert(m_font_data.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    return OpenProgramData(m_font_data.data(), m_font_data.size());
}

bool FontImpl::OpenProgramData(const UInt8* bytes, std::size_t size) {
    // Marks the face as sized, which sends LoadGlyphIndex to the hinted load first.
    m_scaled_face = true;
    mp_program = nullptr;
    m_program_size = 0;
    if (!bytes || size == 0) return false;
    if (!OpenFaceFromMemory(bytes, size, 0, &m_font_face, true, &m_ft_library)) {
        return false;
    }
    mp_program = bytes;
    m_program_size = size;
    // Needs m_program_size set already, as it compares the table length with it; it may close and
    // replace the face, hence the test below.
    UseBareCFFTable();
    return m_font_face != nullptr;
}

// A CFF program wrapped in an sfnt without cmap: FreeType serves the bare CFF
// table better than the wrapper.
void FontImpl::UseBareCFFTable() {
    std::vector<UInt8> cff;
    {
        FT::FreeTypeLock ft_lock;
        if (!(m_font_face->face_flags & FT_FACE_FLAG_SFNT)) return;
        FT_ULong count = 0;
        if (FT_Sfnt_Table_Info(m_font_face, 0, nullptr, &count) != 0 || count == 0) return;
        bool has_cmap = false;
        FT_ULong cff_length = 0;
        for (FT_ULong i = 0; i < count; ++i) {
            FT_ULong tag = 0;
            FT_ULong length = 0;
            if (FT_Sfnt_Table_Info(m_font_face, static_cast<FT_UInt>(i), &tag, &length) != 0) break;
            if (tag == FT_MAKE_TAG('c', 'm', 'a', 'p')) has_cmap = true;
            if (tag == FT_MAKE_TAG('C', 'F', 'F', ' ')) cff_length = length;
        }
        // A table longer than the program lies.
        if (cff_length == 0 || has_cmap || cff_length > m_program_size) return;
        cff.resize(cff_length);
        FT_ULong length = cff_length;
        if (FT_Load_Sfnt_Table(m_font_face, FT_MAKE_TAG('C', 'F', 'F', ' '), 0, cff.data(), &length) != 0) return;
        // The old face must be closed before the buffers are swapped, because it may read from the
        // bytes that are freed below. The block also ends the FreeType lock here, before
        // OpenFaceFromMemory takes its own.
        FT_Done_Face(m_font_face);
        m_font_face = nullptr;
    }
    m_font_data.swap(cff);
    std::vector<UInt8>().swap(cff);
    mp_program = m_font_data.data();
    m_program_size = m_font_data.size();
    OpenFaceFromMemory(m_font_data.data(), m_font_data.size(), 0, &m_font_face, m_scaled_face, &m_ft_library);
}

UInt32 FontImpl::GetSymbolGlyphIndex(UInt32 value) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (!m_font_face) return 0;
    FT::FreeTypeLock ft_lock;
    // Symbol fonts often place their codes in the private use area, so 0x41 is tried as 0x41,
    // 0xF041, 0xF141 and 0xF241 in the selected charmap; the first glyph found wins.
    for (UInt32 offset : {0u, 0xF000u, 0xF100u, 0xF200u}) {
        if (const FT_UInt glyph = FT_Get_Char_Index(m_font_face, value + offset)) return glyph;
    }
    // The midline ellipsis is often drawn with the plain one.
    if (value == 0x22EF) return FT_Get_Char_Index(m_font_face, 0x2026);
    return 0;
}

bool FontImpl::IsCharmapUsable(FT_CharMapRec_* charmap) {
    FT::FreeTypeLock ft_lock;
    // Selects the charmap as a side effect, since FT_Get_First_Char walks the selected one, and
    // leaves it selected afterwards. A map without characters is unusable.
    if (!charmap || FT_Set_Charmap(charmap->face, charmap) != 0) return false;
    FT_UInt glyph = 0;
    FT_Get_First_Char(charmap->face, &glyph);
    return glyph != 0;
}

// FreeType does not copy the data, so the caller must keep it alive until the face is closed.
// Through the library argument the caller can also hold a share of the FreeType library for the
// life of the face.
bool OpenFaceFromMemory(const UInt8* data, UInt64 length, long face_index, FT_FaceRec_** face, bool sized,
                        std::shared_ptr<FT::FreeTypeLibrary>* library) {
    if (!data) return false;
    std::shared_ptr<FT::FreeTypeLibrary> lib = FT::GetFreeTypeLibrary();
    if (!lib) Common::ReportText(KZR_SITE("FT::gl_ft_lib", "OpenFaceFromMemory"), "Norvance is not initialized");
    FT::FreeTypeLock ft_lock;
    FT_Open_Args args = {};
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = data;
    args.memory_size = static_cast<FT_Long>(std::min<UInt64>(length, static_cast<UInt64>(LONG_MAX)));
    *face = nullptr;
    if (const FT_Error error = FT_Open_Face(static_cast<FT_Library>(lib->GetHandle()), &args, face_index, face)) {
        *face = nullptr;
        FT::ReportFreeTypeError(KZR_SITE("FT_Open_Face( FT::gl_ft_lib->get(), &args, face_index, aface)",
                                         "OpenFaceFromMemory"),
                                error);
    }
    if (library) *library = lib;
    if (sized) {
        // Width and height are in 64ths of a point: 72 at 81920 dots per inch gives 72 * 81920 /
        // 72 = 81920 64ths of a pixel, or 1280 pixels per em. At that size rounding to the pixel
        // grid shifts points very little.
        FT_Size_RequestRec req = {FT_SIZE_REQUEST_TYPE_NOMINAL, 72, 72, 81920, 81920};
        if (const FT_Error error = FT_Request_Size(*face, &req)) {
            FT::ReportFreeTypeError(KZR_SITE("FT_Request_Size(*aface, &req)", "OpenFaceFromMemory"), error);
        }
    }
    return true;
}

}  // namespace kzr::PDF
