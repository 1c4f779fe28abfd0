#include "PDF/Font/FontSubstBase14.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <mutex>
#include <vector>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/StringStream.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/NorvanceResources.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

constexpr Int32 kNone = Fnt::kNotStandardFont;

// base, base + 1 bold, base + 2 italic, base + 3 both.
Int32 StyleOffset(const FontRequest& request) {
    const bool bold = StyleBits::HasAll(request.GetStyle(), StyleBits::kBold);
    const bool italic = StyleBits::HasAll(request.GetStyle(), StyleBits::kItalic);
    return (bold ? 1 : 0) + (italic ? 2 : 0);
}

SDF::Obj* FindDict(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict && dict->IsDict() ? dict->FindObj(SDF::Name(key)) : nullptr;
    return value && value->IsDict() ? value : nullptr;
}

// The decoded /FontFile of a standard font in the resource document; null
// when the document lacks it. The reads go in blocks so that a damaged
// stream cannot claim more than the bound before it is refused.
FT::FontDataPtr ReadStandardProgram(const char* name) {
    std::vector<unsigned char> bytes;
    {
        std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
        LoadBuiltInResourceDoc();
        SDF::SDFDoc* doc = GetBuiltInResourceDoc();
        SDF::Obj* font = FindDict(FindDict(doc ? doc->GetTrailer() : nullptr, "F"), name);
        SDF::Obj* descriptor = FindDict(font, "FontDescriptor");
        SDF::Obj* file = descriptor ? descriptor->FindObj(SDF::Name("FontFile")) : nullptr;
        if (!file || !file->IsStream()) return nullptr;
        Filters::FilterPtr decoded = file->GetDecodedStream();
        if (!decoded) return nullptr;
        Filters::FilterReader reader(decoded.get());
        constexpr UInt64 kBlock = 1 << 16;
        for (;;) {
            const size_t at = bytes.size();
            if (at + kBlock > kMaxFontProgramBytes) {
                Common::ReportText(KZR_SITE("size <= kMaxFontProgramBytes", "GetBuiltinStandardFont"),
                                   "The standard font program is too large");
            }
            bytes.resize(at + kBlock);
            const UInt64 got = reader.Read(bytes.data() + at, kBlock);
            bytes.resize(at + got);
            if (got < kBlock) break;
        }
    }
    auto data = std::make_shared<FT::FontData>();
    if (bytes.empty()) return data;
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::memcpy(data->GetData(), bytes.data(), bytes.size());
    return data;
}

