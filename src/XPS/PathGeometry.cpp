/*
 * Converts geometries between abbreviated path text and two flat lists, one of operation letters
 * and one of their numbers. The lists hold no offsets: a reader walks both together and advances
 * its number index by OperationArity, so an operation with a wrong count shifts all that follow.
 * ParseAbbreviatedGeometry fills the lists and AbbreviatedText prints them back. Write picks the
 * Figures attribute or, once a fill or stroke flag is off, WriteVerbose, which resolves relative
 * coordinates and groups operations into segments.
 */
#include "XPS/PathGeometry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Filters/FilterWriter.h"
#include "XPS/ValueFormats.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

// Parser and writers take their position in the number list from this table, so a new letter has
// to be added here and in their switches together.
int OperationArity(char operation) noexcept {
    switch (operation) {
    case 'M': case 'm': case 'L': case 'l': return 2;
    case 'H': case 'h': case 'V': case 'v': case 'F': case 'x': case 'y': return 1;
    case 'C': case 'c': return 6;
    case 'S': case 's': case 'Q': case 'q': return 4;
    case 'A': case 'a': return 7;
    default: return 0;
    }
}

namespace {

bool IsOne(double value) { return ApproximatelyEqual(value, 1.0); }

std::string PointText(double x, double y) { return FormatNumber(x) + "," + FormatNumber(y); }

void WritePointAttribute(Filters::FilterWriter& out, const char* name, const Point& p) {
    out.WriteUChar(' ');
    out.WriteString(name);
    out.WriteUChar('=');
    WritePoint(out, p);
}

enum SegmentKind { e_NoSegment, e_PolyLine, e_PolyBezier, e_PolyQuadratic, e_Arc };

SegmentKind KindOf(char op) {
    switch (op) {
    case 'L': case 'l': case 'H': case 'h': case 'V': case 'v': return e_PolyLine;
    case 'C': case 'c': case 'S': case 's': return e_PolyBezier;
    case 'Q': case 'q': return e_PolyQuadratic;
    case 'A': case 'a': return e_Arc;
    default: return e_NoSegment;
    }
}

// Writes the collected points as one segment element. The empty test must come before kNames is
// indexed: kind can be e_NoSegment, whose name is null, or e_Arc, which lies past the end of the
// table, and in both cases no points were collected.
void WritePolySegment(Filters::FilterWriter& out, SegmentKind kind, const std::vector<Point>& points, bool stroked) {
    if (points.empty()) return;
    static const char* const kNames[] = {nullptr, "PolyLineSegment", "PolyBezierSegment",
                                         "PolyQuadraticBezierSegment"};
    out.WriteUChar('<');
    out.WriteString(kNames[kind]);
    out.WriteStringRef(" Points=\"");
    for (const Point& p : points) {
        out.WriteStringRef(PointText(p.x, p.y));
        out.WriteUChar(' ');
    }
    out.WriteUChar('"');
    if (!stroked) WriteRawAttribute(out, "IsStroked", "false");
    out.WriteStringRef("/>\n");
}

// Numbers of the geometry's text form, delimited as the abbreviated syntax
// reads them.
class GeometryTextReader {
public:
    explicit GeometryTextReader(StringRef text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool AtEnd() const { return m_p >= m_end; }
    char Peek() const { return *m_p; }
    void Skip() { ++m_p; }
    void SkipSpace() {
        while (m_p < m_end && std::isspace(static_cast<unsigned char>(*m_p))) ++m_p;
    }

    // Takes characters up to the delimiter, the end, or a letter other than e and E, which may
    // belong to an exponent as in 1e5, then swallows the commas and spaces that follow. With
    // "10,20 L" the first call, delimited by a comma, yields 10; the second, delimited by a space,
    // yields 20 and stops before L.
    double ReadGeometryNumber(char delimiter) {
        const char* start = m_p;
        while (m_p < m_end && *m_p != delimiter) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (std::isalpha(c) && c != 'E' && c != 'e') break;
            ++m_p;
        }
        // The token is copied: strtod needs a terminated text.
        const std::string token(start, m_p);
        // An empty token counts as 0, so "L5" at the end of the text still gives its operation two
        // numbers, 5 and 0.
        const double value = token.empty() ? 0.0 : std::strtod(token.c_str(), nullptr);
        while (m_p < m_end && (*m_p == ',' || std::isspace(static_cast<unsigned char>(*m_p)))) ++m_p;
        return value;
    }

private:
    const char* m_p;
    const char* m_end;
};

// Numbers the text syntax gives each command letter; x and y are not commands there.
int TextArity(char command) {
    switch (command) {
    case 'x': case 'y': case 'f': return 0;
    default: return OperationArity(command);
    }
}

}  // namespace

