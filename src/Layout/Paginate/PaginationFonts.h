#pragma once
// kzr::Layout::PaginationFonts: the font side of a pagination context. It
// keeps the context's working text style, the style last made current, the
// current face and the request it was found for, the provider chain, the
// characters each style's own face lacks, and the faces handed out for
// output (kept alive until the pagination ends).
//
// The pagination context holds one as a member and forwards its font
// operations here. One thread, no locking.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Paginate/LayoutFontMetrics.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/LayoutFontResolution.h"
#include "Layout/Paginate/StyleCharacterCollection.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout {

class iConstElement;
class iFlowDocument;
class iTextStyle;

// Single-byte codes and the private-use window U+E001-U+F8FF become
// base | low byte (a symbol face's private-use range); others are kept.
void RemapIntoSymbolRange(CodepointSet& codepoints, UInt32 base);

class PaginationFonts {
public:
    using Libraries = std::vector<StringRef>;
    // The document's substitute family for a family name; false when none.
    using SubstituteLookup = std::function<bool(StringRef family, std::string& substitute)>;
    // The document's revision counter and content roots (body, then the
    // current section's headers and footers); without a roots source the
    // document's root group is walked.
    using RevisionSource = std::function<UInt32()>;
    using RootsSource = std::function<std::vector<const iConstElement*>()>;

    static constexpr UInt32 kResolution = 720;

    // `document` and `library` may be null (measuring, tests): then layout
    // mode 0, a default base style and no faces from files.
    PaginationFonts(iFlowDocument* document, FT::FreeTypeLibrary* library);
    PaginationFonts(const PaginationFonts&) = delete;
    PaginationFonts& operator=(const PaginationFonts&) = delete;
    ~PaginationFonts();

    // The chain in its fixed order from the font data (BuildLayoutFontChain).
    void BuildChain(const LayoutFontData& data);
    LayoutFontChain& Chain() { return m_chain; }
    FT::FreeTypeLibrary* Library() const { return m_library; }

    void SetSubstituteLookup(SubstituteLookup lookup) { m_substitute = std::move(lookup); }
    void SetRevisionSource(RevisionSource source) { m_revision = std::move(source); }
    void SetRootsSource(RootsSource source) { m_roots = std::move(source); }
    UInt32 LayoutMode() const;

    // Text style switch ---------------------------------------------------------
    // Makes `style` current; true when a face is current after a new lookup,
    // or when only the size of the unchanged face changed.
    bool SetCurrentTextStyle(const iTextStyle& style, bool force = false);
    // One lookup for a simple style: its own characters unless
    // `any_coverage` or `codepoints` is given (then those are required).
    bool TryStyleFace(const SimpleTextStyle& style, bool any_coverage, const Libraries& libraries,
                      const CodepointSet* codepoints);
    // The same for any style; `suppress` skips the style's characters and
    // any requirement.
    bool TryStyleFont(const iTextStyle& style, bool suppress, const Libraries& libraries,
                      const CodepointSet* codepoints);
    // The chain's relaxed selection for `request` built from `style`, only
    // in the named libraries (empty: all providers).
    bool FindFont(const iTextStyle& style, FontRequest& request, const Libraries& libraries);
    // The well-known families when the style's own face is not found.
    void ResolveFallbackFont(const iTextStyle& style);

