#pragma once
// FrugalTextStyle: the text style a style store hands out. It holds no
// values: it points at an InheritableTextStyle shared with every other
// frugal style of equal content. Reads go straight to the shared style;
// every change first makes this style its store's edit target (a private
// working copy, folded back into the store's table when another text style
// changes). Made only by the store, in its slabs; lives as long as the store.
#include <memory>

#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/InheritableTextStyle.h"
#include "Layout/Style/StoredStyleHash.h"

namespace kzr::Layout {

class FrugalTextStyle : public iTextStyle, public iInheritableStyle {
public:
    FrugalTextStyle(FrugalStyleManager* manager, std::shared_ptr<InheritableTextStyle> shared);
    FrugalTextStyle(const FrugalTextStyle&) = delete;
    FrugalTextStyle& operator=(const FrugalTextStyle&) = delete;
    ~FrugalTextStyle() override;

    // The store's side.
    const std::shared_ptr<InheritableTextStyle>& Shared() const { return m_shared; }
    void Repoint(std::shared_ptr<InheritableTextStyle> shared) { m_shared = std::move(shared); }
    FrugalStyleManager* GetManager() const { return m_manager; }
    // The index of this style's handles in its store; none for the store's template.
    UInt32 GetStoreIndex() const { return m_store_index; }
    void SetStoreIndex(UInt32 index) { m_store_index = index; }

    // iTextStyle: reading
    bool Equals(const iTextStyle& other) const override;
    bool SameValues(const iTextStyle& other) const override;
    void WriteProperties(iTreeSerializer& serializer, UInt32 options) const override;
    UInt32 GetHash() const override;
    StringRef GetName() const override;
    double GetFontSize() const override;
    const iBorder* GetTextBorder() const override;
    StringRef GetFontFace() const override;
    bool GetBold() const override;
    Int32 GetTextClass() const override;
    bool IsSetHere(UInt32 code) const override;
    bool GetItalic() const override;
    bool GetAllCaps() const override;
    bool GetSmallCaps() const override;
    bool GetSuperScript() const override;
    Int32 GetSpacingAdjust() const override;
    bool GetSubScript() const override;
    Int32 GetUnderlineStyle() const override;
    UInt32 GetUnderlineColor() const override;
    bool GetStrikeThrough() const override;
    bool GetDoubleStrikeThrough() const override;
    TextColor GetColor() const override;
    UInt32 GetStrokeColor() const override;
    Int32 GetStrokeWidth() const override;
    UInt8 GetFlowDirection() const override;
    bool GetKerning() const override;
    bool GetStandardLigatures() const override;
    bool GetContextualLigatures() const override;
    bool GetContextualAlternates() const override;
    bool GetHistoricalLigatures() const override;
    bool GetDiscretionaryLigatures() const override;
    bool GetRightToLeft() const override;
    UInt32 GetTextBackgroundColor() const override;
    bool GetUsePreciseAscender() const override;
    bool GetUsePreciseDescender() const override;
    UInt32 GetFlags() const override;
    double GetXScaling() const override;
    double GetVerticalPositionAdjustment() const override;
    StringRef GetLocale() const override;
    iInheritableStyle* AsInheritable() override { return this; }
    const iInheritableStyle* AsInheritable() const override { return this; }

