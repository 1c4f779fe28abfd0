// Borders drawn through a content handler that writes PDF: every style code
// at three widths, rounded corners, diagonals, gradients and tiled
// backgrounds, one page per case. Each file must pass qpdf --check, the two
// independent renderers (poppler's pdftoppm and mupdf's mutool) must agree
// on nearly every pixel at 144 dpi, and the ink must lie within a pixel of
// the border geometry that tests/data/Layout/BorderInkModel.py computes with
// numpy from the style table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// Handler coordinates are fortieths of a point, hence the factor 0.025 throughout. The 160 point
// origin is the centre of the page, and the widest area used below, 3600 units or 90 points,
// leaves 70 points of margin.
constexpr double kPdfPageSize = 320.0;  // points, square
constexpr double kPdfOrigin = 160.0;    // the pen's start, from the top-left

// Values that would round to zero are forced to 0.0, since -0.00003 would otherwise print as
// -0.0000. Fixed notation is required because PDF numbers have no exponent form.
std::string PdfNum(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", std::abs(v) < 5e-5 ? 0.0 : v);
    return b;
}

// Turns handler calls into PDF content the way an output handler does: a
// path stays pending until the drawing state changes, then it is stroked
// with the stroke colour or gradient and filled with the fill colour or
// gradient (alpha 0 paints nothing). The dash restarts with every subpath,
// as PDF does.
class PdfBorderPage final : public NullContentStream {
public:
    // The pen moves in every case, but the operator is written only into a path already begun.
    // Before that, Start() writes the opening m from wherever the pen then stands, so leading
    // moves leave no trace.
    void MoveTo(Int32 dx, Int32 dy) override {
        m_x += dx;
        m_y += dy;
        if (m_open) m_path += Point(m_x, m_y) + " m\n";
    }
    void LineTo(Int32 dx, Int32 dy) override {
        // A zero step neither opens a path nor adds a segment, so it cannot produce a cap-sized
        // dot.
        if (dx == 0 && dy == 0) return;
        Start();
        m_x += dx;
        m_y += dy;
        m_path += Point(m_x, m_y) + " l\n";
    }
    void ArcTo(const ArcSegment& arc) override {
        Start();
        // The start point has to be saved before the pen moves, as ArcCurves needs both ends in
        // absolute coordinates.
        const double x0 = m_x, y0 = m_y;
        m_x += arc.m_dx;
        m_y += arc.m_dy;
        ArcCurves(x0, y0, m_x, m_y, arc);
    }
    void ClosePath() override {
        if (m_open) m_path += "h\n";
    }
    void SetLineWidth(Int32 w) override { Change(m_width, w); }
    void SetStrokeGradient(const GradientFill& g) override {
        // The pending path must be written with the old gradient or colour before the new one
        // replaces it. This flushes even when the gradient is equal, as no comparison is made.
        Flush();
        m_stroke_gradient.reset(new GradientFill(g));
        // The gradient's coordinates are relative to the pen at the moment it is set, so that
        // position is kept for when the path is finally written.
        m_stroke_origin = {m_x, m_y};
    }
    void SetStrokeColor(UInt32 c) override {
        // Dropping a gradient is itself a change of state that Change() cannot see: the plain
        // colour kept beneath it may equal the new one. The flush has to come before the reset, or
        // the pending path would lose its gradient.
        if (m_stroke_gradient) Flush();
        m_stroke_gradient.reset();
        Change(m_stroke, c);
    }
    void SetFillColor(UInt32 c) override {
        if (m_fill_gradient) Flush();
        m_fill_gradient.reset();
        Change(m_fill, c);
    }
    void SetFillGradient(const GradientFill& g) override {
        Flush();
        m_fill_gradient.reset(new GradientFill(g));
        m_fill_origin = {m_x, m_y};
    }
    // PDF has one cap setting for both ends of a line, so start and end cap share a field and the
    // later call wins.
    void SetLineStartCap(Int32 cap) override { Change(m_cap, cap); }
    void SetLineEndCap(Int32 cap) override { Change(m_cap, cap); }
    void SetLineJoin(Int32 join) override { Change(m_join, join); }
    void SetDash(const Int32* lengths, UInt32 count) override {
        // Written out first so that the pending path keeps the old pattern. A count of 0 empties
        // the vector, which later prints as [] and gives a solid line.
        Flush();
        m_dash.assign(lengths, lengths + count);
    }
    void OnBoundingBox(Int32, Int32, Int32, Int32, Int32) override {}
    void OnImage(const ImageDescription& image) override {
        Flush();
        m_image_used = true;
        const bool tiled = (image.m_content_flags & ImageDescription::kTiledFlag) != 0;
        // Tile counts may be negative and only their size matters here. Without the tiled flag
        // they are ignored and the image is drawn once.
        const Int32 nx = tiled ? std::abs(image.m_num_tiles_x) : 1;
        const Int32 ny = tiled ? std::abs(image.m_num_tiles_y) : 1;
        for (Int32 j = 0; j < ny; ++j) {
            for (Int32 i = 0; i < nx; ++i) {
                // PDF paints an image into the unit square, so the matrix scales that square to
                // the tile and moves it to the tile's lower left corner. As y grows downwards
                // here, the lower edge is row j + 1. A 1200 by 800 tile at the start becomes 30 by
                // 20 points with its corner at (160, 140). The pen does not move.
                const double left = m_x + double(i) * image.m_width;
                const double bottom = m_y + double(j + 1) * image.m_height;
                m_content += "q " + PdfNum(image.m_width * 0.025) + " 0 0 " + PdfNum(image.m_height * 0.025) + " " +
                             Point(left, bottom) + " cm /Im0 Do Q\n";
            }
        }
    }
    void PushClip(const StringRef&, ElementSpan path) override {
        Flush();
        // Saves the graphics state so that the Q in PopClip ends the clip. Pushes and pops must
        // balance, or the page's q and Q no longer pair up.
        m_content += "q\n";
        // A rectangle takes three records: header, then x and y, then width and height. The bound
        // i + 2 stops before an incomplete group. With several rectangles each W narrows the clip
        // further, so the result is their intersection.
        for (UInt32 i = 0; i + 2 < path.m_count + 0u; i += 3) {
            if (path.m_data[i].m_op_and_int.m_element_type != eRect) continue;
            const double x = m_x + path.m_data[i + 1].m_pair.lo, y = m_y + path.m_data[i + 1].m_pair.hi;
            const double w = path.m_data[i + 2].m_pair.lo, h = path.m_data[i + 2].m_pair.hi;
            m_content += Point(x, y + h) + " " + PdfNum(w * 0.025) + " " + PdfNum(h * 0.025) + " re W n\n";
        }
    }
    void PopClip(const StringRef&) override {
        Flush();
        m_content += "Q\n";
    }
    void PushTransform(const StringRef&, const Common::Matrix2D& m) override {
        Flush();
        // The layout's y-down matrix, flipped into PDF space about the pen.
        const double a = m.a, b = -m.b, c = -m.c, d = m.d, h = m.h * 0.025, v = -m.v * 0.025;
        // The last two numbers of cm are chosen so that the pen's point stays fixed: a * px + c *
        // py + (px - a * px - c * py) = px, and likewise for y. The matrix's own translation is
        // then added, so an m.h of 400 moves the drawing 10 points to the right.
        const double px = X(m_x), py = Y(m_y);
        m_content += "q " + PdfNum(a) + " " + PdfNum(b) + " " + PdfNum(c) + " " + PdfNum(d) + " " +
                     PdfNum(px - a * px - c * py + h) + " " + PdfNum(py - b * px - d * py + v) + " cm\n";
    }
    void PopTransform(const StringRef&) override {
        Flush();
        m_content += "Q\n";
    }
    void PushOffset(bool, double) override {}
    void PopOffset(bool, double) override {}

