// Reading brushes back from markup: each reading constructor starts from the
// initial values and calls parse on the element the parser stands on.
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "XPS/Brushes.h"
#include "XPS/PageReader.h"
#include "XPS/VisualData.h"
#include "XPS/XPSParser.h"
#include "XPS/XPSReadLimits.h"

namespace kzr::xps {

namespace {

constexpr const char* kFile = "XPS/BrushReading";

// Control doesn't come back from here, so callers use the pointer they have just checked without a
// further test. `__LINE__` gives the line in this function whichever caller failed, so the message
// has to say which brush and attribute were at fault.
[[noreturn]] void Fail(const char* message, const char* condition = "false") {
    Common::ReportText(Common::ReportSite{condition, __LINE__, kFile, "parse"}, message);
}

// Absence becomes a null pointer, which keeps a missing attribute apart from one that is present
// but empty.
const char* CStr(const std::string* s) { return s ? s->c_str() : nullptr; }

// The fallback 1.0 is fully opaque, which matches the writer leaving Opacity out at that value.
double ReadOpacity(XPSParser& parser) { return ReadNumberAttribute(CStr(parser.Attr("Opacity")), 1.0); }

// Only the presence of the attribute is checked here; the text itself is left to ParseRect.
Rect RequiredRect(XPSParser& parser, const char* name, const char* message) {
    const std::string* v = parser.Attr(name);
    if (!v) Fail(message);
    Rect r;
    ParseRect(v->c_str(), r);
    return r;
}

Point RequiredPoint(XPSParser& parser, const char* name, const char* message) {
    const std::string* v = parser.Attr(name);
    if (!v) Fail(message);
    Point p;
    ParsePoint(v->c_str(), p);
    return p;
}

// Property("LinearGradientBrush", "GradientStops") gives "LinearGradientBrush.GradientStops", the
// name of a property element.
std::string Property(const char* tag, const char* property) { return std::string(tag) + "." + property; }

}  // namespace

void TransformedBrush::ReadTransformAttribute(XPSParser& parser, FixedPageReader& page, const char* name) {
    // Both forms are reset first, so a second parse of the same brush keeps nothing of an earlier
    // transform.
    m_shared_transform = nullptr;
    m_transform = Matrix2D();
    const std::string* v = parser.Attr("Transform");
    if (!v) return;
    // A leading brace marks a resource reference, anything else is read as numbers. An empty value
    // is fine to index, as a std::string yields a null character at its end, and it goes on to
    // SetFromText.
    if ((*v)[0] == '{') {
        // The cast gives null for a missing key and for a resource that is not a matrix, so both
        // fail with the same message.
        auto* m = dynamic_cast<Matrix2D*>(page.LookupReference(*v));
        if (!m) {
            const std::string message =
                std::string(name) + ": Transform with the given xKey was not found in the Resource Dictionary";
            Fail(message.c_str(), "m_ret_transform");
        }
        // The matrix is borrowed and has to outlive the brush. m_transform stays as reset above,
        // since GetTransformationMatrix prefers the shared one.
        m_shared_transform = m;
        return;
    }
    m_transform.SetFromText(v->c_str());
}

void TransformedBrush::ReadTransformElement(XPSParser& parser) {
    // Concatenated onto the transform held by value, as the property element says.
    ReadTransformProperty(parser, parser.GetNamespace(), m_transform);
}

// ---- solid colour

SolidColorBrush::SolidColorBrush(XPSParser& parser, FixedPageReader& page) { parse(parser, page); }

void SolidColorBrush::parse(XPSParser& parser, FixedPageReader&) {
    m_opacity = ReadOpacity(parser);
    m_key = parser.GetKey();
    const std::string* color = parser.Attr("Color");
    if (!color) Fail("SolidColorBrush: Color is not specified");
    m_color = Color(*color, parser.GetPartName());
    // Alpha is folded into the opacity before it is reset, so transparency is held in one place
    // only. Opacity 0.5 with a colour alpha of 0.5 gives a brush opacity of 0.25 and a stored
    // colour alpha of 1.0; in the other order the colour's alpha would be lost.
    m_opacity *= m_color.GetAlpha();
    m_color.SetAlpha(1.0);
}

// ---- image brush

ImageBrush::ImageBrush(XPSParser& parser, FixedPageReader& page) { parse(parser, page); }

// All attributes are read while the parser still stands on the brush element; the child loop comes
// last because Enter moves on to the children.
void ImageBrush::parse(XPSParser& parser, FixedPageReader& page) {
    m_opacity = ReadOpacity(parser);
    m_key = parser.GetKey();
    ReadTransformAttribute(parser, page, "ImageBrush");
    m_viewbox = RequiredRect(parser, "Viewbox", "ImageBrush: viewbox is not specified");
    m_viewport = RequiredRect(parser, "Viewport", "ImageBrush: viewport is not specified");
    m_tile_mode = ParseTileMode(CStr(parser.Attr("TileMode")));
    const std::string* source = parser.Attr("ImageSource");
    if (!source) Fail("ImageBrush: ImageSource is not specified");
    const URI& base = parser.GetPartName();
    if ((*source)[0] != '{') {
        m_image_source = URI::Resolve(base, *source);
        // "/none" stands for "no profile"; GetICCSource turns it into null. Setting it here also
        // drops a profile left by an earlier parse.
        m_icc_source = URI("/none");
    } else {
        // {ColorConvertedBitmap image profile}
        const std::string& s = *source;
        // Scanning starts behind the brace, and the first word is skipped without comparing its
        // spelling. In "{ColorConvertedBitmap a.png b.icc}" that word covers indices 1 to 20, the
        // image starts at 22 and the profile at 28.
        std::size_t i = 1;
        while (i < s.size() && s[i] != ' ' && s[i] != '}') ++i;
        // False when the first word runs straight into the closing brace or the end of the text,
        // in which case no names can follow.
        const bool word_ends_in_space = i < s.size() && s[i] == ' ';
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t image_start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '}') ++i;
        // The image name ends at the first space, so it can't contain one itself.
        const std::string image = s.substr(image_start, i - image_start);
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t profile_start = i;
        while (i < s.size() && s[i] != '}') ++i;
        // The profile runs up to the brace or the end of the text, so spaces inside it are kept;
        // those at its end are trimmed by the loop below.
        std::string profile = s.substr(profile_start, i - profile_start);
        while (!profile.empty() && profile.back() == ' ') profile.pop_back();
        // "{ColorConvertedBitmap a.png}" fails here: the scan for the profile starts on the brace
        // and leaves it empty.
        if (!word_ends_in_space || image.empty() || profile.empty())
            Fail("ImageBrush: ImageSource string could not be parsed.", "source_start<itr");
        // Both names are relative to the part that holds the markup.
        m_image_source = URI::Resolve(base, image);
        m_icc_source = URI::Resolve(base, profile);
    }
    // Enter is called only for an element with content, and is paired with the Leave below.
    // Children other than the transform are passed over.
    if (parser.IsEmptyElement()) return;
    parser.Enter();
    while (parser.Next())
        if (parser.Is(page.GetNamespace(), "ImageBrush.Transform")) ReadTransformElement(parser);
    parser.Leave();
}

