#pragma once
// The value formats shared by every XPS markup writer and reader: numbers,
// points, rectangles, the enumerations of caps, joins, tile modes, spread
// methods, fill rules, sweep directions and booleans, attribute writing and
// static-resource references.
//
// Numbers in markup are never NaN or infinite: strict readers blank a page
// that holds one. NaN is written as 0, and an infinity or a magnitude above
// kMarkupNumberLimit as that limit with its sign. Readers take numbers with
// strtod: malformed text reads as 0 and nothing here throws.
#include <string>

#include "Common/StringRef.h"

namespace kzr::Filters {
class FilterWriter;
}

namespace kzr::xps {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Two corners; the text form is x1, y1, width and height.
struct Rect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

enum LineCap : int { e_FlatCap = 0, e_RoundCap = 1, e_SquareCap = 2, e_TriangleCap = 3 };
enum LineJoin : int { e_MiterJoin = 0, e_BevelJoin = 1, e_RoundJoin = 2 };
enum TileMode : int { e_TileNone = 0, e_Tile = 1, e_FlipX = 2, e_FlipY = 3, e_FlipXY = 4 };
enum SpreadMethod : int { e_Pad = 0, e_Reflect = 1, e_Repeat = 2 };

// NaN as 0, infinities and magnitudes above kMarkupNumberLimit clamped.
double MarkupSafeNumber(double value) noexcept;

// The XPS number format: "%.8g" of floor(value * 100000 + 0.5) / 100000.
std::string FormatNumber(double value);

// The text printf's "%.8g" gives the value, made without printf: the
// converter writes tens of thousands of numbers per page.
std::string PrintG8(double value);
// Plain "%.8g" (matrices), made markup-safe the same way.
std::string FormatPlainNumber(double value);

void WriteNumber(Filters::FilterWriter& out, double value);
// " name=\"number\"" in the XPS number format.
void WriteNumberAttribute(Filters::FilterWriter& out, const char* name, double value);
// " name=\"value\"" with the value XML-escaped.
void WriteEscapedAttribute(Filters::FilterWriter& out, const char* name, StringRef value);
// " name=\"value\"" with the value as it stands (names, enumeration texts).
void WriteRawAttribute(Filters::FilterWriter& out, const char* name, StringRef value);
// " name=" followed by "{StaticResource key}" in double quotes (key unescaped).
void WriteStaticResourceValue(Filters::FilterWriter& out, StringRef key);

// "x,y" in the XPS number format, within double quotes.
void WritePoint(Filters::FilterWriter& out, const Point& point);
// "x1,y1,|x2-x1|,|y2-y1|" in the XPS number format, within double quotes.
void WriteRect(Filters::FilterWriter& out, const Rect& rect);

// Each writes nothing for code 0 (and for codes it does not know).
void WriteLineCap(Filters::FilterWriter& out, const char* name, int cap);
void WriteLineJoin(Filters::FilterWriter& out, int join);
void WriteTileMode(Filters::FilterWriter& out, int mode);
void WriteSpreadMethod(Filters::FilterWriter& out, int method);

// Exact, case-sensitive; null (an absent attribute) and any other text give 0
// (false for the fill rule and booleans, 1 for the sweep direction).
int ParseLineCap(const char* text) noexcept;
int ParseLineJoin(const char* text) noexcept;
int ParseTileMode(const char* text) noexcept;
int ParseSpreadMethod(const char* text) noexcept;
bool ParseFillRule(const char* text) noexcept;         // true: NonZero
int ParseSweepDirection(const char* text) noexcept;    // 0 Clockwise, else 1
bool ParseBoolean(const char* text) noexcept;

// Numbers separated by commas, each read with strtod, at most max of them;
// returns how many were read (0 for an empty text). Missing ones are left
// as the caller set them.
int ReadNumberList(const char* text, double* numbers, int max) noexcept;
// "x,y,w,h": missing numbers default to 0, 0, 1, 1; empty text changes nothing.
void ParseRect(const char* text, Rect& rect) noexcept;
// "x,y": y keeps its value when no text follows a comma; empty text changes nothing.
void ParsePoint(const char* text, Point& point) noexcept;
// strtod of the value, or the default for an absent (null) value.
double ReadNumberAttribute(const char* value, double default_value) noexcept;
std::string ReadStringAttribute(const char* value, const std::string& default_value);

// The key of a "{StaticResource key}" value; empty when the value is no
// reference (does not begin with "{", or is not of that shape).
std::string StaticResourceKey(StringRef value);

}  // namespace kzr::xps