    // Appends what another page holds (the over handler after the under one).
    void Append(PdfBorderPage& other) {
        other.Flush();
        // Has to run before the pattern count is taken, because writing a pending path with a
        // gradient adds a pattern of its own.
        Flush();
        const size_t base = m_patterns.size();
        for (std::string& p : other.m_patterns) m_patterns.push_back(p);
        std::string content = other.m_content;
        for (size_t i = other.m_patterns.size(); i-- > 0;) {
            // The trailing space, which Pattern() puts after each name, keeps /P1 from matching
            // the start of /P10.
            const std::string from = "/P" + std::to_string(i) + " ";
            // With one pattern here already, the other page's /P0 becomes /Q1 and in the end /P1.
            // The temporary letter marks names already renumbered, so that a later search does not
            // pick them up again.
            const std::string to = "/Q" + std::to_string(base + i) + " ";
            for (size_t at = content.find(from); at != std::string::npos; at = content.find(from, at + to.size())) {
                content.replace(at, from.size(), to);
            }
        }
        // Works on the copied content alone. The restore operator Q has no slash and is not
        // touched.
        for (size_t at = content.find("/Q"); at != std::string::npos; at = content.find("/Q", at + 2)) {
            content[at + 1] = 'P';
        }
        m_content += content;
        m_image_used = m_image_used || other.m_image_used;
    }

