/*
 * Answers widths, outlines, descriptors and font data from one FreeType face, and finds that face
 * through a font provider. A successful provider look-up changes m_face and m_units_per_em
 * together, and the answering methods read them afterwards, giving false or null while no face is
 * held. Text announced through PrepareToRenderText gathers in m_pending until a provider look-up
 * consumes it. The provider-backed sources share one FindSubstitute and differ in the provider
 * they hand it and in when they count as available.
 */
#include "PDF/Font/FontSubstPlugins.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/DocFontDescriptor.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

// Marked noreturn because GetFontDescriptor goes on to use the pointers it tested without a return
// of its own.
[[noreturn]] void ReportInvalidParentFont() {
    Common::ReportText(KZR_SITE("parent_obj && parent_obj->GetDoc()", "GetFontDescriptor"), "Invalid parent font");
}

}  // namespace

// The names come as pointer and length while IsFaceOfFamily takes C strings, so each is copied to
// gain a terminating zero.
bool IsRequestedFamily(const FT::FreeTypeFace& face, StringRef family) {
    const std::string face_family(face.GetFamilyName().data(), face.GetFamilyName().size());
    const std::string face_style(face.GetStyleName().data(), face.GetStyleName().size());
    const std::string requested(family.data(), family.size());
    return Fnt::IsFaceOfFamily(face_family.c_str(), face_style.c_str(), requested.c_str());
}

// FontSubstFreetypeAdaptor ----------------------------------------------------------

FontSubstFreetypeAdaptor::FontSubstFreetypeAdaptor(const FontRequest& request, FontImpl* font)
    : m_request(request), m_font(font) {}

FontSubstFreetypeAdaptor::FontSubstFreetypeAdaptor(FT::FreeTypeFacePtr face, const FontRequest& request,
                                                   FontImpl* font)
    : m_request(request), m_face(std::move(face)), m_font(font) {
    if (m_face) m_units_per_em = UnitsPerEmOf(*m_face);
}

FontSubstFreetypeAdaptor::~FontSubstFreetypeAdaptor() = default;

// FreeType gives units_per_EM a meaning only for scalable faces. The fallback of 1000 keeps
// GetGlyphPath from dividing by zero and makes it skip scaling.
UInt32 FontSubstFreetypeAdaptor::UnitsPerEmOf(const FT::FreeTypeFace& face) noexcept {
    const FT_Face ft = face.GetFTFace();
    return ft && ft->units_per_EM ? ft->units_per_EM : 1000;
}

bool FontSubstFreetypeAdaptor::FaceIsRequestedFamily() const {
    return m_face && IsRequestedFamily(*m_face, m_request.GetFamilyName());
}

bool FontSubstFreetypeAdaptor::InitFontDescriptor(SDF::Obj* descriptor) {
    // Nothing to describe: the caller keeps the standard metrics.
    if (!m_face || !descriptor) return false;
    return Fnt::FreeTypeInitFontDescriptor(m_face->GetFTFace(), descriptor);
}

SDF::Obj* FontSubstFreetypeAdaptor::GetFontDescriptor() {
    SDF::Obj* parent_obj = m_font ? m_font->GetSDFObj() : nullptr;
    if (!parent_obj) ReportInvalidParentFont();
    SDF::Obj* descriptor = parent_obj->FindObj(SDF::Name("FontDescriptor"));
    // A damaged entry that is no dictionary cannot hold the metrics.
    if (!descriptor || !descriptor->IsDict()) {
        // The document is needed only on this path, so a font with a descriptor dictionary of its
        // own is served without asking for it.
        SDF::SDFDoc* doc = parent_obj->GetDoc();
        if (!doc) ReportInvalidParentFont();
        descriptor = SDF::GetDocFontDescriptor(*doc, parent_obj);
    }
    return InitFontDescriptor(descriptor) ? descriptor : nullptr;
}

bool FontSubstFreetypeAdaptor::GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) {
    if (!m_face) return false;
    FT_Face face = m_face->GetFTFace();
    // A glyph id belongs to the font's own program: another family's glyph
    // of that number is some other letter.
    if (is_glyph_id) return FaceIsRequestedFamily() && Fnt::GetFaceGlyphWidth(face, 0, code, width, true);
    return Fnt::GetFaceGlyphWidth(face, code, 0, width, true);
}

bool FontSubstFreetypeAdaptor::GetGlyphPath(UInt32 unicode, UInt32 glyph_id, std::vector<UInt8>& operators,
                                            std::vector<double>& points, bool conic_to_cubic, double pdf_width) {
    if (!m_face) return false;
    // The vectors may already hold earlier outlines. The sizes on entry mark where this glyph
    // begins, and both the roll-back and the scaling touch only what lies beyond them.
    const size_t first_operator = operators.size();
    const size_t first_point = points.size();
    bool loaded = false;
    if (unicode != 0) {
        // The requested family steers the mapping, not the name of the face that stands in for it.
        const UInt32 code = m_face->MapCodepointForFont(unicode, m_request.GetFamilyName());
        loaded = Fnt::LoadGlyphOutline(m_face->GetFTFace(), code, false, operators, points, pdf_width,
                                       conic_to_cubic, true);
    } else {
        // In a face of another family the id would pick an unrelated letter, so glyph 0, the
        // missing-glyph shape, is asked for instead.
        const UInt32 glyph = FaceIsRequestedFamily() ? glyph_id : 0;
        loaded = Fnt::LoadGlyphOutline(m_face->GetFTFace(), glyph, true, operators, points, pdf_width,
                                       conic_to_cubic, false);
    }
    if (!loaded) {
        // A decomposition that failed half-way leaves nothing behind for the
        // next source to draw over.
        operators.resize(first_operator);
        points.resize(first_point);
        return false;
    }
    // Callers are told 1000 units per em, so the points must be brought to that grid. For a face
    // of 2048 units the scale is 0.48828125, and a coordinate of 1024 becomes 500.
    if (m_units_per_em != 1000) {
        const double scale = 1000.0 / m_units_per_em;
        for (size_t i = first_point; i < points.size(); ++i) points[i] *= scale;
    }
    return true;
}

