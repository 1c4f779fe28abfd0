/*
 * Answers font requests with built-in standard fonts, adding a style offset to the family's base
 * index: Times 0, Helvetica 4, Courier 8. GetBuiltinStandardFont keeps one copy of each program in
 * a shared slot, and faces are opened on that copy. In a substitution chain, FindSubstitute
 * settles the index and loads its face; descriptor, width, path and data queries first call
 * LoadFaceForStyle, so the base class works on the wanted face, Helvetica when no family matched.
 * Base14FontProvider uses the same programs but compares names case-sensitively and caches faces
 * of its own.
 */
#include "PDF/Font/FontSubstBase14.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Common/AsciiCase.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/StringStream.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/Type1Font.h"

namespace kzr::PDF {
namespace {

// Serves both as the answer "no match" and as the upper bound of valid indices, which also sizes
// the program slots.
constexpr Int32 kNone = Fnt::kNotStandardFont;

// base, base + 1 bold, base + 2 italic, base + 3 both.
Int32 StyleOffset(const FontRequest& request) {
    const bool bold = StyleBits::HasAll(request.GetStyle(), StyleBits::kBold);
    const bool italic = StyleBits::HasAll(request.GetStyle(), StyleBits::kItalic);
    return (bold ? 1 : 0) + (italic ? 2 : 0);
}

// The program of a standard font, copied out of the process-wide standard
// font object so that faces made on it outlive that object (terminate drops
// it). Under the global mutex, as GetStandardFontImpl.
std::shared_ptr<const BuiltinStandardFont> CopyStandardProgram(Fnt::Type1Font& font) {
    auto program = std::make_shared<BuiltinStandardFont>();
    // Failure gives a program without data rather than null; callers tell the two apart with
    // HasData.
    if (!font.LoadFont()) return program;
    std::lock_guard<std::recursive_mutex> lock(font.GetFontMutex());
    const FontImpl::ProgramBytes bytes = font.GetProgramData();
    if (bytes.empty()) return program;
    program->data = std::make_shared<FT::FontData>();
    program->data->Allocate(static_cast<UInt32>(bytes.size()));
    std::memcpy(program->data->GetData(), bytes.data(), bytes.size());
    program->units_per_em = font.GetUnitsPerEm();
    return program;
}

bool HasData(const std::shared_ptr<const BuiltinStandardFont>& program) {
    return program && program->data && program->data->GetCapacity() > 0;
}

FT::FreeTypeFacePtr OpenStandardFace(const BuiltinStandardFont& program, FT::FreeTypeLibrary& library) {
    return std::make_shared<FT::FreeTypeFace>(library, program.data, FT::kMeasuringSizeKey);
}

}  // namespace

const char kStandardFontCoverageText[] =
    "U+20-7F,U+A0-100,U+131,U+141-143,U+152-154,U+160-162,U+178,U+17D-17F,U+192,U+2C6-2C8,U+2C9,U+2D8-2DE,"
    "U+3BC,U+2013-2015,U+2018-201B,U+201C-201F,U+2020-2023,U+2026,U+2030,U+2039-203B,U+2044,U+20AC,U+2122,"
    "U+2212,U+2215,U+2219,U+FB01-FB03,U+FEFF";

// Rules ---------------------------------------------------------------------------------

Int32 GetHelveticaIndex(const FontRequest& request) { return 4 + StyleOffset(request); }

// Takes only these family names, in any letter case: "Courier New" in bold italic gives 8 + 3 =
// 11, while "Arial" gives kNone and is left to GetSimilarStandardFontIndex.
Int32 GetStandardFontIndex(const FontRequest& request) {
    const StringRef family = request.GetFamilyName();
    if (family.EqualsIgnoreCase("Times") || family.EqualsIgnoreCase("Times Roman")) return StyleOffset(request);
    if (family.EqualsIgnoreCase("helvetica")) return GetHelveticaIndex(request);
    if (family.EqualsIgnoreCase("courier") || family.EqualsIgnoreCase("courier new")) return 8 + StyleOffset(request);
    return kNone;
}

Int32 GetSimilarStandardFontIndex(const FontRequest& request) {
    // Declared outside the try block because name refers to the lowered text held here and is read
    // until the end.
    StackString128 buffer;
    StringRef name;
    try {
        name = request.GetFamilyName().ToLower(buffer);
    } catch (const Common::Exception& e) {
        // A resource failure says nothing about the name's bytes, so it is passed on instead of
        // being handled as bad UTF-8.
        if (Common::IsResourceFailure(e)) throw;
        // Stored requests carry any bytes: a family that is no UTF-8 is
        // compared by its ASCII letters.
        const StringRef family = request.GetFamilyName();
        std::string lowered(family.data(), family.size());
        AsciiToLowerInPlace(lowered.data(), lowered.size());
        buffer.Clear();
        buffer.Write(lowered);
        name = buffer.GetStringRef();
    }
    Int32 base = kNone;
    // "MS Sans Serif" contains "serif" but also "sans serif", so it is kept out of this branch and
    // gets base 4 from the next; in bold it becomes 4 + 1 = 5.
    if (name.Contains("times") || name == "georgia" || name == "garamond" || name == "cambria" ||
        name.Contains("alatino") || (name.Contains("serif") && !name.Contains("sans serif"))) {
        base = 0;
    } else if (name.Contains("helvetica") || name.Contains("arial") || name == "calibri" ||
               (name.Contains("akzidenz") && name.Contains("grotes")) || name.Contains("sans serif") ||
               name.EndsWith(" sans")) {
        base = 4;
    } else if (name == "courier" || name == "courier new") {
        base = 8;
    }
    return base == kNone ? kNone : base + StyleOffset(request);
}

// Programs ------------------------------------------------------------------------------

std::shared_ptr<const BuiltinStandardFont> GetBuiltinStandardFont(Int32 index) {
    if (index < 0 || index >= kNone || !FT::GetFreeTypeLibrary()) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    Fnt::Type1Font* font = GetStandardFontImpl(index);
    if (!font) return nullptr;
    // Guarded by the global mutex.
    static std::shared_ptr<const BuiltinStandardFont> slots[kNone];
    // A copy without bytes fills the slot too, so a program that could not be read is not copied
    // again on later calls.
    if (!slots[index]) slots[index] = CopyStandardProgram(*font);
    return slots[index];
}

// FontSubstBase14 -----------------------------------------------------------------------

FontSubstBase14::FontSubstBase14(const FontRequest& request, FontImpl* font)
    : FontSubstFreetypeAdaptor(request, font), m_std_index(GetStandardFontIndex(request)) {
    // The text is parsed once, by the first source constructed; later sources only take the
    // finished set.
    static const CodepointSet coverage = CodepointSet::FromString(kStandardFontCoverageText);
    m_coverage = coverage;
}

FontSubstBase14::~FontSubstBase14() = default;

Int32 FontSubstBase14::WantedIndex() const {
    return m_std_index != kNone ? m_std_index : GetHelveticaIndex(m_request);
}

bool FontSubstBase14::LoadFace(Int32 index) {
    // Any index outside 0-13 is no standard font, not only 14.
    if (index == m_loaded_index) return index >= 0 && index < kNone;
    // Counts each attempt that gets past the early return, including those that end without a new
    // face.
    ++m_change_count;
    // The offer is for the first load only.
    FT::FreeTypeFacePtr offered = index == m_offered_index ? std::move(m_offered_face) : nullptr;
    m_offered_face.reset();
    m_offered_index = kNone;
    const std::shared_ptr<const BuiltinStandardFont> program = GetBuiltinStandardFont(index);
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    if (!program || !library) {
        m_face.reset();
        // Recorded even though no face came of it, so the next call for this index returns early
        // instead of trying again.
        m_loaded_index = index;
        return false;
    }
    // An empty program changes nothing: the face held stays.
    if (!HasData(program)) return false;
    m_face = offered ? std::move(offered) : OpenStandardFace(*program, *library);
    m_loaded_index = index;
    m_units_per_em = UnitsPerEmOf(*m_face);
    return true;
}

// Nothing is loaded here. If other holds the face of index 5 and the next load is for 5, LoadFace
// takes that face instead of opening another; a load of a different index discards the offer.
void FontSubstBase14::OfferFaceOf(const FontSubstBase14& other) {
    const bool held = other.m_face && other.m_loaded_index >= 0 && other.m_loaded_index < kNone;
    m_offered_face = held ? other.m_face : nullptr;
    m_offered_index = held ? other.m_loaded_index : kNone;
}

bool FontSubstBase14::LoadFaceForStyle() {
    const Int32 index = WantedIndex();
    return index == m_loaded_index || LoadFace(index);
}

bool FontSubstBase14::InitFontDescriptor(SDF::Obj* descriptor) {
    LoadFaceForStyle();
    return FontSubstFreetypeAdaptor::InitFontDescriptor(descriptor);
}

SDF::Obj* FontSubstBase14::GetFontDescriptor() {
    LoadFaceForStyle();
    return FontSubstFreetypeAdaptor::GetFontDescriptor();
}

bool FontSubstBase14::GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) {
    LoadFaceForStyle();
    return FontSubstFreetypeAdaptor::GetGlyphWidth(code, is_glyph_id, width);
}

