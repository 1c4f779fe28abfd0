#include "PDF/Font/Type1Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/Base14WidthsTables.h"
#include "PDF/Font/Base14Widths.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Fnt {

namespace {

// Metrics of a descriptor that does not give them.
constexpr double kDefaultAscent = 950;
constexpr double kDefaultDescent = -350;
constexpr Int32 kHelvetica = 4;

double NumberOr(SDF::Obj* dict, const char* key, double fallback) {
    SDF::Obj* obj = FindFontEntry(dict, key);
    return obj && obj->IsNumber() ? obj->GetNumber() : fallback;
}

}  // namespace

Type1Font::Type1Font(SDF::Obj* font_dict) : SimpleFont(font_dict) {
    if (SDF::Obj* base = FindFontEntry(mp_dict, "BaseFont")) {
        if (base->IsName()) m_name = base->GetName();
    }
    ReadDescriptor();
    m_base14_type = GetStandardFontIndex(m_name.c_str(), nullptr, 0);

    // Metrics of a font that brings no descriptor.
    if (!mp_descriptor) {
        if (m_base14_type < kNotStandardFont) {
            UseBuiltInMetrics(m_base14_type);
        } else {
            KZR_WARN("m_base14_type != Font::e_null", "Non-standard type 1 font");
            UseBuiltInMetrics(kHelvetica);
        }
    }

    // Encoding: the named base encoding, else StandardEncoding (the kind
    // stays 0 for an embedded program, whose own encoding is not read here).
    if (!ReadBaseEncoding()) {
        SetGlyphNames(kStandardEncodingNames);
        m_encoding_kind = mp_font_file ? 0 : 1;
    }
    if (m_base14_type == 12 || m_base14_type == 13) {
        const Base14FontData& data = kBase14FontData[m_base14_type];
        SetGlyphNames(data.m_encoding);
        m_encoding_kind = 2;
    }
    AddEncodingDifferences();
    InitWidths();
}

Type1Font::Type1Font(SDF::Obj* font_dict, SDF::SDFDoc* owner) : Type1Font(font_dict) {
    mp_owner = Common::CountedRef<SDF::SDFDoc>(owner);
}

Type1Font::~Type1Font() = default;

void Type1Font::ReadDescriptor() {
    SDF::Obj* desc = FindFontEntry(mp_dict, "FontDescriptor");
    if (!desc || !desc->IsDict()) return;
    mp_descriptor = desc;
    m_ascent = NumberOr(desc, "Ascent", kDefaultAscent);
    m_descent = NumberOr(desc, "Descent", kDefaultDescent);
    if (SDF::Obj* box = FindFontEntry(desc, "FontBBox")) {
        if (box->IsArray() && box->Size() >= 4) {
            for (UInt32 i = 0; i < 4; ++i) {
                SDF::Obj* v = box->GetAt(i);
                m_bbox[i] = v && v->IsNumber() ? v->GetNumber() : 0.0;
            }
        }
    }
    m_flags = TruncateToInt32(NumberOr(desc, "Flags", 0));
    m_italic_angle = NumberOr(desc, "ItalicAngle", 0);
    m_cap_height = NumberOr(desc, "CapHeight", 0);
    m_stem_v = NumberOr(desc, "StemV", 0);
    m_missing_width = NumberOr(desc, "MissingWidth", 0);
    if (SDF::Obj* file = FindFontEntry(desc, "FontFile")) {
        if (file->IsStream()) mp_font_file = file;
    }
}

void Type1Font::UseBuiltInMetrics(Int32 index) {
    const StandardFontRecord record = FontUtil::GetBase14Font(index);
    m_ascent = record.m_ascent;
    m_descent = record.m_descent;
    for (int i = 0; i < 4; ++i) m_bbox[i] = record.m_bbox[i];
}

namespace {

// Where the encrypted part of a program begins: after "eexec" and the white
// space that follows it; 0 when there is no such marker.
UInt64 FindBinaryStart(const std::vector<UInt8>& data) {
    static const char kMarker[] = "eexec";
    const UInt64 n = data.size();
    for (UInt64 i = 0; i + 5 <= n; ++i) {
        if (std::memcmp(data.data() + i, kMarker, 5) != 0) continue;
        UInt64 j = i + 5;
        while (j < n && (data[j] == ' ' || data[j] == '\t' || data[j] == '\r' || data[j] == '\n')) ++j;
        return j;
    }
    return 0;
}

// Where the trailer begins: the zeros, white space and "cleartomark" at the
// end of the program (its end when there is none).
UInt64 FindTrailerStart(const std::vector<UInt8>& data, UInt64 from) {
    UInt64 end = data.size();
    static const char kMark[] = "cleartomark";
    const UInt64 mark_len = sizeof(kMark) - 1;
    for (UInt64 i = end; i >= from + mark_len && i > 0; --i) {
        if (std::memcmp(data.data() + i - mark_len, kMark, mark_len) == 0) {
            UInt64 j = i - mark_len;
            while (j > from && (data[j - 1] == '0' || data[j - 1] == ' ' || data[j - 1] == '\t' ||
                                data[j - 1] == '\r' || data[j - 1] == '\n')) {
                --j;
            }
            return j;
        }
    }
    return end;
}

// A length entry that is a whole number from 0 up, or -1.
Int64 LengthEntry(SDF::Obj* stm, const char* key) {
    SDF::Obj* obj = FindFontEntry(stm, key);
    if (!obj || !obj->IsNumber()) return -1;
    const double v = obj->GetNumber();
    if (!(v >= 0) || v > 9007199254740992.0 || v != std::floor(v)) return -1;
    return static_cast<Int64>(v);
}

}  // namespace

std::unique_ptr<Type1Program> Type1Font::ReadProgram() const {
    if (!mp_font_file) return nullptr;
    Filters::FilterPtr decoded = mp_font_file->GetDecodedStream();
    if (!decoded) return nullptr;
    auto program = std::make_unique<Type1Program>();
    Filters::FilterReader reader(decoded.get());
    unsigned char chunk[16384];
    for (;;) {
        const UInt64 got = reader.Read(chunk, sizeof(chunk));
        if (got == 0) break;
        if (program->m_data.size() + got > kType1MaxProgramBytes) {
            Common::ReportText(KZR_SITE("size <= kType1MaxProgramBytes", "ReadProgram"), "Font program is too large");
        }
        program->m_data.insert(program->m_data.end(), chunk, chunk + got);
    }
    const UInt64 size = program->m_data.size();
    const Int64 l1 = LengthEntry(mp_font_file, "Length1");
    const Int64 l2 = LengthEntry(mp_font_file, "Length2");
    const Int64 l3 = LengthEntry(mp_font_file, "Length3");
    if (l1 >= 0 && l2 >= 0 && l3 >= 0 && static_cast<UInt64>(l1) + l2 + l3 <= size &&
        static_cast<UInt64>(l1) + l2 + l3 > 0) {
        program->m_length1 = static_cast<UInt64>(l1);
        program->m_length2 = static_cast<UInt64>(l2);
        program->m_length3 = static_cast<UInt64>(l3);
        return program;
    }
    // The lengths do not describe the data: the split the program shows.
    KZR_WARN("false", "Font program lengths do not match its data");
    const UInt64 binary = FindBinaryStart(program->m_data);
    if (binary == 0) {
        program->m_length1 = size;
        return program;
    }
    const UInt64 trailer = FindTrailerStart(program->m_data, binary);
    program->m_length1 = binary;
    program->m_length2 = trailer - binary;
    program->m_length3 = size - trailer;
    return program;
}

}  // namespace kzr::PDF::Fnt
