#pragma once
// kzr::Layout::SimpleSignal / MutableSignal: a control point inside a
// paragraph (tab, line, page or column break, structure-tag boundary,
// reference target), and its working copy that the line builder acts on.
#include <memory>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Model/iTextStyledElement.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {

class iTextStyle;
class PaginationContext;
class ResultBox;

enum SignalKind : Int32 {
    eSignalIDInvalid = 0,
    SignalNone = 1,
    SignalTab = 2,
    SignalNewLine = 3,
    SignalPageBreak = 4,
    SignalColumnBreak = 5,
    SignalTempTab = 6,
    SignalZeroWidthNoBreakSpace = 7,
    SignalBeginStructureTag = 8,
    SignalEndStructureTag = 9,
    SignalRefTarget = 10,
    SignalCarriageReturn = 11,
    SignalNewLineClearAll = 12,
    SignalNewLineClearLeft = 13,
    SignalNewLineClearRight = 14,
    SignalNextRange = 15,
    SignalLineHeightHint = 16,
    SignalSeparator = 17,
    SignalContinuationSeparator = 18,
    SignalNewLineIfNotEmpty = 19,
    SignalBadFloat = 20,
};

constexpr bool IsMarkerSignal(Int32 kind) noexcept { return kind == 8 || kind == 9 || kind == 10 || kind == 16; }

class iSignal : public iTextStyledElement {
public:
    using iTextStyledElement::iTextStyledElement;
};

class SimpleSignal : public iSignal {
public:
    static constexpr ElementTypeId kTypeId = 0x4000000003;

    // Made by its paragraph: flags 0, no structure properties.
    SimpleSignal(iContentNodeBase* parent, Int32 kind, StyleHandle style = {});
    ~SimpleSignal() override;

    ElementTypeId GetTypeId() const override { return kTypeId; }
    // 7 and 165-167 as every element; 120 the kind; 121 drops the structure
    // properties (they arrive through the target). No other id is taken.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentElement* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    bool IsPageBreak() const override { return m_kind == SignalPageBreak; }
    bool IsMarker() const override { return IsMarkerSignal(m_kind); }
    const iTextStyle* GetTextStyle() const override;
    const StyleHandle& GetStyleHolder() const override { return m_style; }
    StyleHandle& GetStyleHolder() override { return m_style; }
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    // Flags, kind, structure properties and text style of `other`.
    void CopySignal(const SimpleSignal& other);
    Int32 GetKind() const noexcept { return m_kind; }
    void SetKind(Int32 kind) noexcept { m_kind = kind; }
    const ElementStructureProps* GetStructureProps() const noexcept { return m_struct_props.get(); }
    // Copies `props`; null deletes them.
    void SetStructureProps(const ElementStructureProps* props);
    // Replaces them with new empty ones.
    ElementStructureProps* CreateStructureProps();
    const StyleHandle& GetStyleHandle() const noexcept { return m_style; }
    void SetStyleHandle(StyleHandle style) { m_style = std::move(style); }

private:
    Int32 m_kind;
    std::unique_ptr<ElementStructureProps> m_struct_props;
    StyleHandle m_style;
};

// The working copy; made from the context's signal pool, placed only by its
// paragraph.
class MutableSignal : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x200009;

    using iMutableElement::iMutableElement;

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsPageBreak() const override { return m_kind == SignalPageBreak; }
    bool IsCarriageReturn() const override { return m_kind == SignalColumnBreak; }
    bool IsMarker() const override { return IsMarkerSignal(m_kind); }
    const iTextStyle* GetTextStyle() const override { return m_style; }

    Int32 GetKind() const noexcept { return m_kind; }
    const SimpleSignal* GetSource() const noexcept { return m_source; }
    // Resolves the handle through its manager (null without one).
    void AssignTextStyle(const StyleHandle& style);
    StringRef GetText() const noexcept { return m_text; }
    void SetText(StringRef text) noexcept { m_text = text; }

protected:
    Int32 m_kind = 0;
    const iTextStyle* m_style = nullptr;
    const SimpleSignal* m_source = nullptr;  // null when made during pagination
    StringRef m_text;
};

// A MutableSignal of kind 3, 4, 5, 11, 12, 13, 14 or 19.
bool IsLineEndingSignal(const iConstElement* element) noexcept;
// A MutableSignal of kind 2 or 6, or an element whose type id holds 0x80000009.
bool IsTabLikeSignal(const iConstElement* element) noexcept;

}  // namespace kzr::Layout
