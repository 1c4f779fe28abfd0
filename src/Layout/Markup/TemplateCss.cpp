/*
 * Reads the small part of CSS that templates use and applies it to text styles and list levels.
 * ApplyCSS cuts a declaration list at its semicolons and handles the properties in order, passing
 * colours to ReadCSSColor, which returns 0xAARRGGBB, and lengths to ReadCSSLength, which returns
 * points. The helpers work on views that shrink from the front as fields and numbers are taken
 * off. Malformed values raise TemplateException, while unknown property names are skipped. Style
 * changes are made as they are read, so those before a failure stay.
 */
#include "Layout/Markup/TemplateCss.h"

#include <cmath>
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

constexpr StringRef kCssWhitespace(" \t\n\r\f");

// Works on a copy, since lower-casing happens in place and the view's bytes belong to someone
// else. Views of the result are valid only as long as the returned string lives.
std::string TrimmedLower(StringRef text) {
    std::string out = text.Trim(kCssWhitespace).ToString();
    AsciiToLowerInPlace(out.data(), out.size());
    return out;
}

// Units to points, built once.
const std::map<std::string, double>& CssUnits() {
    // CSS counts 96 px to the inch and a point is 1/72 inch, so 1 px is 72 / 96 = 0.75 points. An
    // inch is 25.4 mm, which gives the last two factors.
    static const std::map<std::string, double> units = {
        {"pt", 1.0},  {"pc", 12.0}, {"px", 0.75}, {"in", 72.0}, {"mm", 72.0 / 25.4}, {"cm", 720.0 / 25.4},
    };
    return units;
}

// True for an empty text, so callers check the length first.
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
    // The separator itself is removed by the second call: "1, 2" with ',' returns "1" and leaves "
    // 2".
    const StringRef field = text.TakeUntil(separator);
    text.Consume(separator);
    return field;
}

// An unsigned decimal number, leading zeros allowed ("007", "00"); false
// past 32 bits.
bool ReadComponent(StringRef text, UInt32& value) noexcept {
    text = text.Trim(kCssWhitespace);
    if (text.empty()) return false;
    UInt64 number = 0;
    for (UInt32 i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + static_cast<UInt64>(text[i] - '0');
        // Testing after every digit keeps number within 32 bits before the next multiplication, so
        // the 64-bit sum can't overflow however many digits follow.
        if (number > 0xFFFFFFFFull) return false;
    }
    value = static_cast<UInt32>(number);
    return true;
}

// Splits "(a, b, c)" or "(a, b, c, d)" into its `count` fields, untrimmed.
// False without "(" or with more than whitespace after ")"; a missing ")"
// ends the last field at the end of the text.
bool SplitArguments(StringRef text, int count, StringRef* fields) noexcept {
    text = text.Trim(kCssWhitespace);
    if (!text.Consume('(')) return false;
    // The number of arguments isn't checked here but shows up in the fields. With three expected,
    // "(1,2)" gives "2)" as the second field and "(1,2,3,4)" gives "3,4" as the last; the number
    // readers refuse both.
    for (int i = 0; i + 1 < count; ++i) fields[i] = TakeField(text, ',');
    fields[count - 1] = TakeField(text, ')');
    return text.Trim(kCssWhitespace).empty();
}

// Drops the leading decimal digits; how many there were.
UInt32 SkipDigits(StringRef& text) noexcept {
    UInt32 count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    text.Skip(count);
    return count;
}

// A CSS number at the front of the text: sign, digits, fraction, exponent
// (an "e" not followed by digits starts the unit, as in "2em"). The plain
// float reader would also take "inf", "nan" and hex. False, text unchanged,
// without one or when it is out of range.
bool ConsumeCssNumber(StringRef& text, double& value) noexcept {
    // All reading is done on a copy of the view, and text moves on only at the end, so a failure
    // leaves it unchanged.
    StringRef rest = text;
    if (!rest.Consume('+')) rest.Consume('-');
    UInt32 digits = SkipDigits(rest);
    // A point counts only with a digit behind it. ".5" is a number, while "5." is read as 5 with
    // the point left over, which the caller then meets as part of the unit.
    if (rest.size() > 1 && rest[0] == '.' && rest[1] >= '0' && rest[1] <= '9') {
        rest.Skip(1);
        digits += SkipDigits(rest);
    }
    if (digits == 0) return false;
    if (rest.size() > 1 && (rest[0] == 'e' || rest[0] == 'E')) {
        StringRef exponent = rest;
        exponent.Skip(1);
        if (!exponent.Consume('+')) exponent.Consume('-');
        // The exponent is taken only once digits are found: "1e3px" leaves "px", whereas in "2em"
        // the "m" is no digit and "em" stays as the unit.
        if (SkipDigits(exponent) > 0) rest = exponent;
    }
    // The number is whatever the scan passed over, so the float reader sees nothing that the scan
    // hasn't accepted.
    const StringRef number(text.data(), text.size() - rest.size());
    double parsed = 0;
    if (!number.ToDouble(parsed) || !std::isfinite(parsed)) return false;
    value = parsed;
    text = rest;
    return true;
}

