#pragma once
// InheritableTextStyle: the form in which a style store keeps text styles.
// It defines some properties itself (its presence mask) and takes every
// other one from its parents or, failing them, from the store's default
// text style. Every getter resolves through the mask; every setter marks its
// group as set here. Once interned in a store it is shared and not changed
// in place.
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/StyleInheritance.h"

namespace kzr::Layout {

class InheritableTextStyle : public InheritableStyle, public SimpleTextStyle {
public:
    explicit InheritableTextStyle(iStyleManager* manager);
    // Takes `source`'s parents (not its primary parent) and sets here every
    // property whose value in `source` differs from what this style then
    // resolves: the least that distinguishes `source`.
    InheritableTextStyle(iStyleManager* manager, const iTextStyle& source);
    ~InheritableTextStyle() override;

    // The whole content of `other`: parents, primary parent, presence mask
    // and stored values (the store's working copy is filled this way).
    void AssignContent(const InheritableTextStyle& other);
    // Equals, for two styles the store made: when both have no parents, one
    // store and one presence mask, every unset property comes from the same
    // default style, so only the set ones are compared.
    bool EqualsStored(const InheritableTextStyle& other) const;

    // iInheritableStyle
    bool IsSetHere(UInt32 code) const override;
    const iTextStyle* AsTextStyle() const override { return this; }
    iTextStyle* AsTextStyle() override { return this; }
    const iParagraphStyle* AsParagraphStyle() const override { return nullptr; }
    iParagraphStyle* AsParagraphStyle() override { return nullptr; }
    UInt32 ApplyOwnFlags(UInt32 word) const override;

    // iTextStyle
    iTextStyle& CopyFrom(const iTextStyle& other) override;
    void WriteProperties(iTreeSerializer& serializer, UInt32 options) const override;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    UInt32 GetHash() const override;
    void AddParentStyle(iTextStyle& parent, int kind, UInt32 index) override;
    void RemoveParentStyle(iTextStyle& parent) override;
    void RemoveParentStyleOfKind(int kind) override;
    void ClearProperty(UInt32 code) override;
    void ClearProperties(UInt64 mask) override;
    iInheritableStyle* AsInheritable() override { return this; }
    const iInheritableStyle* AsInheritable() const override { return this; }

    iBorder* GetTextBorderForWrite() override;
    double GetFontSize() const override;
    InheritableTextStyle& SetFontSize(double points) override;
    const iBorder* GetTextBorder() const override;
    InheritableTextStyle& SetTextBorder(const iBorder& border) override;
    StringRef GetFontFace() const override;
    InheritableTextStyle& SetFontFace(StringRef face) override;
    bool GetBold() const override;
    InheritableTextStyle& SetBold(bool on) override;
    Int32 GetTextClass() const override;
    InheritableTextStyle& SetTextClass(Int32 text_class) override;
    bool GetItalic() const override;
    InheritableTextStyle& SetItalic(bool on) override;
    bool GetAllCaps() const override;
    InheritableTextStyle& SetAllCaps(bool on) override;
    bool GetSmallCaps() const override;
    InheritableTextStyle& SetSmallCaps(bool on) override;
    bool GetSuperScript() const override;
    InheritableTextStyle& SetSuperScript(bool on) override;
    Int32 GetSpacingAdjust() const override;
    InheritableTextStyle& SetSpacingAdjust(Int32 value) override;
    bool GetSubScript() const override;
    InheritableTextStyle& SetSubScript(bool on) override;
    Int32 GetUnderlineStyle() const override;
    InheritableTextStyle& SetUnderlineStyle(Int32 code) override;
    UInt32 GetUnderlineColor() const override;
    InheritableTextStyle& SetUnderlineColor(UInt32 argb) override;
    bool GetStrikeThrough() const override;
    InheritableTextStyle& SetStrikeThrough(bool on) override;
    bool GetDoubleStrikeThrough() const override;
    InheritableTextStyle& SetDoubleStrikeThrough(bool on) override;
    TextColor GetColor() const override;
    InheritableTextStyle& SetColor(TextColor color) override;
    UInt32 GetStrokeColor() const override;
    InheritableTextStyle& SetStrokeColor(UInt32 argb) override;
    Int32 GetStrokeWidth() const override;
    InheritableTextStyle& SetStrokeWidth(Int32 width) override;
    UInt8 GetFlowDirection() const override;
    InheritableTextStyle& SetFlowDirection(UInt8 code) override;
    bool GetKerning() const override;
    InheritableTextStyle& SetKerning(bool on) override;
    bool GetStandardLigatures() const override;
    InheritableTextStyle& SetStandardLigatures(bool on) override;
    bool GetContextualLigatures() const override;
    InheritableTextStyle& SetContextualLigatures(bool on) override;
    bool GetContextualAlternates() const override;
    InheritableTextStyle& SetContextualAlternates(bool on) override;
    bool GetHistoricalLigatures() const override;
    InheritableTextStyle& SetHistoricalLigatures(bool on) override;
    bool GetDiscretionaryLigatures() const override;
    InheritableTextStyle& SetDiscretionaryLigatures(bool on) override;
    bool GetRightToLeft() const override;
    InheritableTextStyle& SetRightToLeft(bool on) override;
    UInt32 GetTextBackgroundColor() const override;
    InheritableTextStyle& SetTextBackgroundColor(UInt32 argb) override;
    UInt32 GetFlags() const override;
    double GetXScaling() const override;
    InheritableTextStyle& SetXScaling(double factor) override;
    double GetVerticalPositionAdjustment() const override;
    InheritableTextStyle& SetVerticalPositionAdjustment(double points) override;
    StringRef GetLocale() const override;
    InheritableTextStyle& SetLocale(StringRef locale) override;

    // Presence 0 and no parents: everything is inherited from the default
    // style again; the stored values stay.
    void Reset() override;

    // The own properties under their ids (nulls for absent ones with
    // StyleWrite::kAll; the flag word alone with kCompactFlags), without the
    // parents. The paragraph styles write their text part this way.
    void WriteOwnProperties(iTreeSerializer& serializer, UInt32 options) const;

protected:
    // The style that answers `code` when it is not set here: a defining
    // parent or the default text style; null means this style's own value.
    const iTextStyle* SourceOf(UInt32 code) const;
};

}  // namespace kzr::Layout
