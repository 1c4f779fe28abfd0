#include "Layout/Markup/TemplateCss.h"

#include <map>
#include <string>

#include "Common/AsciiCase.h"
#include "Common/Exception.h"
#include "Common/NamedColor.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/TextStyleHash.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout::Template {

namespace {

const StringRef kCssWhitespace(" \t\n\r\f", 5);

std::string TrimmedLower(StringRef text) {
    std::string out = text.Trim(kCssWhitespace).ToString();
    AsciiToLowerInPlace(out.data(), out.size());
    return out;
}

// Units to points, built once.
const std::map<std::string, double>& CssUnits() {
    static const std::map<std::string, double> units = {
        {"pt", 1.0},  {"pc", 12.0}, {"px", 0.75}, {"in", 72.0}, {"mm", 72.0 / 25.4}, {"cm", 720.0 / 25.4},
    };
    return units;
}

bool IsHexDigits(StringRef text) noexcept {
    for (UInt32 i = 0; i < text.size(); ++i) {
        const unsigned c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

// The bytes before the first `separator` (all when there is none); the view
// goes on after it.
StringRef TakeField(StringRef& text, char separator) noexcept {
    const StringRef field = text.TakeUntil(separator);
    text.Consume(separator);
    return field;
}

bool ReadComponent(StringRef text, UInt32& value) noexcept {
    return text.Trim(kCssWhitespace).ToUInt(value);
}

// Drops "(" from the trimmed text; false without one.
bool OpenArguments(StringRef& text) noexcept {
    text = text.Trim(kCssWhitespace);
    return text.Consume('(');
}

// "transparent" in any case: the name table answers black for it.
bool IsTransparent(StringRef color) noexcept {
    const char* const word = "transparent";
    if (color.size() != 11) return false;
    for (UInt32 i = 0; i < 11; ++i) {
        char c = color[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

struct ListKeyword {
    const char* m_keyword;
    const char* m_label;  // a bullet, or empty for a number
    UInt8 m_number_format;
};

const ListKeyword kListKeywords[] = {
    {"disc", "\xE2\x80\xA2", kListFormatNone},
    {"circle", "\xE2\x97\xA6", kListFormatNone},
    {"square", "\xE2\x96\xAA", kListFormatNone},
    {"decimal", "", kListFormatDecimal},
    {"decimal-leading-zero", "", kListFormatDecimalZero},
    {"upper-alpha", "", kListFormatUpperLetter},
    {"upper-latin", "", kListFormatUpperLetter},
    {"upper-roman", "", kListFormatUpperRoman},
    {"lower-alpha", "", kListFormatLowerLetter},
    {"lower-latin", "", kListFormatLowerLetter},
    {"lower-roman", "", kListFormatLowerRoman},
};

// A value in quotes loses them: it ends at the next quote of the same kind
// (or at its end).
StringRef Unquoted(StringRef value) noexcept {
    if (!value.StartsWith('\'') && !value.StartsWith('"')) return value;
    const char quote = value.data()[0];
    value.Skip(1);
    return value.TakeUntil(quote);
}

void ApplyListLabel(iListStyle::iLevel& level, StringRef value) {
    level.ClearFormatParts();
    if (value == StringRef("none")) return;
    if (value.Contains('\'') || value.Contains('"')) {
        level.AddFormatPart(-1, Unquoted(value));
        return;
    }
    UInt8 number_format = kListFormatDecimal;
    for (const ListKeyword& keyword : kListKeywords) {
        if (value != StringRef(keyword.m_keyword)) continue;
        if (*keyword.m_label) {
            level.AddFormatPart(-1, keyword.m_label);
            return;
        }
        number_format = keyword.m_number_format;
        break;
    }
    level.SetNumberFormat(number_format);
    level.AddFormatPart(level.GetLevelIndex(), ".");
}

[[noreturn]] void InvalidColor(const char* condition, StringRef color) {
    const std::string shown = color.ToString();
    ::kzr::Common::Report<TemplateException>(
        ::kzr::Common::ReportSite{condition, __LINE__, __FILE__, "ReadCSSColor"},
        "Template error: Invalid CSS color: '%s'.", shown.c_str());
}

}  // namespace

bool ReadCSSArgumentList3(StringRef text, UInt32& r, UInt32& g, UInt32& b) {
    if (!OpenArguments(text)) return false;
    const StringRef r_text = TakeField(text, ',');
    const StringRef g_text = TakeField(text, ',');
    const StringRef b_text = TakeField(text, ')');
    if (!text.Trim(kCssWhitespace).empty()) return false;
    return ReadComponent(r_text, r) && ReadComponent(g_text, g) && ReadComponent(b_text, b);
}

bool ReadCSSArgumentList4(StringRef text, UInt32& r, UInt32& g, UInt32& b, double& a) {
    if (!OpenArguments(text)) return false;
    const StringRef r_text = TakeField(text, ',');
    const StringRef g_text = TakeField(text, ',');
    const StringRef b_text = TakeField(text, ',');
    const StringRef a_text = TakeField(text, ')');
    if (!text.Trim(kCssWhitespace).empty()) return false;
    if (!ReadComponent(r_text, r) || !ReadComponent(g_text, g) || !ReadComponent(b_text, b)) return false;
    return a_text.Trim(kCssWhitespace).ToDouble(a);
}

UInt32 ReadCSSColor(StringRef color) {
    if (color.empty())
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"!color_str.empty()", __LINE__, __FILE__, "ReadCSSColor"},
            "Template error: Invalid CSS color (empty).");
    if (color.StartsWith('#')) {
        StringRef hex_str = color;
        hex_str.Skip(1);
        hex_str = hex_str.Trim(kCssWhitespace);
        UInt32 hex = 0;
        // Every byte must be a digit: the number reader alone stops at a space.
        if (hex_str.size() == 6) {
            if (!IsHexDigits(hex_str) || !hex_str.ToUIntFromHex(hex)) InvalidColor("hex_str.ToUIntFromHex(hex)", color);
            return 0xFF000000u | hex;
        }
        if (hex_str.size() != 3) InvalidColor("hex_str.size() == 3", color);
        const char hex_six_str[6] = {hex_str.data()[0], hex_str.data()[0], hex_str.data()[1],
                                     hex_str.data()[1], hex_str.data()[2], hex_str.data()[2]};
        if (!IsHexDigits(StringRef(hex_six_str, 6)) || !StringRef(hex_six_str, 6).ToUIntFromHex(hex))
            InvalidColor("StringRef(hex_six_str, 6).ToUIntFromHex(hex)", color);
        return 0xFF000000u | hex;
    }
    UInt32 r = 0, g = 0, b = 0;
    if (color.StartsWith(StringRef("rgba"))) {
        StringRef rest = color;
        rest.Skip(4);
        double a = 0;
        if (!ReadCSSArgumentList4(rest, r, g, b, a))
            InvalidColor("ReadCSSArgumentList4(color_str.substring(4), r, g, b, a)", color);
        if (!(r <= 255 && g <= 255 && b <= 255 && 0 <= a && a <= 1))
            InvalidColor("r <= 255 && g <= 255 && b <= 255 && 0 <= a && a <= 1", color);
        const UInt32 alpha = static_cast<UInt32>(a * 255);
        return alpha << 24 | r << 16 | g << 8 | b;
    }
    if (color.StartsWith(StringRef("rgb"))) {
        StringRef rest = color;
        rest.Skip(3);
        if (!ReadCSSArgumentList3(rest, r, g, b))
            InvalidColor("ReadCSSArgumentList3(color_str.substring(3), r, g, b)", color);
        if (!(r <= 255 && g <= 255 && b <= 255)) InvalidColor("r <= 255 && g <= 255 && b <= 255", color);
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
    // Other functions (hsl, ...) are not understood; they are no error.
    if (color.Contains('(')) return kOpaqueBlack;
    // No colour: alpha 0 paints nothing.
    if (IsTransparent(color)) return 0x00000000u;
    return LookupNamedColor(color);
}

double ReadCSSLength(StringRef value, const iTextStyle* style, const CSSUnitsContext* units,
                     StringRef default_unit) {
    return ReadCSSLength(value, style ? style->GetFontSize() : 0.0, units, default_unit);
}

void ApplyCSS(StringRef declarations, iTextStyle* style, iListStyle::iLevel* level, const CSSUnitsContext* units) {
    // A list's font also sets the font of its labels.
    if (level) {
        if (iParagraphStyle* label = level->GetLabelParagraphStyle().ParagraphStyle())
            ApplyCSS(declarations, label, nullptr, units);
    }
    StringRef text = declarations;
    while (!text.empty()) {
        const StringRef declaration = TakeField(text, ';');
        const auto name_and_value = declaration.SplitAt(':');
        const std::string name = TrimmedLower(name_and_value.first);
        std::string val = name_and_value.second.Trim(kCssWhitespace).ToString();
        if (name != "font-family") AsciiToLowerInPlace(val.data(), val.size());
        if (StringRef(val).Contains(':'))
            ::kzr::Common::Report<TemplateException>(
                ::kzr::Common::ReportSite{"!val.Contains(':')", __LINE__, __FILE__, "ApplyCSS"},
                "Template error: CSS parse error: '%s'", val.c_str());
        const StringRef value(val);
        if (name == "list-style" || name == "list-style-type") {
            if (level) ApplyListLabel(*level, value);
            continue;
        }
        if (!style) continue;
        if (name == "font-size") {
            style->SetFontSize(ReadCSSLength(value, style, units, "px"));
        } else if (name == "font-family") {
            style->SetFontFace(Unquoted(value));
        } else if (name == "font-style") {
            ApplyCssFontStyle(*style, value);
        } else if (name == "font-weight") {
            ApplyCssFontWeight(*style, value);
        } else if (name == "text-decoration") {
            ApplyTextDecoration(*style, value);
        } else if (name == "background-color") {
            style->SetTextBackgroundColor(ReadCSSColor(value));
        } else if (name == "color") {
            TextColor color;
            color.argb = ReadCSSColor(value);
            color.is_auto = false;
            style->SetColor(color);
        }
    }
}

double ReadCSSLength(StringRef value, double em_size, const CSSUnitsContext* units, StringRef default_unit) {
    const std::string val_text = TrimmedLower(value);
    StringRef val(val_text);
    if (val.empty())
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"!val.empty()", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Invalid CSS length (empty).");
    if (val.ContainsAnyOf(kCssWhitespace))
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"!val.ContainsAnyOf(whitespace)", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Invalid CSS length: '%s'.", val_text.c_str());
    if (val.Back() == '%')
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"val.back() != '%'", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Cannot use relative CSS lengths: '%s'.", val_text.c_str());
    double num = 0;
    if (!val.ConsumeDouble(num))
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"val.ConsumeDouble(num)", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Expecting number, got: '%s'\n", val_text.c_str());
    const StringRef unit = val.empty() ? default_unit : val;
    if (unit == StringRef("em")) return num * em_size;
    if (unit == StringRef("rem")) return units ? num * units->m_root_font_size : 0.0;
    const std::string unit_text = unit.ToString();
    const auto unit_search = CssUnits().find(unit_text);
    if (unit_search == CssUnits().end())
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"unit_search != units.end()", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Unrecognized CSS unit: '%s'.", unit_text.c_str());
    return num * unit_search->second;
}

}  // namespace kzr::Layout::Template