    std::string Pdf() {
        // Without this a path still pending at the end would be missing from the content, and its
        // pattern from the resources built next.
        Flush();
        std::vector<std::string> objects;
        std::string resources = "<< ";
        if (!m_patterns.empty()) {
            resources += "/Pattern << ";
            for (size_t i = 0; i < m_patterns.size(); ++i) {
                // Objects 1 to 4 are the catalog, page tree, page and content, so pattern i is
                // object 5 + i. The image follows the last pattern. The pushes below must keep
                // this order, because the references are written before the objects exist.
                resources += "/P" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
            }
            resources += ">> ";
        }
        const size_t image_object = 5 + m_patterns.size();
        if (m_image_used) resources += "/XObject << /Im0 " + std::to_string(image_object) + " 0 R >> ";
        resources += ">>";
        objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
        objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + PdfNum(kPdfPageSize) + " " +
                          PdfNum(kPdfPageSize) + "] /Resources " + resources + " /Contents 4 0 R >>");
        // The length counts the content bytes alone. The content ends in a newline whenever it is
        // not empty, so endstream starts on its own line.
        objects.push_back("<< /Length " + std::to_string(m_content.size()) + " >>\nstream\n" + m_content +
                          "endstream");
        for (const std::string& p : m_patterns) objects.push_back(p);
        if (m_image_used) {
            objects.push_back(
                "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Length 3 >>\nstream\n\x30\x90\x50\nendstream");
        }
        std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objects.size(); ++i) {
            // The cross-reference table needs the byte position where an object starts, so it is
            // taken before the object's text is added.
            offsets.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const size_t xref = pdf.size();
        // One entry more than there are objects, because entry 0 is the head of the free list:
        // four objects give 0 5.
        pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t offset : offsets) {
            char line[32];
            // An entry must be exactly 20 bytes. Ten digits, a space, five digits, a space, n, a
            // space and the newline add up to that, so the space before the newline has to stay.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            pdf += line;
        }
        pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return pdf;
    }

