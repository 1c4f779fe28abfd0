#pragma once
// kzr::Layout::FrugalParagraphStyle: the paragraph style a style store hands
// out. It holds no values: it points at an InheritableParagraphStyle shared
// with every handle of equal content. Reads forward to that stored style;
// every change first makes this handle the paragraph store's edit target (a
// private working copy) and then changes that copy, so the shared style
// never changes under the other handles. Made only by the store, in its
// slabs; lives as long as the store.
//
// A target handed out by GetPropertyTarget (borders, a tab, a new parent)
// belongs to the working copy: fill it before another paragraph style of the
// store changes.
#include <memory>

#include "Common/Types.h"
#include "Layout/Style/InheritableParagraphStyle.h"

namespace kzr::Layout {

class FrugalStyleManager;

// The paragraph accessor pairs of iParagraphStyle: X(value type, name).
#define KZR_PARAGRAPH_STYLE_VALUE_OPERATIONS(X)                                       \
    X(double, SpaceAfterPercent) X(double, SpaceBeforePercent) X(double, StartIndent) \
    X(double, EndIndent) X(double, TextIndent) X(double, TextIndentChar)              \
    X(double, SpaceBefore) X(bool, SpaceBeforeAuto) X(bool, SpaceAfterAuto)           \
    X(::kzr::UInt32, SpaceBeforeLines) X(::kzr::UInt32, SpaceAfterLines)              \
    X(::kzr::UInt32, Background) X(::kzr::Int32, OutlineLevel) X(double, SpaceAfter)  \
    X(::kzr::Int32, LineBreakingRule) X(::kzr::UInt8, Justification)                  \
    X(double, DefaultTabStop) X(::kzr::UInt32, SpacesPerTab)                          \
    X(::kzr::UInt8, StackingDirection) X(double, LineHeightMultiple)                  \
    X(double, LineHeightExactly) X(double, LineHeightAtLeast) X(::kzr::Int32, LineHeightMode) \
    X(bool, ShouldSkipLineNumbering) X(bool, DisplayRtl) X(bool, KeepWithNext)        \
    X(bool, KeepLinesTogether) X(::kzr::UInt32, OrphanLineLimit)                      \
    X(::kzr::UInt32, WidowLineLimit) X(bool, AdjustRightIndent) X(bool, PageBreakBefore) \
    X(::kzr::Int8, LineAngle) X(bool, SuppressAutoHyphens)

class FrugalParagraphStyle : public iParagraphStyle, public iInheritableStyle {
public:
    FrugalParagraphStyle(FrugalStyleManager* manager, std::shared_ptr<InheritableParagraphStyle> shared);
    FrugalParagraphStyle(const FrugalParagraphStyle&) = delete;
    FrugalParagraphStyle& operator=(const FrugalParagraphStyle&) = delete;
    ~FrugalParagraphStyle() override;

    // The store's side.
    const std::shared_ptr<InheritableParagraphStyle>& Shared() const { return m_shared; }
    void Repoint(std::shared_ptr<InheritableParagraphStyle> shared) { m_shared = std::move(shared); }
    FrugalStyleManager* GetManager() const { return m_manager; }
    // The index of this style's handles in its store; none for the store's template.
    UInt32 GetStoreIndex() const { return m_store_index; }
    void SetStoreIndex(UInt32 index) { m_store_index = index; }

    // iTextStyle
    KZR_TEXT_STYLE_VALUE_OPERATIONS(KZR_TEXT_STYLE_DECLARE_VALUE_OPERATION)
    KZR_TEXT_STYLE_DECLARE_SPECIAL_OPERATIONS
    bool Equals(const iTextStyle& other) const override;
    bool SameValues(const iTextStyle& other) const override;
    iTextStyle& CopyFrom(const iTextStyle& other) override;
    void WriteProperties(iTreeSerializer& serializer, UInt32 options) const override;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    UInt32 GetHash() const override;
    void AddParentStyle(iTextStyle& parent, int kind, UInt32 index) override;
    void RemoveParentStyle(iTextStyle& parent) override;
    void RemoveParentStyleOfKind(int kind) override;
    bool IsSetHere(UInt32 code) const override;
    void ClearProperty(UInt32 code) override;
    void ClearProperties(UInt64 mask) override;
    iInheritableStyle* AsInheritable() override { return this; }
    const iInheritableStyle* AsInheritable() const override { return this; }
    iParagraphStyle* AsParagraphStyle() override { return this; }
    const iParagraphStyle* AsParagraphStyle() const override { return this; }

    // iParagraphStyle
#define KZR_FRUGAL_PARAGRAPH_DECLARE(type, Name) \
    type Get##Name() const override;             \
    iParagraphStyle& Set##Name(type value) override;
    KZR_PARAGRAPH_STYLE_VALUE_OPERATIONS(KZR_FRUGAL_PARAGRAPH_DECLARE)
#undef KZR_FRUGAL_PARAGRAPH_DECLARE
    bool Equals(const iParagraphStyle& other) const override;
    bool SameValues(const iParagraphStyle& other) const override;
    iBoxBorder& GetBordersForWrite() override;
    iParagraphStyle& AddTab(const Tab& tab) override;
    Tab NextTabStop(Int32 position) const override;
    iParagraphStyle& CopyWithoutSpacingAndTabs(const iParagraphStyle& other) override;
    double GetLineHeight() const override;
    iParagraphStyle& CopyFrom(const iParagraphStyle& other) override;
    bool HasBorders() const override;
    const iBoxBorder& GetBorders() const override;
    iParagraphStyle& SetBorders(const iBoxBorder& borders) override;
    TabStopsView GetTabStops() const override;
    iParagraphStyle& SetTabStops(TabStopsView tabs) override;
    Tab* AppendTab() override;

    // iInheritableStyle: reading forwards, changing prepares the write
    const iInheritableStyle* FindDefiningStyle(UInt32 code) const override;
    ParentList GetParents() const override;
    iInheritableStyle* GetParent(int kind) const override;
    StringRef GetParentName() const override;
    iStyleManager* GetStyleManager() const override;
    const iTextStyle* AsTextStyle() const override { return this; }
    iTextStyle* AsTextStyle() override { return this; }
    UInt32 MergeFlags(UInt32 word) const override;
    void AddParent(iInheritableStyle& parent, int kind, UInt32 index) override;
    void RemoveParent(iInheritableStyle& parent) override;
    void RemoveParentOfKind(int kind) override;
    UInt64 GetPresenceMask(bool deep) const override;
    UInt32 ApplyOwnFlags(UInt32 word) const override;

private:
    // Makes this handle the edit target; m_shared is then private.
    InheritableParagraphStyle& Edit();

    FrugalStyleManager* m_manager;
    std::shared_ptr<InheritableParagraphStyle> m_shared;
    UInt32 m_store_index = 0xFFFFFFFFu;
};

}  // namespace kzr::Layout
