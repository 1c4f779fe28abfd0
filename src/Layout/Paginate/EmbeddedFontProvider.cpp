/*
 * Turns a lookup from family, bold and italic to registered bytes into a font source with two
 * routes. FindFont asks the lookup, wraps the bytes in a library-owned data block and has the
 * FreeType library open a face under an "embed:" address. GetDataForPath goes the other way,
 * parsing such an address back into the lookup's arguments and streaming the bytes. Both routes
 * depend on the address functions being exact inverses, and DataFor keeps one copy per address
 * between calls.
 */
#include "Layout/Paginate/EmbeddedFontProvider.h"

#include <cstring>

#include "Filters/ExtBufInputFilter.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FontSupportLimits.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

namespace kzr::Layout {

namespace {
constexpr char kEmbeddedPrefix[] = "embed:";
// The length without the terminating zero; it must change together with the prefix, since parsing
// starts at this index.
constexpr UInt32 kEmbeddedPrefixSize = 6;
}  // namespace

// The comma before the flags is written even when there are none, because parsing needs it to find
// the end of the family. Family "A,B" in bold gives "embed:A\,B,b".
std::string MakeEmbeddedFontAddress(StringRef family, bool bold, bool italic) {
    std::string address(kEmbeddedPrefix);
    for (char c : family) {
        if (c == ',' || c == '\\') address += '\\';
        address += c;
    }
    address += ',';
    if (bold) address += 'b';
    if (italic) address += 'i';
    return address;
}

// The outputs may already be changed when this returns false, so callers must use them only on
// true.
bool ParseEmbeddedFontAddress(StringRef address, std::string& family, bool& bold, bool& italic) {
    if (!address.StartsWith(StringRef(kEmbeddedPrefix, kEmbeddedPrefixSize))) return false;
    family.clear();
    bold = italic = false;
    UInt32 i = kEmbeddedPrefixSize;
    // The family ends at the first comma not escaped.
    for (; i < address.size(); ++i) {
        const char c = static_cast<char>(address[i]);
        if (c == '\\') {
            // A backslash takes the next character literally; as the last character it has nothing
            // to escape and the address is rejected.
            if (++i == address.size()) return false;
            family += static_cast<char>(address[i]);
        } else if (c == ',') {
            break;
        } else {
            family += c;
        }
    }
    if (i == address.size()) return false;
    const StringRef flags(address.data() + i + 1, address.size() - i - 1);
    // Only these four spellings are accepted, in the order the writer uses, so "ib" fails. The
    // assignments double as the true result.
    if (flags == StringRef("")) return true;
    if (flags == StringRef("b")) return bold = true;
    if (flags == StringRef("i")) return italic = true;
    if (flags == StringRef("bi")) return bold = italic = true;
    return false;
}

EmbeddedFontBytes EmbeddedFontBytesOf(const std::shared_ptr<const EmbeddedFontEntry>& entry) {
    if (!entry || !entry->m_data || entry->m_data->empty()) return {};
    // The data block itself becomes the owner, so the span keeps it alive and a replaced block is
    // recognised by its pointer.
    return EmbeddedFontBytes{entry->m_data->data(), entry->m_data->size(), entry->m_data};
}

EmbeddedFontProvider::EmbeddedFontProvider(EmbeddedFontLookup lookup, FT::FreeTypeLibrary* library)
    : m_lookup(std::move(lookup)), m_library(library) {}

FT::FreeTypeFacePtr EmbeddedFontProvider::FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) {
    if (!m_lookup || m_library == nullptr) return nullptr;
    const bool bold = request.IsBold(), italic = request.IsItalic();
    const EmbeddedFontBytes bytes = m_lookup(request.GetFamilyName(), bold, italic);
    if (bytes.data == nullptr || bytes.size == 0) return nullptr;
    const std::shared_ptr<EmbeddedFontProvider> self = shared_from_this();
    const std::string address = MakeEmbeddedFontAddress(request.GetFamilyName(), bold, italic);
    // The source holds the provider weakly, so a face kept by the library does not extend the
    // provider's life.
    FT::FaceSource source{std::weak_ptr<Filters::iDataProvider>(self), StringRef(address)};
    FT::FontDataPtr data = DataFor(address, bytes);
    if (!data) return nullptr;
    return m_library->GetFace(source, request, FT::FaceSizeKey(char_size, resolution), data, nullptr);
}

FT::FontDataPtr EmbeddedFontProvider::DataFor(const std::string& address, const EmbeddedFontBytes& bytes) {
    // The registered bytes go to the library as they are, copied once per
    // registration: a lookup the library answers from a live face costs no
    // copy, and a registration replaced since is copied afresh (the copy
    // holds the owner it was made from, so that block cannot come back as
    // another registration's).
    if (bytes.size > FT::kMaxFontDataBytes) return nullptr;
    CopiedFont& copy = m_copies[address];
    // With an owner, the same block means the same registration; without one, the data pointer is
    // compared, and only against a copy that also had no owner.
    const bool same = bytes.owner ? copy.source.owner == bytes.owner
                                  : !copy.source.owner && copy.source.data == bytes.data;
    if (copy.data && same && copy.source.size == bytes.size) return copy.data;
    auto data = std::make_shared<FT::FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size));
    std::memcpy(data->GetData(), bytes.data, static_cast<std::size_t>(bytes.size));
    copy = CopiedFont{bytes, data};
    return data;
}

Filters::FilterPtr EmbeddedFontProvider::GetDataForPath(const char* path) {
    if (path == nullptr || !m_lookup) return nullptr;
    std::string family;
    bool bold = false, italic = false;
    if (!ParseEmbeddedFontAddress(StringRef(path, static_cast<UInt32>(std::char_traits<char>::length(path))), family,
                                  bold, italic))
        return nullptr;
    const EmbeddedFontBytes bytes = m_lookup(StringRef(family), bold, italic);
    if (bytes.data == nullptr || bytes.size == 0) return nullptr;
    return Filters::FilterPtr(new Filters::ExtBufInputFilter(bytes.data, bytes.size));
}

}  // namespace kzr::Layout