private:
    static double X(double x) { return kPdfOrigin + x * 0.025; }
    // Flips the axis, since PDF counts y upwards from the bottom edge: y = 0 gives 160 and y =
    // 400, ten points lower, gives 150.
    static double Y(double y) { return kPdfPageSize - (kPdfOrigin + y * 0.025); }
    static std::string Point(double x, double y) { return PdfNum(X(x)) + " " + PdfNum(Y(y)); }
    // Alpha only decides whether to paint at all. Rgb() drops it, so a half transparent colour
    // comes out opaque.
    static bool Paints(UInt32 color) { return (color >> 24) != 0; }
    static std::string Rgb(UInt32 c) {
        return PdfNum(((c >> 16) & 0xFF) / 255.0) + " " + PdfNum(((c >> 8) & 0xFF) / 255.0) + " " +
               PdfNum((c & 0xFF) / 255.0);
    }

    // Setting the value already in force must not split the pending path, hence the comparison. On
    // a real change the flush comes first, so that the path is written with the old value.
    template <class T>
    void Change(T& field, T value) {
        if (field == value) return;
        Flush();
        field = value;
    }

    // Called by the drawing methods before they move the pen, because the opening point is the
    // pen's position at that moment.
    void Start() {
        if (m_open) return;
        m_open = true;
        m_path = Point(m_x, m_y) + " m\n";
    }

    // Quarter-or-smaller circular arcs as cubic curves; flags 3 and 1 turn
    // one way, 4 and 2 the other (clockwise on the page for 4).
    void ArcCurves(double x0, double y0, double x1, double y1, const ArcSegment& arc) {
        // Only the x radius is used, so the arc is taken as circular.
        const double r = arc.m_rx;
        const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        const double cx_ = x1 - x0, cy_ = y1 - y0;
        const double chord = std::hypot(cx_, cy_);
        // Coinciding ends would divide by a zero chord below, so such an arc becomes a straight
        // line, as does one without a radius.
        if (chord == 0 || r <= 0) {
            m_path += Point(x1, y1) + " l\n";
            return;
        }
        const double half = chord / 2;
        // Distance from the middle of the chord to the centre. When the radius is too small to
        // span the chord, the centre lies on the chord and the radius grows to half of it, which
        // gives a half circle.
        const double dist = r > half ? std::sqrt(r * r - half * half) : 0.0;
        const bool clockwise = arc.m_flags == 4 || arc.m_flags == 2;  // y-down clockwise on the page
        const double nx = -cy_ / chord, ny = cx_ / chord;
        const double side = clockwise ? 1.0 : -1.0;
        // The direction picks the side of the chord for the centre, so the shorter arc is drawn.
        // From (0, 0) to (200, 200) with radius 200 and flag 4, the middle is (100, 100), the
        // distance 141.42 and the centre (0, 200).
        const double cx = mx + side * dist * nx, cy = my + side * dist * ny;
        const double radius = std::max(r, half);
        double a0 = std::atan2(y0 - cy, x0 - cx), a1 = std::atan2(y1 - cy, x1 - cx);
        // atan2 jumps from pi to -pi, so the plain difference can have the wrong sign. Whole turns
        // are added until the sign fits the direction. In the example the angles are -pi/2 and 0,
        // which gives a sweep of pi/2.
        double sweep = a1 - a0;
        const double pi = std::acos(-1.0);
        if (clockwise) {
            while (sweep <= 0) sweep += 2 * pi;
        } else {
            while (sweep >= 0) sweep -= 2 * pi;
        }
        // One curve per quarter turn. The small subtraction keeps a quarter that rounds to
        // slightly more than 1 from being cut in two.
        const int parts = static_cast<int>(std::ceil(std::abs(sweep) / (pi / 2) - 1e-9));
        const double step = sweep / parts;
        // The usual handle length for a circular arc as a cubic, about 0.5523 of the radius for a
        // quarter. It takes the sign of the step, so the same formulas below serve both
        // directions. In the example the first control point is about (110.46, 0).
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        for (int i = 0; i < parts; ++i) {
            const double s = a0 + i * step, e = s + step;
            const double px0 = cx + radius * std::cos(s), py0 = cy + radius * std::sin(s);
            const double px1 = cx + radius * std::cos(e), py1 = cy + radius * std::sin(e);
            const double c1x = px0 - k * radius * std::sin(s), c1y = py0 + k * radius * std::cos(s);
            const double c2x = px1 + k * radius * std::sin(e), c2y = py1 - k * radius * std::cos(e);
            // The last curve ends on the given end point and not on the computed one, so rounding
            // leaves no gap to the next segment.
            m_path += Point(c1x, c1y) + " " + Point(c2x, c2y) + " " + Point(i + 1 == parts ? x1 : px1, i + 1 == parts ? y1 : py1) + " c\n";
        }
    }

    std::string Pattern(const GradientFill& g, std::pair<double, double> origin) {
        // Only the first and last stop take part, and their locations are not used. Gradients with
        // inner stops would come out differently, so the cases here use two stops, at 0 and 1.
        // Without stops both ends are black.
        const UInt32 c0 = g.StopCount() ? g.Stops()[0].m_color : 0;
        const UInt32 c1 = g.StopCount() ? g.Stops()[g.StopCount() - 1].m_color : 0;
        const double ox = X(origin.first), oy = Y(origin.second);
        std::string coords;
        std::string type;
        if (g.m_kind == GradientFill::eRadial) {
            type = "3";
            // Two circles with the same centre, the inner of radius 0 and the outer of radius
            // m_direction_y.
            coords = PdfNum(ox + g.m_start_x * 0.025) + " " + PdfNum(oy - g.m_start_y * 0.025) + " 0 " +
                     PdfNum(ox + g.m_start_x * 0.025) + " " + PdfNum(oy - g.m_start_y * 0.025) + " " +
                     PdfNum(g.m_direction_y * 0.025);
        } else {
            type = "2";
            coords = PdfNum(ox + g.m_start_x * 0.025) + " " + PdfNum(oy - g.m_start_y * 0.025) + " " +
                     PdfNum(ox + (g.m_start_x + g.m_direction_x) * 0.025) + " " +
                     PdfNum(oy - (g.m_start_y + g.m_direction_y) * 0.025);
        }
        m_patterns.push_back("<< /Type /Pattern /PatternType 2 /Shading << /ShadingType " + type +
                             " /ColorSpace /DeviceRGB /Coords [" + coords +
                             "] /Function << /FunctionType 2 /Domain [0 1] /C0 [" + Rgb(c0) + "] /C1 [" + Rgb(c1) +
                             "] /N 1 >> /Extend [true true] >> >>");
        // The number is the index in m_patterns, from which Pdf() derives the object number.
        // Append() relies on the space at the end.
        return "/P" + std::to_string(m_patterns.size() - 1) + " ";
    }

    void Flush() override {
        if (!m_open) return;
        const bool stroke = m_stroke_gradient || Paints(m_stroke);
        const bool fill = m_fill_gradient || Paints(m_fill);
        // The whole state is written for each path between its own q and Q, so nothing carries
        // over to the next path and no record of the PDF state is needed.
        std::string state = "q " + PdfNum(m_width * 0.025) + " w ";
        // Codes 2, 3 and 1 become PDF's butt 0, square 2 and round 1. Code 0 writes no operator,
        // which leaves PDF's default, butt. Joins below follow the same scheme with miter, bevel
        // and round.
        if (m_cap) state += std::string(m_cap == 2 ? "0" : m_cap == 3 ? "2" : "1") + " J ";
        if (m_join) state += std::string(m_join == 2 ? "0" : m_join == 3 ? "2" : "1") + " j ";
        state += "[";
        for (size_t i = 0; i < m_dash.size(); ++i) state += (i ? " " : "") + PdfNum(m_dash[i] * 0.025);
        state += "] 0 d\n";
        if (m_stroke_gradient) state += "/Pattern CS " + Pattern(*m_stroke_gradient, m_stroke_origin) + "SCN\n";
        else state += Rgb(m_stroke) + " RG\n";
        if (m_fill_gradient) state += "/Pattern cs " + Pattern(*m_fill_gradient, m_fill_origin) + "scn\n";
        else state += Rgb(m_fill) + " rg\n";
        // With neither stroke nor fill the path still has to be ended, which n does without
        // painting.
        m_content += state + m_path + (stroke && fill ? "B" : stroke ? "S" : fill ? "f" : "n") + " Q\n";
        m_open = false;
        m_path.clear();
    }

    // Pen position in handler units, absolute from the origin. Writing out a path leaves it alone.
    double m_x = 0, m_y = 0;
    bool m_open = false;
    std::string m_path, m_content;
    Int32 m_width = 0, m_cap = 0, m_join = 0;
    // Alpha 0 in both means that nothing is painted until a colour or gradient has been set.
    UInt32 m_stroke = 0, m_fill = 0;
    std::vector<Int32> m_dash;
    std::unique_ptr<GradientFill> m_stroke_gradient, m_fill_gradient;
    std::pair<double, double> m_stroke_origin, m_fill_origin;
    std::vector<std::string> m_patterns;
    bool m_image_used = false;
};

