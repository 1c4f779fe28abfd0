#pragma once
// kzr::Layout::SimpleListItemInfo: a paragraph's membership of a list: the
// list, an optional list-style override, the indentation level and the
// label text styles cached for it. Only what the growth of list styles needs
// is here; iList is the least of a list that it uses.
#include "Common/Types.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {

class iList {
public:
    virtual ~iList() = default;
    virtual Int32 GetId() const = 0;
    virtual const StyleHandle& GetListStyleHandle() const = 0;
    // The labels must be computed again.
    virtual void MarkDirty() = 0;
};

class SimpleListItemInfo {
public:
    static constexpr UInt32 kCachedStyles = 5;

    explicit SimpleListItemInfo(iList* list) : m_list(list) {}

    iList* GetList() const { return m_list; }
    Int32 GetIndentationLevel() const { return m_indentation_level; }
    const StyleHandle& GetListStyleOverride() const { return m_list_style_override; }
    void SetListStyleOverride(const StyleHandle& style) { m_list_style_override = style; }
    StyleHandle& CachedLabelStyle(UInt32 k) { return m_cached[k % kCachedStyles].m_style; }

    // Moves the item to level: its list style grows to have that level, the
    // list is renumbered and the cached label styles are dropped. The same
    // level changes nothing; a level outside 0 to Limits::kMaxListLevels - 1
    // is refused (LayoutException) before anything changes.
    void SetIndentationLevel(Int32 level);

private:
    struct CachedStyle {
        StyleHandle m_style;
        Int32 m_index = -1;
    };

    iList* m_list;
    CachedStyle m_cached[kCachedStyles];
    StyleHandle m_list_style_override;
    Int32 m_indentation_level = 0;
    UInt8 m_options[2] = {0, 0};
};

}  // namespace kzr::Layout
