#include "PDF/Font/FontSubst.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cmath>
#include <mutex>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/CascadingFontSubst.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontRequestFromPdf.h"
#include "PDF/Font/FontSubstBase14.h"
#include "PDF/Font/FontSubstPlugins.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNames.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

std::atomic<SubstSourceMaker>& SystemFontSubstMaker() {
    static std::atomic<SubstSourceMaker> maker{nullptr};
    return maker;
}

bool WebFontGatesOpen() { return FT::AlwaysTrue2() && FT::AlwaysTrue(); }

// The width of a code point's glyph in a standard font's table, through its
// name in the standard glyph list; false when either lacks it.
bool StandardWidth(const Fnt::StandardFontRecord& record, UInt32 code, UInt16& width) {
    if (code > 0xFFFF) return false;
    const char* name = Fnt::GetStandardGlyphName(static_cast<UInt16>(code));
    return name && Fnt::LookupBuiltInWidth(record.m_widths, name, width);
}

Int32 StandardDescriptorFlags(Int32 index) {
    switch (index) {
        case 8: return 7;    // Courier
        case 10: return 71;  // Courier-Oblique
        case 6: return 68;   // Helvetica-Oblique
        default: return 4;
    }
}

}  // namespace

SubstSourceMaker SetSystemFontSubstMaker(SubstSourceMaker maker) noexcept {
    return SystemFontSubstMaker().exchange(maker);
}

bool CreateSubstitutionChain(FontImpl& font, const FontRequest& font_request, const UInt32* cps, UInt32 count) {
    std::lock_guard<std::recursive_mutex> lock(font.GetFontMutex());
    FontRequest request = font_request;
    request.AddCodepoints(cps, count);
    auto chain = std::make_unique<CascadingFontSubst>(request, &font);
    chain->AddSource(std::make_unique<FontSubstBase14>(request, &font));
    // A test provider stands alone for the system's and the web's fonts, so
    // that what a test draws does not depend on the machine.
    const bool testing = TestingFontSubst::HasTestSubstitution();
    if (testing) {
        chain->AddSource(std::make_unique<TestingFontSubst>(request, &font));
    } else if (const SubstSourceMaker maker = SystemFontSubstMaker().load()) {
        chain->AddSource(maker(request, &font));
    }
    const bool web = !testing && WebFontGatesOpen();
    if (web) chain->AddSource(std::make_unique<FontSubstWeb>(request, &font));
    // A chain that no source answers is not installed: the font then falls
    // back on the standard font its flags suggest, which draws a fixed-pitch
    // or serif font closer than the chain's Helvetica would.
    if (!chain->FindSubstitute(cps, count, false) && !chain->FindSubstitute(nullptr, 0, false)) {
        return font.GetSubstSource() != nullptr;
    }
    SDF::Obj* descriptor = font.GetDescriptor() ? nullptr : chain->GetFontDescriptor();
    if (web) {
        if (const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary()) {
            library->GetWebFontProvider().AddHandler(*chain);
        }
    }
    font.InstallSubstSource(std::move(chain), descriptor);
    return font.GetSubstSource() != nullptr;
}

bool CreateSubstitutionChain(FontImpl& font, const UInt32* cps, UInt32 count) {
    std::lock_guard<std::recursive_mutex> lock(font.GetFontMutex());
    return CreateSubstitutionChain(font, FontRequestFromPdfFont(font), cps, count);
}

StackString128 GetSubstFontName(FontImpl& font) {
    std::lock_guard<std::recursive_mutex> lock(font.GetFontMutex());
    if (font.IsEmbedded()) {
        Common::ReportText(KZR_SITE("!m_embedded", "GetSubstFontName"),
                           "GetSubstFontName() cannot be used for embedded fonts");
    }
    iPlatformFontSubst* source = font.GetSubstSource();
    if (!source) Common::ReportText(KZR_SITE("m_subst_fnt", "GetSubstFontName"), "Substitution font is not loaded");
    return source->GetSubstFontName();
}

// The font's side ------------------------------------------------------------------

bool FontImpl::RunSubstitutionChain(const std::vector<UInt32>& codepoints) {
    return CreateSubstitutionChain(*this, codepoints.data(), static_cast<UInt32>(codepoints.size()));
}

void FontImpl::InstallSubstSource(std::unique_ptr<iPlatformFontSubst> source, SDF::Obj* descriptor) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    m_subst_fnt = std::move(source);
    // A font given a source has decided where its glyphs come from.
    if (m_subst_fnt && m_subst_kind == 0) m_subst_kind = 2;
    if (descriptor) mp_subst_descriptor = descriptor;
    ReadFontDescriptor();
}

namespace {

// The standard font whose metrics stand in when a font has neither a
// configured face nor a source: its own (kind 3), the one chosen when the
// chain found nothing, else one by its flags.
Int32 FallbackStandardIndex(const FontImpl& font, Int32 kind, Int32 chosen, Int32 own) {
    if (kind == 3 && own >= 0 && own < Fnt::kNotStandardFont) return own;
    if (chosen >= 0 && chosen < Fnt::kNotStandardFont) return chosen;
    if (font.IsFixedWidth()) return font.IsItalic() ? 10 : 8;
    if (font.IsSerif()) return font.IsItalic() ? 2 : 0;
    return font.IsItalic() ? 6 : 4;
}

Fnt::StandardFontRecord StandardRecordWithWidths(Int32 index, const char* function) {
    const Fnt::StandardFontRecord record = Fnt::FontUtil::GetBase14Font(index);
    if (!record.m_widths) Common::ReportText(KZR_SITE("std_font->widths != 0", function), "Norvance is not initialized");
    return record;
}

}  // namespace

