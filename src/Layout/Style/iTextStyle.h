#pragma once
// The character attributes of a run of text. Every text style (the plain
// value, the inheriting one a style store keeps, the store's small handles,
// and the text part of every paragraph style) answers this interface; the
// operations marked "shared" are implemented here once in terms of the
// virtual accessors, so they hold for every kind.
//
// Units: the font size and the vertical position adjustment pass as points
// and are kept as int32 counts of 1/40 point (rounded to nearest, ties to
// even, saturated at the int32 range; NaN keeps 0). Colours are 0xAARRGGBB.
// Strings pass as views that stay valid until the style changes.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/iDrawableBox.h"

namespace kzr::Layout {

class iBorder;
class iTreeSerializer;
class iInheritableStyle;
class iParagraphStyle;

struct TextColor {
    UInt32 argb = 0xFF000000u;
    bool is_auto = true;

    friend bool operator==(const TextColor& a, const TextColor& b) {
        return a.argb == b.argb && a.is_auto == b.is_auto;
    }
    friend bool operator!=(const TextColor& a, const TextColor& b) { return !(a == b); }
};

// Bits of the flag word (GetFlags).
namespace TextFlags {
constexpr UInt32 kBold = 0x1;
constexpr UInt32 kItalic = 0x2;
constexpr UInt32 kDoubleStrikeThrough = 0x4;
constexpr UInt32 kStrikeThrough = 0x8;
constexpr UInt32 kAllCaps = 0x10;
constexpr UInt32 kSmallCaps = 0x20;
constexpr UInt32 kSuperScript = 0x40;
constexpr UInt32 kSubScript = 0x80;
constexpr UInt32 kStandardLigatures = 0x100;
constexpr UInt32 kKerning = 0x200;
constexpr UInt32 kHistoricalLigatures = 0x400;
constexpr UInt32 kContextualLigatures = 0x800;
constexpr UInt32 kDiscretionaryLigatures = 0x1000;
constexpr UInt32 kContextualAlternates = 0x2000;
constexpr UInt32 kFlowDown = 0x4000;   // direction 3
constexpr UInt32 kFlowUp = 0x8000;     // direction 1
constexpr UInt32 kFlowLeft = 0x10000;  // direction 0
constexpr UInt32 kFlowMask = 0x1C000;
constexpr UInt32 kRightToLeft = 0x20000;
constexpr UInt32 kUsePreciseAscender = 0x40000;
constexpr UInt32 kUsePreciseDescender = 0x80000;
}  // namespace TextFlags

// Presence codes of the text properties: bit n of an inheriting style's
// presence mask says the group n is set in that style itself.
namespace TextCode {
constexpr UInt32 kBold = 0;
constexpr UInt32 kCaps = 1;  // all capitals, small capitals
constexpr UInt32 kColor = 2;
constexpr UInt32 kContextualAlternates = 3;
constexpr UInt32 kFlowDirection = 4;
constexpr UInt32 kFontFace = 5;
constexpr UInt32 kItalic = 6;
constexpr UInt32 kKerning = 7;
constexpr UInt32 kLigatures = 8;  // standard, contextual, historical, discretionary
constexpr UInt32 kFontSize = 9;
constexpr UInt32 kRightToLeft = 10;
constexpr UInt32 kSpacingAdjust = 11;
constexpr UInt32 kStrikeThrough = 12;  // single and double
constexpr UInt32 kStrokeColor = 13;
constexpr UInt32 kStrokeWidth = 14;
constexpr UInt32 kScript = 15;  // superscript, subscript
constexpr UInt32 kTextBackgroundColor = 16;
constexpr UInt32 kTextBorder = 17;
constexpr UInt32 kUnderlineColor = 18;
constexpr UInt32 kUnderlineStyle = 19;
constexpr UInt32 kVerticalPosition = 20;
constexpr UInt32 kXScaling = 21;
constexpr UInt32 kLocale = 22;
constexpr UInt32 kTextClass = 23;
constexpr UInt32 kCount = 24;
// The codes whose properties live in the flag word.
constexpr UInt64 kFlagCodes = 0x95DB;
// Every text code.
constexpr UInt64 kAllCodes = 0xFFFFFF;
}  // namespace TextCode

// The value GetPropertySetMask answers for every text and paragraph style.
constexpr UInt32 kTextPropertySetMask = 0x3FFFFF;

// Option bits of WriteProperties.
namespace StyleWrite {
constexpr UInt32 kAll = 0x1;          // absent properties as nulls
constexpr UInt32 kCompactFlags = 0x10;  // one flag word (hashing)
}  // namespace StyleWrite

class iTextStyle : public iDrawableBox, public iSettableProperties {
public:
    ~iTextStyle() override = default;

