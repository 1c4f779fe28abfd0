#pragma once
// kzr::Layout::EmbeddedFontProvider: serves the fonts registered with a flow
// document by family, bold and italic, as faces and, by their "embed:"
// address, as bytes. Always owned by a shared pointer.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Filters/iDataProvider.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/iFontProvider.h"

namespace kzr::Layout {

class PackedFontLibrary;

// The registered bytes of (family, bold, italic); empty span when none.
// The document keeps them alive longer than the provider; `owner`, when
// given, is the block that holds them (it tells a registration replaced
// since from the one seen before).
struct EmbeddedFontBytes {
    const unsigned char* data = nullptr;
    UInt64 size = 0;
    std::shared_ptr<const void> owner;
};
using EmbeddedFontLookup = std::function<EmbeddedFontBytes(StringRef family, bool bold, bool italic)>;

struct EmbeddedFontEntry;
// The bytes of a document's registration, held by their block; empty for
// none or a registration without data.
EmbeddedFontBytes EmbeddedFontBytesOf(const std::shared_ptr<const EmbeddedFontEntry>& entry);

// "embed:" + family + "," + "b"? + "i"?. A "," or "\" in the family is
// written as "\," and "\\", so a family holding a comma reads back whole.
std::string MakeEmbeddedFontAddress(StringRef family, bool bold, bool italic);
// The inverse; false for another scheme or a malformed address.
bool ParseEmbeddedFontAddress(StringRef address, std::string& family, bool& bold, bool& italic);

class EmbeddedFontProvider : public FontSupport::iFontProvider,
                             public Filters::iDataProvider,
                             public std::enable_shared_from_this<EmbeddedFontProvider> {
public:
    // `library` may be null: then FindFont finds nothing.
    EmbeddedFontProvider(EmbeddedFontLookup lookup, FT::FreeTypeLibrary* library);

    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) override;
    StringRef GetName() const override { return "EmbeddedFontProvider"; }
    Filters::FilterPtr GetDataForPath(const char* path) override;

private:
    struct CopiedFont {
        EmbeddedFontBytes source;
        FT::FontDataPtr data;
    };
    FT::FontDataPtr DataFor(const std::string& address, const EmbeddedFontBytes& bytes);

    EmbeddedFontLookup m_lookup;
    FT::FreeTypeLibrary* m_library;
    std::map<std::string, CopiedFont> m_copies;  // by address
};

}  // namespace kzr::Layout