PathGeometry::~PathGeometry() = default;

std::unique_ptr<ResourceElement> PathGeometry::Clone() const { return std::make_unique<PathGeometry>(*this); }

void PathGeometry::Reset() {
    m_operations.clear();
    m_points.clear();
    m_all_filled = true;
    m_all_stroked = true;
    m_transform = Matrix2D();
    m_key.clear();
}

void PathGeometry::Append(char operation, std::initializer_list<double> numbers) {
    m_operations.push_back(operation);
    m_points.insert(m_points.end(), numbers.begin(), numbers.end());
}

void PathGeometry::DropTrailingMove() {
    if (m_operations.empty()) return;
    const char last = m_operations.back();
    if ((last != 'M' && last != 'm') || m_points.size() < 2) return;
    m_operations.pop_back();
    m_points.resize(m_points.size() - 2);
}

// Abbreviated text has no place for a transform, a key or a fill flag per figure, so a geometry
// with one of these has to be written as an element.
bool PathGeometry::IsReferenceable(const XPSContext&) const {
    return m_all_filled && m_all_stroked && m_transform.IsIdentity() && m_key.empty();
}

std::string PathGeometry::AbbreviatedText() const {
    std::string text;
    char previous = 0;
    size_t pi = 0;
    for (char op : m_operations) {
        const size_t arity = static_cast<size_t>(OperationArity(op));
        if (pi + arity > m_points.size()) break;  // numbers missing: stop rather than read past them
        const double* n = m_points.data() + pi;
        pi += arity;
        // Their number has already been stepped over. The text form cannot express them, and
        // previous is left alone so that a run of L stays a run across them.
        if (op == 'x' || op == 'y') continue;
        // A repeated letter may be left out: L 1,1 then L 2,2 gives "L1,1 2,2 ". After a move it
        // is written again, since further pairs after an M mean lines in path syntax.
        if (op != previous || previous == 'M' || previous == 'm' || previous == 'F' || previous == 'f') text += op;
        previous = op;
        switch (op) {
        case 'M': case 'm': case 'L': case 'l':
            text += PointText(n[0], n[1]) + " ";
            break;
        case 'H': case 'h': case 'V': case 'v': case 'F':
            text += FormatNumber(n[0]) + " ";
            break;
        case 'C': case 'c':
            text += PointText(n[0], n[1]) + " " + PointText(n[2], n[3]) + " " + PointText(n[4], n[5]) + " ";
            break;
        case 'Q': case 'q': case 'S': case 's':
            text += PointText(n[0], n[1]) + " " + PointText(n[2], n[3]) + " ";
            break;
        case 'A': case 'a':
            text += PointText(n[0], n[1]) + " " + FormatNumber(n[2]) + " " + FormatNumber(n[3]) + " " +
                    FormatNumber(n[4]) + " " + PointText(n[5], n[6]) + " ";
            break;
        default:
            text += ' ';
            break;
        }
    }
    return text;
}

void PathGeometry::WriteReference(XPSContext&, Filters::FilterWriter& out) const {
    if (!m_key.empty()) {
        WriteStaticResourceValue(out, m_key);
        return;
    }
    out.WriteUChar('"');
    out.WriteStringRef(AbbreviatedText());
    out.WriteUChar('"');
}

void PathGeometry::Write(XPSContext& context, Filters::FilterWriter& out) const {
    // Abbreviated text would lose IsFilled and IsStroked, so one false flag switches to the
    // verbose form. The flags decide this, not the x and y operations in the list, so whoever
    // appends x 0 or y 0 must also clear the matching flag.
    if (!m_all_filled || !m_all_stroked) {
        WriteVerbose(context, out);
        return;
    }
    out.WriteStringRef("<PathGeometry Figures=\"");
    out.WriteStringRef(AbbreviatedText());
    out.WriteUChar('"');
    if (!m_key.empty()) WriteEscapedAttribute(out, "x:Key", m_key);
    if (!m_transform.IsIdentity()) {
        out.WriteStringRef(" Transform=");
        m_transform.WriteReference(context, out);
    }
    out.WriteStringRef("/>\n");
}

