/*
 * Turns the markup of a fixed page or a resource dictionary into element and resource objects in
 * one forward pass of an XPSParser, and writes a page back out. ReadFixedPage feeds the children
 * of the root to ReadOne, which recurses through ReadLevel for canvases and flattens them into one
 * list, each canvas closed by a CanvasEnd. FixedPageReader holds the stack of open canvases that
 * key lookups walk, so a resource must be read before the element that refers to it. The functions
 * share the parser's position: attributes are taken before children are read, and an entered
 * element has to be left again.
 */
#include "XPS/PageReader.h"

#include "XPS/FixedPage.h"

#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "XPS/Brushes.h"
#include "XPS/Canvas.h"
#include "XPS/Glyphs.h"
#include "XPS/Matrix2D.h"
#include "XPS/Package.h"
#include "XPS/Path.h"
#include "XPS/PathGeometry.h"
#include "XPS/TextHelpers.h"
#include "XPS/VisualData.h"
#include "XPS/XPSParser.h"
#include "XPS/XPSReadLimits.h"

namespace kzr::xps {

namespace {

constexpr const char* kFile = "XPS/PageReader";

// The reported line is the one inside this function and so the same for every failure; function,
// condition and message are what tell them apart.
[[noreturn]] void Fail(const char* function, const char* condition, const char* message) {
    Common::ReportText(Common::ReportSite{condition, __LINE__, kFile, function}, message);
}

// Hands an absent attribute on as null. The pointer borrows the string's storage, so it is for
// immediate use and not to be kept.
const char* CStr(const std::string* s) { return s ? s->c_str() : nullptr; }

// A leading brace separates a resource reference from a literal value: {StaticResource k} is
// looked up, while #FF0000 is read as it stands.
bool IsReference(const std::string& v) { return !v.empty() && v[0] == '{'; }

void CheckPathText(const std::string& text) {
    // Checked on the raw text before parsing, so an oversized attribute is refused before the
    // number lists grow.
    if (text.size() > kMaxPathDataBytes) Fail("parse", "false", "Path data is too long.");
}

// The geometry of an abbreviated text (Data, Clip, Figures).
void ReadAbbreviated(const std::string& text, PathGeometry& g) {
    CheckPathText(text);
    g.ParseAbbreviatedGeometry(text);
}

// The brush element inside a property element (Path.Fill and the like).
std::unique_ptr<Brush> ReadBrushProperty(XPSParser& parser, FixedPageReader& page) {
    // The first child that yields a brush wins; the loop still runs through the rest before
    // leaving. The result is null for an empty property or one without a brush, and callers then
    // keep what the attribute gave.
    std::unique_ptr<Brush> brush;
    if (parser.IsEmptyElement()) return brush;
    parser.Enter();
    while (parser.Next())
        if (!brush) brush = ReadBrush(parser, page);
    parser.Leave();
    return brush;
}

// The first PathGeometry child of a property element (Path.Data, *.Clip).
void ReadGeometryProperty(XPSParser& parser, const std::string& ns, PathGeometry& g) {
    if (parser.IsEmptyElement()) return;
    parser.Enter();
    // Needed because ReadPathGeometry clears its target: a second PathGeometry would otherwise
    // replace the first.
    bool read = false;
    while (parser.Next()) {
        if (!read && parser.Is(ns, "PathGeometry")) {
            ReadPathGeometry(parser, ns, g);
            read = true;
        }
    }
    parser.Leave();
}

void ReadPoints(const std::string& text, char op, int per_op, PathGeometry& g) {
    CheckPathText(text);
    std::vector<double> numbers;
    const char* p = text.c_str();
    while (*p) {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (!*p) break;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        // strtod leaves end at p when it finds no number. Moving on by one character is what keeps
        // the loop from standing still; 1;2 gives 1 and 2.
        if (end == p) {
            ++p;  // not a number: passed over
            continue;
        }
        numbers.push_back(v);
        p = end;
    }
    // One operation is stored for each point, not for each curve: with C, the text 0,0 10,10 20,0
    // gives three C operations and six numbers. A number left without a partner is dropped, so 1,2
    // 3 gives one point.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        g.m_operations.push_back(op);
        g.m_points.push_back(numbers[i]);
        g.m_points.push_back(numbers[i + 1]);
    }
    (void)per_op;
}

}  // namespace

// ---- path geometry element

