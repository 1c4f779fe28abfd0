#pragma once
// The font data a pagination gets (the packed and the box font library, as
// a lent container or a pack in memory) and the provider chain built from
// it: the cached system fonts, the document's embedded fonts, the packed
// libraries, the box library as last resort.
#include <memory>

#include "Common/Types.h"
#include "Layout/Paginate/EmbeddedFontProvider.h"

namespace kzr::FT {
class FreeTypeLibrary;
}
namespace kzr::Filters {
class ChunkedFileContainer;
}

namespace kzr::Layout {

class LayoutFontChain;

struct LayoutFontData {
    const unsigned char* m_packed_data = nullptr;
    UInt32 m_packed_size = 0;
    Filters::ChunkedFileContainer* m_packed_container = nullptr;
    const unsigned char* m_box_data = nullptr;
    UInt32 m_box_size = 0;
    Filters::ChunkedFileContainer* m_box_container = nullptr;
};

// The packs compiled into the program (empty when the build made none).
LayoutFontData BuiltInFontData();

// Fills an empty chain in its fixed order. The cached provider is left out
// without a library; the embedded provider is left out without a lookup.
// Damaged packs throw the container's errors.
void BuildLayoutFontChain(LayoutFontChain& chain, FT::FreeTypeLibrary* library, EmbeddedFontLookup embedded,
                          const LayoutFontData& data);

}  // namespace kzr::Layout
