// The flow output's paths, colours, gradients, clips and transforms: what
// reaches the page is read back with pikepdf (operators and objects), mutool
// (coordinates as a renderer sees them) and qpdf.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Layout/Stream/StreamContent.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/LayoutClipPath.h"
#include "PDF/Layout/TextOutputState.h"
#include "PDF/PDFDoc.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

PDFDoc PathsNewDoc() {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

// One page of width x height points drawn by `draw`, saved.
std::string PathsPage(const support::ScratchDir& dir, const std::function<void(FlowToPDFStream&)>& draw,
                      double width = 200, double height = 100, const std::string& name = "paths.pdf") {
    // Runs one whole page cycle: begin, the caller's drawing, end, then the save once the output
    // is gone. Sizes are given in points and passed on in 1/40 pt, so the default 200 x 100
    // becomes 8000 x 4000 and the pen starts at (0, 100).
    PDFDoc doc = PathsNewDoc();
    ElementWriter writer;
    {
        FlowToPDFStream out(doc, writer, 0);
        out.SetPageMode(true);
        out.BeginPage(static_cast<Int32>(width * 40), static_cast<Int32>(height * 40));
        draw(out);
        out.EndPage();
    }
    const std::string path = dir.File(name);
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(path), 0, nullptr, "%PDF-1.7");
    return path;
}

// pikepdf's reading of page 1: one line per operator, "op operand ...",
// numbers with 4 decimals and names as written.
const char* const kPathsOperatorsScript = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
def fmt(x):
    if isinstance(x, pikepdf.Name):
        return str(x)
    if isinstance(x, pikepdf.Array):
        return '[' + ' '.join(fmt(v) for v in x) + ']'
    if isinstance(x, pikepdf.Dictionary):
        return '<<' + ' '.join(k + ' ' + fmt(x[k]) for k in sorted(x.keys())) + '>>'
    try:
        return '%.4f' % float(x)
    except Exception:
        return repr(x)
for operands, op in pikepdf.parse_content_stream(pdf.pages[0]):
    print(' '.join([str(op)] + [fmt(o) for o in operands]))
)";

// Python being there does not mean that pikepdf is, so the import itself is tried, with its
// traceback discarded. The skip has to leave the test, so this belongs directly in a test body;
// the do/while makes it a single statement.
#define KZR_PATHS_NEED_PIKEPDF()                                                                          \
    do {                                                                                                  \
        const support::CommandResult probe_ =                                                             \
            support::RunCommand({support::Python(), "-c", "import pikepdf"}, support::ErrorOutput::e_discard); \
        if (!probe_.ran || probe_.status != 0) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");            \
    } while (0)

// A failed script is reported with EXPECT, since gtest's ASSERT cannot be used in a function that
// returns a value. Lines come back operator first, the reverse of the order in the content stream:
// "1 0 0 RG" reads "RG 1.0000 0.0000 0.0000".
std::vector<std::string> PathsOperators(const std::string& path) {
    const auto r = support::RunCommand({support::Python(), "-c", kPathsOperatorsScript, path});
    EXPECT_EQ(r.status, 0) << r.output;
    return support::OutputLines(r.output);
}

std::string PathsJoin(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Path records: a header and its payload pairs.
struct PathsRecords {
    std::vector<Layout::uStreamContent> records;
    // Appends one header with the element type and a number, then one record per pair, and returns
    // itself so that calls can be chained. The number of pairs is not checked against the type,
    // which lets a test build a damaged path on purpose.
    PathsRecords& Add(UInt32 type, std::vector<std::pair<Int32, Int32>> pairs, Int32 m = 0) {
        Layout::uStreamContent h{};
        h.m_op_and_int.m_element_type = type;
        h.m_op_and_int.m_int = m;
        records.push_back(h);
        for (const auto& p : pairs) {
            Layout::uStreamContent r{};
            r.m_pair.lo = p.first;
            r.m_pair.hi = p.second;
            records.push_back(r);
        }
        return *this;
    }
    PathsRecords& Rect(Int32 x, Int32 y, Int32 w, Int32 h) { return Add(Layout::eRect, {{x, y}, {w, h}}); }
    // The span points into the vector. It is good only until the next Add, which may move the
    // records, and only as long as this object lives. Without records it has a size of 0.
    Layout::ElementSpan Span() const { return {records.data(), static_cast<UInt32>(records.size())}; }
};

// mutool trace's path points of page 1, in order, as (x, y).
std::vector<std::pair<double, double>> PathsTracePoints(const std::string& path) {
    // A move or a line gives one point, a curve three: both controls, then the end. The result is
    // therefore a flat list, and a test has to know which index belongs to which segment.
    const auto r = support::RunCommand({"mutool", "trace", path}, support::ErrorOutput::e_discard);
    std::vector<std::pair<double, double>> points;
    for (const std::string& line : support::OutputLines(r.output)) {
        const bool curve = line.find("<curveto") != std::string::npos;
        if (!curve && line.find("<moveto") == std::string::npos && line.find("<lineto") == std::string::npos) continue;
        for (const char* k : curve ? std::vector<const char*>{"x1", "x2", "x3"} : std::vector<const char*>{"x"}) {
            // The leading blank and the =" make the attribute name match as a whole. The y name is
            // the same text with its letter, at index 1, exchanged: ' x2="' becomes ' y2="'.
            const std::string kx = std::string(" ") + k + "=\"";
            std::string ky = kx;
            ky[1] = 'y';
            const std::size_t px = line.find(kx), py = line.find(ky);
            if (px == std::string::npos || py == std::string::npos) continue;
            // stod stops at the closing quote, so the value needs no cutting at its end.
            points.emplace_back(std::stod(line.substr(px + kx.size())), std::stod(line.substr(py + ky.size())));
        }
    }
    return points;
}

TEST(FlowPaths, CoordinatesAreTheLayoutsInPoints) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    support::ScratchDir dir("kzr-flowpaths");
    const double H = 300;
    // Layout pen, y down from the top, in 1/40 pt; expected points follow
    // (0.025 x, H - 0.025 y), control points relative to the segment start.
    std::vector<std::pair<double, double>> expected;
    double x = 0, y = 0;
    // Adds the point at an offset from the tracked pen, in points. It has to be called before x
    // and y are moved on, hence the order in each line below. For the first move: 0.025 * 1234 =
    // 30.85 and 300 - 0.025 * 5678 = 158.05.
    const auto at = [&](double dx, double dy) { expected.emplace_back(0.025 * (x + dx), H - 0.025 * (y + dy)); };
    const std::string path = PathsPage(
        dir,
        [&](FlowToPDFStream& out) {
            out.SetStrokeColor(0xFF0000FFu);
            // Alpha 0 turns the fill off, so the path is painted once, by its stroke, and its
            // points are listed once.
            out.SetFillColor(0);
            out.MoveTo(1234, 5678);
            x = 1234, y = 5678;
            at(0, 0);
            out.LineTo(801, -37);
            at(801, -37), x += 801, y -= 37;
            // All three points count from the pen at the start of the curve, not from each other;
            // only the last one moves the pen.
            out.CurveTo(Layout::CurveSegment{100, 7, 333, -250, 411, 123});
            at(100, 7), at(333, -250), at(411, 123), x += 411, y += 123;
            out.QuadTo(Layout::QuadSegment{60, 90, 120, 0});
            // A quadratic becomes a cubic: its end is checked below.
            expected.emplace_back(0, 0), expected.emplace_back(0, 0), at(120, 0), x += 120;
            out.LineTo(-3, 1999);
            at(-3, 1999), x -= 3, y += 1999;
            out.MoveTo(-500, 17);
            x -= 500, y += 17;
            at(0, 0);
            out.LineTo(1, 1);
            at(1, 1);
        },
        400, H);
    const auto points = PathsTracePoints(path);
    // Eleven points: one move, one line, three for the cubic, three for the former quadratic (5 to
    // 7), one line, one move and one line. The sizes are asserted first because the loop indexes
    // both lists.
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 5 || i == 6) continue;  // the quadratic's control points
        EXPECT_NEAR(points[i].first, expected[i].first, 1e-3) << i;
        EXPECT_NEAR(points[i].second, expected[i].second, 1e-3) << i;
    }
    // Its controls sit two thirds of the way to the quadratic's control.
    const double qx = 0.025 * (1234 + 801 + 411 + 60), qy = H - 0.025 * (5678 - 37 + 123 + 90);
    // The quadratic starts at point 4 and ends at point 7, with its control at (62.65, 153.65).
    // For the first x that means 61.15 + 2/3 * 1.5 = 62.15; the second control is measured back
    // from the end in the same way.
    EXPECT_NEAR(points[5].first, points[4].first + 2.0 / 3 * (qx - points[4].first), 1e-3);
    EXPECT_NEAR(points[5].second, points[4].second + 2.0 / 3 * (qy - points[4].second), 1e-3);
    EXPECT_NEAR(points[6].first, points[7].first + 2.0 / 3 * (qx - points[7].first), 1e-3);
    EXPECT_NEAR(points[6].second, points[7].second + 2.0 / 3 * (qy - points[7].second), 1e-3);
}