void ReadPathGeometry(XPSParser& parser, const std::string& ns, PathGeometry& g) {
    // Cleared before the name is tested, so for an element of another kind the caller gets no
    // operations or points instead of those from an earlier read.
    g.m_operations.clear();
    g.m_points.clear();
    g.m_transform = Matrix2D();
    if (!parser.Is(ns, "PathGeometry")) return;
    if (const std::string* figures = parser.Attr("Figures")) ReadAbbreviated(*figures, g);
    // Operations and numbers are two lists that run in step, so the rule goes to the front of
    // both. With M in one and 3, 4 in the other, the result is F, M and 1, 3, 4. Another value of
    // FillRule, or none, adds nothing here.
    if (const std::string* rule = parser.Attr("FillRule"); rule && *rule == "NonZero") {
        g.m_operations.insert(g.m_operations.begin(), 'F');
        g.m_points.insert(g.m_points.begin(), 1.0);
    }
    if (const std::string* t = parser.Attr("Transform")) g.m_transform.SetFromText(t->c_str());
    // Taken before Enter, while the parser still stands on the element that carries the key.
    g.m_key = parser.GetKey();
    if (parser.IsEmptyElement()) return;
    parser.Enter();
    while (parser.Next()) {
        if (parser.Is(ns, "PathGeometry.Transform")) {
            // Concatenates onto the matrix from the Transform attribute, so when both forms are
            // given both take effect.
            ReadTransformProperty(parser, ns, g.m_transform);
        } else if (parser.Is(ns, "PathFigure")) {
            const std::string* filled = parser.Attr("IsFilled");
            // The defaults differ: a figure without IsFilled is filled, while one without IsClosed
            // stays open.
            const bool is_filled = !filled || *filled == "true";
            if (!is_filled) g.m_all_filled = false;
            // Each figure starts with y and its fill flag, ahead of the M that sets its start
            // point; each segment below starts with x and its stroke flag in the same way.
            g.Append('y', {is_filled ? 1.0 : 0.0});
            // Read now: the attributes change once the figure's children are read.
            const std::string* closed_text = parser.Attr("IsClosed");
            // Held as a bool until the segments are done, since z has to come after them in the
            // operation list.
            const bool closed = closed_text && *closed_text == "true";
            const std::string* start = parser.Attr("StartPoint");
            if (!start) Fail("parse", "false", "PathFigure: StartPoint attribute is not defined");
            Point p;
            ParsePoint(start->c_str(), p);
            g.Append('M', {p.x, p.y});
            if (!parser.IsEmptyElement()) {
                parser.Enter();
                while (parser.Next()) {
                    const bool poly_line = parser.Is(ns, "PolyLineSegment");
                    const bool poly_bezier = parser.Is(ns, "PolyBezierSegment");
                    const bool poly_quad = parser.Is(ns, "PolyQuadraticBezierSegment");
                    const bool arc = parser.Is(ns, "ArcSegment");
                    // Children of other kinds are passed over before a stroke flag is written for
                    // them.
                    if (!poly_line && !poly_bezier && !poly_quad && !arc) continue;
                    const std::string* stroked = parser.Attr("IsStroked");
                    const bool is_stroked = !stroked || *stroked == "true";
                    if (!is_stroked) g.m_all_stroked = false;
                    g.Append('x', {is_stroked ? 1.0 : 0.0});
                    if (arc) {
                        // Returns a pointer into the parser's attributes, which holds while the
                        // parser stays on this ArcSegment. The five attributes fetched through it
                        // have no default, so a missing one ends the read.
                        auto need = [&](const char* name, const char* message) {
                            const std::string* v = parser.Attr(name);
                            if (!v) Fail("parseArcSegment", "false", message);
                            return v;
                        };
                        const std::string* size = need("Size", "ArcSegment: Size attribute is not defined");
                        const std::string* angle = need("RotationAngle", "ArcSegment: RotationAngle attribute is not defined");
                        const std::string* large = need("IsLargeArc", "ArcSegment: IsLargeArc attribute is not defined");
                        const std::string* sweep = need("SweepDirection", "ArcSegment: SweepDirection attribute is not defined");
                        const std::string* point = need("Point", "ArcSegment: Point attribute is not defined");
                        Point s, e;
                        ParsePoint(size->c_str(), s);
                        ParsePoint(point->c_str(), e);
                        // Seven numbers in this order: the two radii, the angle, the large-arc
                        // flag, the direction flag and the end point. Size 10,5 with angle 30,
                        // IsLargeArc false, Clockwise and Point 20,0 is stored as 10, 5, 30, 0, 1,
                        // 20, 0.
                        g.Append('A', {s.x, s.y, ReadNumberAttribute(angle->c_str(), 0.0), *large == "true" ? 1.0 : 0.0,
                                       *sweep == "Clockwise" ? 1.0 : 0.0, e.x, e.y});
                        continue;
                    }
                    const std::string* points = parser.Attr("Points");
                    if (!points) {
                        // The arc has been dealt with above, so when the first two tests fail the
                        // segment is a quadratic one. Fail does not return, and points is
                        // therefore set below.
                        if (poly_line) Fail("parsePolyLineSegment", "false", "PolyLineSegment: Points attribute is not defined");
                        if (poly_bezier) Fail("parsePolyBezierSegment", "false", "PolyBezierSegment: Points attribute is not defined");
                        Fail("parsePolyQuadraticBezierSegment", "false", "PolyQuadraticBezierSegment: Points attribute is not defined");
                    }
                    ReadPoints(*points, poly_line ? 'L' : poly_bezier ? 'C' : 'Q', 2, g);
                }
                parser.Leave();
            }
            if (closed) g.Append('z', {});
        }
        // The text limit applies to one attribute at a time, and many short segments could pass it
        // together. This one bounds the sum over the figures, checked after each child of the
        // geometry.
        if (g.m_points.size() > kMaxPathDataNumbers) Fail("parse", "false", "Path data is too long.");
    }
    parser.Leave();
}

// ---- matrices

void ReadMatrixTransform(XPSParser& parser, const std::string& ns, Matrix2D& m) {
    // Reset first, so an element of another kind leaves the default matrix and no remnant of the
    // caller's value.
    m = Matrix2D();
    if (!parser.Is(ns, "MatrixTransform")) return;
    const std::string* text = parser.Attr("Matrix");
    if (!text) Fail("parse", "false", "MatrixTransform: Matrix attribute is not defined");
    m.SetFromText(text->c_str());
    m.SetKey(parser.GetKey());
}

