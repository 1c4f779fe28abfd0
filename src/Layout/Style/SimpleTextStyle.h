#pragma once
// SimpleTextStyle: the plain text style that stores every property itself.
// It is the working style of readers and the line builder, and the storage
// of the inheriting text style. Everything is inline: face and name with 16
// bytes in place, the locale with 8, the border by value, the switches in
// one flag word.
#include "Common/FlexVector.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

class SimpleTextStyle : public iTextStyle {
public:
    SimpleTextStyle();
    SimpleTextStyle(const SimpleTextStyle& other);
    SimpleTextStyle& operator=(const SimpleTextStyle& other);
    // The defaults, then CopyFrom(source); a non-zero size (1/40 pt) then
    // replaces the copied font size.
    SimpleTextStyle(const iTextStyle& source, Int32 size);
    ~SimpleTextStyle() override;

    iBorder* GetTextBorderForWrite() override;

    StringRef GetName() const override;
    SimpleTextStyle& SetName(StringRef name) override;
    double GetFontSize() const override;
    SimpleTextStyle& SetFontSize(double points) override;
    const iBorder* GetTextBorder() const override;
    SimpleTextStyle& SetTextBorder(const iBorder& border) override;
    StringRef GetFontFace() const override;
    SimpleTextStyle& SetFontFace(StringRef face) override;
    bool GetBold() const override;
    SimpleTextStyle& SetBold(bool on) override;
    Int32 GetTextClass() const override;
    SimpleTextStyle& SetTextClass(Int32 text_class) override;
    bool IsSetHere(UInt32 code) const override;
    bool GetItalic() const override;
    SimpleTextStyle& SetItalic(bool on) override;
    bool GetAllCaps() const override;
    SimpleTextStyle& SetAllCaps(bool on) override;
    bool GetSmallCaps() const override;
    SimpleTextStyle& SetSmallCaps(bool on) override;
    bool GetSuperScript() const override;
    SimpleTextStyle& SetSuperScript(bool on) override;
    Int32 GetSpacingAdjust() const override;
    SimpleTextStyle& SetSpacingAdjust(Int32 value) override;
    bool GetSubScript() const override;
    SimpleTextStyle& SetSubScript(bool on) override;
    Int32 GetUnderlineStyle() const override;
    SimpleTextStyle& SetUnderlineStyle(Int32 code) override;
    UInt32 GetUnderlineColor() const override;
    SimpleTextStyle& SetUnderlineColor(UInt32 argb) override;
    bool GetStrikeThrough() const override;
    SimpleTextStyle& SetStrikeThrough(bool on) override;
    bool GetDoubleStrikeThrough() const override;
    SimpleTextStyle& SetDoubleStrikeThrough(bool on) override;
    TextColor GetColor() const override;
    SimpleTextStyle& SetColor(TextColor color) override;
    UInt32 GetStrokeColor() const override;
    SimpleTextStyle& SetStrokeColor(UInt32 argb) override;
    Int32 GetStrokeWidth() const override;
    SimpleTextStyle& SetStrokeWidth(Int32 width) override;
    UInt8 GetFlowDirection() const override;
    SimpleTextStyle& SetFlowDirection(UInt8 code) override;
    bool GetKerning() const override;
    SimpleTextStyle& SetKerning(bool on) override;
    bool GetStandardLigatures() const override;
    SimpleTextStyle& SetStandardLigatures(bool on) override;
    bool GetContextualLigatures() const override;
    SimpleTextStyle& SetContextualLigatures(bool on) override;
    bool GetContextualAlternates() const override;
    SimpleTextStyle& SetContextualAlternates(bool on) override;
    bool GetHistoricalLigatures() const override;
    SimpleTextStyle& SetHistoricalLigatures(bool on) override;
    bool GetDiscretionaryLigatures() const override;
    SimpleTextStyle& SetDiscretionaryLigatures(bool on) override;
    bool GetRightToLeft() const override;
    SimpleTextStyle& SetRightToLeft(bool on) override;
    UInt32 GetTextBackgroundColor() const override;
    SimpleTextStyle& SetTextBackgroundColor(UInt32 argb) override;
    SimpleTextStyle& SetUsePreciseAscender(bool on) override;
    bool GetUsePreciseAscender() const override;
    SimpleTextStyle& SetUsePreciseDescender(bool on) override;
    bool GetUsePreciseDescender() const override;
    UInt32 GetFlags() const override;
    double GetXScaling() const override;
    SimpleTextStyle& SetXScaling(double factor) override;
    double GetVerticalPositionAdjustment() const override;
    SimpleTextStyle& SetVerticalPositionAdjustment(double points) override;
    StringRef GetLocale() const override;
    SimpleTextStyle& SetLocale(StringRef locale) override;

    // Every property back to its default but the name and the border.
    virtual void Reset();
    // Replaces the whole flag word.
    void SetFlags(UInt32 word) { m_flags = word; }

    // The stored values, whatever an inheriting style resolves.
    Int32 GetFontSizeUnits() const { return m_font_size; }
    Int32 GetVerticalPositionUnits() const { return m_vertical_position; }
    UInt32 GetStoredFlags() const { return m_flags; }
    const SimpleBorder& GetStoredBorder() const { return m_text_border; }

protected:
    // The face check comes before the store, so a failed call changes nothing.
    static void CheckFontFace(StringRef face);
    void StoreFlag(UInt32 bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    bool Flag(UInt32 bit) const { return (m_flags & bit) != 0; }
    // The values part of a copy: every field, the name included.
    void AssignValues(const SimpleTextStyle& other);

    FlexString m_font_face;
    FlexString m_name;
    SimpleBorder m_text_border;
    Int32 m_font_size = 480;
    Int32 m_vertical_position = 0;
    Int32 m_spacing_adjust = 0;
    TextColor m_color;
    UInt32 m_stroke_color = 0;
    UInt32 m_underline_color = 0;
    Int32 m_stroke_width = 0;
    UInt32 m_text_background_color = 0;
    UInt32 m_flags = 0;
    Int32 m_underline_style = 0;
    Int32 m_text_class = 0;
    double m_x_scaling = 1.0;
    FlexVector<char, 8> m_locale;
};

}  // namespace kzr::Layout