// The operators that paint, close or clip, in order.
std::string PathsPaintOps(const std::vector<std::string>& ops) {
    std::string out;
    for (const std::string& line : ops) {
        // An operator without operands has no blank on its line; find then gives npos and substr
        // takes the whole line. Path building, q, Q, gs and pattern colours are left out of the
        // result.
        const std::string op = line.substr(0, line.find(' '));
        if (op == "S" || op == "f" || op == "B" || op == "n" || op == "h" || op == "W" || op == "g" || op == "rg" ||
            op == "RG" || op == "G") {
            out += (out.empty() ? "" : " ") + op;
        }
    }
    return out;
}

TEST(FlowPaths, WhenAPathIsWrittenAndHowItIsPainted) {
    KZR_PATHS_NEED_PIKEPDF();
    support::ScratchDir dir("kzr-flowpaths");
    // Each row draws on a page of its own and names the painting operators expected there, so the
    // order of the words is the order in the content stream.
    const struct {
        const char* name;
        std::function<void(FlowToPDFStream&)> draw;
        const char* expected;
    } cases[] = {
        {"a zero line starts no path",
         [](FlowToPDFStream& o) {
             o.SetFillColor(0xFF00FF00u);
             o.MoveTo(100, 100);
             // Not even the colour shows up in the result: colours are written together with a
             // path that needs them, not when they are set.
             o.LineTo(0, 0);
         },
         ""},
        {"closed at its start: written at once with a close",
         [](FlowToPDFStream& o) {
             o.SetFillColor(0xFF000000u);
             o.SetStrokeColor(0);
             o.LineTo(400, 0);
             o.LineTo(0, 400);
             // The steps add up to (1, 0): the path ends 1/40 pt beside its start, which still
             // counts as closed. ClosePath then writes it at once, and the line after it gets its
             // own f. The g is not repeated, as the colour has not changed.
             o.LineTo(-399, -400);
             o.ClosePath();
             // A new path, not a part of the first.
             o.LineTo(40, 40);
         },
         "g h f f"},
        {"closed elsewhere: left open, no close",
         [](FlowToPDFStream& o) {
             o.SetStrokeColor(0xFFFF0000u);
             o.LineTo(400, 0);
             o.LineTo(0, 400);
             // The pen is at (400, 400) from the start, so ClosePath neither closes nor ends the
             // path. The next line continues it, and one S paints everything.
             o.ClosePath();
             o.LineTo(40, 0);
         },
         "RG S"},
        {"the same colour again keeps the path",
         [](FlowToPDFStream& o) {
             o.SetStrokeColor(0xFF0000FFu);
             o.LineTo(400, 0);
             o.SetStrokeColor(0xFF0000FFu);
             o.LineTo(0, 400);
         },
         "RG S"},
        {"another colour ends it",
         [](FlowToPDFStream& o) {
             o.SetStrokeColor(0xFFFF0000u);
             o.LineTo(400, 0);
             // The waiting path must go out before the new colour takes effect, or its first line
             // would turn blue as well.
             o.SetStrokeColor(0xFF0000FFu);
             o.LineTo(0, 400);
         },
         "RG S RG S"},
        {"a colour replaces a gradient even when equal",
         [](FlowToPDFStream& o) {
             Layout::GradientFill g;
             g.m_kind = 1;
             g.m_direction_x = 400;
             g.AddStop(0, 0xFF000000u);
             g.AddStop(1, 0xFFFFFFFFu);
             o.SetStrokeColor(0);
             o.SetFillGradient(g);
             o.Rect(0, 0, 400, 400);
             // Alpha 0 takes the gradient's place, so the second rectangle paints nothing. Were
             // the gradient still in force there would be a second f. The gradient's own colour
             // operators are not among those PathsPaintOps lists.
             o.SetFillColor(0);
             o.Rect(0, 0, 400, 400);
         },
         "f"},
        {"opaque fill and stroke: one operator; translucent: the stroke after the fill",
         [](FlowToPDFStream& o) {
             o.SetStrokeColor(0xFFFF0000u);
             o.SetFillColor(0xFF00FF00u);
             o.Rect(0, 0, 400, 400);
             // Only the alpha changes, to 0x80, so no second rg is written. A translucent fill can
             // no longer share one operator with the stroke: the single B gives way to f and then
             // S.
             o.SetFillColor(0x8000FF00u);
             o.Rect(0, 0, 800, 800);
         },
         "RG rg B f S"},
        {"no stroke alpha: filled only; no alpha at all: nothing",
         [](FlowToPDFStream& o) {
             // Red is set, but with alpha 0 no stroke is painted and no RG is written for it
             // either. The second fill below has no alpha left, so its rectangle disappears
             // altogether.
             o.SetStrokeColor(0x00FF0000u);
             o.SetFillColor(0xFF00FF00u);
             o.Rect(0, 0, 400, 400);
             o.SetFillColor(0x0000FF00u);
             o.Rect(0, 0, 800, 800);
         },
         "rg f"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The running number keeps one file per case in the shared directory.
        const std::string path = PathsPage(dir, c.draw, 200, 100, "case" + std::to_string(n++) + ".pdf");
        EXPECT_EQ(PathsPaintOps(PathsOperators(path)), c.expected) << c.name << "\n" << PathsJoin(PathsOperators(path));
    }
}

// q/Q of page 1 as pikepdf reads them: the number of q, and whether no Q
// ever came without its q and every q was closed.
struct PathsBalance {
    int saves = 0;
    bool balanced = true;
    std::string clips;  // "W" per clip, in order
};

// The depth is tested at every Q and not only at the end. In "q Q Q q" it runs 1, 0, -1, 0: the
// final 0 looks balanced, but the -1 has already marked the page. What is left open at the end is
// caught by the last check.
PathsBalance PathsCountSaves(const std::vector<std::string>& ops) {
    PathsBalance b;
    int depth = 0;
    for (const std::string& line : ops) {
        const std::string op = line.substr(0, line.find(' '));
        if (op == "q") ++depth, ++b.saves;
        if (op == "Q" && --depth < 0) b.balanced = false;
        if (op == "W") b.clips += "W";
    }
    if (depth != 0) b.balanced = false;
    return b;
}

TEST(FlowPaths, EverySaveOfAClipOrTransformIsRestored) {
    KZR_PATHS_NEED_PIKEPDF();
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    support::ScratchDir dir("kzr-flowscopes");
    PathsRecords square;
    square.Rect(0, 0, 400, 400);
    PathsRecords empty;
    const Common::Matrix2D shift(1, 0, 0, 1, 5, 5);
    // The writer's own q/Q around page content counts as one save.
    const struct {
        const char* name;
        std::function<void(FlowToPDFStream&)> draw;
        int saves;
    } cases[] = {
        {"an outer clip popped over an inner transform closes both",
         [&](FlowToPDFStream& o) {
             o.PushClip("outer", square.Span());
             o.PushTransform("inner", shift);
             o.LineTo(40, 40);
             // The clip lies below the transform on PDF's one stack of saved states, so its Q
             // cannot be written before the transform's. Popping it closes both. Saves: the
             // writer's, the clip's and the transform's, 3 in all.
             o.PopClip("outer");
             o.LineTo(40, 40);
         },
         3},
        {"an outer clip popped over an inner clip",
         [&](FlowToPDFStream& o) {
             o.PushClip("a", square.Span());
             o.PushClip("b", square.Span());
             o.PushClip("c", square.Span());
             // Closes b and c along with a. The two pops that follow find their names gone and
             // must not write a Q, or the page would run below zero.
             o.PopClip("a");
             o.PopClip("b");
             o.PopClip("c");
         },
         4},
        {"transforms still open at the end of the page",
         [&](FlowToPDFStream& o) {
             // Nobody pops these; EndPage has to write their two Qs before the writer's own.
             o.PushTransform("t1", shift);
             o.PushTransform("t2", shift);
             o.LineTo(40, 40);
         },
         3},
        {"pops of names never pushed write nothing",
         [&](FlowToPDFStream& o) {
             o.PopTransform("none");
             o.PopClip("none");
             o.PushTransform("t", shift);
             // Clips and transforms are looked up by kind as well as by name, so this leaves "t"
             // open for the PopTransform after it. The second PopTransform finds nothing. One push
             // and the writer's save make 2.
             o.PopClip("t");  // a transform is no clip
             o.PopTransform("t");
             o.PopTransform("t");
         },
         2},
        {"a clip without a path saves nothing and pops nothing",
         [&](FlowToPDFStream& o) {
             // An empty path writes no q, so the matching pop must know that there is nothing to
             // restore. The count stays at the writer's own 1.
             o.PushClip("e", empty.Span());
             o.PopClip("e");
             o.PushClip("e", empty.Span());
         },
         1},
        {"set clips replace each other and end with the page",
         [&](FlowToPDFStream& o) {
             o.SetClip(square.Span());
             o.SetClip(square.Span());
             o.PushClip("p", square.Span());
             // An empty set clip adds no save. Three set clips with a path, the pushed clip and
             // the writer's own save make 5.
             o.SetClip(empty.Span());
             o.SetClip(square.Span());
         },
         5},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = PathsPage(dir, c.draw, 200, 100, "scopes" + std::to_string(n++) + ".pdf");
        const auto ops = PathsOperators(path);
        const PathsBalance b = PathsCountSaves(ops);
        EXPECT_TRUE(b.balanced) << c.name << "\n" << PathsJoin(ops);
        EXPECT_EQ(b.saves, c.saves) << c.name << "\n" << PathsJoin(ops);
        const auto check = support::RunCommand({"qpdf", "--check", path});
        EXPECT_EQ(check.status, 0) << c.name << "\n" << check.output;
    }
}

TEST(FlowPaths, ScopesAreNestedOnlySoDeep) {
    PDFDoc doc = PathsNewDoc();
    ElementWriter writer;
    FlowToPDFStream out(doc, writer);
    out.SetPageMode(true);
    out.BeginPage(4000, 4000);
    // The same name over and over still nests, one level per push. The push that goes too deep
    // throws, and the loop ends far short of its 100000 rounds.
    EXPECT_THROW(
        {
            for (int i = 0; i < 100000; ++i) out.PushTransform("t", Common::Matrix2D());
        },
        Layout::LayoutException);
    EXPECT_LE(out.GetTransformStack().Size(), 256u);
    // After the refusal the page is still usable: EndPage closes each scope that did get opened
    // and leaves both counts at 0.
    out.EndPage();
    EXPECT_EQ(out.GetOpenScopeCount(), 0u);
    EXPECT_EQ(out.GetTransformStack().Size(), 0u);
}

TEST(FlowPaths, TransformsTurnAboutThePen) {
    KZR_PATHS_NEED_PIKEPDF();
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    support::ScratchDir dir("kzr-flowcm");
    // A quarter turn in layout space (y down) about the pen at (10, 90):
    // the layout's +x becomes its +y, which is PDF's -y.
    const std::string path = PathsPage(dir, [](FlowToPDFStream& o) {
        o.SetStrokeColor(0xFF000000u);
        // 400 units right and down from the top left of a page 100 pt high is the point (10, 90).
        // The transform is pushed only afterwards, since it takes the pen of that moment as its
        // centre.
        o.MoveTo(400, 400);
        o.PushTransform("turn", Common::Matrix2D(0, 1, -1, 0, 0, 0));
        EXPECT_EQ(o.GetTransformStack().Size(), 1u);
        o.LineTo(400, 0);
        o.PopTransform("turn");
    });
    const auto ops = PathsOperators(path);
    // This matrix maps (x, y) to (y - 80, 100 - x). The pen (10, 90) goes to (10, 90), so it stays
    // where it is, while the line's end at (20, 90) goes to (10, 80), which is 10 pt further down.
    EXPECT_NE(PathsJoin(ops).find("cm 0.0000 -1.0000 1.0000 0.0000 -80.0000 100.0000"), std::string::npos)
        << PathsJoin(ops);
    // mutool trace: the stroke's transform maps user space to its device
    // space (y down from the top): the line's end lands 10 pt below the pen.
    const auto trace = support::RunCommand({"mutool", "trace", path}, support::ErrorOutput::e_discard).output;
    // The same mapping with y measured from the top, (x, y) to (y - 80, x): the pen lands on (10,
    // 10) and the end of the line on (10, 20).
    EXPECT_NE(trace.find("transform=\"0 1 1 0 -80 0\""), std::string::npos) << trace;
}

// pikepdf's view of the page's patterns and soft masks.
const char* const kPathsPatternScript = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
res = pdf.pages[0].Resources
def num(v):
    return '%g' % float(v)
for name, pat in sorted(res.get('/Pattern', {}).items()):
    sh = pat.Shading
    fn = sh.Function
    print('pattern', int(sh.ShadingType), ' '.join(num(v) for v in sh.Coords))
    print('bounds', ' '.join(num(v) for v in fn.Bounds))
    print('encode', ' '.join(num(v) for v in fn.Encode))
    for f in fn.Functions:
        print('fn', ' '.join(num(v) for v in f.C0), '|', ' '.join(num(v) for v in f.C1))
for name, gs in sorted(res.get('/ExtGState', {}).items()):
    if '/SMask' in gs and isinstance(gs.SMask, pikepdf.Dictionary):
        m = gs.SMask
        print('smask', str(m.S), str(m.G.Subtype), str(m.G.Group.S))
        for pn, pat in sorted(m.G.Resources.get('/Pattern', {}).items()):
            for f in pat.Shading.Function.Functions:
                print('maskfn', ' '.join(num(v) for v in f.C0), '|', ' '.join(num(v) for v in f.C1))
)";