struct BorderPdfCase {
    // Also the base name of the case's files and an unescaped JSON string, so it must be unique
    // and free of quotes, backslashes and slashes.
    std::string name;
    SimpleBoxBorder box;
    // 2400 units are 60 points.
    PaddingX4 area{2400, 2400, 2400, 2400};
};

GradientFill BorderPdfGradient() {
    GradientFill g;
    g.m_kind = GradientFill::eLinear;
    // The axis runs over x from -2400 to 2400, that is from 60 points left of the pen to 60 points
    // right of it, and drops by 1200 on the way, so the colour changes along a slant.
    g.m_start_x = -2400;
    g.m_direction_x = 4800;
    g.m_direction_y = 1200;
    g.AddStop(0.0, 0xFFB00000u);
    g.AddStop(1.0, 0xFF0000B0u);
    return g;
}

// What the model needs, one JSON object a line.
std::string BorderPdfDescription(const BorderPdfCase& c) {
    // Five numbers per edge in a fixed order: thickness, offset, colour as a decimal integer,
    // style, and 1 if there is a gradient. The reader depends on the positions.
    auto edge = [](const iBorder& b) {
        return "[" + std::to_string(b.GetThickness()) + "," + std::to_string(b.GetOffset()) + "," +
               std::to_string(b.GetColor()) + "," + std::to_string(b.GetStyle()) + "," +
               std::to_string(b.GetGradient() ? 1 : 0) + "]";
    };
    const SimpleBoxBorder& box = c.box;
    std::string s = "{\"name\":\"" + c.name + "\",\"page\":" + PdfNum(kPdfPageSize) +
                    ",\"origin\":" + PdfNum(kPdfOrigin) + ",\"area\":[" + std::to_string(c.area.m_left) + "," +
                    std::to_string(c.area.m_up) + "," + std::to_string(c.area.m_right) + "," +
                    std::to_string(c.area.m_down) + "],\"sides\":[";
    for (UInt8 i = 0; i < 4; ++i) s += (i ? "," : "") + edge(box.GetSide(i));
    s += "],\"diagonals\":[" + edge(box.GetDiagonal(0)) + "," + edge(box.GetDiagonal(1)) + "]";
    s += ",\"background\":" + std::to_string(box.GetBackground());
    s += ",\"background_gradient\":" + std::string(box.GetBackgroundGradient() ? "true" : "false");
    s += ",\"image\":" + std::string(box.GetBackgroundImage() ? "true" : "false");
    s += ",\"arc\":" + PdfNum(box.GetRelativeArcSize()) + "}";
    return s;
}