void PathGeometry::WriteVerbose(XPSContext& context, Filters::FilterWriter& out) const {
    if (m_operations.empty() || m_points.empty())
        Common::Report(KZR_SITE("m_operations.size() && m_points.size()", "WriteVerbose"), "Invalid PathGeometry");
    const size_t n_ops = m_operations.size();
    size_t i = 0;
    size_t pi = 0;
    out.WriteStringRef("<PathGeometry ");
    // A leading F is taken off here because FillRule is an attribute of the whole element, not of
    // a figure. F 0 writes nothing, as EvenOdd is the default.
    if (m_operations[0] == 'F') {
        if (IsOne(m_points[0])) WriteRawAttribute(out, "FillRule", "NonZero");
        i = 1;
        pi = 1;
    }
    if (!m_transform.IsIdentity()) {
        out.WriteStringRef(" Transform=");
        m_transform.WriteReference(context, out);
    }
    if (!m_key.empty()) WriteEscapedAttribute(out, "x:Key", m_key);
    out.WriteStringRef(">\n");

    Point current;
    Point last_control;
    bool stroked = true;
    bool filled = true;
    // Whether the numbers of the operation at i are all present.
    auto complete = [&](size_t op) { return pi + OperationArity(m_operations[op]) <= m_points.size(); };
    bool truncated = false;
    // Each pass applies moves and flags, then writes one figure. It always advances: the operation
    // that stops the first loop is either consumed as a segment step or is the Z skipped at the
    // end of the pass.
    while (i < n_ops && !truncated) {
        // The test for a zero letter is needed because strchr also matches the terminating null of
        // its search string. Moves at the end of the list yield no figure.
        for (; i < n_ops && m_operations[i] && std::strchr("Mmxy", m_operations[i]); ++i) {
            if (!complete(i)) {
                truncated = true;
                break;
            }
            const double* n = m_points.data() + pi;
            switch (m_operations[i]) {
            case 'M': current = {n[0], n[1]}; break;
            case 'm': current = {current.x + n[0], current.y + n[1]}; break;
            case 'x': stroked = IsOne(n[0]); break;
            default: filled = IsOne(n[0]); break;
            }
            pi += OperationArity(m_operations[i]);
        }
        if (truncated || i >= n_ops) break;

        out.WriteStringRef("<PathFigure");
        WritePointAttribute(out, "StartPoint", current);
        if (!filled) WriteRawAttribute(out, "IsFilled", "false");
        // Looks ahead for the end of the figure without touching pi, because IsClosed belongs in
        // the start tag. A y also ends the figure, since IsFilled applies to a whole PathFigure;
        // unless a move follows, the next figure starts at the current point. An x does not, as
        // IsStroked is set per segment.
        size_t end = i;
        bool closed = false;
        for (; end < n_ops; ++end) {
            const char op = m_operations[end];
            if (op == 'Z' || op == 'z') {
                closed = true;
                break;
            }
            if (op == 'M' || op == 'm' || op == 'y') break;
        }
        if (closed) WriteRawAttribute(out, "IsClosed", "true");
        out.WriteStringRef(">\n");

        SegmentKind kind = e_NoSegment;
        std::vector<Point> points;
        for (; i < end; ++i) {
            const char op = m_operations[i];
            if (!complete(i)) {
                truncated = true;
                break;
            }
            const SegmentKind op_kind = KindOf(op);
            // The flush comes before the operation is carried out, so points gathered before an x
            // still go out with the old stroke flag. L, L, x 0, L gives a stroked PolyLineSegment
            // of two points and an unstroked one of one. Arcs flush each time because an
            // ArcSegment holds a single arc.
            if (op_kind != kind || op_kind == e_Arc) {
                WritePolySegment(out, kind, points, stroked);
                points.clear();
                kind = op_kind;
            }
            const double* n = m_points.data() + pi;
            pi += OperationArity(op);
            const bool relative = std::islower(static_cast<unsigned char>(op)) != 0;
            // Relative numbers count from the point where the operation starts, so the offset is
            // taken before current changes, and control points use the same base. At current 10,10
            // the operation l 5,0 yields 15,10.
            const double dx = relative ? current.x : 0.0;
            const double dy = relative ? current.y : 0.0;
            switch (op) {
            case 'L': case 'l': current = {n[0] + dx, n[1] + dy}; points.push_back(current); break;
            case 'H': case 'h': current.x = n[0] + dx; points.push_back(current); break;
            case 'V': case 'v': current.y = n[0] + dy; points.push_back(current); break;
            case 'C': case 'c':
                points.push_back({n[0] + dx, n[1] + dy});
                last_control = {n[2] + dx, n[3] + dy};
                points.push_back(last_control);
                current = {n[4] + dx, n[5] + dy};
                points.push_back(current);
                break;
            case 'S': case 's':
                // The implied control point is last_control mirrored at the current point: with
                // last_control 8,4 and current 10,0 it is 12,-4. It must be computed before both
                // are overwritten below.
                points.push_back({2 * current.x - last_control.x, 2 * current.y - last_control.y});
                last_control = {n[0] + dx, n[1] + dy};
                points.push_back(last_control);
                current = {n[2] + dx, n[3] + dy};
                points.push_back(current);
                break;
            case 'Q': case 'q':
                points.push_back({n[0] + dx, n[1] + dy});
                current = {n[2] + dx, n[3] + dy};
                points.push_back(current);
                break;
            case 'A': case 'a':
                current = {n[5] + dx, n[6] + dy};
                out.WriteStringRef("<ArcSegment");
                WritePointAttribute(out, "Size", {n[0], n[1]});
                WriteNumberAttribute(out, "RotationAngle", n[2]);
                WriteRawAttribute(out, "IsLargeArc", ApproximatelyEqual(n[3], 0.0) ? "false" : "true");
                WriteRawAttribute(out, "SweepDirection",
                                  ApproximatelyEqual(n[4], 0.0) ? "Counterclockwise" : "Clockwise");
                WritePointAttribute(out, "Point", current);
                if (!stroked) WriteRawAttribute(out, "IsStroked", "false");
                out.WriteStringRef("/>\n");
                break;
            case 'x': stroked = IsOne(n[0]); break;
            default: break;
            }
        }
        WritePolySegment(out, kind, points, stroked);
        if (closed && !truncated) ++i;  // the Z; it takes no number
        out.WriteStringRef("</PathFigure>\n");
    }
    out.WriteStringRef("</PathGeometry>\n");
}

