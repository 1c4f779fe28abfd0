/*
 * Finds the font packs linked into the program and joins the font providers into one chain. The
 * order of the append calls is the order in which the chain asks the providers. Sources that are
 * null or empty are skipped, and the box library goes in last, through the call that also makes it
 * the fallback.
 */
#include "Layout/Paginate/LayoutFontProviders.h"

#include "FontSupport/CachedFontProvider.h"
#include "Layout/Paginate/LayoutFontResolution.h"
#include "Layout/Paginate/PackedFontLibrary.h"

// The packs the build assembled (BuiltInFontPacks.cpp in the build tree).
extern "C" const unsigned char kzr_layout_packed_pack[];
extern "C" const unsigned char kzr_layout_packed_pack_end[];
extern "C" const unsigned char kzr_layout_box_pack[];
extern "C" const unsigned char kzr_layout_box_pack_end[];

namespace kzr::Layout {

LayoutFontData BuiltInFontData() {
    LayoutFontData data;
    data.m_packed_data = kzr_layout_packed_pack;
    data.m_packed_size = static_cast<UInt32>(kzr_layout_packed_pack_end - kzr_layout_packed_pack);
    data.m_box_data = kzr_layout_box_pack;
    data.m_box_size = static_cast<UInt32>(kzr_layout_box_pack_end - kzr_layout_box_pack);
    // An empty pack still has an address; clearing the pointer makes it look like no pack at all.
    if (data.m_packed_size == 0) data.m_packed_data = nullptr;
    if (data.m_box_size == 0) data.m_box_data = nullptr;
    return data;
}

void BuildLayoutFontChain(LayoutFontChain& chain, FT::FreeTypeLibrary* library, EmbeddedFontLookup embedded,
                          const LayoutFontData& data) {
    if (library != nullptr) chain.AppendProvider(std::make_shared<FontSupport::CachedFontProvider>(library));
    // Unlike the cached provider, this one joins even when `library` is null.
    if (embedded) chain.AppendProvider(std::make_shared<EmbeddedFontProvider>(std::move(embedded), library));
    // No platform provider on this system.
    if (data.m_packed_container != nullptr)
        chain.AppendProvider(std::make_shared<PackedFontLibrary>(*data.m_packed_container, library));
    if (data.m_packed_data != nullptr && data.m_packed_size != 0)
        chain.AppendProvider(std::make_shared<PackedFontLibrary>(data.m_packed_data, data.m_packed_size, library));
    // A container wins over a pack in memory here, as there is one fallback; the packed library
    // above joins once for each source given.
    if (data.m_box_container != nullptr)
        chain.SetFallbackLibrary(std::make_shared<BoxFontLibrary>(*data.m_box_container, library));
    else if (data.m_box_data != nullptr && data.m_box_size != 0)
        chain.SetFallbackLibrary(std::make_shared<BoxFontLibrary>(data.m_box_data, data.m_box_size, library));
}

}  // namespace kzr::Layout