bool FontSubstBase14::GetGlyphPath(UInt32 unicode, UInt32 glyph_id, std::vector<UInt8>& operators,
                                   std::vector<double>& points, bool conic_to_cubic, double pdf_width) {
    LoadFaceForStyle();
    return FontSubstFreetypeAdaptor::GetGlyphPath(unicode, glyph_id, operators, points, conic_to_cubic, pdf_width);
}

// The answer is 1000 whatever units the loaded program has; those are kept in m_units_per_em.
UInt32 FontSubstBase14::GetUnitsPerEm() {
    LoadFaceForStyle();
    return 1000;
}

Filters::FilterPtr FontSubstBase14::GetFontData() {
    LoadFaceForStyle();
    return FontSubstFreetypeAdaptor::GetFontData();
}

bool FontSubstBase14::FindSubstitute(const UInt32* cps, UInt32 count, bool exact) {
    if (exact) return false;
    // Set before the coverage test, so a refusal there leaves the index of the exact family, or
    // none, and not one from an earlier look-up.
    m_std_index = GetStandardFontIndex(m_request);
    if (count) {
        for (UInt32 i = 0; i < count; ++i) {
            // One uncovered code point refuses the whole text. Similar names count only when code
            // points are given: "Arial" with U+0041 finds index 4, but with a count of 0 it finds
            // nothing.
            if (!m_coverage.Contains(cps[i])) return false;
        }
        m_request.AddCodepoints(cps, count);
        m_std_index = GetSimilarStandardFontIndex(m_request);
    }
    if (m_std_index == kNone) return false;
    // LoadFace answers true for an index already recorded, even when no face came of it, so the
    // face is tested as well.
    return LoadFace(m_std_index) && m_face != nullptr;
}