// Unlike ReadMatrixTransform this does not reset m: each MatrixTransform child is concatenated
// onto what is already there, in document order. An empty property leaves m unchanged.
void ReadTransformProperty(XPSParser& parser, const std::string& ns, Common::Matrix2D& m) {
    if (parser.IsEmptyElement()) return;
    parser.Enter();
    while (parser.Next()) {
        if (!parser.Is(ns, "MatrixTransform")) continue;
        Matrix2D t;
        ReadMatrixTransform(parser, ns, t);
        m.Concat(t.a, t.b, t.c, t.d, t.h, t.v);
    }
    parser.Leave();
}

// ---- the page reader

FixedPageReader::FixedPageReader(Package& package, std::string ns, ResourceDictionary& page_resources)
    : m_package(package), m_ns(std::move(ns)), m_resources(page_resources) {}

FixedPageReader::~FixedPageReader() = default;

ResourceElement* FixedPageReader::Lookup(const std::string& key) const {
    // Runs from the innermost open canvas outwards and falls back to the page. If the page and an
    // open canvas both define the key b, elements in that canvas get the canvas's entry, and
    // elements after it get the page's again. A reader made for a remote dictionary starts with no
    // canvases and so begins with that dictionary itself.
    for (auto it = m_canvases.rbegin(); it != m_canvases.rend(); ++it)
        if (ResourceElement* r = (*it)->GetResourceDictionary().Find(key)) return r;
    return m_resources.Find(key);
}

ResourceElement* FixedPageReader::LookupReference(const std::string& value) const {
    const std::string key = StaticResourceKey(value);
    // A value from which no key can be taken gives null, the same result as a key that is not
    // found, so callers need one check for both.
    return key.empty() ? nullptr : Lookup(key);
}

// The stack borrows the canvas. Whoever pushes it must pop it before the canvas is destroyed, as
// the guard in ReadOne does.
void FixedPageReader::PushCanvas(Canvas* canvas) { m_canvases.push_back(canvas); }
void FixedPageReader::PopCanvas() {
    if (!m_canvases.empty()) m_canvases.pop_back();
}

void FixedPageReader::EnterNesting() {
    if (++m_nesting > kMaxReadNesting) {
        // The count is taken back before failing because the caller has not yet set up the guard
        // that calls LeaveNesting; otherwise a refused level would stay counted.
        --m_nesting;
        Fail("parse", "false", "FixedPage: canvases and visual brushes are nested too deeply.");
    }
}

// ---- elements