// ---- visual brush

VisualBrush::VisualBrush(XPSParser& parser, FixedPageReader& page) {
    // A constructor that throws runs no destructor: the owned visual goes here.
    try {
        parse(parser, page);
    } catch (...) {
        // m_visual and m_owns_visual have their initial values before parse runs, so this test
        // holds however early the failure came. A visual from the resource dictionary is not owned
        // and must not be deleted here.
        if (m_owns_visual) delete m_visual;
        throw;
    }
}

// The visual comes from up to three places in turn: the Visual attribute, then a
// VisualBrush.Visual element, which replaces it, and last an empty default. After a successful
// parse m_visual is therefore not null.
void VisualBrush::parse(XPSParser& parser, FixedPageReader& page) {
    m_opacity = ReadOpacity(parser);
    m_key = parser.GetKey();
    ReadTransformAttribute(parser, page, "VisualBrush");
    m_viewbox = RequiredRect(parser, "Viewbox", "VisualBrush: viewbox is not specified");
    m_viewport = RequiredRect(parser, "Viewport", "VisualBrush: viewport is not specified");
    m_tile_mode = ParseTileMode(CStr(parser.Attr("TileMode")));
    // The raw pointer overload of SetVisualData is chosen here: the dictionary's visual is
    // borrowed, not owned.
    if (const std::string* visual = parser.Attr("Visual")) {
        // A missing visual is no error: the brush then paints nothing.
        if (auto* found = dynamic_cast<VisualData*>(page.LookupReference(*visual))) SetVisualData(found);
    }
    if (!parser.IsEmptyElement()) {
        parser.Enter();
        while (parser.Next()) {
            if (parser.Is(page.GetNamespace(), "VisualBrush.Transform")) {
                ReadTransformElement(parser);
            } else if (parser.Is(page.GetNamespace(), "VisualBrush.Visual") && !parser.IsEmptyElement()) {
                // A visual can hold content that is itself painted with visual brushes, so its
                // depth is counted by the page around the nested reading.
                page.EnterNesting();
                parser.Enter();
                auto visual = std::make_unique<VisualData>(parser, page);
                parser.Leave();
                page.LeaveNesting();
                // This overload takes ownership and deletes a visual owned before, so of several
                // Visual elements the last one stays.
                SetVisualData(std::move(visual));
            }
        }
        parser.Leave();
    }
    if (!m_visual) SetVisualData(std::make_unique<VisualData>());
}

// ---- gradients

