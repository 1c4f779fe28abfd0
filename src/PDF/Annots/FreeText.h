#pragma once
// Subtype FreeText: text shown in a box, optionally with a callout line
// (/CL) from a spot on the page to the box. Its rectangle grows around the
// text area: the inner rectangle (/RD) stays put and the margins take up
// the growth. Also the helpers its appearance relies on: joining wrapped
// text lines, the largest font size of rich text and the bounds of the
// stroked callout line.
#include <cstddef>
#include <string>

#include "Common/ColorComponents.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Rect.h"

namespace kzr::PDF {
class ElementBuilder;
class ElementWriter;
class GState;
}  // namespace kzr::PDF

namespace kzr::Common {
struct RichTextDefaults;
}  // namespace kzr::Common

namespace kzr::PDF::Annots {

using Common::RichTextDefaults;

class FreeText : public Markup {
public:
    // Values of /IT; e_Unknown for any other name, written as "Unknown".
    enum IntentName : int { e_FreeText, e_FreeTextCallout, e_FreeTextTypeWriter, e_Unknown };

    FreeText() noexcept = default;
    explicit FreeText(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit FreeText(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // The start p1, the knee p2 and the end p3 of /CL. Four numbers have no
    // knee: p3 equals p2. Without /CL, or with 3 entries or fewer, or with
    // a coordinate that is not finite (warned), the out-values stay as
    // passed. Entries that are not numbers fail in the object layer.
    void GetCalloutLinePoints(Point& p1, Point& p2, Point& p3) const;
    // Writes /CL as six numbers, /IT /FreeTextCallout, and grows /Rect to
    // the three points (IncludePointImpl). Fails, writing nothing, for a
    // point that is not finite.
    void SetCalloutLinePoints(const Point& p1, const Point& p2, const Point& p3);

    // e_FreeText without /IT. An /IT that is not a name fails.
    int GetIntentName() const;
    void SetIntentName(int intent);

    // /LE through the line-ending table (10 for names outside it); 9, None,
    // when absent, not a name, or for an invalid handle.
    int GetEndingStyle() const;

    // /DA as text; " 1 0 0 RG 0 0 1 rg /Helv 12 Tf " without one.
    UString GetDefaultAppearance() const;

    // Style ----------------------------------------------------------------------
    // The fill colour of /DA parsed with /DR: components and count (1 gray,
    // 3 RGB, 4 CMYK; other spaces converted to RGB, 3). Without /DA one
    // component 0. A DA that does not parse fails.
    void GetColorFromDA(Common::ColorComponents& color, int& count) const;
    // /TextColor when a non-empty array (at most four components), else the
    // "color" of /DS, else the DA colour (one component 0, warned "Bad DA
    // string", for a DA that does not parse).
    void GetTextColor(Common::ColorComponents& color, int& count) const;
    // /LineColor when a non-empty array, else the DA colour as above.
    void GetLineColor(Common::ColorComponents& color, int& count) const;
    // The BaseFont of the DA font resource in /DR, else the "font-family"
    // of /DS, else the DA font name ("Helv" reads "Helvetica"; the default
    // DA without /DA; "Helvetica" when that has no Tf). A DA that does not
    // parse is warned "Bad DA string".
    std::string GetFontName() const;
    // The "font-size" of /DS in points, else the DA size, else 12; a size
    // counts only above 0 and up to kMaxAppearanceFontSize.
    double GetFontSize() const;
    // /DS as UTF-8; without one, writes and answers
    // "font: <name> <size>pt; color: rgb(r,g,b)" from the DA and the text
    // colour (name "Helv" and size 12 for a DA that does not parse).
    std::string GetOrGenerateDefaultStyle();

    // Appearance -------------------------------------------------------------------
    // The border and background of the text box rect: filled with /C when
    // it has components, stroked with the line colour when the border is
    // wider than 2^-13; the cloud outline for a cloudy border, else the
    // (rounded) border rectangle; inside q and Q. Fails for an invalid
    // handle.
    void GenerateBorderAppearance(const Rect& rect, ElementWriter& writer, ElementBuilder& builder,
                                  const GState* da_state, SDF::SDFDoc& doc, const AppearanceRefreshOptions& options);
    // The defaults with the font, size and spacings of the annotation's DA
    // (size 12 without one; a DA that does not parse is warned "Bad DA
    // string" and the copy keeps what it had), then
    // GenerateTextAppearanceWithDefaults.
    static SDF::Obj* GenerateTextAppearance(SDF::Obj* annot, const Rect& rect, const UString& text,
                                            ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc,
                                            const RichTextDefaults& defaults, const Common::ColorComponents& color);
    // How far the first line of the laid-out stream must move up (positive)
    // or down to sit below the top of rect less 1.5 x the border width (the
    // sides for 90 and 270 degrees), less one line per CR or LF that
    // /Contents of annot begins with. 0 without text; a failure is warned
    // and the shift found so far is used.
    static double GetNeededShiftDistance(SDF::Obj* annot, SDF::Obj* stream, const Rect& rect, int rotation,
                                         double border_width, double first_run_size);
    // Rewrites the stream with its first text element moved by the needed
    // shift when that is at least 1 either way (and less than rect's
    // height downwards); answers the stream. Failures are warned.
    static SDF::Obj* AdjustVerticalTextPosition(SDF::Obj* annot, SDF::Obj* stream, const Rect& rect,
                                                ElementWriter& writer, int rotation, double border_width,
                                                double first_run_size);

    // Grows /Rect to the point, keeping the inner rectangle in place.
    void IncludePointImpl(const Point& point) override;

    // Moves and scales the rectangle with its inner rectangle, and the
    // callout line inside the border (its width is written back as 0 when
    // the new rectangle leaves no room for it). Without a callout line /CL
    // and /IT are left alone.
    void ChangeRectImpl(const Rect& rect) override;
};

// The strings of a JSON array joined by line feeds. Fails ("Expected JSON
// array") unless the text is a JSON array, and ("Expected JSON string") at
// the first element that is not a string.
std::string CreateContentsFromKzrWrappedTextLines(StringRef json);

// The bounds of the polyline stroked with the width: a box of half the
// width around every point, and with flag 0 (miter joins) the miter tip
// at the first knee, no longer than the miter limit allows. (0, 0, 0, 0)
// for no points.
Rect StrokedPolylineBBox(const Point* points, std::size_t count, int flag, double width, double miter_limit);

}  // namespace kzr::PDF::Annots