    // Shared: paints the text background (a default box border with the
    // background colour); the text border is not drawn here.
    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override;

    // Shared: equality used to share equal styles (values, locale, name,
    // set mask, presence masks and parent lists).
    virtual bool Equals(const iTextStyle& other) const;
    // Shared: equality of the property values only.
    virtual bool SameValues(const iTextStyle& other) const;
    // The border for writing (an inheriting style marks it as set here).
    virtual iBorder* GetTextBorderForWrite() = 0;
    // Shared: every property from `other` through this style's setters; the
    // name is not copied. A source with an empty face fails after the size
    // and the border were copied.
    virtual iTextStyle& CopyFrom(const iTextStyle& other);
    // Shared: the style's properties. The plain form writes named keys;
    // the inheriting kinds write property ids, their parents first, with
    // StyleWrite options.
    virtual void WriteProperties(iTreeSerializer& serializer, UInt32 options) const;

    // Shared: ids 21 to 58 but 35 to 40; an empty value forgets the
    // property in an inheriting style.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    // Shared: id 50 gives the border for writing.
    iSettableProperties* GetPropertyTarget(UInt16 id) override;

    // Shared: the identity hash; equal styles hash equally.
    virtual UInt32 GetHash() const;

    // Shared: nothing; the inheriting kinds keep parents.
    virtual void AddParentStyle(iTextStyle& parent, int kind, UInt32 index);
    virtual void RemoveParentStyle(iTextStyle& parent);
    virtual void RemoveParentStyleOfKind(int kind);