// Only coverage is checked and no face is loaded; an empty text is accepted.
bool FontSubstBase14::PrepareToRenderText(const UInt32* cps, UInt32 count) {
    for (UInt32 i = 0; i < count; ++i) {
        if (!m_coverage.Contains(cps[i])) return false;
    }
    return true;
}

// Forgets the gathered code points only; the chosen index and the loaded face stay.
void FontSubstBase14::Reset() { m_request.ClearCodepoints(); }

StackString128 FontSubstBase14::GetSubstFontName() {
    StackString128 name;
    // WantedIndex puts a Helvetica index in place of kNone, so there is a name to give even when
    // no family matched, and no face has to be loaded for it.
    name.Write(Fnt::FontUtil::GetBase14Font(WantedIndex()).m_name);
    return name;
}

// Base14FontProvider --------------------------------------------------------------------

namespace Fnt {

Base14FontProvider::~Base14FontProvider() = default;

FT::FreeTypeFacePtr Base14FontProvider::FindFont(const FontRequest& request, UInt32, UInt32) {
    const StringRef family = request.GetFamilyName();
    Int32 index = -1;
    if (family == "Times" || family == "Times-Roman") {
        index = 0;
    } else if (family == "Helv" || family == "Helvetica") {
        index = 4;
    } else if (family == "Courier") {
        index = 8;
    } else if (family == "Symbol") {
        index = 12;
    }
    if (index < 0) return nullptr;
    index += (request.IsBold() ? 1 : 0) + (request.IsItalic() ? 2 : 0);
    // Symbol has no styled variants here: asked for in bold it would be 12 + 1 = 13, which is
    // refused rather than answered with another font.
    if (index > 12 || !m_library) return nullptr;
    FT::FreeTypeFacePtr& slot = m_faces[index];
    if (!slot) {
        const std::shared_ptr<const BuiltinStandardFont> program = GetBuiltinStandardFont(index);
        if (!HasData(program)) return nullptr;
        slot = OpenStandardFace(*program, *m_library);
    }
    // Checked on every call, since a face cached for one request may lack the code points of the
    // next.
    return slot->CoversCodepoints(request.GetCodepoints()) ? slot : nullptr;
}

}  // namespace Fnt
}  // namespace kzr::PDF