namespace {

void ParseAttributes(Element& e, XPSParser& parser, FixedPageReader& page) {
    if (const std::string* nav = parser.Attr("FixedPage.NavigateUri")) {
        // Splits at the first hash: a.fpage#top gives a.fpage and top, and #top gives an empty URI
        // with the fragment top. Without a hash, substr up to npos takes the whole text and no
        // fragment is set.
        const auto hash = nav->find('#');
        e.SetNavigateUri(nav->substr(0, hash));
        if (hash != std::string::npos) e.SetNavigateFragment(nav->substr(hash + 1));
    }
    if (const std::string* lang = parser.Attr(kXMLNamespace, "lang")) e.SetLanguage(*lang);
    e.SetKey(parser.GetKey());
    e.SetOpacity(ReadNumberAttribute(CStr(parser.Attr("Opacity")), 1.0));
    if (const std::string* name = parser.Attr("Name")) e.SetName(*name);
    if (const std::string* t = parser.Attr("RenderTransform")) {
        if (IsReference(*t)) {
            // dynamic_cast of a null pointer is null, so an unknown key and a key that names
            // another kind of resource end in the same failure. The clip and mask references below
            // work alike.
            auto* m = dynamic_cast<Matrix2D*>(page.LookupReference(*t));
            if (!m) Fail("ParseAttributes", "m_ret_transform", "Path: RenderTransform with the given xKey was not found in the Resource Dictionary");
            e.SetRenderTransform(m);
        } else {
            // Literal text makes a local matrix that is passed by reference as its
            // Common::Matrix2D base, whereas the branch above passes the dictionary's own object
            // by pointer.
            Matrix2D m;
            m.SetFromText(t->c_str());
            e.SetRenderTransform(static_cast<const Common::Matrix2D&>(m));
        }
    }
    if (const std::string* clip = parser.Attr("Clip")) {
        if (IsReference(*clip)) {
            auto* g = dynamic_cast<PathGeometry*>(page.LookupReference(*clip));
            if (!g) Fail("ParseAttributes", "m_ret_abbr_geometry_clip", "Path: Clip with the given xKey was not found in the Resource Dictionary");
            e.SetClip(g);
        } else {
            PathGeometry g;
            ReadAbbreviated(*clip, g);
            // The address of a local can be passed because nothing here gives the geometry a key;
            // the setter keeps the pointer of a geometry that has one, as noted at
            // ReadClipProperty.
            e.SetClip(&g);
        }
    }
    if (const std::string* mask = parser.Attr("OpacityMask")) {
        if (IsReference(*mask)) {
            auto* b = dynamic_cast<Brush*>(page.LookupReference(*mask));
            if (!b) Fail("ParseAttributes", "m_opacity_mask", "Path: OpacityMask with the given xKey was not found in the Resource Dictionary");
            e.SetOpacityMask(b);
        } else {
            e.SetOpacityMask(std::make_unique<SolidColorBrush>(Color(*mask, parser.GetPartName())));
        }
    }
}

// Fill or Stroke given as an attribute.
void ReadPaintAttribute(Element& e, XPSParser& parser, FixedPageReader& page, bool fill, const char* condition,
                        const char* message) {
    // The flag picks both the attribute and the setter. ParsePath calls this once for each paint,
    // ParseGlyphs for the fill alone; condition and message come from the caller so that the
    // report names the right element.
    const std::string* v = parser.Attr(fill ? "Fill" : "Stroke");
    if (!v) return;
    if (IsReference(*v)) {
        auto* b = dynamic_cast<Brush*>(page.LookupReference(*v));
        if (!b) Fail("parse", condition, message);
        // A referenced brush stays with the dictionary and the element gets a plain pointer to it;
        // a literal colour becomes a new brush whose ownership moves to the element further down.
        if (fill) e.SetFill(b);
        else e.SetStroke(b);
        return;
    }
    auto brush = std::make_unique<SolidColorBrush>(Color(*v, parser.GetPartName()));
    if (fill) e.SetFill(std::move(brush));
    else e.SetStroke(std::move(brush));
}

void ConcatRenderTransform(Element& e, XPSParser& parser, const std::string& ns) {
    // Works on a copy that starts from the transform the attribute gave, so it must run after
    // ParseAttributes. A matrix taken from a dictionary is not altered, because the product is set
    // on the element alone.
    Common::Matrix2D m = e.GetRenderTransform();
    ReadTransformProperty(parser, ns, m);
    e.SetRenderTransform(m);
}

// A geometry written inside a property element belongs to the element: it is
// copied, never kept as a reference (a key on it would make the setters keep
// the pointer to this local).
void ReadClipProperty(Element& e, XPSParser& parser, const std::string& ns) {
    PathGeometry g;
    ReadGeometryProperty(parser, ns, g);
    g.m_key.clear();
    // A property without a usable geometry leaves a clip set by the attribute in force.
    if (!g.IsEmpty()) e.SetClip(&g);
}

void ReadDataProperty(Path& path, XPSParser& parser, const std::string& ns) {
    PathGeometry g;
    ReadGeometryProperty(parser, ns, g);
    PathGeometry* current = path.GetPathData();
    // A key here means the Data attribute referred to a dictionary entry. Writing through the
    // pointer would change that entry for the other paths that use it, so in that case the new
    // geometry goes through the setter with its key cleared. Without a key the data is the path's
    // own and is overwritten in place.
    if (current->GetKey().empty()) {
        *current = g;  // the path's own data, its key kept
        return;
    }
    g.m_key.clear();
    path.SetPathData(&g);
}

void ParsePath(Path& path, XPSParser& parser, FixedPageReader& page) {
    // Attributes are read first and property elements afterwards, so Path.Fill or Path.Data
    // replaces the attribute of the same purpose, while Path.RenderTransform adds to it.
    path.Reset();
    ParseAttributes(path, parser, page);
    const std::string& ns = page.GetNamespace();
    if (const std::string* data = parser.Attr("Data")) {
        if (IsReference(*data)) {
            auto* g = dynamic_cast<PathGeometry*>(page.LookupReference(*data));
            if (!g) Fail("parse", "m_ret_abbr_geometry_path", "Path: Data with the given xKey was not found in the Resource Dictionary");
            path.SetPathData(g);
        } else {
            PathGeometry g;
            ReadAbbreviated(*data, g);
            path.SetPathData(&g);
        }
    }
    ReadPaintAttribute(path, parser, page, true, "m_fill", "Path: Fill with the given xKey was not found in the Resource Dictionary");
    ReadPaintAttribute(path, parser, page, false, "m_stroke", "Path: Stroke with the given xKey was not found in the Resource Dictionary");
    if (const std::string* dashes = parser.Attr("StrokeDashArray")) {
        std::vector<double> list;
        const char* p = dashes->c_str();
        while (*p) {
            while (*p == ' ') ++p;
            // Trailing spaces end here. Without this test the text 2 3 followed by a space would
            // add a 0, and the step past a non-number would move beyond the terminator.
            if (!*p) break;
            char* end = nullptr;
            list.push_back(std::strtod(p, &end));
            // After a value the rest is skipped up to the next space, so spaces alone separate
            // entries: x 3 gives 0 and 3, and 2,3 4 gives 2 and 4.
            if (end == p) ++end;  // not a number: read as 0, passed over
            p = end;
            while (*p && *p != ' ') ++p;
            if (list.size() > kMaxPathDataNumbers) Fail("parse", "false", "Path: StrokeDashArray is too long.");
        }
        path.SetStrokeDashArray(list);
    }
    path.SetStrokeDashCap(ParseLineCap(CStr(parser.Attr("StrokeDashCap"))));
    path.SetStrokeEndLineCap(ParseLineCap(CStr(parser.Attr("StrokeEndLineCap"))));
    path.SetStrokeStartLineCap(ParseLineCap(CStr(parser.Attr("StrokeStartLineCap"))));
    path.SetStrokeLineJoin(ParseLineJoin(CStr(parser.Attr("StrokeLineJoin"))));
    path.SetStrokeDashOffset(ReadNumberAttribute(CStr(parser.Attr("StrokeDashOffset")), 0.0));
    path.SetStrokeMiterLimit(ReadNumberAttribute(CStr(parser.Attr("StrokeMiterLimit")), 10.0));
    path.SetStrokeThickness(ReadNumberAttribute(CStr(parser.Attr("StrokeThickness")), 1.0));
    path.SetAutomationName(ReadStringAttribute(CStr(parser.Attr("AutomationProperties.Name")), ""));
    path.SetAutomationHelpText(ReadStringAttribute(CStr(parser.Attr("AutomationProperties.HelpText")), ""));
    if (parser.IsEmptyElement()) return;
    parser.Enter();
    while (parser.Next()) {
        if (parser.Is(ns, "Path.Clip")) {
            ReadClipProperty(path, parser, ns);
        } else if (parser.Is(ns, "Path.Data")) {
            ReadDataProperty(path, parser, ns);
        } else if (parser.Is(ns, "Path.Fill")) {
            // A null result does not reach the setter, so an empty Path.Fill does not remove the
            // fill given by the attribute.
            if (auto b = ReadBrushProperty(parser, page)) path.SetFill(std::move(b));
        } else if (parser.Is(ns, "Path.Stroke")) {
            if (auto b = ReadBrushProperty(parser, page)) path.SetStroke(std::move(b));
        } else if (parser.Is(ns, "Path.OpacityMask")) {
            if (auto b = ReadBrushProperty(parser, page)) path.SetOpacityMask(std::move(b));
        } else if (parser.Is(ns, "Path.RenderTransform")) {
            ConcatRenderTransform(path, parser, ns);
        }
    }
    parser.Leave();
}

}  // namespace