    virtual StringRef GetName() const = 0;
    virtual iTextStyle& SetName(StringRef name) = 0;
    virtual double GetFontSize() const = 0;
    virtual iTextStyle& SetFontSize(double points) = 0;
    // May be null for kinds without a border; never for the plain style.
    virtual const iBorder* GetTextBorder() const = 0;
    virtual iTextStyle& SetTextBorder(const iBorder& border) = 0;
    virtual StringRef GetFontFace() const = 0;
    // An empty face fails (LayoutAssertException) and changes nothing.
    virtual iTextStyle& SetFontFace(StringRef face) = 0;
    virtual bool GetBold() const = 0;
    virtual iTextStyle& SetBold(bool on) = 0;
    virtual Int32 GetTextClass() const = 0;
    virtual iTextStyle& SetTextClass(Int32 text_class) = 0;
    // Whether the group `code` is set in this style itself.
    virtual bool IsSetHere(UInt32 code) const = 0;
    // Shared: nothing; an inheriting style inherits the group again.
    virtual void ClearProperty(UInt32 code);
    virtual void ClearProperties(UInt64 mask);
    virtual bool GetItalic() const = 0;
    virtual iTextStyle& SetItalic(bool on) = 0;
    virtual bool GetAllCaps() const = 0;
    virtual iTextStyle& SetAllCaps(bool on) = 0;
    virtual bool GetSmallCaps() const = 0;
    virtual iTextStyle& SetSmallCaps(bool on) = 0;
    virtual bool GetSuperScript() const = 0;
    virtual iTextStyle& SetSuperScript(bool on) = 0;
    virtual Int32 GetSpacingAdjust() const = 0;
    virtual iTextStyle& SetSpacingAdjust(Int32 value) = 0;
    virtual bool GetSubScript() const = 0;
    virtual iTextStyle& SetSubScript(bool on) = 0;
    virtual Int32 GetUnderlineStyle() const = 0;
    virtual iTextStyle& SetUnderlineStyle(Int32 code) = 0;
    virtual UInt32 GetUnderlineColor() const = 0;
    virtual iTextStyle& SetUnderlineColor(UInt32 argb) = 0;
    // Single and double strike-through exclude each other.
    virtual bool GetStrikeThrough() const = 0;
    virtual iTextStyle& SetStrikeThrough(bool on) = 0;
    virtual bool GetDoubleStrikeThrough() const = 0;
    virtual iTextStyle& SetDoubleStrikeThrough(bool on) = 0;
    virtual TextColor GetColor() const = 0;
    virtual iTextStyle& SetColor(TextColor color) = 0;
    virtual UInt32 GetStrokeColor() const = 0;
    virtual iTextStyle& SetStrokeColor(UInt32 argb) = 0;
    virtual Int32 GetStrokeWidth() const = 0;
    virtual iTextStyle& SetStrokeWidth(Int32 width) = 0;
    // 0 left, 1 up, 2 right, 3 down; any other code is 2.
    virtual UInt8 GetFlowDirection() const = 0;
    virtual iTextStyle& SetFlowDirection(UInt8 code) = 0;
    virtual bool GetKerning() const = 0;
    virtual iTextStyle& SetKerning(bool on) = 0;
    virtual bool GetStandardLigatures() const = 0;
    virtual iTextStyle& SetStandardLigatures(bool on) = 0;
    virtual bool GetContextualLigatures() const = 0;
    virtual iTextStyle& SetContextualLigatures(bool on) = 0;
    virtual bool GetContextualAlternates() const = 0;
    virtual iTextStyle& SetContextualAlternates(bool on) = 0;
    virtual bool GetHistoricalLigatures() const = 0;
    virtual iTextStyle& SetHistoricalLigatures(bool on) = 0;
    virtual bool GetDiscretionaryLigatures() const = 0;
    virtual iTextStyle& SetDiscretionaryLigatures(bool on) = 0;
    virtual bool GetRightToLeft() const = 0;
    virtual iTextStyle& SetRightToLeft(bool on) = 0;
    virtual UInt32 GetTextBackgroundColor() const = 0;
    virtual iTextStyle& SetTextBackgroundColor(UInt32 argb) = 0;
    virtual iTextStyle& SetUsePreciseAscender(bool on) = 0;
    virtual bool GetUsePreciseAscender() const = 0;
    virtual iTextStyle& SetUsePreciseDescender(bool on) = 0;
    virtual bool GetUsePreciseDescender() const = 0;
    virtual UInt32 GetFlags() const = 0;
    virtual double GetXScaling() const = 0;
    virtual iTextStyle& SetXScaling(double factor) = 0;
    virtual double GetVerticalPositionAdjustment() const = 0;
    virtual iTextStyle& SetVerticalPositionAdjustment(double points) = 0;
    virtual StringRef GetLocale() const = 0;
    virtual iTextStyle& SetLocale(StringRef locale) = 0;

    // Shared: null; the inheriting kinds give their inheritance view.
    virtual iInheritableStyle* AsInheritable();
    virtual const iInheritableStyle* AsInheritable() const;
    // Shared: null; paragraph styles give their paragraph view.
    virtual iParagraphStyle* AsParagraphStyle();
    virtual const iParagraphStyle* AsParagraphStyle() const;
    // Shared: kTextPropertySetMask.
    virtual UInt32 GetPropertySetMask() const;

protected:
    iTextStyle() = default;
    iTextStyle(const iTextStyle&) = default;
    iTextStyle& operator=(const iTextStyle&) = default;

    // Equals and SameValues (this class's, not an override) over the
    // properties whose presence code is in `codes`, and the flag word when
    // `flag_word` is set; name, set mask, presence masks and parents are
    // always compared. For styles known to agree on every other property.
    bool EqualsIn(const iTextStyle& other, UInt64 codes, bool flag_word) const;
    bool SameValuesIn(const iTextStyle& other, UInt64 codes, bool flag_word) const;
};

// The text background colour has alpha, or a text border has a colour with
// alpha.
bool HasTextBackground(const iTextStyle& style);

// CSS keyword properties: "italic"/"oblique" and "bold" switch on, anything
// else off (byte-wise, case-sensitive).
void ApplyCssFontStyle(iTextStyle& style, StringRef value);
void ApplyCssFontWeight(iTextStyle& style, StringRef value);

}  // namespace kzr::Layout