SDF::Obj* FontImpl::InitSubstFontDescriptor() {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    ResolveSubstitute({});
    // A descriptor that has its box is the document's own (or one filled
    // before) and stays as it is: writing a substitute's names and flags
    // over the document's would lose them.
    if (mp_font_descriptor && mp_font_descriptor->IsDict() && mp_font_descriptor->FindObj(SDF::Name("FontBBox"))) {
        return mp_font_descriptor;
    }
    if (m_subst_fnt) {
        SDF::Obj* descriptor = m_subst_fnt->GetFontDescriptor();
        if (descriptor) {
            mp_font_descriptor = descriptor;
            if (!mp_font_dict || !mp_font_dict->FindObj(SDF::Name("FontDescriptor"))) mp_subst_descriptor = descriptor;
        }
        return descriptor;
    }
    if (!m_subst_face) {
        // Checked before anything is written.
        StandardRecordWithWidths(
            FallbackStandardIndex(*this, m_subst_kind, m_subst_base14, GetStandardType1FontType()),
            "InitSubstFontDescriptor");
    }
    if (!mp_font_dict || !mp_doc) {
        Common::ReportText(KZR_SITE("parent_obj && parent_obj->GetDoc()", "InitSubstFontDescriptor"),
                           "Invalid parent font");
    }
    if (!mp_font_descriptor || !mp_font_descriptor->IsDict()) {
        mp_font_descriptor = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
        mp_font_dict->Put(SDF::Name("FontDescriptor"), mp_font_descriptor);
    }
    SDF::Obj& d = *mp_font_descriptor;
    if (m_subst_face) {
        Fnt::FreeTypeInitFontDescriptor(m_subst_face, &d);
        SDF::Obj* max_width = d.FindObj(SDF::Name("MaxWidth"));
        SDF::PutNumberByName(*mp_font_dict, "DW", SDF::Obj::IsNumber(max_width) ? max_width->GetNumber() : 0);
        return mp_font_descriptor;
    }
    const Int32 index = FallbackStandardIndex(*this, m_subst_kind, m_subst_base14, GetStandardType1FontType());
    const Fnt::StandardFontRecord record = StandardRecordWithWidths(index, "InitSubstFontDescriptor");
    const std::shared_ptr<const BuiltinStandardFont> program = GetBuiltinStandardFont(index);
    const double scale = 1000.0 / (program ? program->units_per_em : 1000);
    // nearbyint: halves to even in the default rounding mode.
    auto metric = [scale](double m) { return std::nearbyint(m * scale); };
    UInt16 stem = 0, x_width = 0;
    StandardWidth(record, 0x006C, stem);
    StandardWidth(record, 0x0058, x_width);
    SDF::PutName(d, "Type", "FontDescriptor");
    SDF::PutName(d, "FontName", record.m_name);
    SDF::PutNumberByName(d, "Ascent", metric(record.m_ascent));
    SDF::PutNumberByName(d, "Descent", metric(record.m_descent));
    SDF::PutRect(d, "FontBBox", metric(record.m_bbox[0]), metric(record.m_bbox[1]), metric(record.m_bbox[2]),
                 metric(record.m_bbox[3]));
    SDF::PutNumberByName(d, "ItalicAngle", 0);
    SDF::PutNumberByName(d, "Flags", StandardDescriptorFlags(index));
    SDF::PutNumberByName(d, "StemV", metric(stem));
    SDF::PutNumberByName(d, "CapHeight", metric(record.m_ascent));
    SDF::PutNumberByName(d, "AvgWidth", metric(x_width));
    SDF::PutNumberByName(d, "MaxWidth", metric(x_width));
    return mp_font_descriptor;
}

Int32 FontImpl::GetSubstGlyphWidth(UInt32 code) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    ResolveSubstitute({});
    if (m_subst_face) {
        {
            // A configured face is opened without a size: measure at 1000
            // points, where 26.6 pixels over 64 are thousandths of the em.
            FT::FreeTypeLock ft_lock;
            FT_Set_Char_Size(m_subst_face, 0, 64000, 72, 72);
        }
        Int32 width = 1000;
        return Fnt::GetFaceGlyphWidth(m_subst_face, code, 0, width, true) ? width : 1000;
    }
    if (m_subst_fnt) {
        Int32 width = 1000;
        m_subst_fnt->GetGlyphWidth(code, m_gid_map_flag, width);
        return width;
    }
    const Fnt::StandardFontRecord record = StandardRecordWithWidths(
        FallbackStandardIndex(*this, m_subst_kind, m_subst_base14, GetStandardType1FontType()), "GetSubstGlyphWidth");
    UInt16 width = 0;
    return StandardWidth(record, code, width) ? width : 1000;
}

}  // namespace kzr::PDF