std::vector<GlyphIndexEntry> ParseGlyphIndices(const std::string& text) {
    // Entries are separated by semicolons, their fields by commas, with an optional cluster in
    // parentheses in front. The text (2:1)45,60;,20 gives two entries: the first has 2 code units,
    // 1 glyph, index 45 and advance 60; the second has no index and advance 20.
    std::vector<GlyphIndexEntry> out;
    const char* p = text.c_str();
    for (;;) {
        // Tested before each entry is read, so the list cannot grow past the limit. The body runs
        // at least once: an empty text gives one entry with default values, and a semicolon at the
        // end opens one more.
        if (out.size() >= kMaxGlyphIndexEntries)
            Fail("parse", "false", "FixedPage: Glyphs: Indices has too many entries");
        GlyphIndexEntry e;
        if (*p == '(') {
            UInt32 v = 0;
            p = ReadUnsigned(p + 1, v);
            e.codeUnits = static_cast<UInt16>(v);
            if (*p == ':') {
                p = ReadUnsigned(p + 1, v);
                e.glyphCount = static_cast<UInt16>(v);
            }
            if (*p == ')') ++p;
        }
        UInt32 index = 0;
        const char* after = ReadUnsigned(p, index);
        // An unmoved pointer means there were no digits, and the entry keeps its defaults. An
        // index written as 0 is stored but leaves hasIndex false, like a missing one.
        if (after != p) {
            e.glyphIndex = static_cast<UInt16>(index);
            e.hasIndex = index != 0;
            p = after;
        }
        // An empty field or one without a number leaves its target untouched. In 45,,3 the advance
        // keeps its default and hasAdvance stays false, while uOffset becomes 3.
        auto number_field = [&](double& target, bool* has) {
            // p stands after a ','; a field ends at ',' or ';'.
            if (*p && *p != ',' && *p != ';') {
                char* end = nullptr;
                const double v = std::strtod(p, &end);
                if (end != p) {
                    target = v;
                    if (has) *has = true;
                    p = end;
                }
            }
        };
        while (*p && *p != ',' && *p != ';') ++p;
        // Fields are told apart by position: advance, then uOffset, then vOffset. Characters left
        // over before a comma have been skipped, so 45x,60 still reads index 45 and advance 60.
        if (*p == ',') {
            ++p;
            bool has_advance = false;
            number_field(e.advance, &has_advance);
            e.hasAdvance = has_advance;
            while (*p && *p != ',' && *p != ';') ++p;
            if (*p == ',') {
                ++p;
                number_field(e.uOffset, nullptr);
                while (*p && *p != ',' && *p != ';') ++p;
                if (*p == ',') {
                    ++p;
                    number_field(e.vOffset, nullptr);
                }
            }
        }
        while (*p && *p != ';') ++p;
        out.push_back(e);
        if (*p != ';') break;
        ++p;
    }
    return out;
}

