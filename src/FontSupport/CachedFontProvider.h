#pragma once
// kzr::FontSupport::CachedFontProvider: the provider in front of a FreeType
// library's face records. It finds only what the library has recorded: the
// source that answered an equal request before and the faces made from it,
// or font data kept under the request's cache key. FindFaceForSource is the
// one road by which a provider that has located a font (a path, or data it
// holds) hands it to the library to be opened and recorded.
//
// No lock of its own: the library's mutex guards the records it reaches.
#include "FontSupport/FaceSource.h"
#include "FontSupport/iFontProvider.h"

namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::FontSupport {

class CachedFontProvider : public iFontProvider {
public:
    // The library is not owned; it owns its own caching provider.
    explicit CachedFontProvider(FT::FreeTypeLibrary* library) noexcept : m_library(library) {}
    CachedFontProvider(const CachedFontProvider&) = delete;
    CachedFontProvider& operator=(const CachedFontProvider&) = delete;

    // A recorded face for the request, or none; loads nothing from a provider.
    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) override;
    StringRef GetName() const override { return "CachedFontProvider"; }

    // Forgets the faces of that size (and the expired ones) recorded for the
    // request's source, and which source answered the request.
    void ReleaseFaces(const FontRequest& request, UInt32 char_size, UInt32 resolution);

    FT::FreeTypeLibrary* GetLibrary() const noexcept { return m_library; }

    // A face of the source for the request, from the provider's library:
    // with empty `data` the library reads the font itself (its data cache,
    // else the source's data provider); given data is opened as it is.
    // Empty when the font cannot be read or opened or does not cover the
    // request's code points.
    static FT::FreeTypeFacePtr FindFaceForSource(CachedFontProvider& provider, const FT::FaceSource& source,
                                                 const FontRequest& request, UInt32 char_size, UInt32 resolution,
                                                 FT::FontDataPtr data, const FT::SymbolMapping* mapping);

    // The gate of the flow layout's provider lists: always false.
    static bool AlwaysFalse() noexcept { return false; }

private:
    FT::FreeTypeLibrary* m_library;
};

}  // namespace kzr::FontSupport