Filters::FilterPtr FontSubstFreetypeAdaptor::GetFontData() {
    if (!m_face || !m_face->GetFontData()) return nullptr;
    const UInt32 length = m_face->GetFontDataLength();
    // A copy: the filter may outlive the face and its data.
    auto filter = std::make_unique<Filters::MemoryFilter>(length, true);
    // An empty block may have a null buffer, which memcpy must not be given even for zero bytes.
    if (length) std::memcpy(filter->GetBuffer(), m_face->GetFontData(), length);
    return filter;
}

// Judges the face already held and never replaces it. An exact look-up ignores the code points;
// otherwise one uncovered code point is enough to refuse, and an empty list is accepted.
bool FontSubstFreetypeAdaptor::FindSubstitute(const UInt32* cps, UInt32 count, bool exact) {
    if (!m_face) return false;
    if (exact) return FaceIsRequestedFamily();
    const CodepointSet& coverage = m_face->GetCodepointCoverage();
    for (UInt32 i = 0; i < count; ++i) {
        if (!coverage.Contains(cps[i])) return false;
    }
    return true;
}

bool FontSubstFreetypeAdaptor::PrepareToRenderText(const UInt32* cps, UInt32 count) {
    m_pending.Append(cps, count);
    return true;
}

// Drops the gathered text but keeps the face. Setting the kind to 0 lets the next provider look-up
// guess it afresh.
void FontSubstFreetypeAdaptor::Reset() {
    m_request.ClearCodepoints();
    m_request.SetKind(0);
    m_pending.Clear();
}

StackString128 FontSubstFreetypeAdaptor::GetSubstFontName() {
    StackString128 name;
    name.Write(m_face ? StringRef(m_face->GetPostScriptName()) : StringRef("None"));
    return name;
}

// FontSubstProviderAdaptor ----------------------------------------------------------

bool FontSubstProviderAdaptor::FindSubstitute(const UInt32* cps, UInt32 count, bool exact) {
    // The pending text is copied, not taken out, because the early returns below must leave it in
    // place for a later look-up. Code points passed by the caller are used instead of the pending
    // ones, not added to them.
    FlexVector<UInt32> list = count ? FlexVector<UInt32>() : m_pending.Copy();
    for (UInt32 i = 0; i < count; ++i) list.PushBack(cps[i]);
    if (exact) {
        // The family itself is wanted: code points say nothing about that,
        // and a face held already is the answer that was given.
        list.Clear();
        if (m_face) return false;
    } else if (m_face && list.empty()) {
        return false;
    }
    if (!IsAvailable()) return false;
    // The request keeps its code points from one look-up to the next until Reset, even after a
    // failure. After look-ups for A and then B, one for C asks the provider with all three.
    m_request.AddCodepoints(list.data(), list.size());
    // Guessed after the code points are added, and only while it is still 0, so a kind once found
    // holds until Reset.
    if (m_request.GetKind() == 0) m_request.SetKind(m_request.GuessKind());
    FontSupport::iFontProvider* provider = GetProvider();
    // The old face is set aside so that a failed look-up can put it back. m_units_per_em is
    // changed only on success and therefore still matches the restored face.
    FT::FreeTypeFacePtr previous = std::move(m_face);
    m_face = provider ? provider->FindFont(m_request, FT::kMeasuringSizeKey.GetCharSize(),
                                           FT::kMeasuringSizeKey.GetResolution())
                      : nullptr;
    // Cleared whatever the provider answered: the same pending text is not offered a second time.
    m_pending.Clear();
    if (!m_face || (exact && !FaceIsRequestedFamily())) {
        m_face = std::move(previous);
        return false;
    }
    m_units_per_em = UnitsPerEmOf(*m_face);
    // The provider may answer with the very face already held. That is still a success, but the
    // number stays, so a changed number means a changed face.
    if (m_face != previous) ++m_subst_id;
    return true;
}

// FontSubstWeb ----------------------------------------------------------------------

FontSubstWeb::FontSubstWeb(const FontRequest& request, FontImpl* font)
    : FontSubstProviderAdaptor(request, font), m_library(FT::GetFreeTypeLibrary()) {}

FontSubstWeb::~FontSubstWeb() = default;

bool FontSubstWeb::IsAvailable() { return FT::AlwaysTrue2() && FT::AlwaysTrue(); }

FontSupport::iFontProvider* FontSubstWeb::GetProvider() {
    return m_library ? &m_library->GetWebFontProvider() : nullptr;
}

// TestingFontSubst ------------------------------------------------------------------

namespace {

// A function-local static is built on first use, so it is ready even for a call made while other
// static objects are being initialised. The atomic covers the pointer alone, not the life of the
// provider behind it.
std::atomic<FontSupport::iFontProvider*>& TestSubstitution() {
    static std::atomic<FontSupport::iFontProvider*> provider{nullptr};
    return provider;
}

}  // namespace

FontSupport::iFontProvider* TestingFontSubst::GetTestSubstitution() noexcept { return TestSubstitution().load(); }

// One exchange both installs and fetches, so no other thread's change can slip in between, and the
// caller can later put back what it replaced.
FontSupport::iFontProvider* TestingFontSubst::SetTestSubstitution(FontSupport::iFontProvider* provider) noexcept {
    return TestSubstitution().exchange(provider);
}

}  // namespace kzr::PDF
