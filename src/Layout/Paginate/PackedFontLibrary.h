#pragma once
// kzr::Layout::PackedFontLibrary: faces and bytes of the fonts in a pack (a
// chunked container of named font files), addressed "packed:" + entry
// name; BoxFontLibrary is the same under "box:", the chain's last resort.
// Always owned by a shared pointer.
#include <memory>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Filters/iDataProvider.h"
#include "FontSupport/iFontProvider.h"

namespace kzr::Filters {
class ChunkedFileContainer;
}

namespace kzr::FontSupport {
class FontMatcher;
}

namespace kzr::Layout {

class PackedFontLibrary : public FontSupport::iFontProvider,
                          public Filters::iDataProvider,
                          public std::enable_shared_from_this<PackedFontLibrary> {
public:
    // Over a lent container (kept alive by the caller).
    PackedFontLibrary(Filters::ChunkedFileContainer& container, FT::FreeTypeLibrary* library);
    // Over a pack in memory (the buffer outlives the library); damaged packs
    // throw the container's errors.
    PackedFontLibrary(const unsigned char* data, UInt64 size, FT::FreeTypeLibrary* library);
    ~PackedFontLibrary() override;

    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) override;
    FT::FreeTypeFacePtr FindFontByName(StringRef name, UInt32 char_size, UInt32 resolution) override;
    StringRef GetName() const override { return "PackedFontLibrary"; }
    virtual StringRef Prefix() const { return "packed:"; }
    Filters::FilterPtr GetDataForPath(const char* path) override;

    // The pack holds a non-empty entry of that name.
    bool HasEntry(StringRef name) const;
    // The pack's description of its fonts for the matcher; without it the
    // entries are named by full face names.
    static constexpr const char* kMetadataEntry = "fonts_metadata.json";
    bool HasMatcher() const { return m_matcher != nullptr; }

private:
    void LoadMetadata();
    FT::FreeTypeFacePtr LoadEntry(StringRef entry, const FontRequest& request, UInt32 char_size, UInt32 resolution);

    std::unique_ptr<Filters::ChunkedFileContainer> m_owned;
    Filters::ChunkedFileContainer* m_container;
    FT::FreeTypeLibrary* m_library;
    std::unique_ptr<FontSupport::FontMatcher> m_matcher;
};

class BoxFontLibrary : public PackedFontLibrary {
public:
    using PackedFontLibrary::PackedFontLibrary;
    StringRef GetName() const override { return "BoxFontLibrary"; }
    StringRef Prefix() const override { return "box:"; }
};

}  // namespace kzr::Layout
