#pragma once
// What a pagination is handed besides the document: where its built-in
// fonts come from (a pack as a container or as bytes in memory, for the
// packed and for the box font library), the font library to load them with,
// and how many pages it may produce.
#include "Common/Types.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/LayoutFontProviders.h"

namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::Layout {

struct PaginationSettings {
    // Packed font library: the container when given, else the bytes when
    // not empty. Both are lent and must outlive the pagination.
    Filters::ChunkedFileContainer* m_packed_container = nullptr;
    const unsigned char* m_packed_data = nullptr;
    UInt64 m_packed_size = 0;
    // Box font library (the fallback of every lookup), the same way.
    Filters::ChunkedFileContainer* m_box_container = nullptr;
    const unsigned char* m_box_data = nullptr;
    UInt64 m_box_size = 0;
    // Lent; without one the pagination makes its own.
    FT::FreeTypeLibrary* m_font_library = nullptr;
    // Pages one pagination may produce; 0 or more than the layout's bound
    // means the bound. A body left over at the cap is dropped.
    UInt32 m_page_limit = 0;
    // The cap is what the caller asked for (an appearance lays out one
    // page), so reaching it is no error for PaginateAll.
    bool m_limit_ends_quietly = false;

    // The font sources as the font resolution takes them; a pack in memory
    // too large for it is left out.
    LayoutFontData FontData() const noexcept {
        LayoutFontData data;
        data.m_packed_container = m_packed_container;
        data.m_box_container = m_box_container;
        if (m_packed_size <= 0xFFFFFFFFu) {
            data.m_packed_data = m_packed_data;
            data.m_packed_size = static_cast<UInt32>(m_packed_size);
        }
        if (m_box_size <= 0xFFFFFFFFu) {
            data.m_box_data = m_box_data;
            data.m_box_size = static_cast<UInt32>(m_box_size);
        }
        return data;
    }
    // The same sources from a font data record.
    void SetFontData(const LayoutFontData& data) noexcept {
        m_packed_container = data.m_packed_container;
        m_packed_data = data.m_packed_data;
        m_packed_size = data.m_packed_size;
        m_box_container = data.m_box_container;
        m_box_data = data.m_box_data;
        m_box_size = data.m_box_size;
    }

    UInt32 EffectivePageLimit() const noexcept {
        return m_page_limit == 0 || m_page_limit > Limits::kMaxPages ? Limits::kMaxPages : m_page_limit;
    }
};

}  // namespace kzr::Layout