TEST(FlowPaths, GradientsBecomeShadingPatterns) {
    KZR_PATHS_NEED_PIKEPDF();
    support::ScratchDir dir("kzr-flowgrad");
    const struct {
        const char* name;
        // 1 is a gradient along a line and comes out as shading type 2; 2 is one around a point
        // and comes out as type 3.
        Int32 kind;
        // Start x and y from the pen, then direction x and y, all in 1/40 pt. {40, 80, 400, 0}
        // starts at (1, 100 - 2) and ends 10 pt to the right, which gives the coordinates 1 98 11
        // 98. A radial gradient uses the length of the direction as its radius: (0, 400) gives 10.
        Int32 g[4];
        // Offset and ARGB colour. An offset is held between the one before it and 1, so 0.5, 0.2,
        // 7 become 0.5, 0.5, 1.
        std::vector<std::pair<double, UInt32>> stops;
        // Each stop gives a bound, and there is one function more than there are stops: a constant
        // before the first, a blend between neighbours and a constant after the last. Two stops
        // give bounds 0 1 and three functions. Colours in a shading carry no alpha, so translucent
        // stops need a second gradient of grey in a soft mask: alpha 0xFF becomes 1 and 0x00
        // becomes 0.
        std::vector<std::string> expected;
    } cases[] = {
        {"two opaque stops, axial",
         1,
         {40, 80, 400, 0},
         {{0, 0xFFFF0000u}, {1, 0xFF0000FFu}},
         {"pattern 2 1 98 11 98", "bounds 0 1", "encode 0 1 0 1 0 1", "fn 1 0 0 | 1 0 0", "fn 1 0 0 | 0 0 1",
          "fn 0 0 1 | 0 0 1"}},
        {"radial about the start",
         2,
         {40, 80, 0, 400},
         {{0, 0xFFFFFFFFu}, {1, 0xFF000000u}},
         {"pattern 3 1 98 0 1 98 10", "bounds 0 1", "encode 0 1 0 1 0 1", "fn 1 1 1 | 1 1 1", "fn 1 1 1 | 0 0 0",
          "fn 0 0 0 | 0 0 0"}},
        {"stops out of order or range are kept in order",
         1,
         {0, 0, 400, 0},
         {{0.5, 0xFF000000u}, {0.2, 0xFF000000u}, {7, 0xFF000000u}},
         {"pattern 2 0 100 10 100", "bounds 0.5 0.5 1", "encode 0 1 0 1 0 1 0 1", "fn 0 0 0 | 0 0 0",
          "fn 0 0 0 | 0 0 0", "fn 0 0 0 | 0 0 0", "fn 0 0 0 | 0 0 0"}},
        {"a translucent stop adds a luminosity mask of the alphas",
         1,
         {0, 0, 400, 0},
         {{0, 0xFF00FF00u}, {1, 0x0000FF00u}},
         {"pattern 2 0 100 10 100", "bounds 0 1", "encode 0 1 0 1 0 1", "fn 0 1 0 | 0 1 0", "fn 0 1 0 | 0 1 0",
          "fn 0 1 0 | 0 1 0", "smask /Luminosity /Form /Transparency", "maskfn 1 1 1 | 1 1 1",
          "maskfn 1 1 1 | 0 0 0", "maskfn 0 0 0 | 0 0 0"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = PathsPage(
            dir,
            [&](FlowToPDFStream& o) {
                Layout::GradientFill g;
                g.m_kind = c.kind;
                g.m_start_x = c.g[0];
                g.m_start_y = c.g[1];
                g.m_direction_x = c.g[2];
                g.m_direction_y = c.g[3];
                for (const auto& s : c.stops) g.AddStop(s.first, s.second);
                // Without a stroke the fill's pattern is the only one on the page, and the
                // script's output can be compared as a whole.
                o.SetStrokeColor(0);
                o.SetFillGradient(g);  // the pen is at the top left: (0, 100)
                o.Rect(0, 0, 400, 400);
            },
            200, 100, "grad" + std::to_string(n++) + ".pdf");
        const auto r = support::RunCommand({support::Python(), "-c", kPathsPatternScript, path});
        // The lists are compared in full, so an unwanted mask on an opaque gradient fails as well
        // as a missing one on a translucent gradient.
        EXPECT_EQ(support::OutputLines(r.output), c.expected) << c.name << "\n" << r.output;
    }
}

// pikepdf: the blend mode and soft mask each gs operator sets, in order.
const char* const kPathsExtGStateScript = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
res = pdf.pages[0].Resources.get('/ExtGState', {})
for operands, op in pikepdf.parse_content_stream(pdf.pages[0]):
    if str(op) == 'gs':
        d = res[str(operands[0])]
        bm = str(d.BM) if '/BM' in d else '-'
        sm = ('none' if isinstance(d.SMask, pikepdf.Name) else 'mask') if '/SMask' in d else '-'
        print(bm, sm)
)";

// A blend mode or a soft mask is the path's own: the next path, drawn
// normally, is not blended or masked.
TEST(FlowPaths, BlendModesAndMasksEndWithTheirPath) {
    KZR_PATHS_NEED_PIKEPDF();
    support::ScratchDir dir("kzr-flowblend");
    const std::string path = PathsPage(dir, [](FlowToPDFStream& o) {
        o.SetStrokeColor(0);
        o.SetFillColor(0xFF0000FFu);
        o.SetBlendMode(3);  // screen
        o.Rect(0, 0, 400, 400);
        // The graphics state outlasts a path, so going back to normal has to be written out;
        // without it this rectangle would be blended as the one before.
        o.SetBlendMode(1);
        o.Rect(400, 0, 400, 400);
        Layout::GradientFill g;
        g.m_kind = 1;
        g.m_direction_x = 400;
        g.AddStop(0, 0xFFFF0000u);
        // The alpha of 0 is what brings in the soft mask; the colour of both stops is the same.
        g.AddStop(1, 0x00FF0000u);
        o.SetFillGradient(g);
        o.Rect(800, 0, 400, 400);
        // An opaque colour needs no mask, but the gradient's would still be in force. It takes an
        // explicit /SMask /None to end it.
        o.SetFillColor(0xFF00FF00u);
        o.Rect(1200, 0, 400, 400);
    });
    const auto r = support::RunCommand({support::Python(), "-c", kPathsExtGStateScript, path});
    // One gs per rectangle, in drawing order. "-" means that the entry is absent from that state,
    // which leaves the setting as it was.
    EXPECT_EQ(support::OutputLines(r.output),
              (std::vector<std::string>{"/Screen -", "/Normal -", "- mask", "- none"}))
        << r.output << PathsJoin(PathsOperators(path));
}

// Patterns lie in the page's space: under a transform the gradient moves
// with the path it fills, as a renderer draws it.
TEST(FlowPaths, GradientsFollowTheirTransform) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    // The pixels are read with PIL here, so this is the module to try for, in place of pikepdf.
    const auto probe =
        support::RunCommand({support::Python(), "-c", "import PIL"}, support::ErrorOutput::e_discard);
    if (!probe.ran || probe.status != 0) KZR_SKIP_MISSING("python3-pil");
    support::ScratchDir dir("kzr-flowgradcm");
    const std::string path = PathsPage(dir, [](FlowToPDFStream& o) {
        Layout::GradientFill g;
        g.m_kind = 1;
        g.m_direction_x = 400;
        g.AddStop(0, 0xFFFF0000u);
        g.AddStop(1, 0xFF0000FFu);
        o.SetStrokeColor(0);
        // The matrix shifts in points, unlike the drawing calls: 100 is 100 pt, whereas the 400 of
        // Rect is 10 pt.
        o.PushTransform("shift", Common::Matrix2D(1, 0, 0, 1, 100, 0));
        o.SetFillGradient(g);
        o.Rect(0, 0, 400, 400);  // 10 pt square, drawn at x 100 to 110
        o.PopTransform("shift");
    });
    const std::string png = dir.File("grad.png");
    // At 72 dpi a pixel is a point. Pixel 101 lies about 1.5 pt into the gradient and pixel 108
    // about 8.5 pt. Had the pattern stayed at x 0 to 10, both would lie beyond its end and the
    // left one could not be red.
    const auto draw = support::RunCommand({"mutool", "draw", "-q", "-r", "72", "-o", png, path, "1"});
    ASSERT_EQ(draw.status, 0) << draw.output;
    const auto r = support::RunCommand({support::Python(), "-c",
                                        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                                        "print(*im.getpixel((101, 5)), *im.getpixel((108, 5)))",
                                        png});
    std::istringstream in(r.output);
    // The zeros matter if the script prints nothing: the first check then fails, where unset
    // values might have passed.
    int left[3] = {}, right[3] = {};
    in >> left[0] >> left[1] >> left[2] >> right[0] >> right[1] >> right[2];
    // At 15 % of the way red is about 217 and blue about 38; at 85 % it is the other way round.
    // The limits leave room for rounding and for the renderer's own steps.
    EXPECT_GT(left[0], 180) << r.output;  // red where the gradient starts
    EXPECT_LT(left[2], 80) << r.output;
    EXPECT_GT(right[2], 150) << r.output;  // towards blue at its end
    EXPECT_LT(right[0], 100) << r.output;
}

