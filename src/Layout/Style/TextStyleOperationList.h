#pragma once
// The text-style value accessors that every paragraph style kind forwards or
// resolves the same way, as one list: X(getter, setter, value type, presence
// code). The face, the border, the name, the flag word and the precise
// ascender and descender switches are handled apart.
#include "Layout/Style/iTextStyle.h"

#define KZR_TEXT_STYLE_VALUE_OPERATIONS(X)                                              \
    X(GetFontSize, SetFontSize, double, ::kzr::Layout::TextCode::kFontSize)             \
    X(GetBold, SetBold, bool, ::kzr::Layout::TextCode::kBold)                           \
    X(GetTextClass, SetTextClass, ::kzr::Int32, ::kzr::Layout::TextCode::kTextClass)    \
    X(GetItalic, SetItalic, bool, ::kzr::Layout::TextCode::kItalic)                     \
    X(GetAllCaps, SetAllCaps, bool, ::kzr::Layout::TextCode::kCaps)                     \
    X(GetSmallCaps, SetSmallCaps, bool, ::kzr::Layout::TextCode::kCaps)                 \
    X(GetSuperScript, SetSuperScript, bool, ::kzr::Layout::TextCode::kScript)           \
    X(GetSpacingAdjust, SetSpacingAdjust, ::kzr::Int32, ::kzr::Layout::TextCode::kSpacingAdjust) \
    X(GetSubScript, SetSubScript, bool, ::kzr::Layout::TextCode::kScript)               \
    X(GetUnderlineStyle, SetUnderlineStyle, ::kzr::Int32, ::kzr::Layout::TextCode::kUnderlineStyle) \
    X(GetUnderlineColor, SetUnderlineColor, ::kzr::UInt32, ::kzr::Layout::TextCode::kUnderlineColor) \
    X(GetStrikeThrough, SetStrikeThrough, bool, ::kzr::Layout::TextCode::kStrikeThrough) \
    X(GetDoubleStrikeThrough, SetDoubleStrikeThrough, bool, ::kzr::Layout::TextCode::kStrikeThrough) \
    X(GetColor, SetColor, ::kzr::Layout::TextColor, ::kzr::Layout::TextCode::kColor)    \
    X(GetStrokeColor, SetStrokeColor, ::kzr::UInt32, ::kzr::Layout::TextCode::kStrokeColor) \
    X(GetStrokeWidth, SetStrokeWidth, ::kzr::Int32, ::kzr::Layout::TextCode::kStrokeWidth) \
    X(GetFlowDirection, SetFlowDirection, ::kzr::UInt8, ::kzr::Layout::TextCode::kFlowDirection) \
    X(GetKerning, SetKerning, bool, ::kzr::Layout::TextCode::kKerning)                  \
    X(GetStandardLigatures, SetStandardLigatures, bool, ::kzr::Layout::TextCode::kLigatures) \
    X(GetContextualLigatures, SetContextualLigatures, bool, ::kzr::Layout::TextCode::kLigatures) \
    X(GetContextualAlternates, SetContextualAlternates, bool, ::kzr::Layout::TextCode::kContextualAlternates) \
    X(GetHistoricalLigatures, SetHistoricalLigatures, bool, ::kzr::Layout::TextCode::kLigatures) \
    X(GetDiscretionaryLigatures, SetDiscretionaryLigatures, bool, ::kzr::Layout::TextCode::kLigatures) \
    X(GetRightToLeft, SetRightToLeft, bool, ::kzr::Layout::TextCode::kRightToLeft)      \
    X(GetTextBackgroundColor, SetTextBackgroundColor, ::kzr::UInt32, ::kzr::Layout::TextCode::kTextBackgroundColor) \
    X(GetXScaling, SetXScaling, double, ::kzr::Layout::TextCode::kXScaling)             \
    X(GetVerticalPositionAdjustment, SetVerticalPositionAdjustment, double, ::kzr::Layout::TextCode::kVerticalPosition) \
    X(GetLocale, SetLocale, ::kzr::StringRef, ::kzr::Layout::TextCode::kLocale)

// Declarations of the list's accessors, for a class body.
#define KZR_TEXT_STYLE_DECLARE_VALUE_OPERATION(getter, setter, type, code) \
    type getter() const override;                                         \
    ::kzr::Layout::iTextStyle& setter(type value) override;

// Declarations of the accessors handled apart.
#define KZR_TEXT_STYLE_DECLARE_SPECIAL_OPERATIONS                                    \
    ::kzr::Layout::iBorder* GetTextBorderForWrite() override;                        \
    ::kzr::StringRef GetName() const override;                                       \
    ::kzr::Layout::iTextStyle& SetName(::kzr::StringRef name) override;              \
    const ::kzr::Layout::iBorder* GetTextBorder() const override;                    \
    ::kzr::Layout::iTextStyle& SetTextBorder(const ::kzr::Layout::iBorder& border) override; \
    ::kzr::StringRef GetFontFace() const override;                                   \
    ::kzr::Layout::iTextStyle& SetFontFace(::kzr::StringRef face) override;          \
    ::kzr::Layout::iTextStyle& SetUsePreciseAscender(bool on) override;              \
    bool GetUsePreciseAscender() const override;                                     \
    ::kzr::Layout::iTextStyle& SetUsePreciseDescender(bool on) override;             \
    bool GetUsePreciseDescender() const override;                                    \
    ::kzr::UInt32 GetFlags() const override;