    // iTextStyle: changing (each prepares the write first)
    iBorder* GetTextBorderForWrite() override;
    iTextStyle& CopyFrom(const iTextStyle& other) override;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    bool EndProperties() override;
    void AddParentStyle(iTextStyle& parent, int kind, UInt32 index) override;
    void RemoveParentStyle(iTextStyle& parent) override;
    void RemoveParentStyleOfKind(int kind) override;
    FrugalTextStyle& SetName(StringRef name) override;
    FrugalTextStyle& SetFontSize(double points) override;
    FrugalTextStyle& SetTextBorder(const iBorder& border) override;
    FrugalTextStyle& SetFontFace(StringRef face) override;
    FrugalTextStyle& SetBold(bool on) override;
    FrugalTextStyle& SetTextClass(Int32 text_class) override;
    void ClearProperty(UInt32 code) override;
    void ClearProperties(UInt64 mask) override;
    FrugalTextStyle& SetItalic(bool on) override;
    FrugalTextStyle& SetAllCaps(bool on) override;
    FrugalTextStyle& SetSmallCaps(bool on) override;
    FrugalTextStyle& SetSuperScript(bool on) override;
    FrugalTextStyle& SetSpacingAdjust(Int32 value) override;
    FrugalTextStyle& SetSubScript(bool on) override;
    FrugalTextStyle& SetUnderlineStyle(Int32 code) override;
    FrugalTextStyle& SetUnderlineColor(UInt32 argb) override;
    FrugalTextStyle& SetStrikeThrough(bool on) override;
    FrugalTextStyle& SetDoubleStrikeThrough(bool on) override;
    FrugalTextStyle& SetColor(TextColor color) override;
    FrugalTextStyle& SetStrokeColor(UInt32 argb) override;
    FrugalTextStyle& SetStrokeWidth(Int32 width) override;
    FrugalTextStyle& SetFlowDirection(UInt8 code) override;
    FrugalTextStyle& SetKerning(bool on) override;
    FrugalTextStyle& SetStandardLigatures(bool on) override;
    FrugalTextStyle& SetContextualLigatures(bool on) override;
    FrugalTextStyle& SetContextualAlternates(bool on) override;
    FrugalTextStyle& SetHistoricalLigatures(bool on) override;
    FrugalTextStyle& SetDiscretionaryLigatures(bool on) override;
    FrugalTextStyle& SetRightToLeft(bool on) override;
    FrugalTextStyle& SetTextBackgroundColor(UInt32 argb) override;
    FrugalTextStyle& SetUsePreciseAscender(bool on) override;
    FrugalTextStyle& SetUsePreciseDescender(bool on) override;
    FrugalTextStyle& SetXScaling(double factor) override;
    FrugalTextStyle& SetVerticalPositionAdjustment(double points) override;
    FrugalTextStyle& SetLocale(StringRef locale) override;

    // iInheritableStyle: reading forwards, changing prepares the write
    const iInheritableStyle* FindDefiningStyle(UInt32 code) const override;
    ParentList GetParents() const override;
    iInheritableStyle* GetParent(int kind) const override;
    StringRef GetParentName() const override;
    iStyleManager* GetStyleManager() const override;
    const iTextStyle* AsTextStyle() const override;
    iTextStyle* AsTextStyle() override;
    const iParagraphStyle* AsParagraphStyle() const override { return nullptr; }
    iParagraphStyle* AsParagraphStyle() override { return nullptr; }
    UInt32 MergeFlags(UInt32 word) const override;
    void AddParent(iInheritableStyle& parent, int kind, UInt32 index) override;
    void RemoveParent(iInheritableStyle& parent) override;
    void RemoveParentOfKind(int kind) override;
    UInt64 GetPresenceMask(bool deep) const override;
    UInt32 ApplyOwnFlags(UInt32 word) const override;

private:
    // Makes this style the edit target; m_shared is then private.
    InheritableTextStyle& Edit();

    FrugalStyleManager* m_manager;
    std::shared_ptr<InheritableTextStyle> m_shared;
    UInt32 m_store_index = 0xFFFFFFFFu;
};

// The text half's access to frugal and stored text styles.
inline const std::shared_ptr<InheritableTextStyle>& StoredStyleOf(const FrugalTextStyle& style) {
    return style.Shared();
}
inline void RepointStyle(FrugalTextStyle& style, std::shared_ptr<InheritableTextStyle> stored) {
    style.Repoint(std::move(stored));
}
inline UInt32 StoredStyleHash(const InheritableTextStyle& style) { return StoreHashOf(style); }
inline void AssignStoredStyle(InheritableTextStyle& to, const InheritableTextStyle& from) { to.AssignContent(from); }
inline bool StoredStylesEqual(const InheritableTextStyle& stored, const InheritableTextStyle& style) {
    return stored.EqualsStored(style);
}

// Walks the distinct stored text styles of a store that some style uses.
class FrugalTextStyleIterator : public iStyleManager::iStyleIterator<iTextStyle> {
public:
    using Entries = std::vector<std::shared_ptr<InheritableTextStyle>>;
    // A snapshot of the store's table taken when the iterator is made.
    explicit FrugalTextStyleIterator(Entries entries);
    void Next() override;
    iTextStyle* Current() const override;
    bool IsValid() const override;

private:
    void SkipUnused();

    Entries m_entries;
    std::size_t m_current = 0;
};

}  // namespace kzr::Layout