// Stores one operation per group of numbers and carries the command letter over: "L 1,1 2,2"
// becomes two L operations. The key and the fill and stroke flags keep their values, so call Reset
// first when those must not carry over.
void PathGeometry::ParseAbbreviatedGeometry(StringRef text) {
    m_operations.clear();
    m_points.clear();
    m_transform = Matrix2D();
    Append('y', {1.0});
    Append('x', {1.0});
    GeometryTextReader reader(text);
    char command = 0;
    reader.SkipSpace();
    while (!reader.AtEnd()) {
        const char c = reader.Peek();
        if (std::isalpha(static_cast<unsigned char>(c))) {
            command = c;
            // Z takes no numbers, so it is recorded as soon as its letter is met. Other commands
            // are recorded only when a number follows; a bare letter leaves no entry.
            if (c == 'Z' || c == 'z') m_operations.push_back(c);
            reader.Skip();
        } else if (TextArity(command) == 0) {
            reader.Skip();  // a number where the command takes none
        } else {
            m_operations.push_back(command);
            auto pair = [&] {
                m_points.push_back(reader.ReadGeometryNumber(','));
                m_points.push_back(reader.ReadGeometryNumber(' '));
            };
            auto single = [&] { m_points.push_back(reader.ReadGeometryNumber(' ')); };
            switch (command) {
            case 'M': case 'm': case 'L': case 'l': pair(); break;
            case 'Q': case 'q': case 'S': case 's': pair(); pair(); break;
            case 'C': case 'c': pair(); pair(); pair(); break;
            case 'A': case 'a': pair(); single(); single(); single(); pair(); break;
            default: single(); break;
            }
        }
        reader.SkipSpace();
    }
}

}  // namespace kzr::xps