    // Never empty: retries with the base style, then throws LayoutException
    // "Cannot load font, and cannot find any fallback fonts.".
    const FT::FreeTypeFacePtr& CurrentFontFace();
    // The current face, recorded as used so it outlives the content naming it.
    FT::FreeTypeFacePtr CurrentFontFaceForOutput();
    // The same without the exception: null when no face can be found. Valid
    // until the next style switch; output takes CurrentFontFaceForOutput.
    FT::FreeTypeFace* CurrentFaceOrNull();
    // A face of the box font library for the characters the style's own face
    // lacks; none when the box answers only with its box-drawing face. Kept
    // with the faces for output, so a raw pointer to it stays valid.
    FT::FreeTypeFacePtr FallbackFaceFor(const iTextStyle& style);
    // A face of the system provider (fontconfig, or the web fonts) that has
    // `code_point`, asked with the style's family and styling; none without
    // such a provider or face. Kept with the faces for output too.
    FT::FreeTypeFacePtr SystemFaceFor(const iTextStyle& style, UInt32 code_point);
    bool HasCurrentFace() const { return m_current_face != nullptr; }
    // Whether the current face covers every character its request needs.
    bool CurrentFaceCovers() const { return m_face_covers; }
    const FontRequest& ActiveRequest() const { return m_active_request; }
    SimpleTextStyle& WorkingStyle() { return m_working_style; }
    const SimpleTextStyle& WorkingStyle() const { return m_working_style; }
    const iTextStyle* CurrentStyle() const { return m_current_style; }
    // A restart: the current face and style go, the chain and caches stay.
    void DropCurrentFace();

    // Metrics of the current face --------------------------------------------------
    // The OS/2 and hhea values of the current face (throws as CurrentFontFace).
    FaceLineValues CurrentFaceValues();
    // The 26.6 size of the working style, scaled for super- and subscript;
    // sets TextScale().
    Int32 ScaledFontSize();
    double TextScale() const { return m_text_scale; }
    // Baseline shift (1/40 pt, negative upwards) of super- or subscript text
    // of the working style; `ascent_pt`, `descent_pt`: the current line
    // metrics in points.
    Int32 ScriptBaselineShift(double ascent_pt, double descent_pt);
    const UsedFaceList& UsedFaces() const { return m_used_faces; }

    // Style characters -------------------------------------------------------------
    // Before each page: re-collects when the document's revision moved.
    void RefreshStyleCharSets();
    void CollectCharsPerStyle(const std::vector<const iConstElement*>& roots);
    // `tab_leaders`: the leader texts of the paragraph's tab stops (empty
    // without a paragraph).
    void CollectStyleChars(StringRef utf8, const iTextStyle& style, StringRef tab_leaders);
    StyleCharacterSets& CharSets() { return m_char_sets; }

private:
    void ApplyFaceSize();
    // Adds the characters the style asks for to the active request.
    void KeepRequiredCodepoints(const CodepointSet& required);
    LayoutFontChain::Exclusions ExclusionsFor(const Libraries& libraries) const;

    iFlowDocument* m_document;
    FT::FreeTypeLibrary* m_library;
    LayoutFontChain m_chain;
    SubstituteLookup m_substitute;
    RevisionSource m_revision;
    RootsSource m_roots;

    SimpleTextStyle m_working_style;
    // The document's default text style, applied when no face is current.
    SimpleTextStyle m_base_style;
    const iTextStyle* m_current_style = nullptr;
    FT::FreeTypeFacePtr m_current_face;
    bool m_face_covers = true;
    FontRequest m_last_request;
    bool m_has_last_request = false;
    FontRequest m_active_request;
    // Whether the face was found for the characters its request names (a
    // fallback found for any coverage names them too, but was not).
    bool m_found_for_codepoints = false;
    double m_text_scale = 1.0;
    // The last faces chosen, most recent last: text that alternates styles
    // (emphasis word by word) would otherwise search the providers and the
    // fallback families again at each switch.
    struct FaceChoice {
        FontRequest m_request;
        double m_size = 0;
        Int32 m_text_class = 0;
        bool m_bold = false;
        bool m_italic = false;
        bool m_force = false;
        FT::FreeTypeFacePtr m_face;
        FontRequest m_active_request;
        bool m_found_for_codepoints = false;
        bool m_face_covers = true;
    };
    static constexpr std::size_t kFaceChoices = 16;
    std::vector<FaceChoice> m_face_choices;
    bool ReuseFaceChoice(const FontRequest& request, bool force);
    void KeepFaceChoice(const FontRequest& request, bool force);
    UsedFaceList m_used_faces;
    StyleCharacterSets m_char_sets;
};

}  // namespace kzr::Layout