TEST(FlowPaths, ClipRegionsInTheBuilder) {
    PDFDoc doc = PathsNewDoc();
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    ElementBuilder builder;
    {
        // The start is given in points, the steps in 1/40 pt with y down: (40, 40) from (100, 700)
        // is (101, 699).
        ClippingPath clip(builder, writer, 100, 700);
        clip.MoveTo(40, 40);
        clip.LineTo(40, 0);
        clip.LineTo(0, 40);
        // The path ends at (102, 698), away from its start, so no close is added: the types stay
        // one move (1) and two lines (2). A PDF clip takes an open path as closed anyway.
        clip.ClosePath();
        const ElementBuilderImpl& b = builder.GetBuilder();
        const std::vector<UInt8> types(b.GetPathTypes(), b.GetPathTypes() + b.GetPathTypesCount());
        const std::vector<double> points(b.GetPathPoints(), b.GetPathPoints() + b.GetPathPointCount());
        EXPECT_EQ(types, (std::vector<UInt8>{1, 2, 2}));
        EXPECT_EQ(points, (std::vector<double>{101, 699, 102, 699, 102, 698}));
        // The save is out as soon as the path has begun, before WriteClip, because the clip must
        // lie inside it to be undone by WriteRestore.
        EXPECT_TRUE(clip.WroteSave());
        clip.WriteClip();
        clip.WriteRestore();
    }
    {
        ClippingPath clip(builder, writer, 10, 100);
        clip.Rect(0, 0, 80, 40);
        const ElementBuilderImpl& b = builder.GetBuilder();
        // The builder is shared by the three clips. A single segment here shows that the second
        // clip starts with an empty path and not with the lines of the first.
        ASSERT_EQ(b.GetPathTypesCount(), 1);
        EXPECT_EQ(b.GetPathTypes()[0], 5);
        // A PDF rectangle is given by its lower left corner. The top is at 100 and the height is
        // 40 / 40 = 1, hence y = 99; the width is 80 / 40 = 2.
        EXPECT_EQ(std::vector<double>(b.GetPathPoints(), b.GetPathPoints() + 4), (std::vector<double>{10, 99, 2, 1}));
        // A rectangle leaves the pen where it was, so what follows still counts from (10, 100).
        EXPECT_DOUBLE_EQ(clip.GetX(), 10);
        EXPECT_DOUBLE_EQ(clip.GetY(), 100);
        clip.WriteClip();
        clip.WriteRestore();
    }
    {
        // Nothing received: neither the save nor the clip nor a restore.
        ClippingPath clip(builder, writer, 0, 0);
        clip.WriteClip();
        clip.WriteRestore();
        EXPECT_FALSE(clip.WroteSave());
    }
    const std::string bytes = writer.GetImpl().GetWrittenBytes();
    std::istringstream words(bytes);
    std::map<std::string, int> ops;
    // Counts whole words, so "q" and "Q" are found only as operators of their own. Looking up a
    // word that never came gives 0.
    for (std::string w; words >> w;) ++ops[w];
    // Two for three clips: the third received no path and adds nothing. The writer was begun by
    // hand and has no q of its own in these bytes.
    EXPECT_EQ(ops["q"], 2) << bytes;
    EXPECT_EQ(ops["Q"], 2) << bytes;
    EXPECT_EQ(ops["W"], 2) << bytes;
    EXPECT_EQ(ops["h"], 0) << bytes;
    writer.End();
}