// A CSS number as the whole (trimmed) text.
bool ReadCssNumber(StringRef text, double& value) noexcept {
    text = text.Trim(kCssWhitespace);
    double parsed = 0;
    // Anything left after the number, such as a unit, makes the whole text invalid.
    if (!ConsumeCssNumber(text, parsed) || !text.empty()) return false;
    value = parsed;
    return true;
}

// "50%" as 50, clamped to 0-100 as CSS clips saturation and lightness.
bool ReadCssPercentage(StringRef text, double& value) noexcept {
    text = text.Trim(kCssWhitespace);
    if (!text.ConsumeBack(StringRef("%"))) return false;
    double parsed = 0;
    // ReadCssNumber trims its input, so without the whitespace test "50 %" would be taken as 50%.
    if (text.ContainsAnyOf(kCssWhitespace) || !ReadCssNumber(text, parsed)) return false;
    value = parsed < 0 ? 0.0 : (parsed > 100 ? 100.0 : parsed);
    return true;
}

// "(h, s%, l%)" or, with alpha, "(h, s%, l%, a)". The hue is any number of
// degrees; the alpha is left for the caller's range check.
bool ReadHslArguments(StringRef text, bool with_alpha, double& h, double& s, double& l, double& a) noexcept {
    StringRef fields[4];
    if (!SplitArguments(text, with_alpha ? 4 : 3, fields)) return false;
    // Reading stops at the first bad field. Without alpha, a isn't written and keeps the value the
    // caller gave it.
    return ReadCssNumber(fields[0], h) && ReadCssPercentage(fields[1], s) && ReadCssPercentage(fields[2], l) &&
           (!with_alpha || ReadCssNumber(fields[3], a));
}

