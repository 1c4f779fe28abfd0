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
    // The packed and the box font library (each a container when given,
    // else the bytes when not empty); lent, they outlive the pagination.
    LayoutFontData m_font_data;
    // Lent; without one the pagination makes its own.
    FT::FreeTypeLibrary* m_font_library = nullptr;
    // Pages one pagination may produce; 0 or more than the layout's bound
    // means the bound. A body left over at the cap is dropped.
    UInt32 m_page_limit = 0;
    // The cap is what the caller asked for (an appearance lays out one
    // page), so reaching it is no error for PaginateAll.
    bool m_limit_ends_quietly = false;

    UInt32 EffectivePageLimit() const noexcept {
        return m_page_limit == 0 || m_page_limit > Limits::kMaxPages ? Limits::kMaxPages : m_page_limit;
    }
};

}  // namespace kzr::Layout
