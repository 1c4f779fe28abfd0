#pragma once
// Paragraphs: content nodes whose children are text runs, signals and inline
// elements, with a paragraph style (also their text style and the holder of
// their borders), an optional list membership and an id.
#include <memory>
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {

class SimpleListItemInfo;
class SimpleListManager;
class SimpleSignal;
class SimpleTextRun;
class iTextStyledElement;

class iParagraph : public iContentNode {
public:
    using iContentNode::iContentNode;
};

class SimpleParagraph : public iParagraph {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kParagraph;

    explicit SimpleParagraph(iContentNodeBase& parent);
    ~SimpleParagraph() override;

    // iContentNode
    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    iBoxBorder* GetBorders() const override;
    iBoxBorder* GetBorders() override;
    iElementBorders* EnsureBorders(const iBoxBorder* source) override;
    iBoxBorder* GetOrCreateBorders(const iBoxBorder* source) override;
    iBoxBorder* GetMutableBorders() override;
    const iTextStyle* GetTextStyle() const override;
    iTextStyle* GetOrCreateTextStyle() override;
    UInt16 SetFlagsNotify(UInt16 mask) override;
    UInt16 ClearFlagsNotify(UInt16 mask) override;
    bool IsSkipped(const PaginationContext* context) const override;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetNodePropertyTarget(UInt16 id) override;
    void WriteNodeProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iContentNode* CreateSibling(iContentNode& target_parent) override;
    std::string GetTypeName() const override { return "Paragraph"; }

    // Building content (runs from the document allocator).
    // A nested paragraph at the end, with this paragraph's style.
    SimpleParagraph* AddChildParagraph();
    SimpleTextRun* AddText(StringRef text);
    SimpleTextRun* AddTextFrom(const iTextStyledElement& element);
    SimpleTextRun* AddEmptyRun();
    SimpleTextRun* AddTextWithParagraphStyle(StringRef text);
    SimpleTextRun* InsertTextRun(StringRef text, const StyleHandle& style, const ChildPosition& at);
    SimpleSignal* InsertSignal(Int32 kind, const ChildPosition& at);

    // Queries of pagination.
    // The next sibling when it is a paragraph, or the first paragraph of a
    // continued container's next sibling.
    SimpleParagraph* NextParagraphToJoin() const;
    bool ContainsTab() const;
    // The own list item information, else the style manager's for the style.
    const SimpleListItemInfo* FindListItemInfo() const;
    // The membership that is labelled: the own one, else the one the
    // paragraph had before its tracked property change.
    const SimpleListItemInfo* EffectiveListItemInfo() const;
    // The paragraph mark is a tracked deletion hidden in the context: the
    // paragraph joins the next one.
    bool IsTrackedDeleted(const PaginationContext& context) const;
    // The working copy of the content, the list label in front of it for a
    // list item; null for an empty paragraph that is no list item.
    iConstElement* CreateFirstMutable(PaginationContext& context);
    // The label's working elements (label, then separator) in front of
    // `following`; `following` itself when the item shows no label.
    iConstElement* InsertListLabel(SimpleListItemInfo& info, iConstElement* following, PaginationContext& context);
    // Label text style k (0 to 4) of a membership of this paragraph, made on
    // first use; the separator's for a label change kind.
    const iTextStyle* LabelTextStyle(SimpleListItemInfo& info, UInt32 k);
    const iTextStyle* SeparatorTextStyle(SimpleListItemInfo& info, UInt32 kind);

    // Lists, through the document's list manager. A new membership replaces
    // the old one.
    SimpleListItemInfo* MakeListItemInfo(Int32 list_id, const StyleHandle& list_style);
    // In a new list, numbered one past the highest list id (1 for the first).
    SimpleListItemInfo* MakeListItemInfoInNewList(const StyleHandle& list_style);
    void RemoveListItemInfo() { ClearListItemInfo(); }
    // The document's list manager (none outside a document that keeps lists).
    SimpleListManager* GetListManagerOrNull() const;
    // Leave or rejoin the list's members; nothing for a paragraph that is
    // no list item.
    void RemoveFromList();
    void AddToList();

    // The structure id: "<<" prefix kind list-part id ">>", the kind "P" or
    // "H" and the outline level + 1, the list part ":OL|level_id:" (or UL)
    // or "::"; a heading adds a space and its plain text.
    std::string StructureIdText(StringRef prefix) const;
    // The label of a list item, then the text of every descendant, tabs and
    // breaks as spaces.
    void AppendPlainText(std::string& out) const;
    // A paragraph holding paragraphs needs tab stops in its style; the
    // complaint is added once per message list.
    bool CollectPlainRuns(ElementMessages* messages) override;

    // Accessors.
    Int32 GetParagraphId() const { return m_id; }
    void SetParagraphId(Int32 id) { m_id = id; }
    const StyleHandle& GetStyleHandle() const { return m_style; }
    StyleHandle& GetStyleHandle() { return m_style; }
    void CopyParagraphStyle(const SimpleParagraph& other);
    void MarkParagraph() { m_marked = true; }
    bool IsMarkedParagraph() const { return m_marked; }
    bool HasListItemInfo() const { return m_list_info != nullptr; }
    const SimpleListItemInfo* GetListItemInfo() const { return m_list_info.get(); }
    SimpleListItemInfo* GetListItemInfo() { return m_list_info.get(); }
    void SetListItemInfo(std::unique_ptr<SimpleListItemInfo> info);
    // Drops the list item information.
    void ClearListItemInfo();
    // The paragraph's list must number its items again.
    void MarkListForRenumbering();
    void SetSetting(UInt32 which, UInt8 value) { m_settings[which & 3] = value; }
    UInt8 GetSetting(UInt32 which) const { return m_settings[which & 3]; }
    bool IsMutableNode() const { return false; }
    // 7 "Flags", 122 "Id", 124 "ListInfo" (clears it), 165-167.
    bool SetParagraphProperty(UInt16 id, const PropertyValue& value, Int32 index);

private:
    // Style, id, settings and flags (not the list membership).
    void CopyFieldsTo(SimpleParagraph& copy) const;

    StyleHandle m_style;
    Int32 m_id = 0;
    UInt8 m_settings[4] = {0, 0, 0, 0};
    std::unique_ptr<SimpleListItemInfo> m_list_info;
    bool m_marked = false;
};

// A picture bullet's box extents (layout units, 1/40 pt) scaled so that its
// height is 0.944 of the label font size; the content is scaled with it. A
// box without height keeps its extents (false).
struct BulletExtents {
    Int32 m_left = 0;
    Int32 m_up = 0;
    Int32 m_right = 0;
    Int32 m_down = 0;
};
bool ScaleBulletToFont(BulletExtents& extents, double font_points);

// "<<NonStruct::" id ">>" alias: the structure tag of untagged content.
std::string NonStructTagText(UInt32 id, StringRef alias);

}  // namespace kzr::Layout