// Hue is counted in turns here. The shift by a third for red and blue leaves it between -1/3 and
// 4/3, so a single wrap is enough. The channel climbs from m1 to m2 over the first sixth, holds m2
// up to a half, falls back by two thirds and then stays at m1.
double HueToChannel(double m1, double m2, double h) noexcept {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h < 1.0 / 6) return m1 + (m2 - m1) * h * 6;
    if (h < 0.5) return m2;
    if (h < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

// 0..1 to 0..255, to the nearest; an exact half goes to the even value, as
// the independent readers we compare with round.
UInt32 ChannelByte(double c) noexcept {
    const double x = c * 255;
    // Written as a negation so that a NaN also gives 0 instead of reaching the cast.
    if (!(x > 0)) return 0;
    if (x >= 255) return 255;
    double whole = std::floor(x);
    const double part = x - whole;
    // 127.5 has the odd whole part 127 and becomes 128, while 126.5 stays at 126. This is why
    // hsl(0, 0%, 50%) comes out as 0x808080.
    if (part > 0.5 || (part == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
    return static_cast<UInt32>(whole);
}

// The 0x00RRGGBB of a hue in degrees and percentages in 0-100, by the HSL
// conversion of CSS colour level 3.
UInt32 HslToRgb(double hue, double saturation, double lightness) noexcept {
    double turn = std::fmod(hue, 360.0);
    // fmod keeps the sign of its first argument, so a hue of -120 arrives as -120 and is turned
    // into 240.
    if (turn < 0) turn += 360.0;
    const double h = turn / 360.0;
    const double s = saturation / 100;
    const double l = lightness / 100;
    // For hue 120, saturation 100 and lightness 50, m2 is 1 and m1 is 0. Green is read at one
    // third and gets m2, red and blue fall on m1, and the result is 0x00FF00.
    const double m2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
    const double m1 = l * 2 - m2;
    return ChannelByte(HueToChannel(m1, m2, h + 1.0 / 3)) << 16 | ChannelByte(HueToChannel(m1, m2, h)) << 8 |
           ChannelByte(HueToChannel(m1, m2, h - 1.0 / 3));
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

// Keywords are compared exactly and in lower case, so callers have to lower-case the value first,
// as ApplyCSS does.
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
    // The test above guarantees at least one byte. Text after the closing quote is dropped: "Open
    // Sans", serif in a font-family gives Open Sans, while a value without a leading quote is
    // returned whole.
    const char quote = value.data()[0];
    value.Skip(1);
    return value.TakeUntil(quote);
}

void ApplyListLabel(iListStyle::iLevel& level, StringRef value) {
    // The old parts go first, so "none" leaves the level without a label and new parts don't add
    // to earlier ones.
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
    // Reached by the numbering keywords and also by unknown ones, which keep the decimal format
    // set above. The level's own index is passed with "." here, in contrast to the -1 used for
    // fixed labels.
    level.SetNumberFormat(number_format);
    level.AddFormatPart(level.GetLevelIndex(), ".");
}

// Callers carry on as if their check had held, so this must never return.
[[noreturn]] void InvalidColor(const char* condition, StringRef color) {
    const std::string shown = color.ToString();
    ::kzr::Common::Report<TemplateException>(
        ::kzr::Common::ReportSite{condition, __LINE__, __FILE__, "ReadCSSColor"},
        "Template error: Invalid CSS color: '%s'.", shown.c_str());
}

}  // namespace

bool ReadCSSArgumentList3(StringRef text, UInt32& r, UInt32& g, UInt32& b) {
    StringRef fields[3];
    if (!SplitArguments(text, 3, fields)) return false;
    // The outputs are written one by one, so after a false result some of them may already have
    // changed.
    return ReadComponent(fields[0], r) && ReadComponent(fields[1], g) && ReadComponent(fields[2], b);
}

bool ReadCSSArgumentList4(StringRef text, UInt32& r, UInt32& g, UInt32& b, double& a) {
    StringRef fields[4];
    if (!SplitArguments(text, 4, fields)) return false;
    if (!ReadComponent(fields[0], r) || !ReadComponent(fields[1], g) || !ReadComponent(fields[2], b)) return false;
    // The alpha goes through the plain float reader, so its range, and values such as "nan", are
    // left to the caller.
    return fields[3].Trim(kCssWhitespace).ToDouble(a);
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
        // Each digit is doubled: "#1af" becomes "11aaff" and the result is 0xFF11AAFF.
        const char hex_six_str[6] = {hex_str.data()[0], hex_str.data()[0], hex_str.data()[1],
                                     hex_str.data()[1], hex_str.data()[2], hex_str.data()[2]};
        if (!IsHexDigits(StringRef(hex_six_str, 6)) || !StringRef(hex_six_str, 6).ToUIntFromHex(hex))
            InvalidColor("StringRef(hex_six_str, 6).ToUIntFromHex(hex)", color);
        return 0xFF000000u | hex;
    }
    UInt32 r = 0, g = 0, b = 0;
    // "rgba" has to be tested before "rgb", which is a prefix of it. These tests are
    // case-sensitive.
    if (color.StartsWith(StringRef("rgba"))) {
        StringRef rest = color;
        rest.Skip(4);
        double a = 0;
        if (!ReadCSSArgumentList4(rest, r, g, b, a))
            InvalidColor("ReadCSSArgumentList4(color_str.substring(4), r, g, b, a)", color);
        // The components can be any 32-bit number up to this point, and a larger one would spill
        // into its neighbour when shifted below. The negated form also refuses a NaN alpha, for
        // which every comparison is false.
        if (!(r <= 255 && g <= 255 && b <= 255 && 0 <= a && a <= 1))
            InvalidColor("r <= 255 && g <= 255 && b <= 255 && 0 <= a && a <= 1", color);
        // Alpha is cut off, not rounded: 0.5 * 255 = 127.5 gives 127, so rgba(255, 0, 0, 0.5) is
        // 0x7FFF0000.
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
    if (color.StartsWith(StringRef("hsl"))) {
        const bool with_alpha = color.StartsWith(StringRef("hsla"));
        StringRef rest = color;
        rest.Skip(with_alpha ? 4 : 3);
        double h = 0, s = 0, l = 0, a = 1;
        if (!ReadHslArguments(rest, with_alpha, h, s, l, a))
            InvalidColor(with_alpha ? "ReadHslArguments(color_str.substring(4), h, s, l, a)"
                                    : "ReadHslArguments(color_str.substring(3), h, s, l)",
                         color);
        if (!(0 <= a && a <= 1)) InvalidColor("0 <= a && a <= 1", color);
        // Without an alpha argument a is still 1, which gives 255, fully opaque.
        return static_cast<UInt32>(a * 255) << 24 | HslToRgb(h, s, l);
    }
    // Other functions are not understood; they are no error.
    if (color.Contains('(')) return kOpaqueBlack;
    // No colour: alpha 0 paints nothing.
    if (IsTransparent(color)) return 0x00000000u;
    return LookupNamedColor(color);
}

double ReadCSSLength(StringRef value, const iTextStyle* style, const CSSUnitsContext* units,
                     StringRef default_unit) {
    // Without a style there is no font size to relate to, and "em" lengths come out as 0.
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
        // Font names keep their case; everything else is lower-cased, which the keyword and colour
        // prefix tests rely on.
        if (name != "font-family") AsciiToLowerInPlace(val.data(), val.size());
        // A colon left in the value usually means a missing semicolon, as in "color: red
        // font-size: 10px".
        if (StringRef(val).Contains(':'))
            ::kzr::Common::Report<TemplateException>(
                ::kzr::Common::ReportSite{"!val.Contains(':')", __LINE__, __FILE__, "ApplyCSS"},
                "Template error: CSS parse error: '%s'", val.c_str());
        const StringRef value(val);
        if (name == "list-style" || name == "list-style-type") {
            // Handled before the test for a style, so a list level can be set up without one.
            // Without a level the property is ignored.
            if (level) ApplyListLabel(*level, value);
            continue;
        }
        if (!style) continue;
        if (name == "font-size") {
            // A bare number counts as pixels, so "16" gives 12 points. An "em" refers to the
            // style's current size, including one set earlier in the same list: "10pt" followed by
            // "2em" gives 20.
            const double size = ReadCSSLength(value, style, units, "px");
            // A negative size would draw the text mirrored.
            if (size < 0)
                ::kzr::Common::Report<TemplateException>(
                    ::kzr::Common::ReportSite{"font_size >= 0", __LINE__, __FILE__, "ApplyCSS"},
                    "Template error: Invalid CSS length: '%s'.", val.c_str());
            style->SetFontSize(size);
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
            // An explicit colour has to clear the automatic flag along with setting the value.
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
    // Outer whitespace is already gone, so this catches a gap inside, as in "12 px".
    if (val.ContainsAnyOf(kCssWhitespace))
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"!val.ContainsAnyOf(whitespace)", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Invalid CSS length: '%s'.", val_text.c_str());
    if (val.Back() == '%')
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"val.back() != '%'", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Cannot use relative CSS lengths: '%s'.", val_text.c_str());
    double num = 0;
    if (!ConsumeCssNumber(val, num))
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"ConsumeCssNumber(val, num)", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Expecting number, got: '%s'\n", val_text.c_str());
    // ConsumeCssNumber has cut the number off, so what remains is the unit. An empty default_unit
    // makes a unit compulsory, because the empty name isn't in the table.
    const StringRef unit = val.empty() ? default_unit : val;
    if (unit == StringRef("em")) return num * em_size;
    // With no units context a "rem" length is 0 and raises no error.
    if (unit == StringRef("rem")) return units ? num * units->m_root_font_size : 0.0;
    const std::string unit_text = unit.ToString();
    const auto unit_search = CssUnits().find(unit_text);
    if (unit_search == CssUnits().end())
        ::kzr::Common::Report<TemplateException>(
            ::kzr::Common::ReportSite{"unit_search != units.end()", __LINE__, __FILE__, "ReadCSSLength"},
            "Template error: Unrecognized CSS unit: '%s'.", unit_text.c_str());
    // "10px" gives 10 * 0.75 = 7.5 points. Negative lengths pass through, so callers that can't
    // use them have to check, as ApplyCSS does for font-size.
    return num * unit_search->second;
}

}  // namespace kzr::Layout::Template
