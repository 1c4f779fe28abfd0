#pragma once
// kzr::Layout::SimpleListItemInfo: a paragraph's membership of a list: the
// list, the nesting level, restart and suppression of its number, an
// optional list style of its own, the label text styles cached for it and
// the label its list's counter computed (with the label it had before a
// tracked change).
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/ListManager.h"
#include "Layout/Style/SimpleListStyle.h"

namespace kzr::Layout {

class SimpleParagraph;
class iTreeSerializer;

// What a tracked change did to an item's label.
enum class ListLabelChange : UInt8 { eNone = 0, eInserted = 1, eDeleted = 2 };

class SimpleListItemInfo : public iSettableProperties {
public:
    static constexpr UInt32 kCachedStyles = 5;
    static constexpr Int32 kNoListId = static_cast<Int32>(0x80000000u);

    // The owner is the paragraph that holds the item info (none for a
    // detached one); it joins the list when given.
    explicit SimpleListItemInfo(iList* list, SimpleParagraph* owner = nullptr);
    // The owner leaves the list unless another item info of the owner, or
    // the one its tracked property change held, keeps it a member; its
    // paragraph style loses the level's style as its primary parent.
    ~SimpleListItemInfo() override;
    SimpleListItemInfo(const SimpleListItemInfo&) = delete;
    SimpleListItemInfo& operator=(const SimpleListItemInfo&) = delete;

    iList* GetList() const { return m_list; }
    bool HasList() const { return m_list != nullptr; }
    // The list's identifier, kNoListId without a list.
    Int32 GetListId() const { return m_list ? m_list->GetId() : kNoListId; }
    SimpleParagraph* GetOwner() const { return mp_owner; }
    // Moves the owner from its list to this one; the same list changes
    // nothing.
    void SetList(iList* list);
    // Called by a list that ends while the item still names it.
    void ForgetList() { m_list = nullptr; }
    // The manager's list of that identifier; an identifier without a list
    // changes nothing. Without a manager the current list's is asked.
    void SetListById(Int32 id, iListManager& manager);
    void SetListById(Int32 id);

    // 125 "ListId" and 126 "IndentationLevel" with a number (another value
    // counts as 0); other ids are not taken.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    // "ListId" always, the level and restart when set (every property with
    // option bit 0), then the list style as an "LStyle" child of "Style".
    void Serialize(iTreeSerializer& serializer, UInt32 options) const;

    Int32 GetIndentationLevel() const { return m_indentation_level; }
    Int32 GetLevel() const { return m_indentation_level; }
    // Moves the item to level: its list style grows to have that level, the
    // list is renumbered and the cached label styles are dropped. The same
    // level changes nothing; a level outside 0 to Limits::kMaxListLevels - 1
    // is refused (LayoutException) before anything changes.
    void SetIndentationLevel(Int32 level);
    void SetLevel(Int32 level) { SetIndentationLevel(level); }

    void SetRestartNumbering(bool restart) { m_restart = restart; }
    bool GetRestartNumbering() const { return m_restart; }
    bool IsNumberSuppressed() const { return m_suppressed; }
    void SetNumberSuppressed(bool suppressed) { m_suppressed = suppressed; }

    const StyleHandle& GetListStyleOverride() const { return m_list_style_override; }
    void SetListStyleOverride(const StyleHandle& style);
    void SetListStyle(const StyleHandle& style) { SetListStyleOverride(style); }
    // Gives the owner's paragraph style the level's look: its own indents
    // go, its font face becomes its own (a face of the level's style must
    // not reach the text) and the level's label paragraph style becomes its
    // primary parent.
    void ApplyLevelStyle();
    // Keeps the owner's look with its level while this is the owner's own
    // membership: a level with a label paragraph style gives the paragraph
    // that look (ApplyLevelStyle); a level without one leaves its own
    // indents. `left` is the label style of the level the item left, which
    // stops being the paragraph's primary parent. Joining a list, moving
    // level and changing list style call it.
    void FollowLevelStyle(const StyleHandle& left = StyleHandle());
    // The label paragraph style of the item's level; empty without one.
    StyleHandle LevelLabelStyle() const;
    // The own list style when set, else the list's.
    const StyleHandle& GetListStyleHandle() const;
    // The level of the item's list style at the item's level; null when the
    // style is missing or does not have that level.
    const iListStyle::iLevel* GetLevelDefinition() const;
    bool IsOrdered() const;

    StyleHandle& CachedLabelStyle(UInt32 k) { return m_cached[k % kCachedStyles].m_style; }
    void SetLabelTextStyle(const StyleHandle& style) { m_cached[0].m_style = style; }

    // The label after the list was renumbered.
    StringRef GetLabel();
    // The stored label as the counter left it.
    const std::string& GetStoredLabel() const { return m_label; }
    const std::string& GetPreviousLabel() const { return m_previous_label; }
    ListLabelChange GetLabelChange() const { return m_label_change; }
    // Written by the list counters only.
    void SetLabel(std::string label) { m_label = std::move(label); }
    void SetPreviousLabel(std::string label) { m_previous_label = std::move(label); }
    void SetLabelChange(ListLabelChange change) { m_label_change = change; }
    // The label with the level's separator and the change marks ("~" struck
    // out, "_" underlined) of the label layout.
    std::string GetDisplayLabel();

private:
    void DropCachedStyles();

    struct CachedStyle {
        StyleHandle m_style;
        Int32 m_index = -1;
    };

    iList* m_list;
    SimpleParagraph* mp_owner;
    std::string m_label;
    std::string m_previous_label;
    CachedStyle m_cached[kCachedStyles];
    StyleHandle m_list_style_override;
    Int32 m_indentation_level = 0;
    bool m_restart = false;
    bool m_suppressed = false;
    ListLabelChange m_label_change = ListLabelChange::eNone;
};

}  // namespace kzr::Layout
