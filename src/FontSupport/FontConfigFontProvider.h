#pragma once
// kzr::PDF::FontConfigFontProvider: installed system fonts for font
// requests, found through fontconfig's font set with the matching of
// FontSupport/FontConfigMatch.h and opened as FreeType faces by the FreeType
// library behind the caching provider it wraps. A request the library has
// answered before is served by the caching provider without fontconfig.
//
// Lookups wait for the set-up (FontSupport/FontConfigSetup.h) and answer
// nothing once it failed. No fontconfig error reaches the caller: a request
// that matches nothing, a font without a file and a request the lookup
// cannot handle all give an empty face; only running out of memory throws.
//
// Threads: every lookup holds the fontconfig mutex until its face is made
// (the library takes its own mutex inside), so lookups run one at a time.
#include <memory>
#include <string>

#include "FontSupport/iFontProvider.h"

namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::FontSupport {
class CachedFontProvider;
}

namespace kzr::PDF {

class FontConfigFontProvider : public FontSupport::iFontProvider {
public:
    // The caching provider (of a FreeType library) is not owned.
    explicit FontConfigFontProvider(FontSupport::CachedFontProvider& cached) noexcept : m_cached(&cached) {}
    FontConfigFontProvider(const FontConfigFontProvider&) = delete;
    FontConfigFontProvider& operator=(const FontConfigFontProvider&) = delete;

    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) override;
    StringRef GetName() const override { return "FontConfigFontProvider"; }

    FontSupport::CachedFontProvider& GetCachedProvider() const noexcept { return *m_cached; }

private:
    FontSupport::CachedFontProvider* m_cached;
};

// The fontconfig lookup: the face of the installed font chosen for the
// request, made through the caching provider's library; empty when none.
FT::FreeTypeFacePtr FindSystemFont(FontSupport::CachedFontProvider& provider, const FontRequest& request,
                                   UInt32 char_size, UInt32 resolution);

// What the lookup chooses, without making a face: the font's file, its face
// index in the file (a named instance in the bits above 16) and the values
// fontconfig lists for it.
struct SystemFontChoice {
    std::string file;
    int index = 0;
    std::string family;  // its first family name
    std::string style;   // its first style name
    int weight = 0;
    int slant = 0;
    int spacing = 0;
};
// False when the lookup chooses nothing (or fontconfig is unavailable).
bool ChooseSystemFont(const FontRequest& request, SystemFontChoice& choice);

// A provider over the library's caching provider; empty when the fontconfig
// set-up has failed.
std::shared_ptr<FontConfigFontProvider> CreateFontConfigFontProvider(FT::FreeTypeLibrary& library);

}  // namespace kzr::PDF