std::shared_ptr<const BuiltinStandardFont> LoadBuiltinStandardFont(Int32 index, FT::FreeTypeLibrary& library) {
    auto font = std::make_shared<BuiltinStandardFont>();
    try {
        font->data = ReadStandardProgram(Fnt::FontUtil::GetBase14Font(index).m_name);
        if (font->data && font->data->GetCapacity() > 0) {
            // Opened once here, so that a program FreeType refuses (from a
            // replaced resource document) is known before any source uses it.
            const FT::FreeTypeFace face(library, font->data, FT::kMeasuringSizeKey);
            if (face.GetFTFace()->units_per_EM) font->units_per_em = face.GetFTFace()->units_per_EM;
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        KZR_WARN("program", "standard font %d unusable: %s", index, e.what());
        font->data.reset();
    }
    return font;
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

Int32 GetStandardFontIndex(const FontRequest& request) {
    const StringRef family = request.GetFamilyName();
    if (family.EqualsIgnoreCase("Times") || family.EqualsIgnoreCase("Times Roman")) return StyleOffset(request);
    if (family.EqualsIgnoreCase("helvetica")) return GetHelveticaIndex(request);
    if (family.EqualsIgnoreCase("courier") || family.EqualsIgnoreCase("courier new")) return 8 + StyleOffset(request);
    return kNone;
}

Int32 GetSimilarStandardFontIndex(const FontRequest& request) {
    StackString128 buffer;
    const StringRef name = request.GetFamilyName().ToLower(buffer);
    Int32 base = kNone;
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
    if (index < 0 || index >= kNone) return nullptr;
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    if (!library) return nullptr;
    static std::mutex slots_mutex;
    static std::shared_ptr<const BuiltinStandardFont> slots[kNone];
    {
        std::lock_guard<std::mutex> lock(slots_mutex);
        if (slots[index]) return slots[index];
    }
    // Read and opened without the slots' mutex: reading takes the global
    // mutex and opening the FreeType lock, and the order between those two
    // and this one must not matter. Two first users may both read; the first
    // stored wins.
    std::shared_ptr<const BuiltinStandardFont> font = LoadBuiltinStandardFont(index, *library);
    std::lock_guard<std::mutex> lock(slots_mutex);
    if (!slots[index]) slots[index] = std::move(font);
    return slots[index];
}

// FontSubstBase14 -----------------------------------------------------------------------

FontSubstBase14::FontSubstBase14(const FontRequest& request, FontImpl* font)
    : FontSubstFreetypeAdaptor(request, font), m_std_index(GetStandardFontIndex(request)) {
    static const CodepointSet coverage = CodepointSet::FromString(kStandardFontCoverageText);
    m_coverage = coverage;
}

FontSubstBase14::~FontSubstBase14() = default;

Int32 FontSubstBase14::WantedIndex() const {
    return m_std_index != kNone ? m_std_index : GetHelveticaIndex(m_request);
}

void FontSubstBase14::LoadStandardFace(Int32 index) {
    if (index == m_loaded_index) return;
    ++m_change_count;
    const std::shared_ptr<const BuiltinStandardFont> program = GetBuiltinStandardFont(index);
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    if (!program || !library) {
        m_face.reset();
        m_loaded_index = index;
        return;
    }
    // An empty program changes nothing: the face held stays.
    if (!HasData(program)) return;
    m_face = OpenStandardFace(*program, *library);
    m_loaded_index = index;
    m_units_per_em = UnitsPerEmOf(*m_face);
}

bool FontSubstBase14::InitFontDescriptor(SDF::Obj* descriptor) {
    LoadStandardFace(WantedIndex());
    return FontSubstFreetypeAdaptor::InitFontDescriptor(descriptor);
}

SDF::Obj* FontSubstBase14::GetFontDescriptor() {
    LoadStandardFace(WantedIndex());
    return FontSubstFreetypeAdaptor::GetFontDescriptor();
}

bool FontSubstBase14::GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) {
    LoadStandardFace(WantedIndex());
    return FontSubstFreetypeAdaptor::GetGlyphWidth(code, is_glyph_id, width);
}

bool FontSubstBase14::GetGlyphPath(UInt32 unicode, UInt32 glyph_id, std::vector<UInt8>& operators,
                                   std::vector<double>& points, bool conic_to_cubic, double pdf_width) {
    LoadStandardFace(WantedIndex());
    return FontSubstFreetypeAdaptor::GetGlyphPath(unicode, glyph_id, operators, points, conic_to_cubic, pdf_width);
}

UInt32 FontSubstBase14::GetUnitsPerEm() {
    LoadStandardFace(WantedIndex());
    return 1000;
}

Filters::FilterPtr FontSubstBase14::GetFontData() {
    LoadStandardFace(WantedIndex());
    return FontSubstFreetypeAdaptor::GetFontData();
}

bool FontSubstBase14::FindSubstitute(const UInt32* cps, UInt32 count, bool exact) {
    if (exact) return false;
    m_std_index = GetStandardFontIndex(m_request);
    if (count) {
        for (UInt32 i = 0; i < count; ++i) {
            if (!m_coverage.Contains(cps[i])) return false;
        }
        m_request.AddCodepoints(cps, count);
        m_std_index = GetSimilarStandardFontIndex(m_request);
    }
    if (m_std_index == kNone) return false;
    LoadStandardFace(m_std_index);
    return m_face != nullptr;
}

bool FontSubstBase14::PrepareToRenderText(const UInt32* cps, UInt32 count) {
    for (UInt32 i = 0; i < count; ++i) {
        if (!m_coverage.Contains(cps[i])) return false;
    }
    return true;
}

void FontSubstBase14::Reset() { m_request.ClearCodepoints(); }

StackString128 FontSubstBase14::GetSubstFontName() {
    StackString128 name;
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
    if (index > 12 || !m_library) return nullptr;
    FT::FreeTypeFacePtr& slot = m_faces[index];
    if (!slot) {
        const std::shared_ptr<const BuiltinStandardFont> program = GetBuiltinStandardFont(index);
        if (!HasData(program)) return nullptr;
        slot = OpenStandardFace(*program, *m_library);
    }
    return slot->CoversCodepoints(request.GetCodepoints()) ? slot : nullptr;
}

}  // namespace Fnt
}  // namespace kzr::PDF