namespace {

void ParseGlyphs(Glyphs& glyphs, XPSParser& parser, FixedPageReader& page) {
    glyphs.Reset();
    ParseAttributes(glyphs, parser, page);
    const std::string& ns = page.GetNamespace();
    glyphs.SetBidiLevel(static_cast<int>(ReadNumberAttribute(CStr(parser.Attr("BidiLevel")), 0.0)));
    if (const std::string* c = parser.Attr("CaretStops")) glyphs.SetCaretStops(*c);
    if (const std::string* d = parser.Attr("DeviceFontName")) glyphs.SetDeviceFontName(UString::FromStdStringUtf8(*d));
    ReadPaintAttribute(glyphs, parser, page, true, "m_fill", "Glyphs: Fill with the given xKey was not found in the Resource Dictionary");
    const std::string* size = parser.Attr("FontRenderingEmSize");
    // Size, font and both origin coordinates are required, and a missing one ends the read; the
    // other attributes may be absent.
    if (!size) Fail("parse", "false", "FixedPage: Glyphs: Font Size is not specified");
    glyphs.SetFontRenderingEmSize(ReadNumberAttribute(size->c_str(), 0.0));
    const std::string* font = parser.Attr("FontUri");
    if (!font) Fail("parse", "false", "FixedPage: Glyphs: FontUri is not specified");
    {
        // The fragment (a face index) stays with the resolved part name.
        const auto hash = font->find('#');
        // Only the text before the hash is resolved, so the fragment cannot become part of the
        // name. In the part /Pages/1.fpage, ../Fonts/a.ttf#1 becomes /Fonts/a.ttf#1.
        std::string uri = URI::Resolve(parser.GetPartName(), font->substr(0, hash)).GetText();
        if (hash != std::string::npos) uri += font->substr(hash);
        glyphs.SetFontUri(uri);
    }
    Point origin;
    const std::string* ox = parser.Attr("OriginX");
    if (!ox) Fail("parse", "false", "FixedPage: Glyphs: OriginX is not specified");
    origin.x = ReadNumberAttribute(ox->c_str(), 0.0);
    const std::string* oy = parser.Attr("OriginY");
    if (!oy) Fail("parse", "false", "FixedPage: Glyphs: OriginY is not specified");
    origin.y = ReadNumberAttribute(oy->c_str(), 0.0);
    glyphs.SetFontOrigin(origin);
    glyphs.SetSideways(ParseBoolean(CStr(parser.Attr("IsSideways"))));
    if (const std::string* indices = parser.Attr("Indices")) glyphs.SetIndices(ParseGlyphIndices(*indices));
    if (const std::string* text = parser.Attr("UnicodeString")) {
        // A leading {} is an escape that allows text to begin with a brace: {}{x is stored as {x.
        // It is removed once, and the rest is taken literally.
        const std::string t = text->compare(0, 2, "{}") == 0 ? text->substr(2) : *text;
        glyphs.SetText(UString::FromStdStringUtf8(t));
    }
    const std::string* sim = parser.Attr("StyleSimulations");
    // Italic counts 1 and bold 2, so both together make 3; an unknown value is treated like a
    // missing one and gives 0.
    glyphs.SetStyleSimulations(!sim ? 0 : *sim == "ItalicSimulation" ? 1 : *sim == "BoldSimulation" ? 2 : *sim == "BoldItalicSimulation" ? 3 : 0);
    if (parser.IsEmptyElement()) return;
    parser.Enter();
    while (parser.Next()) {
        if (parser.Is(ns, "Glyphs.RenderTransform")) {
            ConcatRenderTransform(glyphs, parser, ns);
        } else if (parser.Is(ns, "Glyphs.Clip")) {
            ReadClipProperty(glyphs, parser, ns);
        } else if (parser.Is(ns, "Glyphs.OpacityMask")) {
            if (auto b = ReadBrushProperty(parser, page)) glyphs.SetOpacityMask(std::move(b));
        } else if (parser.Is(ns, "Glyphs.Fill")) {
            if (auto b = ReadBrushProperty(parser, page)) glyphs.SetFill(std::move(b));
        }
    }
    parser.Leave();
}

bool IsContent(XPSParser& parser, const std::string& ns) {
    // These are the kinds ReadOne turns into elements, and the two must agree. A kind known to
    // ReadOne alone would be skipped by ParseCanvas when it comes before the first content listed
    // here.
    return parser.Is(ns, "Path") || parser.Is(ns, "Glyphs") || parser.Is(ns, "Canvas") || parser.Is(kKzrNamespace, "Glyphs");
}

// Reads the canvas's attributes and property elements. True: the parser
// stands on its first content element, inside the canvas (entered); false:
// the canvas has no content and the parser is back at its level.
bool ParseCanvas(Canvas& canvas, XPSParser& parser, FixedPageReader& page) {
    canvas.Reset();
    ParseAttributes(canvas, parser, page);
    canvas.SetEdgeMode(ReadStringAttribute(CStr(parser.Attr("RenderOptions.EdgeMode")), ""));
    canvas.SetAutomationName(ReadStringAttribute(CStr(parser.Attr("AutomationProperties.Name")), ""));
    canvas.SetAutomationHelpText(ReadStringAttribute(CStr(parser.Attr("AutomationProperties.HelpText")), ""));
    if (parser.IsEmptyElement()) return false;
    const std::string& ns = page.GetNamespace();
    parser.Enter();
    while (parser.Next()) {
        if (parser.Is(ns, "Canvas.Resources")) {
            // Stricter than ReadResourcesProperty, which accepts an empty element and does so for
            // FixedPage.Resources.
            if (parser.IsEmptyElement()) Fail("parse", "false", "Canvas.Resources must contain ResourceDictionary element");
            // Fills the dictionary of a canvas that ReadOne has already pushed, so each entry can
            // be found as soon as it is added.
            ReadResourcesProperty(canvas.GetResourceDictionary(), parser, page);
        } else if (parser.Is(ns, "Canvas.RenderTransform")) {
            ConcatRenderTransform(canvas, parser, ns);
        } else if (parser.Is(ns, "Canvas.Clip")) {
            ReadClipProperty(canvas, parser, ns);
        } else if (parser.Is(ns, "Canvas.OpacityMask")) {
            if (auto b = ReadBrushProperty(parser, page)) canvas.SetOpacityMask(std::move(b));
        } else if (IsContent(parser, ns)) {
            // Returns without Leave and with the content element unread; ReadOne carries on from
            // there. Canvas property elements that come after this point reach ReadOne, which has
            // no branch for them.
            return true;
        }
    }
    parser.Leave();
    return false;
}

// Declared ahead because ReadLevel and ReadOne call each other.
void ReadOne(XPSParser& parser, FixedPageReader& page, std::vector<std::unique_ptr<Element>>& out, bool drop_empty);

// The elements of the level the parser is entered in; `current` when it
// already stands on the first of them.
void ReadLevel(XPSParser& parser, FixedPageReader& page, std::vector<std::unique_ptr<Element>>& out, bool current,
               bool drop_empty) {
    // With current set, the first Next is left out; calling it would lose the content element on
    // which ParseCanvas stopped.
    for (bool more = current || parser.Next(); more; more = parser.Next()) ReadOne(parser, page, out, drop_empty);
}

void ReadOne(XPSParser& parser, FixedPageReader& page, std::vector<std::unique_ptr<Element>>& out, bool drop_empty) {
    const std::string& ns = page.GetNamespace();
    if (parser.Is(ns, "Canvas")) {
        // Comes before the guard is made, since EnterNesting undoes its own count when it refuses.
        page.EnterNesting();
        auto canvas = std::make_unique<Canvas>();
        Canvas* raw = canvas.get();
        // Pushed first, so that its own resources can refer to each other.
        page.PushCanvas(raw);
        // Declared after canvas and therefore destroyed before it, so on the early return and on a
        // throw the stack is popped while the canvas still exists.
        struct Pop {
            FixedPageReader& page;
            ~Pop() {
                page.PopCanvas();
                page.LeaveNesting();
            }
        } pop{page};
        const bool has_content = ParseCanvas(*raw, parser, page);
        // For visuals an empty canvas vanishes with neither start nor end entry. Elsewhere it is
        // kept as a Canvas directly followed by its CanvasEnd.
        if (!has_content && drop_empty) return;
        // Moving the unique_ptr does not move the canvas, so raw on the canvas stack stays valid
        // while the children are read. A canvas holding one path ends up as Canvas, Path,
        // CanvasEnd.
        out.push_back(std::move(canvas));
        if (has_content) {
            ReadLevel(parser, page, out, true, drop_empty);
            // Matches the Enter in ParseCanvas, which has already left the canvas itself when it
            // found no content.
            parser.Leave();
        }
        out.push_back(std::make_unique<CanvasEnd>());
    } else if (parser.Is(ns, "Path")) {
        auto path = std::make_unique<Path>();
        ParsePath(*path, parser, page);
        out.push_back(std::move(path));
    } else if (parser.Is(ns, "Glyphs")) {
        auto glyphs = std::make_unique<Glyphs>(Glyphs::e_StandardGlyphs);
        ParseGlyphs(*glyphs, parser, page);
        out.push_back(std::move(glyphs));
    } else if (parser.Is(kKzrNamespace, "Glyphs")) {
        auto glyphs = std::make_unique<KzrGlyphs>(Glyphs::e_PrivateGlyphs);
        ParseGlyphs(*glyphs, parser, page);
        out.push_back(std::move(glyphs));
    }
}

void AppendToVisual(VisualData& visual, std::vector<std::unique_ptr<Element>>& elements) {
    for (auto& e : elements) {
        // End markers become a call and stay in the vector; the other elements are moved out and
        // leave nulls behind, so the vector is not to be read afterwards.
        if (e->GetType() == 1) visual.AddCanvasEnd();
        else visual.AddElement(std::move(e));
    }
}

}  // namespace