TEST(FlowPaths, TextStateReachesTheTextArea) {
    PDFDoc doc = PathsNewDoc();
    ElementWriter writer;
    FlowToPDFStream out(doc, writer);
    Layout::TextState state;
    state.m_font_size = 480;
    state.m_fill_color = 0xFF112233u;
    state.m_outline_color = 0x80445566u;
    state.m_outline_width = 40;
    state.m_char_spacing = 12;
    state.m_flags = Layout::TextState::kDirectionUp;
    state.m_horizontal_stretch = 0.0;  // none recorded
    out.SetTextState(state);
    const TextOutputState& text = out.GetTextState();
    // 480 / 40 = 12. The outline width is converted to points in the same way (40 to 1.0), while
    // the character spacing is kept as the whole number it was recorded as.
    EXPECT_DOUBLE_EQ(text.m_font_size, 12.0);
    EXPECT_EQ(text.m_fill_color, 0xFF112233u);
    EXPECT_EQ(text.m_outline_color, 0x80445566u);
    EXPECT_DOUBLE_EQ(text.m_outline_width, 1.0);
    EXPECT_EQ(text.m_char_spacing, 12);
    // The writing direction arrives as a bit of the flags and is held as one value of an
    // enumeration.
    EXPECT_EQ(text.m_direction, TextOutputState::e_up);
    // A stretch of nothing would flatten every glyph.
    EXPECT_DOUBLE_EQ(text.m_stretch, 1.0);
    // A second state replaces the first, so the 1.0 used above for a missing stretch does not
    // stick.
    state.m_horizontal_stretch = 0.5;
    out.SetTextState(state);
    EXPECT_DOUBLE_EQ(out.GetTextState().m_stretch, 0.5);
}

