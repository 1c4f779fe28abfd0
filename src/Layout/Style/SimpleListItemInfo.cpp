#include "Layout/Style/SimpleListItemInfo.h"

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Style/SimpleListStyle.h"

namespace kzr::Layout {

void SimpleListItemInfo::SetIndentationLevel(Int32 level) {
    if (level == m_indentation_level) return;
    // The level comes from the document: checked before the style grows.
    if (level < 0 || static_cast<UInt32>(level) >= Limits::kMaxListLevels)
        KZR_THROW(LayoutException, "level < Limits::kMaxListLevels", "list level %d is outside 0 to %u", level,
                  Limits::kMaxListLevels - 1);
    const StyleHandle& handle =
        m_list_style_override ? m_list_style_override
                              : (m_list ? m_list->GetListStyleHandle() : m_list_style_override);
    if (iListStyle* style = handle.ListStyle()) ExtendListStyle(*style, static_cast<UInt32>(level));
    m_indentation_level = level;
    if (m_list) m_list->MarkDirty();
    for (CachedStyle& cached : m_cached) {
        cached.m_style.Reset();
        cached.m_index = -1;
    }
}

}  // namespace kzr::Layout
