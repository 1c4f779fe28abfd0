#pragma once
// The substitution sources that draw with one FreeType face:
// - FontSubstFreetypeAdaptor: a given face (or none), answering widths,
//   outlines, descriptors and font data from it;
// - FontSubstProviderAdaptor: finds its face through a font provider, asked
//   at the measuring size (1000 points at 72 dpi);
// - FontSubstWeb: the provider adaptor over the web-font provider of the
//   process-wide FreeType library;
// - TestingFontSubst: the provider adaptor over the test provider a test
//   installs; while one is installed, substitution chains ask it in place of
//   the system's and the web's fonts.
// The contract of iPlatformFontSubst.h applies: no locks of their own (the
// caller holds the font's mutex), false or empty answers for what they cannot
// serve. GetFontDescriptor reports "Invalid parent font" for a font without a
// dictionary in a document.
#include <memory>

#include "Common/Types.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Font/CodepointHistory.h"
#include "PDF/Font/iPlatformFontSubst.h"

namespace kzr::FontSupport {
class iFontProvider;
}

namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::PDF {

class FontImpl;

// Whether a face serves a request for `family` itself (equal names ignoring
// " _-.", or a known metric-compatible stand-in).
bool IsRequestedFamily(const FT::FreeTypeFace& face, StringRef family);

class FontSubstFreetypeAdaptor : public iPlatformFontSubst {
public:
    // No face yet; font may be null (then GetFontDescriptor reports).
    FontSubstFreetypeAdaptor(const FontRequest& request, FontImpl* font);
    FontSubstFreetypeAdaptor(FT::FreeTypeFacePtr face, const FontRequest& request, FontImpl* font);
    FontSubstFreetypeAdaptor(const FontSubstFreetypeAdaptor&) = delete;
    FontSubstFreetypeAdaptor& operator=(const FontSubstFreetypeAdaptor&) = delete;
    ~FontSubstFreetypeAdaptor() override;

    UInt32 GetSubstIDNumber() override { return m_subst_id; }
    // False without a face.
    bool InitFontDescriptor(SDF::Obj* descriptor) override;
    // The font's own FontDescriptor when it names one, else the descriptor
    // its document keeps for it; filled by InitFontDescriptor, null when
    // that answers false.
    SDF::Obj* GetFontDescriptor() override;
    // A glyph id is taken only when the face is the requested family (then
    // it is a glyph of the font's own program); glyph 0 has no width.
    bool GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) override;
    bool GetGlyphPath(UInt32 unicode, UInt32 glyph_id, std::vector<UInt8>& operators, std::vector<double>& points,
                      bool conic_to_cubic, double pdf_width) override;
    UInt32 GetUnitsPerEm() override { return 1000; }
    // A copy of the face's font data; null without a face.
    Filters::FilterPtr GetFontData() override;
    bool FindSubstitute(const UInt32* cps, UInt32 count, bool exact) override;
    bool PrepareToRenderText(const UInt32* cps, UInt32 count) override;
    bool IsAvailable() override { return m_face != nullptr; }
    void Reset() override;
    // The face's PostScript name, "None" without a face.
    StackString128 GetSubstFontName() override;
    const char* GetName() const override { return "FontSubstFreetypeAdaptor"; }
    FT::FreeTypeFacePtr GetActiveFace() override { return m_face; }

    const FontRequest& GetRequest() const noexcept { return m_request; }
    UInt32 GetPendingCount() const noexcept { return m_pending.size(); }

protected:
    bool FaceIsRequestedFamily() const;
    // The face's design grid (1000 for faces without one).
    static UInt32 UnitsPerEmOf(const FT::FreeTypeFace& face) noexcept;

    FontRequest m_request;
    FT::FreeTypeFacePtr m_face;
    CodepointHistory m_pending;
    UInt32 m_subst_id = 0;
    UInt32 m_units_per_em = 1000;
    FontImpl* m_font;
};

class FontSubstProviderAdaptor : public FontSubstFreetypeAdaptor {
public:
    FontSubstProviderAdaptor(const FontRequest& request, FontImpl* font) : FontSubstFreetypeAdaptor(request, font) {}

    // Adds the code points (the pending ones when none are given) to the
    // request and asks the provider again. With a face already, an exact
    // look-up and a look-up without code points answer false without asking.
    // A failed look-up, or an exact one answered by another family, keeps
    // the previous face.
    bool FindSubstitute(const UInt32* cps, UInt32 count, bool exact) override;
    // Null when there is none; FindSubstitute then finds nothing.
    virtual FontSupport::iFontProvider* GetProvider() = 0;
};

class FontSubstWeb : public FontSubstProviderAdaptor {
public:
    // Holds the process-wide FreeType library of this moment, so that its
    // provider outlives the source.
    FontSubstWeb(const FontRequest& request, FontImpl* font);
    ~FontSubstWeb() override;

    // The web-font gates.
    bool IsAvailable() override;
    const char* GetName() const override { return "FontSubstWeb"; }
    // The library's web-font provider (made on first use); null without a
    // library.
    FontSupport::iFontProvider* GetProvider() override;

private:
    std::shared_ptr<FT::FreeTypeLibrary> m_library;
};

class TestingFontSubst : public FontSubstProviderAdaptor {
public:
    TestingFontSubst(const FontRequest& request, FontImpl* font) : FontSubstProviderAdaptor(request, font) {}

    bool IsAvailable() override { return HasTestSubstitution(); }
    const char* GetName() const override { return "TestingFontSubst"; }
    // The installed test provider; null once it has been removed.
    FontSupport::iFontProvider* GetProvider() override { return GetTestSubstitution(); }

    // The process-wide test provider, null when none is installed.
    static FontSupport::iFontProvider* GetTestSubstitution() noexcept;
    static bool HasTestSubstitution() noexcept { return GetTestSubstitution() != nullptr; }
    // Installs the provider (null removes it) and answers the one it
    // replaces. It must outlive the chains built while it is installed.
    static FontSupport::iFontProvider* SetTestSubstitution(FontSupport::iFontProvider* provider) noexcept;
};

}  // namespace kzr::PDF
