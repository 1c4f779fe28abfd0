#pragma once
// kzr::Layout::InheritableParagraphStyle: a paragraph style whose properties are
// set here (a bit of the presence mask) or inherited from its parents and in
// the end from the manager's default style. The parent search is the one of
// InheritableStyle (visited set and depth cap). DefaultInheritableParagraphStyle
// ends every chain: all codes set, so every read answers its own value.
#include "Common/Types.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleInheritance.h"

namespace kzr::Layout {

class iTreeSerializer;

class InheritableParagraphStyle : public InheritableStyle, public SimpleParagraphStyle {
public:
    explicit InheritableParagraphStyle(iStyleManager* manager);
    // The shared stored style of a style being interned: the parents of
    // source, then only the values that differ from what they resolve to.
    InheritableParagraphStyle(iStyleManager* manager, const iParagraphStyle& source);
    ~InheritableParagraphStyle() override;

    // The whole content of other: parents, primary parent, presence mask and
    // stored values (the store fills its working copy this way).
    void AssignContent(const InheritableParagraphStyle& other);

    // iInheritableStyle
    bool IsSetHere(UInt32 code) const override;
    const iTextStyle* AsTextStyle() const override;
    iTextStyle* AsTextStyle() override;
    const iParagraphStyle* AsParagraphStyle() const override;
    iParagraphStyle* AsParagraphStyle() override;
    UInt32 ApplyOwnFlags(UInt32 word) const override;

    // iTextStyle overrides that differ from SimpleParagraphStyle
    const iInheritableStyle* AsInheritable() const override;
    iInheritableStyle* AsInheritable() override;
    void ClearProperty(UInt32 code) override;
    void ClearProperties(UInt64 mask) override;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetSubProperties(UInt16 id, Int32 index) override;
    void WriteProperties(iTreeSerializer& serializer, UInt32 options) const override;
    UInt32 GetHash() const override;

    // Text getters resolve, setters set their codes. The face is checked
    // before its code is set, so a refused face leaves it inherited.
    KZR_TEXT_STYLE_VALUE_OPERATIONS(KZR_TEXT_STYLE_DECLARE_VALUE_OPERATION)
    iBorder* GetTextBorderForWrite() override;
    const iBorder* GetTextBorder() const override;
    iTextStyle& SetTextBorder(const iBorder& border) override;
    StringRef GetFontFace() const override;
    iTextStyle& SetFontFace(StringRef face) override;
    UInt32 GetFlags() const override;

