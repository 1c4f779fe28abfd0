#pragma once
// kzr::Layout::FontReplacingContentStream: sits in front of an output handler
// and repairs text whose font lacks characters. Every operation goes on to
// the target unchanged but SetFont and AddGlyphs. When a font element names a
// face that cannot show every character its request asks for, the handler
// asks its font providers for a replacement face (remembered per request;
// a request that found nothing usable is not searched again) and re-encodes
// the characters that face covers as its glyphs, switching the target's font
// between the element's face and the replacement as the runs alternate.
//
// No character is lost on the way: a character no face covers, or one the
// replacement turns out not to map, goes on with the element's face and its
// own glyph index, so the output keeps its text even where it cannot draw it.
// The pen is left where the run found it.
//
// Faces and providers are borrowed; the replacement faces found are held
// for the handler's life.
#include <map>
#include <set>
#include <vector>

#include "Common/Types.h"
#include "FontSupport/CodepointSet.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Model/NullContentStream.h"

namespace kzr::FontSupport {
class iFontProvider;
}

namespace kzr::Layout {

class FontReplacingContentStream : public PassThroughContentHandler {
public:
    explicit FontReplacingContentStream(iContentHandler* target);
    ~FontReplacingContentStream() override;

    // Providers are asked in the order added.
    void AddFontProvider(FontSupport::iFontProvider* provider);
    void ClearFontProviders() noexcept { m_providers.clear(); }
    const std::vector<FontSupport::iFontProvider*>& FontProviders() const noexcept { return m_providers; }
    // Every glyph goes through re-encoding, covered or not.
    void SetReplaceAll(bool on) noexcept { m_replace_all = on; }
    bool GetReplaceAll() const noexcept { return m_replace_all; }

    void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) override;
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override;

    // The replacement face chosen by the latest SetFont, or null.
    const FT::FreeTypeFace* GetReplacementFace() const noexcept { return mp_replacement; }
    bool IsIncomplete() const noexcept { return m_incomplete; }
    bool IsReplacing() const noexcept { return m_replacing; }
    // Whether the request is among those for which nothing usable was found.
    bool WasTried(const FontRequest& request) const { return m_tried.count(request) != 0; }

private:
    struct CacheEntry {
        FT::FreeTypeFacePtr m_owner;
    };
    enum Side : UInt8 { kElementSide = 0, kReplacementSide = 1 };

    FT::FreeTypeFace* LookupReplacement(const FontRequest& request) const;
    bool CacheReplacement(const FontRequest& request, const FT::FreeTypeFacePtr& face);
    Int32 FlushGlyphRun(Int32 handed_on);
    void HandOnFont(const FontRequest& request, FT::FreeTypeFace* face);

    std::vector<FontSupport::iFontProvider*> m_providers;
    CodepointSet m_coverage;
    FT::FreeTypeFace* mp_replacement = nullptr;
    FT::FreeTypeFacePtr m_replacement_owner;
    std::map<FontRequest, CacheEntry> m_cache;
    std::set<FontRequest> m_tried;
    std::vector<PositionedGlyph> m_pending;
    std::vector<UInt8> m_pending_side;
    FontRequest m_element_request;
    FontRequest m_replacement_request;
    Int32 m_metrics[3] = {0, 0, 0};
    FT::FreeTypeFace* mp_current_face = nullptr;
    FT::FreeTypeFace* mp_element_face = nullptr;
    bool m_incomplete = false;
    bool m_replacing = false;
    bool m_replace_all = false;
};

}  // namespace kzr::Layout