void GradientBrush::ParseCommon(XPSParser& parser, FixedPageReader& page, const char* tag) {
    // ParseChildren appends to m_stops, so the list has to be emptied first; ParseCommon must run
    // before it.
    m_stops.clear();
    m_opacity = ReadOpacity(parser);
    m_key = parser.GetKey();
    // The fallback is the same string that WriteStart leaves out, so a default mode survives
    // reading and writing unchanged.
    m_interpolation = ReadStringAttribute(CStr(parser.Attr("ColorInterpolationMode")), "SRgbLinearInterpolation");
    m_spread = ParseSpreadMethod(CStr(parser.Attr("SpreadMethod")));
    ReadTransformAttribute(parser, page, tag);
}

// `strict_stops` decides about a stop lacking Color or Offset: linear gradients fail on it, radial
// ones skip it.
void GradientBrush::ParseChildren(XPSParser& parser, const char* tag, bool strict_stops) {
    // This and the namespace are taken before Enter, because afterwards the parser no longer
    // stands on the brush element.
    const bool empty = parser.IsEmptyElement();
    const std::string ns = parser.GetNamespace();
    if (!empty) {
        const std::string transform = Property(tag, "Transform");
        const std::string stops = Property(tag, "GradientStops");
        parser.Enter();
        while (parser.Next()) {
            if (parser.Is(ns, transform.c_str())) {
                ReadTransformElement(parser);
            } else if (parser.Is(ns, stops.c_str())) {
                if (parser.IsEmptyElement()) Fail((stops + ": No GradientStops defined.").c_str());
                parser.Enter();
                while (parser.Next()) {
                    if (!parser.Is(ns, "GradientStop")) continue;
                    const std::string* color = parser.Attr("Color");
                    const std::string* offset = parser.Attr("Offset");
                    if (!color || !offset) {
                        if (strict_stops) Fail("GradientStop: Color and/or Offset attributes are not present");
                        continue;
                    }
                    // Tested before the append, so the list never grows past the limit, even when
                    // stops are spread over several GradientStops elements.
                    if (m_stops.size() >= kMaxGradientStops) Fail((stops + ": too many GradientStops").c_str());
                    // Stops stay in document order with the offsets as read; sorting and fitting
                    // to the range 0 to 1 wait for GetGradientStops.
                    m_stops.push_back({Color(*color, parser.GetPartName()), ReadNumberAttribute(offset->c_str(), 0.0)});
                }
                parser.Leave();
            }
        }
        parser.Leave();
    }
    if (m_stops.size() < 2 && empty) {
        const std::string message = std::string(tag) + ".GradientStops: Less than two GradientStops defined";
        Fail(message.c_str(), "!xmlparser->IsEmptyElement()");
    }
}

LinearGradientBrush::LinearGradientBrush(XPSParser& parser, FixedPageReader& page) { parse(parser, page); }

// The points are attributes of the brush element, so they are read between ParseCommon and
// ParseChildren, before the parser moves to the children.
void LinearGradientBrush::parse(XPSParser& parser, FixedPageReader& page) {
    ParseCommon(parser, page, "LinearGradientBrush");
    m_start = RequiredPoint(parser, "StartPoint", "LinearGradientBrush: start point is not specified");
    m_end = RequiredPoint(parser, "EndPoint", "LinearGradientBrush: end point is not specified");
    ParseChildren(parser, "LinearGradientBrush", true);
}

RadialGradientBrush::RadialGradientBrush(XPSParser& parser, FixedPageReader& page) { parse(parser, page); }

void RadialGradientBrush::parse(XPSParser& parser, FixedPageReader& page) {
    ParseCommon(parser, page, "RadialGradientBrush");
    m_center = RequiredPoint(parser, "Center", "RadialGradientBrush: Center is not specified");
    m_origin = RequiredPoint(parser, "GradientOrigin", "RadialGradientBrush: GradientOrigin is not specified");
    const std::string* rx = parser.Attr("RadiusX");
    if (!rx) Fail("RadialGradientBrush: RadiusX is not specified");
    const std::string* ry = parser.Attr("RadiusY");
    if (!ry) Fail("RadialGradientBrush: RadiusY is not specified");
    m_rx = ReadNumberAttribute(rx->c_str(), 0.0);
    m_ry = ReadNumberAttribute(ry->c_str(), 0.0);
    ParseChildren(parser, "RadialGradientBrush", false);
}

// Null means only that the element is no brush, which lets a caller try something else. A brush
// that is recognised but malformed makes its reading constructor fail instead.
std::unique_ptr<Brush> ReadBrush(XPSParser& parser, FixedPageReader& page) {
    const std::string& ns = page.GetNamespace();
    if (parser.Is(ns, "SolidColorBrush")) return std::make_unique<SolidColorBrush>(parser, page);
    if (parser.Is(ns, "ImageBrush")) return std::make_unique<ImageBrush>(parser, page);
    if (parser.Is(ns, "LinearGradientBrush")) return std::make_unique<LinearGradientBrush>(parser, page);
    if (parser.Is(ns, "RadialGradientBrush")) return std::make_unique<RadialGradientBrush>(parser, page);
    if (parser.Is(ns, "VisualBrush")) return std::make_unique<VisualBrush>(parser, page);
    return nullptr;
}

}  // namespace kzr::xps
