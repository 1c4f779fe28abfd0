/*
 * Serves fonts from the named entries of a chunked container. A lookup settles on an entry name,
 * and LoadEntry joins it to Prefix() to form the address given to the FreeType library together
 * with this object as data provider. GetDataForPath is the reverse step: it strips the prefix and
 * opens the entry's bytes. The constructors read the optional metadata entry, which decides how
 * FindFont names entries from then on.
 */
#include "Layout/Paginate/PackedFontLibrary.h"

#include "Filters/ChunkedFileContainer.h"
#include "Filters/ExtBufInputFilter.h"
#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FontMatcher.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace kzr::Layout {

PackedFontLibrary::PackedFontLibrary(Filters::ChunkedFileContainer& container, FT::FreeTypeLibrary* library)
    : m_container(&container), m_library(library) {
    LoadMetadata();
}

// m_container is taken from m_owned, so m_owned has to stay declared before it in the class:
// members are initialised in declaration order.
PackedFontLibrary::PackedFontLibrary(const unsigned char* data, UInt64 size, FT::FreeTypeLibrary* library)
    : m_owned(std::make_unique<Filters::ChunkedFileContainer>(data, size)),
      m_container(m_owned.get()),
      m_library(library) {
    LoadMetadata();
}

void PackedFontLibrary::LoadMetadata() {
    const auto item = m_container->FindItem(kMetadataEntry);
    // A missing or empty metadata entry is no error: m_matcher stays null and FindFont goes by
    // full face names.
    if (item.first == nullptr || item.second == 0) return;
    // Malformed metadata is refused with the pack: the error leaves the
    // constructor.
    Int32 error_offset = -1;
    const WorkerVar json =
        WorkerVar::FromJson(StringRef(reinterpret_cast<const char*>(item.first), item.second), &error_offset);
    // Offset 0 is an error too, at the very first byte; only the initial -1 means that none was
    // reported.
    if (error_offset >= 0) KZR_FAIL("%s of the font pack is not JSON (at byte %d)", kMetadataEntry, error_offset);
    m_matcher = std::make_unique<FontSupport::FontMatcher>(json);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
PackedFontLibrary::~PackedFontLibrary() = default;

bool PackedFontLibrary::HasEntry(StringRef name) const {
    const auto item = m_container->FindItem(name);
    return item.first != nullptr && item.second != 0;
}

FT::FreeTypeFacePtr PackedFontLibrary::FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) {
    // The pack's matcher names the file; without one the entry is named by
    // the full face name.
    const StackString128 name = m_matcher ? m_matcher->FindSubstituteURL(request, StringRef()) : request.GetFullName();
    const StringRef entry = name.GetStringRef();
    if (entry.empty()) return nullptr;
    return LoadEntry(entry, request, char_size, resolution);
}

FT::FreeTypeFacePtr PackedFontLibrary::LoadEntry(StringRef entry, const FontRequest& request, UInt32 char_size,
                                                 UInt32 resolution) {
    if (m_library == nullptr) return nullptr;
    // The font library reads the bytes back through this provider.
    const std::shared_ptr<PackedFontLibrary> self = shared_from_this();
    const std::string address = Prefix().ToString() + entry.ToString();
    // The weak pointer keeps the source from extending this library's lifetime.
    FT::FaceSource source{std::weak_ptr<Filters::iDataProvider>(self), StringRef(address)};
    FT::FontDataPtr data;
    return m_library->GetFace(source, request, FT::FaceSizeKey(char_size, resolution), data, nullptr);
}

FT::FreeTypeFacePtr PackedFontLibrary::FindFontByName(StringRef name, UInt32 char_size, UInt32 resolution) {
    if (!HasEntry(name)) return nullptr;
    FontRequest request;
    request.SetFamilyName(name);
    return LoadEntry(name, request, char_size, resolution);
}

Filters::FilterPtr PackedFontLibrary::GetDataForPath(const char* path) {
    if (path == nullptr) return nullptr;
    const StringRef address(path, static_cast<UInt32>(std::char_traits<char>::length(path)));
    const StringRef prefix = Prefix();
    if (!address.StartsWith(prefix)) return nullptr;
    // With the prefix "packed:", "packed:a.ttf" (12 characters) loses 7 and looks up "a.ttf".
    const auto item = m_container->FindItem(StringRef(address.data() + prefix.size(), address.size() - prefix.size()));
    if (item.first == nullptr || item.second == 0) return nullptr;
    return Filters::FilterPtr(new Filters::ExtBufInputFilter(item.first, item.second));
}

}  // namespace kzr::Layout
