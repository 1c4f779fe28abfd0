#pragma once
// kzr::PDF::CascadingFontSubst: the substitution source a PDF font without a
// usable program gets. It owns an ordered list of sources (the standard
// fonts first, then the system's fonts, then web fonts) and moves along the
// list whenever the text needs characters the source in use cannot give.
//
// - The code points asked for since the last successful look-up are kept as
//   a history (bounded, CodepointHistory.h); a source that fails a code point
//   makes the chain look for one that covers the history with it, else one
//   that covers the code point alone.
// - After a look-up it keeps a separate source for the printable ASCII
//   characters, built from the source then in use, which goes on serving them
//   after the chain has moved on to other sources for other characters.
// - For a font in vertical writing it turns glyphs sideways, except those of
//   CJK text, which stay upright.
// - As an event handler it registers with the web-font provider: an event
//   whose name tells of a font download makes its next text preparation look
//   again. The flag is the only state touched from other threads.
//
// The contract of iPlatformFontSubst.h applies; the chain has no lock of its
// own around its sources (the font's mutex covers them). Every walk over the
// sources is bounded by their number.
#include <atomic>
#include <memory>
#include <vector>

#include "Common/EventHandler.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font/CodepointHistory.h"
#include "PDF/Font/iPlatformFontSubst.h"

namespace kzr::PDF {

class FontImpl;

class CascadingFontSubst : public iPlatformFontSubst, public iEventHandler {
public:
    // font may be null (a horizontal font without dictionary).
    CascadingFontSubst(const FontRequest& request, FontImpl* font);
    CascadingFontSubst(const CascadingFontSubst&) = delete;
    CascadingFontSubst& operator=(const CascadingFontSubst&) = delete;
    // Unlinks from the event sources first, then destroys the sources, the
    // last added first, and the ASCII source.
    ~CascadingFontSubst() override;

    // Appends a source; one that is not available is destroyed again. The
    // first source kept is the one asked while no source is in use.
    void AddSource(std::unique_ptr<iPlatformFontSubst> source);

    UInt32 GetSubstIDNumber() override { return m_subst_id; }
    bool InitFontDescriptor(SDF::Obj* descriptor) override;
    SDF::Obj* GetFontDescriptor() override;
    // Codes below 32 have width 1000 and no glyph; a failed code point of a
    // symbol font's private-use block is asked again as the character its
    // glyph depicts.
    bool GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) override;
    bool GetGlyphPath(UInt32 unicode, UInt32 glyph_id, std::vector<UInt8>& operators, std::vector<double>& points,
                      bool conic_to_cubic, double pdf_width) override;
    UInt32 GetUnitsPerEm() override;
    Filters::FilterPtr GetFontData() override;
    bool FindSubstitute(const UInt32* cps, UInt32 count, bool exact) override;
    bool PrepareToRenderText(const UInt32* cps, UInt32 count) override;
    bool IsAvailable() override { return true; }
    // Every source forgets its code points; the chain starts again at its
    // first source.
    void Reset() override;
    // The name from the source in use; "None" without sources.
    StackString128 GetSubstFontName() override;
    const char* GetName() const override { return "CascadingFontSubst"; }
    FT::FreeTypeFacePtr GetActiveFace() override;

    // Appends a code point to the history; control codes and a repeat of
    // the last one are not kept.
    void RecordCodepoint(UInt32 cp);
    // Moves to a source that covers the history with these code points, else
    // one that covers them alone.
    bool Advance(const UInt32* cps, UInt32 count, bool exact);
    // Makes the printable-ASCII source from the source in use: a fresh
    // standard-font source, or a FreeType source over the face in use. None
    // when the source in use is already the ASCII source, when there is no
    // source in use, or when the new source misses some ASCII character.
    void PrepareAsciiSource();

    // A name that contains "font" and "download" marks a download.
    void HandleEvent(StringRef name) override;

    // State, for the font layer's diagnostics and the tests.
    UInt32 GetSourceCount() const noexcept { return static_cast<UInt32>(m_sources.size()); }
    iPlatformFontSubst* GetSource(UInt32 index) const noexcept {
        return index < m_sources.size() ? m_sources[index].get() : nullptr;
    }
    iPlatformFontSubst* GetCurrentSource() const noexcept { return m_current; }
    iPlatformFontSubst* GetAsciiSource() const noexcept { return m_ascii_source.get(); }
    const CodepointHistory& GetGathered() const noexcept { return m_gathered; }
    bool IsDownloadPending() const noexcept { return m_download_seen.load(); }
    Int32 GetVerticalAngle() const noexcept { return m_vertical_angle; }

private:
    // The source asked: the one in use, else the first.
    iPlatformFontSubst* Asked() const noexcept { return m_current ? m_current : m_first; }
    bool WidthWalk(UInt32 code, bool is_glyph_id, Int32& width);
    bool PathWalk(UInt32 code, UInt32 glyph_id, std::vector<UInt8>& operators, std::vector<double>& points,
                  bool conic_to_cubic, double pdf_width);
    void TurnForVerticalWriting(UInt32 code, std::vector<double>& points, size_t first_point) const;

    FontRequest m_request;
    CodepointHistory m_gathered;
    iPlatformFontSubst* m_current = nullptr;
    iPlatformFontSubst* m_first = nullptr;
    std::unique_ptr<iPlatformFontSubst> m_ascii_source;
    std::vector<std::unique_ptr<iPlatformFontSubst>> m_sources;
    UInt32 m_current_index = 0;
    UInt32 m_subst_id = 0;
    FontImpl* m_font;
    std::atomic<bool> m_download_seen{false};
    Int32 m_vertical_angle = 0;
};

}  // namespace kzr::PDF
