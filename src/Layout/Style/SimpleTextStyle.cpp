/*
 * Holds text properties in plain fields and moves them in and out, with little logic beyond unit
 * conversion and flag handling. Lengths set in points become integers of 1/40 pt, and the on/off
 * properties share one flag word through StoreFlag and Flag. Both copy operations go through
 * AssignValues, while the constructor from another kind of style goes through CopyFrom. Setters
 * return the style itself, so calls can be chained, and apart from the font face check they store
 * what they are given without a range check.
 */
#include "Layout/Style/SimpleTextStyle.h"

#include "Layout/Model/LayoutAssert.h"

namespace kzr::Layout {

// The starting values come from the initializers in the class: 12 pt type (480 / 40), scaling 1.0,
// flags off and empty strings. The face is thus empty until one is set.
SimpleTextStyle::SimpleTextStyle() = default;
SimpleTextStyle::~SimpleTextStyle() = default;

SimpleTextStyle::SimpleTextStyle(const SimpleTextStyle& other) : iTextStyle(other) { AssignValues(other); }

SimpleTextStyle& SimpleTextStyle::operator=(const SimpleTextStyle& other) {
    // With x = x each string would be assigned from its own text, so the copy is skipped.
    if (this != &other) AssignValues(other);
    return *this;
}

SimpleTextStyle::SimpleTextStyle(const iTextStyle& source, Int32 size) {
    SimpleTextStyle::CopyFrom(source);
    // Must follow CopyFrom, which would otherwise overwrite it. The size is already in 1/40 pt and
    // isn't converted: 440 gives 11 pt, and 0 keeps the source's size.
    if (size != 0) m_font_size = size;
}

// A field added to the class has to be added here too, or copies silently keep their old or
// default value. The face is assigned without CheckFontFace, so a style whose face is still empty
// can be copied.
void SimpleTextStyle::AssignValues(const SimpleTextStyle& other) {
    m_font_face.Assign(other.m_font_face.AsStringRef());
    m_name.Assign(other.m_name.AsStringRef());
    m_text_border = other.m_text_border;
    m_font_size = other.m_font_size;
    m_vertical_position = other.m_vertical_position;
    m_spacing_adjust = other.m_spacing_adjust;
    m_color = other.m_color;
    m_stroke_color = other.m_stroke_color;
    m_underline_color = other.m_underline_color;
    m_stroke_width = other.m_stroke_width;
    m_text_background_color = other.m_text_background_color;
    m_flags = other.m_flags;
    m_underline_style = other.m_underline_style;
    m_text_class = other.m_text_class;
    m_x_scaling = other.m_x_scaling;
    m_locale.Assign(other.m_locale.AsStringRef());
}

// Guards SetFontFace alone. An empty face is a normal state after construction or Reset, but
// handing that empty face back to SetFontFace trips the assertion.
void SimpleTextStyle::CheckFontFace(StringRef face) {
    if (face.size() == 0) KZR_LAYOUT_ASSERT_FAIL("face.size()!=0");
}

// Repeats the initial values from the class definition, so a changed default must be changed in
// both places. Name and border survive, which lets a named style be refilled.
void SimpleTextStyle::Reset() {
    m_font_face.ClearText();
    m_font_size = 480;
    m_color = TextColor{};
    m_flags = 0;
    m_vertical_position = 0;
    m_spacing_adjust = 0;
    m_stroke_width = 0;
    m_stroke_color = 0;
    m_underline_color = 0;
    m_text_background_color = 0;
    m_underline_style = 0;
    m_locale.ClearText();
    m_text_class = 0;
    m_x_scaling = 1.0;
}

// Points at the member, so it is never null and changes take effect in this style at once.
iBorder* SimpleTextStyle::GetTextBorderForWrite() { return &m_text_border; }

StringRef SimpleTextStyle::GetName() const { return m_name.AsStringRef(); }
SimpleTextStyle& SimpleTextStyle::SetName(StringRef name) {
    m_name.Assign(name);
    return *this;
}

double SimpleTextStyle::GetFontSize() const { return LengthToPoints(m_font_size); }
SimpleTextStyle& SimpleTextStyle::SetFontSize(double points) {
    // The stored size is a whole number of 1/40 pt: 10.5 pt becomes 420 and reads back as 10.5,
    // but 10.01 pt would need 400.4 and can't be read back exactly.
    m_font_size = PointsToLength(points);
    return *this;
}

const iBorder* SimpleTextStyle::GetTextBorder() const { return &m_text_border; }
SimpleTextStyle& SimpleTextStyle::SetTextBorder(const iBorder& border) {
    // Skips the copy when the caller passes back this style's own border, as in
    // SetTextBorder(*GetTextBorder()).
    if (&border != &m_text_border) m_text_border.CopyFrom(border);
    return *this;
}

StringRef SimpleTextStyle::GetFontFace() const { return m_font_face.AsStringRef(); }
SimpleTextStyle& SimpleTextStyle::SetFontFace(StringRef face) {
    CheckFontFace(face);
    m_font_face.Assign(face);
    return *this;
}

bool SimpleTextStyle::GetBold() const { return Flag(TextFlags::kBold); }
SimpleTextStyle& SimpleTextStyle::SetBold(bool on) {
    StoreFlag(TextFlags::kBold, on);
    return *this;
}

Int32 SimpleTextStyle::GetTextClass() const { return m_text_class; }
SimpleTextStyle& SimpleTextStyle::SetTextClass(Int32 text_class) {
    m_text_class = text_class;
    return *this;
}

// Nothing is inherited here, so each property counts as set, whatever the code and even while it
// still has its default.
bool SimpleTextStyle::IsSetHere(UInt32 /*code*/) const { return true; }

bool SimpleTextStyle::GetItalic() const { return Flag(TextFlags::kItalic); }
SimpleTextStyle& SimpleTextStyle::SetItalic(bool on) {
    StoreFlag(TextFlags::kItalic, on);
    return *this;
}
// All caps and small caps are separate bits, as are superscript and subscript below: turning one
// on doesn't turn its partner off.
bool SimpleTextStyle::GetAllCaps() const { return Flag(TextFlags::kAllCaps); }
SimpleTextStyle& SimpleTextStyle::SetAllCaps(bool on) {
    StoreFlag(TextFlags::kAllCaps, on);
    return *this;
}
bool SimpleTextStyle::GetSmallCaps() const { return Flag(TextFlags::kSmallCaps); }
SimpleTextStyle& SimpleTextStyle::SetSmallCaps(bool on) {
    StoreFlag(TextFlags::kSmallCaps, on);
    return *this;
}
bool SimpleTextStyle::GetSuperScript() const { return Flag(TextFlags::kSuperScript); }
SimpleTextStyle& SimpleTextStyle::SetSuperScript(bool on) {
    StoreFlag(TextFlags::kSuperScript, on);
    return *this;
}
// Passed through as a raw integer, unlike the font size and the vertical position, which are
// converted from points. The stroke width is handled the same way.
Int32 SimpleTextStyle::GetSpacingAdjust() const { return m_spacing_adjust; }
SimpleTextStyle& SimpleTextStyle::SetSpacingAdjust(Int32 value) {
    m_spacing_adjust = value;
    return *this;
}
bool SimpleTextStyle::GetSubScript() const { return Flag(TextFlags::kSubScript); }
SimpleTextStyle& SimpleTextStyle::SetSubScript(bool on) {
    StoreFlag(TextFlags::kSubScript, on);
    return *this;
}
Int32 SimpleTextStyle::GetUnderlineStyle() const { return m_underline_style; }
SimpleTextStyle& SimpleTextStyle::SetUnderlineStyle(Int32 code) {
    m_underline_style = code;
    return *this;
}
UInt32 SimpleTextStyle::GetUnderlineColor() const { return m_underline_color; }
// Packed with alpha first, so the initial 0 has zero alpha, while opaque black is 0xFF000000.
SimpleTextStyle& SimpleTextStyle::SetUnderlineColor(UInt32 argb) {
    m_underline_color = argb;
    return *this;
}
bool SimpleTextStyle::GetStrikeThrough() const { return Flag(TextFlags::kStrikeThrough); }
SimpleTextStyle& SimpleTextStyle::SetStrikeThrough(bool on) {
    // Single and double strike exclude each other, but just when one is turned on. With double on,
    // SetStrikeThrough(true) switches to single, while SetStrikeThrough(false) leaves double on.
    // SetFlags writes the word directly and bypasses this.
    if (on) StoreFlag(TextFlags::kDoubleStrikeThrough, false);
    StoreFlag(TextFlags::kStrikeThrough, on);
    return *this;
}
bool SimpleTextStyle::GetDoubleStrikeThrough() const { return Flag(TextFlags::kDoubleStrikeThrough); }
SimpleTextStyle& SimpleTextStyle::SetDoubleStrikeThrough(bool on) {
    if (on) StoreFlag(TextFlags::kStrikeThrough, false);
    StoreFlag(TextFlags::kDoubleStrikeThrough, on);
    return *this;
}
TextColor SimpleTextStyle::GetColor() const { return m_color; }
SimpleTextStyle& SimpleTextStyle::SetColor(TextColor color) {
    m_color = color;
    return *this;
}
UInt32 SimpleTextStyle::GetStrokeColor() const { return m_stroke_color; }
SimpleTextStyle& SimpleTextStyle::SetStrokeColor(UInt32 argb) {
    m_stroke_color = argb;
    return *this;
}
Int32 SimpleTextStyle::GetStrokeWidth() const { return m_stroke_width; }
SimpleTextStyle& SimpleTextStyle::SetStrokeWidth(Int32 width) {
    m_stroke_width = width;
    return *this;
}
// Code 2 has no bit of its own: it is the answer when none of the three flow bits is set, as in a
// new style. Should several be set through SetFlags, up wins over down and down over left.
UInt8 SimpleTextStyle::GetFlowDirection() const {
    if (Flag(TextFlags::kFlowUp)) return 1;
    if (Flag(TextFlags::kFlowDown)) return 3;
    if (Flag(TextFlags::kFlowLeft)) return 0;
    return 2;
}
SimpleTextStyle& SimpleTextStyle::SetFlowDirection(UInt8 code) {
    // Old bits must go first. Changing from 3 to 0 without this would leave both bits set, and the
    // getter, testing down before left, would still return 3. Codes other than 0, 1 and 3 just
    // clear the bits, so 7 reads back as 2.
    m_flags &= ~TextFlags::kFlowMask;
    if (code == 0) m_flags |= TextFlags::kFlowLeft;
    if (code == 1) m_flags |= TextFlags::kFlowUp;
    if (code == 3) m_flags |= TextFlags::kFlowDown;
    return *this;
}
bool SimpleTextStyle::GetKerning() const { return Flag(TextFlags::kKerning); }
SimpleTextStyle& SimpleTextStyle::SetKerning(bool on) {
    StoreFlag(TextFlags::kKerning, on);
    return *this;
}
// The ligature kinds and contextual alternates have one bit apiece and none implies another; all
// are off in a new style.
bool SimpleTextStyle::GetStandardLigatures() const { return Flag(TextFlags::kStandardLigatures); }
SimpleTextStyle& SimpleTextStyle::SetStandardLigatures(bool on) {
    StoreFlag(TextFlags::kStandardLigatures, on);
    return *this;
}
bool SimpleTextStyle::GetContextualLigatures() const { return Flag(TextFlags::kContextualLigatures); }
SimpleTextStyle& SimpleTextStyle::SetContextualLigatures(bool on) {
    StoreFlag(TextFlags::kContextualLigatures, on);
    return *this;
}
bool SimpleTextStyle::GetContextualAlternates() const { return Flag(TextFlags::kContextualAlternates); }
SimpleTextStyle& SimpleTextStyle::SetContextualAlternates(bool on) {
    StoreFlag(TextFlags::kContextualAlternates, on);
    return *this;
}
bool SimpleTextStyle::GetHistoricalLigatures() const { return Flag(TextFlags::kHistoricalLigatures); }
SimpleTextStyle& SimpleTextStyle::SetHistoricalLigatures(bool on) {
    StoreFlag(TextFlags::kHistoricalLigatures, on);
    return *this;
}
bool SimpleTextStyle::GetDiscretionaryLigatures() const { return Flag(TextFlags::kDiscretionaryLigatures); }
SimpleTextStyle& SimpleTextStyle::SetDiscretionaryLigatures(bool on) {
    StoreFlag(TextFlags::kDiscretionaryLigatures, on);
    return *this;
}
bool SimpleTextStyle::GetRightToLeft() const { return Flag(TextFlags::kRightToLeft); }
SimpleTextStyle& SimpleTextStyle::SetRightToLeft(bool on) {
    StoreFlag(TextFlags::kRightToLeft, on);
    return *this;
}
UInt32 SimpleTextStyle::GetTextBackgroundColor() const { return m_text_background_color; }
SimpleTextStyle& SimpleTextStyle::SetTextBackgroundColor(UInt32 argb) {
    m_text_background_color = argb;
    return *this;
}
SimpleTextStyle& SimpleTextStyle::SetUsePreciseAscender(bool on) {
    StoreFlag(TextFlags::kUsePreciseAscender, on);
    return *this;
}
bool SimpleTextStyle::GetUsePreciseAscender() const { return Flag(TextFlags::kUsePreciseAscender); }
SimpleTextStyle& SimpleTextStyle::SetUsePreciseDescender(bool on) {
    StoreFlag(TextFlags::kUsePreciseDescender, on);
    return *this;
}
bool SimpleTextStyle::GetUsePreciseDescender() const { return Flag(TextFlags::kUsePreciseDescender); }
// The complete word, flow direction and strike bits included, so comparing two words compares all
// the switches at once.
UInt32 SimpleTextStyle::GetFlags() const { return m_flags; }
double SimpleTextStyle::GetXScaling() const { return m_x_scaling; }
// A factor where 1.0 means unscaled and 0.5 half width; 0, negative numbers and NaN are stored as
// given.
SimpleTextStyle& SimpleTextStyle::SetXScaling(double factor) {
    m_x_scaling = factor;
    return *this;
}
double SimpleTextStyle::GetVerticalPositionAdjustment() const { return LengthToPoints(m_vertical_position); }
SimpleTextStyle& SimpleTextStyle::SetVerticalPositionAdjustment(double points) {
    // Same 1/40 pt unit as the font size but signed in use: -3 pt is stored as -120.
    m_vertical_position = PointsToLength(points);
    return *this;
}
StringRef SimpleTextStyle::GetLocale() const { return m_locale.AsStringRef(); }
// An empty locale is accepted, unlike an empty font face, and is also what Reset leaves behind.
SimpleTextStyle& SimpleTextStyle::SetLocale(StringRef locale) {
    m_locale.Assign(locale);
    return *this;
}

}  // namespace kzr::Layout
