#include "PDF/Font/Type3Font.h"

#include "Common/Exception.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/Type3GlyphReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {

namespace {

[[noreturn]] void Refuse(const char* function, const char* message) {
    Common::ReportText(KZR_SITE("false", function), message);
}

}  // namespace

Type3Font::Type3Font(SDF::Obj* font_dict) : SimpleFont(font_dict) {
    mp_char_procs = font_dict->Get(SDF::Name("CharProcs"))->second;
    // A Type 3 font has no default encoding.
    if (!ReadBaseEncoding()) SetGlyphNames(nullptr);
    AddEncodingDifferences();
    InitWidths();
    if (SDF::Obj* box = FindFontEntry(mp_font_dict, "FontBBox")) {
        Rect r;
        r.Attach(box);
        r.Normalize();
        m_bbox.Set(r.x1, r.y1, r.x2, r.y2);
        m_own_bbox.Set(r.x1, r.y1, r.x2, r.y2);
    }
    m_empty_bbox = m_bbox.x1 == 0 && m_bbox.y1 == 0 && m_bbox.x2 == 0 && m_bbox.y2 == 0;
}

Type3Font::~Type3Font() = default;

const char* Type3Font::GetName() {
    SDF::Obj* name = FindFontEntry(mp_font_dict, "Name");
    if (name) name = name->Resolve(true);
    return name && name->IsName() ? name->GetName() : "";
}

const char* Type3Font::GetDescriptorFontName() const { return const_cast<Type3Font*>(this)->GetName(); }

Common::Matrix2D Type3Font::GetType3FontMatrix() {
    SDF::Obj* m = mp_font_dict->Get(SDF::Name("FontMatrix"))->second;
    double v[6];
    for (UInt32 i = 0; i < 6; ++i) v[i] = m->GetAt(i)->GetNumber();
    return Common::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
}

SDF::Obj* Type3Font::GetType3GlyphStream(UInt32 char_code) {
    std::lock_guard<std::mutex> lock(m_type3_mutex);
    if (!m_procedures_built) {
        for (UInt32 c = 0; c < 256; ++c) {
            SDF::Obj* proc = m_glyph_names[c] ? FindFontEntry(mp_char_procs, m_glyph_names[c]) : nullptr;
            if (proc) proc = proc->Resolve(true);
            // A glyph procedure is content: anything else draws nothing.
            if (proc && !proc->IsStream()) {
                Common::Warn({"proc->IsStream()", __LINE__, "PDF/Font/Type3Font", "GetType3GlyphStream"},
                             "The glyph procedure of '%s' is not a stream", m_glyph_names[c]);
                proc = nullptr;
            }
            m_procedures[c] = proc;
        }
        m_procedures_built = true;
    }
    if (char_code > 255) {
        Common::ReportText({"char_code<256", __LINE__, "PDF/Font/Type3Font", "GetType3GlyphStream"},
                           "Invalid charcode");
    }
    return m_procedures[char_code];
}

bool Type3Font::GetType3GlyphMetricsFromDOp(UInt32 char_code, double& wx, double& wy, Rect& box, bool& is_d0) {
    SDF::Obj* procedure = GetType3GlyphStream(char_code);
    iType3GlyphReader* reader = GetType3GlyphReader();
    if (!procedure || !reader) return false;
    const std::vector<double> metrics = reader->GetGlyphMetrics(procedure, FindFontEntry(mp_font_dict, "Resources"));
    if (metrics.size() == 2) {
        wx = metrics[0];
        wy = metrics[1];
        box.Set(0, 0, 0, 0);
        is_d0 = true;
        return true;
    }
    if (metrics.size() == 6) {
        wx = metrics[0];
        wy = metrics[1];
        box.Set(metrics[2], metrics[3], metrics[4], metrics[5]);
        is_d0 = false;
        return true;
    }
    return false;
}

bool Type3Font::HasOnlyEmptyGlyphs() {
    if (!m_empty_bbox) return false;
    iType3GlyphReader* reader = GetType3GlyphReader();
    if (!reader) return false;
    std::lock_guard<std::mutex> lock(m_empty_mutex);
    if (m_empty_tested) return m_all_empty;
    m_empty_tested = true;
    m_all_empty = false;
    SDF::Obj* resources = FindFontEntry(mp_font_dict, "Resources");
    try {
        for (UInt32 code = 0; code < 256; ++code) {
            SDF::Obj* procedure = GetType3GlyphStream(code);
            if (procedure && reader->YieldsElement(procedure, resources)) return false;
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
    m_all_empty = true;
    return true;
}

bool Type3Font::MapToUnicode(UInt32 code, UInt32* unicode, Unicode* units, Int32 cap, Int32* count,
                             bool use_to_unicode) {
    if (cap < 1) return false;
    if (SimpleFont::MapToUnicode(code, unicode, units, cap, count, use_to_unicode)) return true;
    if (units[0] == 0xFFFD) {
        units[0] = static_cast<Unicode>(0xE000 + code);
    } else if (code >= 32 && code <= 65532) {
        units[0] = static_cast<Unicode>(code);
    } else {
        return false;
    }
    if (unicode) *unicode = units[0];
    *count = 1;
    return false;
}

UInt16 Type3Font::GetUnitsPerEm() { Refuse("GetUnitsPerEm", "GetUnitsPerEm() can't be applied to Type3 font."); }

bool Type3Font::GetGlyphPath(UInt32, std::vector<UInt8>&, std::vector<double>&, bool, const Common::Matrix2D*, bool,
                             UInt32*) {
    Refuse("GetGlyphPath", "GetGlyphPath() can't be applied to Type3 font.");
}

bool Type3Font::ValidateGlyphOutlines(UInt32) {
    Refuse("ValidateGlyphOutlines", "ValidateGlyphOutlines() can't be applied to Type3 font.");
}

SDF::Obj* Type3Font::GetEmbeddedFont() const {
    Refuse("GetEmbeddedFont", "GetEmbeddedFont() can't be applied to Type3 font.");
}

Int32 Type3Font::GetEmbeddedFontBufSize() const {
    Refuse("GetEmbeddedFontBufSize", "GetEmbeddedFontBufSize() can't be applied to Type3 font.");
}

}  // namespace kzr::PDF::Fnt