// pikepdf: per page, "balanced" when no Q comes without its q and every q
// is closed, else the page number and "unbalanced".
const char* const kPathsBalanceScript = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for n, page in enumerate(pdf.pages):
    depth, ok = 0, True
    for operands, op in pikepdf.parse_content_stream(page):
        if str(op) == 'q': depth += 1
        if str(op) == 'Q':
            depth -= 1
            ok = ok and depth >= 0
    print('page %d %s' % (n + 1, 'balanced' if ok and depth == 0 else 'unbalanced'))
)";

// Any order of drawing, state, clip and transform calls, with names that
// repeat and pops that do not pair, extreme values and damaged clip paths:
// the pages stay valid and every q has its Q.
TEST(FlowPaths, RandomDrawingStaysBalancedAndValid) {
    KZR_PATHS_NEED_PIKEPDF();
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    support::ScratchDir dir("kzr-flowrandom");
    // A fixed start gives the same numbers in each run, so a failure can be repeated. It must not
    // be 0: the shifts and exclusive ors below would then yield 0 for ever.
    UInt64 state = 88172645463325252ull;
    const auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // One value in eight is any 32-bit number and one in eight is 0; the others lie between -4000
    // and 4000, at most 100 pt either way. The cast comes before the subtraction, since the
    // remainder is unsigned and would wrap below 0.
    const auto value = [&]() -> Int32 {
        switch (next() % 8) {
            case 0: return static_cast<Int32>(next());  // anything at all
            case 1: return 0;
            default: return static_cast<Int32>(next() % 8001) - 4000;
        }
    };
    // So few names that pushes often repeat one that is open and pops often meet one that is
    // already closed.
    const char* names[] = {"a", "b", "c", ""};
    PathsRecords clip;
    clip.Add(Layout::eMoveRelative, {{400, 400}}).Add(Layout::eLineRelative, {{4000, 0}}).Rect(0, 0, 800, 800);
    PathsRecords damaged;
    // A curve takes six numbers, that is three pairs, and only one pair follows this header.
    damaged.Add(Layout::eLineRelative, {{400, 0}}).Add(Layout::eCurveRelative, {{1, 1}});  // cut short
    const int pages = 12;
    PDFDoc doc = PathsNewDoc();
    ElementWriter writer;
    int failures = 0;
    {
        FlowToPDFStream out(doc, writer, 1);
        out.SetPageMode(true);
        for (int page = 0; page < pages; ++page) {
            // Sides of 8000 to 23999, that is 200 to just under 600 pt, so much of the drawing
            // runs off the page.
            out.BeginPage(8000 + static_cast<Int32>(next() % 16000), 8000 + static_cast<Int32>(next() % 16000));
            for (int op = 0; op < 400; ++op) {
                const char* name = names[next() % 4];
                // Each call has its own try: a refused one costs only itself, and the calls after
                // it work on whatever scopes it left behind.
                try {
                    switch (next() % 20) {
                        case 0: out.MoveTo(value(), value()); break;
                        case 1:
                        case 2: out.LineTo(value(), value()); break;
                        case 3: out.CurveTo({value(), value(), value(), value(), value(), value()}); break;
                        case 4: out.QuadTo({value(), value(), value(), value()}); break;
                        case 5: {
                            Layout::ArcSegment arc;
                            arc.m_rx = value(), arc.m_ry = value(), arc.m_dx = value(), arc.m_dy = value();
                            arc.m_rotation = (next() % 7) - 3.0, arc.m_flags = static_cast<Int32>(next() % 6);
                            out.ArcTo(arc);
                            break;
                        }
                        case 6: out.Rect(value(), value(), value(), value()); break;
                        case 7: out.ClosePath(); break;
                        case 8: out.SetStrokeColor(static_cast<UInt32>(next())); break;
                        case 9: out.SetFillColor(static_cast<UInt32>(next())); break;
                        case 10: {
                            Layout::GradientFill g;
                            // Kind 0 is neither of the two kinds the gradient test draws, and the
                            // number of stops below may be 0.
                            g.m_kind = static_cast<Int32>(next() % 3);
                            g.m_start_x = value(), g.m_start_y = value();
                            g.m_direction_x = value(), g.m_direction_y = value();
                            const int stops = static_cast<int>(next() % 4);
                            for (int i = 0; i < stops; ++i) {
                                // The second stop has no usable offset, a NaN, which compares
                                // false with everything and so slips past plain range checks. The
                                // others run from -1 to 1.99, to either side of the valid 0 to 1.
                                g.AddStop(i == 1 ? std::nan("") : (next() % 300) / 100.0 - 1, static_cast<UInt32>(next()));
                            }
                            (next() % 2) ? out.SetFillGradient(g) : out.SetStrokeGradient(g);
                            break;
                        }
                        case 11: {
                            // The last entry is always negative and is passed only when the count
                            // is 3; a count of 0 passes no dash at all.
                            const Int32 dash[] = {value(), value(), -5};
                            out.SetDash(dash, static_cast<UInt32>(next() % 4));
                            out.SetLineWidth(value() % 400);
                            out.SetLineJoin(static_cast<Int32>(next() % 5));
                            out.SetLineStartCap(static_cast<Int32>(next() % 5));
                            out.SetMiterLimit((next() % 20) / 2.0);
                            out.SetBlendMode(static_cast<Int32>(next() % 12));
                            break;
                        }
                        case 12:
                        case 13: out.PushClip(name, (next() % 5) ? clip.Span() : Layout::ElementSpan{}); break;
                        case 14: out.PopClip(name); break;
                        case 15:
                            // The first entry is -1, 0 or 1, which makes the determinant -0.75,
                            // 0.25 or 1.25. The matrix can thus mirror and skew, but it never
                            // collapses to a line.
                            out.PushTransform(name, Common::Matrix2D((next() % 3) - 1.0, 0.5, -0.5, 1, value() % 50,
                                                                     value() % 50));
                            break;
                        case 16: out.PopTransform(name); break;
                        case 17: out.SetClip((next() % 3) ? clip.Span() : Layout::ElementSpan{}); break;
                        case 18: (next() % 2) ? out.PushClip(name, damaged.Span()) : out.SetClip(damaged.Span()); break;
                        default: out.MoveTo(value(), value()); break;
                    }
                } catch (const Common::Exception&) {
                    ++failures;  // damaged clips and deep nesting are refused
                }
            }
            // Outside the try on purpose: with scopes left open, in any mixture, ending the page
            // has to succeed and close them all.
            out.EndPage();
            EXPECT_EQ(out.GetOpenScopeCount(), 0u);
        }
    }
    // Shows that the damaged clips did come up and were refused; without this the test could pass
    // without having tried them.
    EXPECT_GT(failures, 0);
    const std::string path = dir.File("random.pdf");
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(path), 0, nullptr, "%PDF-1.7");
    const auto check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    // qpdf checks the file as a whole; the pairing of q and Q is counted separately here, page by
    // page.
    const auto r = support::RunCommand({support::Python(), "-c", kPathsBalanceScript, path});
    std::vector<std::string> expected;
    for (int page = 1; page <= pages; ++page) expected.push_back("page " + std::to_string(page) + " balanced");
    EXPECT_EQ(support::OutputLines(r.output), expected) << r.output;
    // A renderer reads every page without an error.
    const auto draw = support::RunCommand({"mutool", "draw", "-q", "-r", "10", "-o", dir.File("p%d.png"), path});
    EXPECT_EQ(draw.status, 0) << draw.output;
    // An exit status of 0 is not taken as enough: the messages are searched for "error" as well,
    // so trouble that does not stop the rendering still counts.
    EXPECT_EQ(draw.output.find("error"), std::string::npos) << draw.output;
}

}  // namespace
}  // namespace kzr::PDF