    // Paragraph getters resolve, setters set the code.
    iBoxBorder& GetBordersForWrite() override;
    iParagraphStyle& AddTab(const Tab& tab) override;
    Tab NextTabStop(Int32 position) const override;
    iParagraphStyle& CopyFrom(const iParagraphStyle& other) override;
    double GetLineHeight() const override;
    double GetSpaceAfterPercent() const override;
    iParagraphStyle& SetSpaceAfterPercent(double value) override;
    double GetSpaceBeforePercent() const override;
    iParagraphStyle& SetSpaceBeforePercent(double value) override;
    double GetStartIndent() const override;
    iParagraphStyle& SetStartIndent(double value) override;
    double GetEndIndent() const override;
    iParagraphStyle& SetEndIndent(double value) override;
    double GetTextIndent() const override;
    iParagraphStyle& SetTextIndent(double value) override;
    double GetTextIndentChar() const override;
    iParagraphStyle& SetTextIndentChar(double value) override;
    double GetSpaceBefore() const override;
    iParagraphStyle& SetSpaceBefore(double value) override;
    iParagraphStyle& SetSpaceBeforeAuto(bool value) override;
    bool GetSpaceBeforeAuto() const override;
    iParagraphStyle& SetSpaceAfterAuto(bool value) override;
    bool GetSpaceAfterAuto() const override;
    iParagraphStyle& SetSpaceBeforeLines(UInt32 value) override;
    UInt32 GetSpaceBeforeLines() const override;
    iParagraphStyle& SetSpaceAfterLines(UInt32 value) override;
    UInt32 GetSpaceAfterLines() const override;
    UInt32 GetBackground() const override;
    iParagraphStyle& SetBackground(UInt32 value) override;
    Int32 GetOutlineLevel() const override;
    iParagraphStyle& SetOutlineLevel(Int32 value) override;
    double GetSpaceAfter() const override;
    iParagraphStyle& SetSpaceAfter(double value) override;
    Int32 GetLineBreakingRule() const override;
    iParagraphStyle& SetLineBreakingRule(Int32 value) override;
    UInt8 GetJustification() const override;
    iParagraphStyle& SetJustification(UInt8 value) override;
    bool HasBorders() const override;
    const iBoxBorder& GetBorders() const override;
    iParagraphStyle& SetBorders(const iBoxBorder& borders) override;
    double GetDefaultTabStop() const override;
    iParagraphStyle& SetDefaultTabStop(double points) override;
    UInt32 GetSpacesPerTab() const override;
    iParagraphStyle& SetSpacesPerTab(UInt32 value) override;
    UInt8 GetStackingDirection() const override;
    iParagraphStyle& SetStackingDirection(UInt8 value) override;
    double GetLineHeightMultiple() const override;
    iParagraphStyle& SetLineHeightMultiple(double value) override;
    double GetLineHeightExactly() const override;
    iParagraphStyle& SetLineHeightExactly(double points) override;
    double GetLineHeightAtLeast() const override;
    iParagraphStyle& SetLineHeightAtLeast(double points) override;
    Int32 GetLineHeightMode() const override;
    iParagraphStyle& SetLineHeightMode(Int32 mode) override;
    TabStopsView GetTabStops() const override;
    iParagraphStyle& SetTabStops(TabStopsView tabs) override;
    bool GetShouldSkipLineNumbering() const override;
    iParagraphStyle& SetShouldSkipLineNumbering(bool value) override;
    bool GetDisplayRtl() const override;
    iParagraphStyle& SetDisplayRtl(bool value) override;
    bool GetKeepWithNext() const override;
    iParagraphStyle& SetKeepWithNext(bool value) override;
    bool GetKeepLinesTogether() const override;
    iParagraphStyle& SetKeepLinesTogether(bool value) override;
    UInt32 GetOrphanLineLimit() const override;
    iParagraphStyle& SetOrphanLineLimit(UInt32 value) override;
    UInt32 GetWidowLineLimit() const override;
    iParagraphStyle& SetWidowLineLimit(UInt32 value) override;
    bool GetPageBreakBefore() const override;
    iParagraphStyle& SetPageBreakBefore(bool value) override;
    bool GetSuppressAutoHyphens() const override;
    iParagraphStyle& SetSuppressAutoHyphens(bool value) override;
    Tab* AppendTab() override;

    // Copies the properties that other sets here, each then set here.
    void CopySetProperties(const iParagraphStyle& other);
    // Entries for interning: the own text entries, the compact flag word,
    // then the set paragraph entries without nulls, the borders as an object
    // under 81 and the tabs in their hashing form.
    void WriteHashEntries(iTreeSerializer& serializer, UInt32 flags) const;
    // The own (set) text and paragraph entries, without the parents; flag
    // 0x1 writes nulls for absent ones, 0x10 the compact flag word.
    void WriteOwnEntries(iTreeSerializer& serializer, UInt32 flags) const;

protected:
    void WriteOwnTextEntries(iTreeSerializer& serializer, UInt32 flags) const;
    void WriteOwnParagraphEntries(iTreeSerializer& serializer, UInt32 flags, bool hash_form) const;
    // The style whose own value answers for code when it is not set here: a
    // defining parent or the manager's default; null means the own value.
    const iParagraphStyle* SourceOf(UInt32 code) const;
    const iTextStyle* TextSourceOf(UInt32 code) const;
};

class DefaultInheritableParagraphStyle : public InheritableParagraphStyle {
public:
    explicit DefaultInheritableParagraphStyle(iStyleManager* manager);
    iParagraphStyle& CopyFrom(const iParagraphStyle& other) override;
};

}  // namespace kzr::Layout