std::vector<BorderPdfCase> BorderPdfCases() {
    std::vector<BorderPdfCase> cases;
    const UInt32 ink = 0xFF1F3F7Fu;
    // 18 codes at three widths give 54 cases, and the single ones below bring the total to 63.
    // Thicknesses of 1, 5 and 20 points are 40, 200 and 800 units.
    for (Int32 code = 0; code <= 17; ++code) {
        for (Int32 points : {1, 5, 20}) {
            BorderPdfCase c;
            c.name = "code" + std::to_string(code) + "_" + std::to_string(points) + "pt";
            c.box.SetAllThickness(points * 40);
            c.box.SetAllColor(ink);
            c.box.SetAllStyle(code);
            cases.push_back(std::move(c));
        }
    }
    {
        BorderPdfCase c;
        c.name = "mixed_sides";
        // Sides differ in width, style and offset at once: 1, 20, 5 and 5 points wide, with the
        // third moved by 10 points and the fourth by -5.
        const Int32 thickness[4] = {40, 800, 200, 200}, style[4] = {0, 2, 6, 10}, offset[4] = {0, 0, 400, -200};
        for (UInt8 i = 0; i < 4; ++i) {
            c.box.SetSideThickness(i, thickness[i]).SetSideStyle(i, style[i]).SetSideColor(i, ink);
            c.box.SetSideOffset(i, offset[i]);
        }
        cases.push_back(std::move(c));
    }
    for (Int32 style : {0, 1}) {
        BorderPdfCase c;
        c.name = "rounded_style" + std::to_string(style);
        c.box.SetAllThickness(200);
        c.box.SetAllColor(ink);
        c.box.SetAllStyle(style);
        c.box.SetRelativeArcSize(0.25);
        cases.push_back(std::move(c));
    }
    {
        BorderPdfCase c;
        c.name = "rounded_background";
        c.box.SetAllThickness(40);
        c.box.SetAllColor(ink);
        c.box.SetBackground(0xFFE8D070u);
        c.box.SetRelativeArcSize(0.5);
        // Four different extents, so that a mix-up of sides or axes shows in the rounded corners.
        c.area = PaddingX4(3600, 1600, 3200, 2000);
        cases.push_back(std::move(c));
    }
    {
        BorderPdfCase c;
        c.name = "diagonals_wide";
        c.area = PaddingX4(3000, 1400, 3000, 1400);
        c.box.SetDiagonalThickness(1, 200).SetDiagonalColor(1, ink);
        c.box.SetDiagonalThickness(0, 120).SetDiagonalStyle(0, 1).SetDiagonalColor(0, 0xFF7F1F1Fu);
        cases.push_back(std::move(c));
    }
    {
        BorderPdfCase c;
        c.name = "diagonals_tall";
        // The extents of the previous case with the axes exchanged, so the diagonals are steep
        // here where they were flat before. A border on all sides is added.
        c.area = PaddingX4(1400, 3000, 1400, 3000);
        c.box.SetAllThickness(80);
        c.box.SetAllColor(ink);
        c.box.SetDiagonalThickness(0, 160).SetDiagonalStyle(0, 15).SetDiagonalColor(0, ink);
        c.box.SetDiagonalThickness(1, 80).SetDiagonalStyle(1, 5).SetDiagonalColor(1, ink);
        cases.push_back(std::move(c));
    }
    {
        BorderPdfCase c;
        c.name = "gradient_outline";
        const GradientFill g = BorderPdfGradient();
        c.box.SetAllThickness(800);
        c.box.SetAllColor(ink);
        c.box.SetAllGradient(g);
        cases.push_back(std::move(c));
    }
    {
        BorderPdfCase c;
        c.name = "gradient_background_dashed";
        const GradientFill g = BorderPdfGradient();
        c.box.SetBackgroundGradient(&g);
        c.box.SetAllThickness(200);
        c.box.SetAllColor(ink);
        c.box.SetAllStyle(5);
        cases.push_back(std::move(c));
    }
    {
        BorderPdfCase c;
        c.name = "tiled_background";
        ImageDescription image;
        image.m_width = 1200;
        image.m_height = 800;
        image.m_num_tiles_x = 2;
        c.box.SetBackgroundImage(&image);
        c.box.SetSideThickness(eBorderTop, 200).SetSideColor(eBorderTop, ink).SetSideOffset(eBorderLeft, 400);
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(BorderPdfFigure, RenderersAgreeAndInkFollowsTheGeometry) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data || !*data) KZR_SKIP_MISSING("KZR_TEST_DATA_DIR");
    // The interpreter is tried with both imports first, so a machine without the modules skips the
    // test before anything is drawn.
    const std::string python = support::Python();
    if (support::RunCommand({python, "-c", "import numpy, PIL"}).status != 0) {
        KZR_SKIP_MISSING("python3-numpy and python3-pil");
    }
    const support::ScratchDir dir("kzr-border-pdf");
    const std::vector<BorderPdfCase> cases = BorderPdfCases();
    std::string descriptions;
    for (const BorderPdfCase& c : cases) {
        // Two separate pages, as Draw takes one handler for what lies above the content and one
        // for what lies below. Appending over to under puts the upper drawing later in the
        // content, and PDF paints later marks on top.
        PdfBorderPage under, over;
        c.box.Draw(c.area, over, under);
        under.Append(over);
        const std::string pdf = dir.Write(c.name + ".pdf", under.Pdf());
        const support::CommandResult check = support::RunCommand({"qpdf", "--check", pdf});
        // A failed check is recorded and the loop goes on, while a renderer that fails ends the
        // test, since the comparison needs both images of a case.
        EXPECT_EQ(check.status, 0) << c.name << ": " << check.output;
        const std::string poppler = dir.File(c.name + "-poppler");
        const support::CommandResult a =
            support::RunCommand({"pdftoppm", "-r", "144", "-png", "-singlefile", pdf, poppler});
        ASSERT_EQ(a.status, 0) << c.name << ": " << a.output;
        const support::CommandResult b =
            support::RunCommand({"mutool", "draw", "-q", "-r", "144", "-o", dir.File(c.name + "-mupdf.png"), pdf});
        ASSERT_EQ(b.status, 0) << c.name << ": " << b.output;
        // Lines are added in the order of the cases, which is what lets a result be matched to its
        // case by index further down.
        descriptions += BorderPdfDescription(c) + "\n";
    }
    const std::string list = dir.Write("cases.jsonl", descriptions);
    const std::vector<std::string> results = support::RunCaseChecks(
        {python, std::string(data) + "/Layout/BorderInkModel.py", list, dir.Path().string()}, cases.size());
    // An empty string means that the case passed. Otherwise it holds the message, shown with the
    // name of the case.
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], "") << cases[i].name;
    // To look at the pages: KZR_BORDER_PDF_KEEP=<folder> copies them there.
    if (const char* keep = std::getenv("KZR_BORDER_PDF_KEEP")) {
        // Runs after the comparisons, whose failures do not stop the test, so pages that fail them
        // are copied too. An ASSERT that fails in the loop returns before this point. Files of the
        // same name in the target are replaced.
        std::filesystem::copy(dir.Path(), keep, std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    }
}

}  // namespace
}  // namespace kzr::Layout
