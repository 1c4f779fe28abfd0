/*
 * Converts values between memory and XPS attribute text, in both directions. Numbers pass through
 * MarkupSafeNumber and then PrintG8 before they reach the output, and enumerations go through name
 * tables that the writers and parsers share, so a name written is read back as the same code. The
 * attribute writers end in WriteRawAttribute, which adds the quotes but escapes nothing. The
 * functions keep no state between calls.
 */
#include "XPS/ValueFormats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/XMLUtils.h"
#include "Filters/FilterWriter.h"
#include "XPS/XPSLimits.h"

namespace kzr::xps {

namespace {

// The index in each table is the code of the matching enum in the header, so the order of both
// must agree. Entry 0 is null because the default has no text and is left out of markup.
const char* const kLineCapNames[] = {nullptr, "Round", "Square", "Triangle"};
const char* const kLineJoinNames[] = {nullptr, "Bevel", "Round"};
const char* const kTileModeNames[] = {nullptr, "Tile", "FlipX", "FlipY", "FlipXY"};
const char* const kSpreadNames[] = {nullptr, "Reflect", "Repeat"};

template <size_t N>
void WriteEnum(Filters::FilterWriter& out, const char* name, int code, const char* const (&names)[N]) {
    // Tests both ends before indexing: code 0 would give the null name, and a code outside the
    // table would read past it.
    if (code <= 0 || code >= static_cast<int>(N)) return;
    WriteRawAttribute(out, name, names[code]);
}

template <size_t N>
int ParseEnum(const char* text, const char* const (&names)[N]) noexcept {
    if (!text) return 0;
    // Starts at 1 because strcmp must not get the null entry. A default's own name, such as
    // "Flat", matches nothing and so gives 0 as well.
    for (size_t i = 1; i < N; ++i)
        if (std::strcmp(text, names[i]) == 0) return static_cast<int>(i);
    return 0;
}

}  // namespace

std::string PrintG8(double value) {
    // to_chars with a precision is defined as printf's %g of that precision.
    char buffer[40];
    // Eight significant digits, not eight decimals: 1234567890 gives "1.2345679e+09". The buffer
    // has room for the sign, digits, point and exponent of such a number.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 8);
    return std::string(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

double MarkupSafeNumber(double value) noexcept {
    // NaN needs its own test, since both comparisons below are false for it and it would be
    // returned unchanged.
    if (std::isnan(value)) return 0.0;
    if (value > kMarkupNumberLimit) return kMarkupNumberLimit;
    if (value < -kMarkupNumberLimit) return -kMarkupNumberLimit;
    return value;
}

std::string FormatNumber(double value) {
    double v = MarkupSafeNumber(value);
    // Rounds to five decimals: 1.234567 becomes 123457.2 before floor and 1.23457 after the
    // division. PrintG8 then limits the digits, so 12345.678912 ends as "12345.679". Magnitudes
    // from kRoundingRange up skip this step.
    if (std::fabs(v) < kRoundingRange) v = std::floor(v * 100000.0 + 0.5) / 100000.0;
    if (v == 0.0) v = 0.0;  // no "-0"
    return PrintG8(v);
}

std::string FormatPlainNumber(double value) {
    double v = MarkupSafeNumber(value);
    // Negative zero compares equal to 0.0, so this assignment drops its sign, which would
    // otherwise print as "-0".
    if (v == 0.0) v = 0.0;
    return PrintG8(v);
}

void WriteNumber(Filters::FilterWriter& out, double value) { out.WriteStringRef(FormatNumber(value)); }

void WriteNumberAttribute(Filters::FilterWriter& out, const char* name, double value) {
    WriteRawAttribute(out, name, FormatNumber(value));
}

void WriteEscapedAttribute(Filters::FilterWriter& out, const char* name, StringRef value) {
    WriteRawAttribute(out, name, XMLEscape(value));
}

// The value must not hold a double quote or markup characters; text that may contain them goes
// through WriteEscapedAttribute.
void WriteRawAttribute(Filters::FilterWriter& out, const char* name, StringRef value) {
    out.WriteUChar(' ');
    out.WriteString(name);
    out.WriteStringRef("=\"");
    out.WriteStringRef(value);
    out.WriteUChar('"');
}

// Writes only the quoted value, so the caller must already have written the attribute name and
// "=". StaticResourceKey reads the same form back, without the quotes.
void WriteStaticResourceValue(Filters::FilterWriter& out, StringRef key) {
    out.WriteStringRef("\"{StaticResource ");
    out.WriteStringRef(key);
    out.WriteStringRef("}\"");
}

void WritePoint(Filters::FilterWriter& out, const Point& point) {
    out.WriteUChar('"');
    WriteNumber(out, point.x);
    out.WriteUChar(',');
    WriteNumber(out, point.y);
    out.WriteUChar('"');
}

void WriteRect(Filters::FilterWriter& out, const Rect& rect) {
    out.WriteUChar('"');
    WriteNumber(out, rect.x1);
    out.WriteUChar(',');
    WriteNumber(out, rect.y1);
    out.WriteUChar(',');
    // The text form holds sizes, not the second corner: corners 10,20 and 110,70 are written as
    // "10,20,100,50". ParseRect adds the sizes back to the first corner.
    WriteNumber(out, std::fabs(rect.x2 - rect.x1));
    out.WriteUChar(',');
    WriteNumber(out, std::fabs(rect.y2 - rect.y1));
    out.WriteUChar('"');
}

void WriteLineCap(Filters::FilterWriter& out, const char* name, int cap) { WriteEnum(out, name, cap, kLineCapNames); }
void WriteLineJoin(Filters::FilterWriter& out, int join) { WriteEnum(out, "StrokeLineJoin", join, kLineJoinNames); }
void WriteTileMode(Filters::FilterWriter& out, int mode) { WriteEnum(out, "TileMode", mode, kTileModeNames); }
void WriteSpreadMethod(Filters::FilterWriter& out, int method) {
    WriteEnum(out, "SpreadMethod", method, kSpreadNames);
}

int ParseLineCap(const char* text) noexcept { return ParseEnum(text, kLineCapNames); }
int ParseLineJoin(const char* text) noexcept { return ParseEnum(text, kLineJoinNames); }
int ParseTileMode(const char* text) noexcept { return ParseEnum(text, kTileModeNames); }
int ParseSpreadMethod(const char* text) noexcept { return ParseEnum(text, kSpreadNames); }
bool ParseFillRule(const char* text) noexcept { return text && std::strcmp(text, "NonZero") == 0; }
int ParseSweepDirection(const char* text) noexcept { return text && std::strcmp(text, "Clockwise") == 0 ? 0 : 1; }
bool ParseBoolean(const char* text) noexcept { return text && std::strcmp(text, "true") == 0; }

int ReadNumberList(const char* text, double* numbers, int max) noexcept {
    if (!text) return 0;
    int count = 0;
    const char* p = text;
    while (*p && count < max) {
        // An empty item still counts and reads as 0, so "1,,3" gives 1, 0, 3. A comma at the very
        // end adds no item: "1," gives one number.
        numbers[count++] = std::strtod(p, nullptr);
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
    }
    return count;
}

void ParseRect(const char* text, Rect& rect) noexcept {
    if (!text || !*text) return;
    // These defaults stay where the text is short: "5,6" gives the corners 5,6 and 6,7.
    double n[4] = {0.0, 0.0, 1.0, 1.0};
    ReadNumberList(text, n, 4);
    rect.x1 = n[0];
    rect.y1 = n[1];
    rect.x2 = n[0] + n[2];
    rect.y2 = n[1] + n[3];
}

void ParsePoint(const char* text, Point& point) noexcept {
    if (!text || !*text) return;
    point.x = std::strtod(text, nullptr);
    const char* comma = std::strchr(text, ',');
    if (comma && comma[1]) point.y = std::strtod(comma + 1, nullptr);
}

double ReadNumberAttribute(const char* value, double default_value) noexcept {
    return value ? std::strtod(value, nullptr) : default_value;
}

std::string ReadStringAttribute(const char* value, const std::string& default_value) {
    return value ? std::string(value) : default_value;
}

std::string StaticResourceKey(StringRef value) {
    const std::string text(value.data(), value.size());
    if (text.empty() || text[0] != '{' || text.back() != '}') return {};
    static const char kWord[] = "StaticResource ";
    const size_t at = text.find(kWord);
    if (at == std::string::npos) return {};
    // sizeof counts the closing null, hence the - 1. In "{StaticResource b1}" the word is found at
    // 1, start is 16 and the brace is at 18, which leaves the two characters "b1".
    const size_t start = at + sizeof kWord - 1;
    if (start > text.size() - 1) return {};
    return text.substr(start, text.size() - 1 - start);
}

}  // namespace kzr::xps