void FixedPageReader::ReadElements(XPSParser& parser, std::vector<std::unique_ptr<Element>>& out) {
    // The caller must have entered the parent element, and leaves it afterwards. Empty canvases
    // are kept, as in a page.
    ReadLevel(parser, *this, out, false, false);
}

// Expects a parser already inside the visual's parent element and does not leave it. Empty
// canvases are dropped here, unlike in ReadElements.
VisualData::VisualData(XPSParser& parser, FixedPageReader& page) : VisualData() {
    std::vector<std::unique_ptr<Element>> elements;
    ReadLevel(parser, page, elements, false, true);
    AppendToVisual(*this, elements);
}

// ---- resources

void ParseInlineResources(ResourceDictionary& dict, XPSParser& parser, FixedPageReader& page) {
    if (parser.IsEmptyElement()) return;
    const std::string& ns = page.GetNamespace();
    parser.Enter();
    while (parser.Next()) {
        // Copied before the element is read, since the parser moves on while its children are
        // read. The key is demanded before the kind is known, so an unknown element without one
        // fails too.
        const std::string key = parser.GetKey();
        if (key.empty())
            Fail("ParseInlineResources", "false", "Resources: resource dictionary elements must have x:Key value");
        std::unique_ptr<ResourceElement> resource;
        if (parser.Is(ns, "MatrixTransform")) {
            auto m = std::make_unique<Matrix2D>();
            ReadMatrixTransform(parser, ns, *m);
            resource = std::move(m);
        } else if (parser.Is(ns, "PathGeometry")) {
            auto g = std::make_unique<PathGeometry>();
            ReadPathGeometry(parser, ns, *g);
            resource = std::move(g);
        } else if (parser.Is(ns, "Path") || parser.Is(ns, "Glyphs") || parser.Is(ns, "Canvas")) {
            std::vector<std::unique_ptr<Element>> elements;
            // Gives several entries for a canvas with content, which is why the result is wrapped
            // in a VisualData. Empty canvases are kept, so even one of those yields a start and an
            // end.
            ReadOne(parser, page, elements, false);
            auto visual = std::make_unique<VisualData>();
            AppendToVisual(*visual, elements);
            // This object is made here and not by one of the element readers, so its key has to be
            // set by hand; without it the dictionary entry would not carry the name read above.
            visual->SetKey(key);
            resource = std::move(visual);
        } else if (auto brush = ReadBrush(parser, page)) {
            resource = std::move(brush);
        }
        // Added one at a time, so with dict on the reader's lookup path a later entry can refer to
        // an earlier one but not the other way round. Elements that gave no resource are passed
        // over.
        if (resource) dict.Add(std::move(resource));
    }
    parser.Leave();
}

