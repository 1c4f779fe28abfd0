/*
 * Implements the operations that text styles share, working through the virtual getters and
 * setters so that one body serves plain and inheriting styles. Comparison is split in two:
 * SameValuesIn covers the property values, TextStyleSameRest the locale, name, masks and parents,
 * and equality needs both. SetProperty turns a property id and a loosely typed value into a setter
 * call, or into ClearProperty when the value is empty. The parent and clearing hooks do nothing
 * here, so an inheriting kind has to override them.
 */
#include "Layout/Style/iTextStyle.h"

#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/StyleInheritance.h"

namespace kzr::Layout {

namespace {

// Two missing borders are equal through the pointer test; a missing border never equals a present
// one, whatever the present one holds.
bool TextStyleSameBorders(const iBorder* a, const iBorder* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->SameValues(*b);
}

bool TextStyleSameParents(const iInheritableStyle& a, const iInheritableStyle& b) {
    const iInheritableStyle::ParentList pa = a.GetParents();
    const iInheritableStyle::ParentList pb = b.GetParents();
    if (pa.count != pb.count) return false;
    for (UInt32 i = 0; i < pa.count; ++i) {
        if (pa.data[i] != pb.data[i]) return false;
    }
    return true;
}

// What Equals adds to the values: the locale (when its code is in `codes`),
// name, set mask, presence masks and parents.
// The checks that need no walk up the parents come first: styles that share
// a hash differ mostly by their parents.
bool TextStyleSameRest(const iTextStyle& a, const iTextStyle& b, UInt64 codes) {
    if (a.GetName() != b.GetName()) return false;
    if (a.GetPropertySetMask() != b.GetPropertySetMask()) return false;
    const iInheritableStyle* va = a.AsInheritable();
    const iInheritableStyle* vb = b.AsInheritable();
    // A style with an inheritance view never equals one without. When both lack it, the two null
    // pointers match and the check goes on to the locale.
    if (!va || !vb) {
        if (va != vb) return false;
    } else if (va->GetPresenceMask(false) != vb->GetPresenceMask(false) || !TextStyleSameParents(*va, *vb)) {
        return false;
    }
    // Brings the locale's bit, 22, down to bit 0; when it is clear, the caller vouches that the
    // locales agree.
    return !((codes >> TextCode::kLocale) & 1) || a.GetLocale() == b.GetLocale();
}

// Goes by way of Int64 because a colour with full alpha is above the Int32 range: 0xFF000000 is
// 4278190080. A negative number wraps, so -1 gives 0xFFFFFFFF.
UInt32 TextStyleLow32(const PropertyValue& value) {
    return static_cast<UInt32>(static_cast<UInt64>(value.AsInt64()));
}

}  // namespace

void iTextStyle::Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const {
    SimpleBoxBorder background;
    background.SetBackground(GetTextBackgroundColor());
    background.Draw(area, over, under);
}

bool iTextStyle::SameValues(const iTextStyle& other) const { return SameValuesIn(other, TextCode::kAllCodes, true); }

// Bit n of codes selects the property with presence code n. The codes in TextCode::kFlagCodes have
// no test of their own here: a caller that cares about bold, caps or ligatures must pass
// flag_word. The locale is not looked at either, so SameValues can hold for styles that differ in
// locale.
bool iTextStyle::SameValuesIn(const iTextStyle& other, UInt64 codes, bool flag_word) const {
    if (this == &other) return true;
    auto in = [codes](UInt32 code) { return ((codes >> code) & 1) != 0; };
    if (in(TextCode::kFontSize) && GetFontSize() != other.GetFontSize()) return false;
    if (in(TextCode::kTextBorder) && !TextStyleSameBorders(GetTextBorder(), other.GetTextBorder())) return false;
    if (in(TextCode::kFontFace) && GetFontFace() != other.GetFontFace()) return false;
    if (in(TextCode::kSpacingAdjust) && GetSpacingAdjust() != other.GetSpacingAdjust()) return false;
    if (in(TextCode::kColor)) {
        const TextColor a = GetColor();
        const TextColor b = other.GetColor();
        // Two automatic colours match whatever their argb. Otherwise argb alone decides, so
        // automatic black equals a fixed 0xFF000000, unlike TextColor's operator==, which also
        // compares is_auto.
        if (!(a.is_auto && b.is_auto) && a.argb != b.argb) return false;
    }
    if (in(TextCode::kStrokeColor) && GetStrokeColor() != other.GetStrokeColor()) return false;
    if (in(TextCode::kStrokeWidth) && GetStrokeWidth() != other.GetStrokeWidth()) return false;
    if (in(TextCode::kTextBackgroundColor) && GetTextBackgroundColor() != other.GetTextBackgroundColor()) return false;
    if (in(TextCode::kXScaling) && GetXScaling() != other.GetXScaling()) return false;
    if (in(TextCode::kUnderlineStyle) && GetUnderlineStyle() != other.GetUnderlineStyle()) return false;
    if (in(TextCode::kUnderlineColor) && GetUnderlineColor() != other.GetUnderlineColor()) return false;
    if (flag_word && GetFlags() != other.GetFlags()) return false;
    if (in(TextCode::kTextClass) && GetTextClass() != other.GetTextClass()) return false;
    return !in(TextCode::kVerticalPosition) || GetVerticalPositionAdjustment() == other.GetVerticalPositionAdjustment();
}

bool iTextStyle::Equals(const iTextStyle& other) const {
    // SameValues is virtual, so an override in a derived style takes part here; EqualsIn calls
    // SameValuesIn directly and bypasses such an override.
    return TextStyleSameRest(*this, other, TextCode::kAllCodes) && SameValues(other);
}

bool iTextStyle::EqualsIn(const iTextStyle& other, UInt64 codes, bool flag_word) const {
    return TextStyleSameRest(*this, other, codes) && SameValuesIn(other, codes, flag_word);
}

// Reads values through the getters of other and writes them through this style's setters, so a
// value that other merely inherits is set here explicitly. Name and parents are left alone.
iTextStyle& iTextStyle::CopyFrom(const iTextStyle& other) {
    if (this == &other) return *this;
    // An empty face would fail half-way; refuse before anything changes.
    const StringRef face = other.GetFontFace();
    // This call is made for its failure: SetFontFace throws on an empty face, and the size and
    // border setters have not run yet.
    if (face.empty()) SetFontFace(face);
    SetFontSize(other.GetFontSize());
    // A source without a border leaves this style's border as it was instead of removing it.
    if (const iBorder* border = other.GetTextBorder()) SetTextBorder(*border);
    SetFontFace(face);
    SetBold(other.GetBold());
    SetTextClass(other.GetTextClass());
    SetItalic(other.GetItalic());
    SetAllCaps(other.GetAllCaps());
    SetSmallCaps(other.GetSmallCaps());
    SetSuperScript(other.GetSuperScript());
    SetSpacingAdjust(other.GetSpacingAdjust());
    SetSubScript(other.GetSubScript());
    SetUnderlineStyle(other.GetUnderlineStyle());
    SetUnderlineColor(other.GetUnderlineColor());
    SetStrikeThrough(other.GetStrikeThrough());
    SetDoubleStrikeThrough(other.GetDoubleStrikeThrough());
    SetColor(other.GetColor());
    SetStrokeColor(other.GetStrokeColor());
    SetStrokeWidth(other.GetStrokeWidth());
    SetFlowDirection(other.GetFlowDirection());
    SetKerning(other.GetKerning());
    SetStandardLigatures(other.GetStandardLigatures());
    SetContextualLigatures(other.GetContextualLigatures());
    SetContextualAlternates(other.GetContextualAlternates());
    SetHistoricalLigatures(other.GetHistoricalLigatures());
    SetDiscretionaryLigatures(other.GetDiscretionaryLigatures());
    SetRightToLeft(other.GetRightToLeft());
    SetTextBackgroundColor(other.GetTextBackgroundColor());
    SetUsePreciseAscender(other.GetUsePreciseAscender());
    SetUsePreciseDescender(other.GetUsePreciseDescender());
    SetXScaling(other.GetXScaling());
    SetLocale(other.GetLocale());
    SetVerticalPositionAdjustment(other.GetVerticalPositionAdjustment());
    return *this;
}

// Font size, family, spacing adjustment and locale are written each time, a border whenever there
// is one, and the rest only when it differs from its default. A reader has to supply those
// defaults, such as flow direction 2 and scaling 1.0.
void iTextStyle::WriteProperties(iTreeSerializer& out, UInt32 /*options*/) const {
    out.PutDoubleAtIndex(Prop::FontSize, GetFontSize());
    if (const iBorder* border = GetTextBorder()) {
        out.StartObject("TextBorder");
        border->WriteProperties(out, 0);
        out.EndObject();
    }
    out.PutString("Family", GetFontFace());
    if (GetFlowDirection() != 2) out.PutInt32("FlowDirection", GetFlowDirection());
    if (GetBold()) out.PutBool("Bold", true);
    if (GetTextClass() != 0) out.PutInt32("TextClass", GetTextClass());
    if (GetItalic()) out.PutBool("Italic", true);
    if (GetAllCaps()) out.PutBool("AllCaps", true);
    if (GetSmallCaps()) out.PutBool("SmallCaps", true);
    if (GetSuperScript()) out.PutBool("SuperScript", true);
    out.PutInt32("SpacingAdjust", GetSpacingAdjust());
    if (GetSubScript()) out.PutBool("SubScript", true);
    if (GetUnderlineStyle() != 0) out.PutInt32("UnderlineStyle", GetUnderlineStyle());
    if (GetUnderlineColor() != 0) out.PutUInt32("UnderlineColor", GetUnderlineColor());
    if (GetStrikeThrough()) out.PutBool("StrikeThrough", true);
    if (GetDoubleStrikeThrough()) out.PutBool("DoubleStrikeThrough", true);
    const TextColor color = GetColor();
    // Opaque black is left out whether automatic or fixed, in line with SameValuesIn, which treats
    // the two as equal. The string "auto" is thus written only for an automatic colour with
    // another argb.
    if (color.argb != 0xFF000000u) {
        if (color.is_auto) {
            out.PutString("Color", "auto");
        } else {
            out.PutUInt32("Color", color.argb);
        }
    }
    // Only the alpha byte is tested, so 0x00FF0000, a fully transparent red, is left out, while an
    // underline colour of the same value is written.
    if ((GetStrokeColor() >> 24) != 0) out.PutUInt32("StrokeColor", GetStrokeColor());
    if (GetStrokeWidth() > 0) out.PutInt32("StrokeWidth", GetStrokeWidth());
    if (GetKerning()) out.PutBool("Kerning", true);
    if (GetStandardLigatures()) out.PutBool("StandardLigatures", true);
    if (GetContextualLigatures()) out.PutBool("ContextualLigatures", true);
    if (GetContextualAlternates()) out.PutBool("ContextualAlternates", true);
    if (GetHistoricalLigatures()) out.PutBool("HistoricalLigatures", true);
    if (GetDiscretionaryLigatures()) out.PutBool("DiscretionaryLigatures", true);
    if (GetRightToLeft()) out.PutBool("RightToLeft", true);
    if ((GetTextBackgroundColor() >> 24) != 0) out.PutUInt32("TextBackgroundColor", GetTextBackgroundColor());
    if (GetUsePreciseAscender()) out.PutBool("UsePreciseAscender", true);
    if (GetUsePreciseDescender()) out.PutBool("UsePreciseDescender", true);
    if (GetXScaling() != 1.0) out.PutDouble("XScaling", GetXScaling());
    out.PutString("Locale", GetLocale());
    if (GetVerticalPositionAdjustment() != 0) {
        out.PutDouble("VerticalPositionAdjustment", GetVerticalPositionAdjustment());
    }
}

bool iTextStyle::SetProperty(UInt16 id, const PropertyValue& value, Int32 /*index*/) {
    // This test also keeps id - Prop::AllCaps inside kCodes. The rows there must stay in id order,
    // with six fillers for the gap: id 50 reads row 29, kTextBorder.
    if (id < Prop::AllCaps || id > Prop::Kerning || (id >= Prop::Size && id <= Prop::InnerPadding)) {
        return false;
    }
    // The presence code an empty value clears; UsePrecise* have none.
    static constexpr UInt32 kNoCode = 0xFFFFFFFFu;
    static constexpr UInt32 kCodes[] = {
        TextCode::kCaps,            // 21 AllCaps
        TextCode::kBold,            // 22
        TextCode::kColor,           // 23
        TextCode::kContextualAlternates,  // 24
        TextCode::kLigatures,       // 25 contextual
        TextCode::kLigatures,       // 26 discretionary
        TextCode::kStrikeThrough,   // 27 double
        TextCode::kFontFace,        // 28
        TextCode::kFlowDirection,   // 29
        TextCode::kLigatures,       // 30 historical
        TextCode::kItalic,          // 31
        TextCode::kLocale,          // 32
        TextCode::kRightToLeft,     // 33
        TextCode::kFontSize,        // 34
        kNoCode, kNoCode, kNoCode, kNoCode, kNoCode, kNoCode,  // 35-40 not taken
        TextCode::kCaps,            // 41 small capitals
        TextCode::kSpacingAdjust,   // 42
        TextCode::kLigatures,       // 43 standard
        TextCode::kStrikeThrough,   // 44
        TextCode::kStrokeColor,     // 45
        TextCode::kStrokeWidth,     // 46
        TextCode::kScript,          // 47 subscript
        TextCode::kScript,          // 48 superscript
        TextCode::kTextBackgroundColor,  // 49
        TextCode::kTextBorder,      // 50
        TextCode::kTextClass,       // 51
        TextCode::kUnderlineColor,  // 52
        TextCode::kUnderlineStyle,  // 53
        kNoCode,                    // 54 UsePreciseAscender
        kNoCode,                    // 55 UsePreciseDescender
        TextCode::kVerticalPosition,  // 56
        TextCode::kXScaling,        // 57
        TextCode::kKerning,         // 58
    };
    if (value.GetKind() == PropertyValue::eEmpty) {
        // Clearing works on whole groups: an empty value for SmallCaps clears kCaps and with it
        // AllCaps. Where ClearProperty does nothing, the old value stays, and the id still counts
        // as taken.
        const UInt32 code = kCodes[id - Prop::AllCaps];
        if (code != kNoCode) ClearProperty(code);
        return true;
    }
    const bool on = value.AsBool();
    switch (id) {
        case Prop::AllCaps: SetAllCaps(on); break;
        case Prop::Bold: SetBold(on); break;
        case Prop::Color:
            // The string "auto" must match exactly. A number gives a fixed colour; another string
            // or kind gives 0, which is fully transparent.
            if (value.GetKind() == PropertyValue::eString && value.AsString() == StringRef("auto")) {
                SetColor(TextColor{0xFF000000u, true});
            } else {
                SetColor(TextColor{value.GetKind() == PropertyValue::eNumber ? TextStyleLow32(value) : 0u, false});
            }
            break;
        case Prop::ContextualAlternatives: SetContextualAlternates(on); break;
        case Prop::ContextualLigatures: SetContextualLigatures(on); break;
        case Prop::DiscretionaryLigatures: SetDiscretionaryLigatures(on); break;
        case Prop::DoubleStrikethrough: SetDoubleStrikeThrough(on); break;
        case Prop::FontFamily: SetFontFace(value.AsString()); break;
        // The number is cut to its low byte before the setter sees it: 257 becomes 1, up, while
        // 260 becomes 4, which counts as 2.
        case Prop::FlowDirection: SetFlowDirection(static_cast<UInt8>(TextStyleLow32(value))); break;
        case Prop::HistoricalLigatures: SetHistoricalLigatures(on); break;
        case Prop::Italic: SetItalic(on); break;
        case Prop::Locale: SetLocale(value.AsString()); break;
        case Prop::RightToLeft: SetRightToLeft(on); break;
        case Prop::FontSize: SetFontSize(value.AsNumber()); break;
        case Prop::SmallCaps: SetSmallCaps(on); break;
        case Prop::SpacingAdjustment: SetSpacingAdjust(value.AsInt32()); break;
        case Prop::StandardLigatures: SetStandardLigatures(on); break;
        case Prop::Strikethrough: SetStrikeThrough(on); break;
        case Prop::StrokeColor: SetStrokeColor(TextStyleLow32(value)); break;
        case Prop::StrokeWidth: SetStrokeWidth(value.AsInt32()); break;
        case Prop::Subscript: SetSubScript(on); break;
        case Prop::Superscript: SetSuperScript(on); break;
        case Prop::TextBackgroundColor: SetTextBackgroundColor(TextStyleLow32(value)); break;
        case Prop::TextBorder:
            // Only code passes objects; streams fill the border through
            // GetPropertyTarget.
            if (auto* border = static_cast<const iBorder*>(value.AsObject())) SetTextBorder(*border);
            break;
        case Prop::TextClass: SetTextClass(value.AsInt32()); break;
        case Prop::UnderlineColor: SetUnderlineColor(TextStyleLow32(value)); break;
        case Prop::UnderlineStyle: SetUnderlineStyle(value.AsInt32()); break;
        case Prop::UsePreciseAscender: SetUsePreciseAscender(on); break;
        case Prop::UsePreciseDescender: SetUsePreciseDescender(on); break;
        case Prop::VerticalPositionAdjustment: SetVerticalPositionAdjustment(value.AsNumber()); break;
        case Prop::XScaling: SetXScaling(value.AsNumber()); break;
        case Prop::Kerning: SetKerning(on); break;
        default: return false;
    }
    return true;
}

// Asking for the border is not a plain read: an inheriting style marks it as set in itself, even
// if nothing is written to it afterwards.
iSettableProperties* iTextStyle::GetPropertyTarget(UInt16 id) {
    if (id == Prop::TextBorder) return GetTextBorderForWrite();
    return nullptr;
}

// A style without parents accepts these calls and ignores them, so a caller need not know which
// kind it holds.
void iTextStyle::AddParentStyle(iTextStyle& /*parent*/, int /*kind*/, UInt32 /*index*/) {}
void iTextStyle::RemoveParentStyle(iTextStyle& /*parent*/) {}
void iTextStyle::RemoveParentStyleOfKind(int /*kind*/) {}
void iTextStyle::ClearProperty(UInt32 /*code*/) {}
void iTextStyle::ClearProperties(UInt64 /*mask*/) {}
iInheritableStyle* iTextStyle::AsInheritable() { return nullptr; }
// TextStyleSameRest asks this const form, so a kind that overrides one form needs the other to
// agree.
const iInheritableStyle* iTextStyle::AsInheritable() const { return nullptr; }
iParagraphStyle* iTextStyle::AsParagraphStyle() { return nullptr; }
const iParagraphStyle* iTextStyle::AsParagraphStyle() const { return nullptr; }
UInt32 iTextStyle::GetPropertySetMask() const { return kTextPropertySetMask; }

// Judges by alpha alone, so 0x01FFFFFF counts as a background and 0x00FFFFFF does not. A missing
// border counts as no background.
bool HasTextBackground(const iTextStyle& style) {
    if ((style.GetTextBackgroundColor() >> 24) != 0) return true;
    const iBorder* border = style.GetTextBorder();
    return border && (border->GetColor() >> 24) != 0;
}

// A value such as "normal" writes false rather than calling ClearProperty, so an inheriting style
// does not go back to its parent's setting.
void ApplyCssFontStyle(iTextStyle& style, StringRef value) {
    style.SetItalic(value == StringRef("italic") || value == StringRef("oblique"));
}

// Only the exact word counts: "Bold" and "700" both set bold to off.
void ApplyCssFontWeight(iTextStyle& style, StringRef value) { style.SetBold(value == StringRef("bold")); }

}  // namespace kzr::Layout