void ReadResourcesProperty(ResourceDictionary& dict, XPSParser& parser, FixedPageReader& page) {
    if (parser.IsEmptyElement()) return;
    const std::string& ns = page.GetNamespace();
    parser.Enter();
    while (parser.Next()) {
        if (!parser.Is(ns, "ResourceDictionary")) continue;
        if (const std::string* source = parser.Attr("Source")) {
            // Resolved against the part being read: in /Pages/1.fpage, ../Res/d.dict becomes
            // /Res/d.dict.
            const URI uri = URI::Resolve(parser.GetPartName(), *source);
            // The package reads the remote part with a parser of its own, so this parser keeps its
            // place. The dictionary returned belongs to the package and is shared by the pages
            // that name it.
            dict.SetRemote(page.GetPackage().GetResourceDictionary(uri, ns));
            dict.SetURI(uri.GetText());
        }
        // Runs with or without a Source, so a dictionary may hold entries of its own beside the
        // remote one.
        ParseInlineResources(dict, parser, page);
    }
    parser.Leave();
}

// ---- a whole page

std::unique_ptr<FixedPageContent> ReadFixedPage(Package& package, const URI& part) {
    Filters::FilterPtr filter = package.OpenPart(part);
    if (!filter) Common::Report(Common::ReportSite{"filter.get()", __LINE__, kFile, "ReadFixedPage"}, "FixedPage %s does not exist.", part.GetText().c_str());
    XPSParser parser(std::move(filter), part);
    auto result = std::make_unique<FixedPageContent>();
    FixedPageContent& page = *result;
    if (!parser.Next() || !(parser.Is(kXPSNamespace, "FixedPage") || parser.Is(kOpenXPSNamespace, "FixedPage")))
        Fail("ReadFixedPage", "false", "FixedPage: the part holds no FixedPage element.");
    // Copied, because the parser moves on. The later name tests use the root's namespace, so page
    // elements in the other accepted namespace are passed over.
    const std::string ns = parser.GetNamespace();
    page.openxps = ns == kOpenXPSNamespace;
    page.width = ReadNumberAttribute(CStr(parser.Attr("Width")), 0.0);
    page.height = ReadNumberAttribute(CStr(parser.Attr("Height")), 0.0);
    page.content_box = Rect{0, 0, page.width, page.height};
    // Both boxes start as the whole page, and the copy is made before ContentBox is read. With
    // Width 816, Height 1056 and a ContentBox alone, the bleed box stays 0, 0, 816, 1056.
    page.bleed_box = page.content_box;
    if (const std::string* box = parser.Attr("ContentBox")) ParseRect(box->c_str(), page.content_box);
    if (const std::string* box = parser.Attr("BleedBox")) ParseRect(box->c_str(), page.bleed_box);
    if (const std::string* lang = parser.Attr(kXMLNamespace, "lang")) page.language = *lang;
    if (const std::string* name = parser.Attr("Name")) page.name = *name;
    if (parser.IsEmptyElement()) return result;
    // Works on the resources inside the result, so entries read from FixedPage.Resources are
    // visible to the elements that follow it, but not to those before it.
    FixedPageReader reader(package, ns, page.resources);
    parser.Enter();
    while (parser.Next()) {
        if (parser.Is(ns, "FixedPage.Resources")) ReadResourcesProperty(page.resources, parser, reader);
        else ReadOne(parser, reader, page.elements, false);
    }
    parser.Leave();
    return result;
}

}  // namespace kzr::xps

namespace kzr::xps {

void WriteFixedPage(const FixedPageContent& page, XPSContext& context, Filters::FilterWriter& out) {
    // The header gathers the page's own values and is filled completely before WriteStart, which
    // gets no other access to the page.
    FixedPageHeader header(page.language, page.width, page.height);
    header.m_content_box = page.content_box;
    header.m_bleed_box = page.bleed_box;
    header.m_name = page.name;
    header.m_resources = page.resources;
    header.WriteStart(context, out);
    // The list is flat, so its order carries the nesting: a canvas, its content and its CanvasEnd
    // must be written in the order in which ReadOne stored them.
    for (const auto& e : page.elements) e->Write(context, out);
    header.WriteEnd(context, out);
}

}  // namespace kzr::xps
