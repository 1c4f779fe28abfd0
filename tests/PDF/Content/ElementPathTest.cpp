// Path construction and painting of the element builder: the path data and
// flags of each painting operator, segments outside path mode, the replay
// of stored paths, and paths whose construction other elements interrupt,
// with curves checked against mutool's trace.
#include <sstream>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/LabelledPolygons.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
namespace {

// A copy of what the builder holds when a path is finished. The vectors are needed because the
// builder goes on to other elements and its arrays do not stay as they were.
struct PathSeen {
    std::vector<UInt8> types;
    std::vector<double> points;
    bool clip, stroke, fill, winding, clip_winding;
    std::pair<double, double> current;
};

// Feeds the operators straight to the builder, with no document or page behind them, and keeps one
// entry for each finished path. Elements of other types are passed over.
std::vector<PathSeen> RunPaths(const std::string& content) {
    ElementBuilderImpl builder;
    builder.Reset();
    ContentRunner runner(builder, {});
    std::vector<PathSeen> paths;
    runner.Run(content, [&](ElementBuilderImpl& e) {
        if (e.GetType() != Element::e_path) return;
        PathSeen p;
        // The arrays may be null, for instance for a path without segments; the vectors then stay
        // empty.
        if (e.GetPathTypes()) p.types.assign(e.GetPathTypes(), e.GetPathTypes() + e.GetPathTypesCount());
        // The count is of single coordinates, not of points: "0 0 m 10 0 l" gives 4.
        if (e.GetPathPoints()) p.points.assign(e.GetPathPoints(), e.GetPathPoints() + e.GetPathPointCount());
        p.clip = e.IsClippingPath();
        p.stroke = e.IsStroked();
        p.fill = e.IsFilled();
        p.winding = e.IsWindingFill();
        p.clip_winding = e.IsClipWindingFill();
        p.current = e.GetCurrentPosition();
        paths.push_back(p);
    });
    return paths;
}

struct PaintCase {
    const char* content;
    // Segment codes: 1 is a move, 2 a line, 3 a curve, 5 a rectangle and 6 a close.
    std::vector<UInt8> types;
    // Coordinates of the segments one after another: two for a move or a line, six for a curve,
    // four for a rectangle (x, y, width, height) and none for a close.
    std::vector<double> points;
    bool clip, stroke, fill, winding;
};

TEST(PathTest, OperatorsAndTheirData) {
    const PaintCase cases[] = {
        // A line-to with no move-to starts at its own end.
        {"10 20 l S", {1, 2}, {10, 20, 10, 20}, false, true, false, false},
        // Two closes make one.
        {"0 0 m 10 0 l h h f", {1, 2, 6}, {0, 0, 10, 0}, false, false, true, true},
        {"0 0 m 10 0 l 5 5 l f*", {1, 2, 2}, {0, 0, 10, 0, 5, 5}, false, false, true, false},
        {"1 2 m 3 4 5 6 7 8 c B", {1, 3}, {1, 2, 3, 4, 5, 6, 7, 8}, false, true, true, true},
        // v takes the current point, y repeats the end.
        {"1 1 m 2 2 3 3 v 4 4 5 5 y B*", {1, 3, 3}, {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5}, false, true, true,
         false},
        {"5 5 10 10 re W n", {5}, {5, 5, 10, 10}, true, false, false, false},
        {"5 5 10 10 re W* f", {5}, {5, 5, 10, 10}, true, false, true, true},
        {"0 0 m 1 1 l s", {1, 2, 6}, {0, 0, 1, 1}, false, true, false, false},
        {"0 0 m 1 1 l b", {1, 2, 6}, {0, 0, 1, 1}, false, true, true, true},
        {"0 0 m 1 1 l b*", {1, 2, 6}, {0, 0, 1, 1}, false, true, true, false},
    };
    for (const PaintCase& c : cases) {
        const auto paths = RunPaths(c.content);
        // Each content string has one painting operator, so one path is due. The check is fatal
        // because the lines below index the first entry.
        ASSERT_EQ(paths.size(), 1u) << c.content;
        EXPECT_EQ(paths[0].types, c.types) << c.content;
        EXPECT_EQ(paths[0].points, c.points) << c.content;
        EXPECT_EQ(paths[0].clip, c.clip) << c.content;
        EXPECT_EQ(paths[0].stroke, c.stroke) << c.content;
        EXPECT_EQ(paths[0].fill, c.fill) << c.content;
        // The fill rule means something only for a filled path, so it is not compared for strokes
        // and bare clips. In "W* f" the even-odd rule belongs to the clip and the fill stays
        // non-zero, so true is expected.
        if (c.fill) EXPECT_EQ(paths[0].winding, c.winding) << c.content;
    }
}

TEST(PathTest, ClosePathReturnsToTheSubpathStart) {
    const auto paths = RunPaths("3 4 m 10 0 l 10 10 l h f");
    ASSERT_EQ(paths.size(), 1u);
    // The last line ended at 10 10. Closing has to bring the current point back to 3 4, where a
    // further segment would start.
    EXPECT_EQ(paths[0].current, (std::pair<double, double>{3, 4}));
}

TEST(PathTest, SegmentsOutsidePathModeWarn) {
    ElementBuilderImpl builder;
    builder.Reset();
    {
        Common::WarningCapture warnings;
        builder.h();  // nothing to close: no warning
        EXPECT_EQ(warnings.Count(), 0u);
        EXPECT_EQ(builder.GetPathTypesCount(), 0);
        // A line with no path begun is still accepted, with a warning. The builder adds a move to
        // the same point first, which is why two segments are counted below.
        builder.l(10, 20);
        EXPECT_TRUE(warnings.Contains("We should be in path mode"));
    }
    EXPECT_EQ(builder.GetType(), Element::e_path);
    EXPECT_EQ(builder.GetPathTypesCount(), 2);
}

TEST(PathTest, ClipOnlyPathInsideTextKeepsTheKind) {
    ElementBuilderImpl builder;
    builder.Reset();
    builder.BT();
    builder.ResetElement();
    // Sets the line start that the check after the clip path compares with.
    builder.Td(5, 7);
    builder.ResetElement();
    builder.re(0, 0, 1, 1);
    builder.W();
    // Nothing is painted, but the pending clip makes this more than an empty path, so the element
    // keeps its type instead of turning into a null one.
    builder.n();
    EXPECT_TRUE(builder.IsReady());
    EXPECT_EQ(builder.GetType(), Element::e_path);  // re made it a path
    builder.ResetElement();
    // The text position is back at the line start.
    EXPECT_EQ(builder.GetCurrentPosition(), (std::pair<double, double>{5, 7}));

    // No path was begun since the last reset, so there is nothing to paint or clip. The element is
    // still reported as ready, so a caller has to look at its type and not only at IsReady.
    builder.n();
    EXPECT_TRUE(builder.IsReady());
    EXPECT_EQ(builder.GetType(), Element::e_null);
}

TEST(PathTest, ReplayOfStoredData) {
    // The replay issues path operators again instead of copying the arrays, so a rectangle comes
    // out as its sides: 0 0 2 3 becomes a move to 0 0, lines to 2 0, 2 3 and 0 3, and a close. In
    // the short case the curve needs six numbers and finds two; the line after it would fit but is
    // not drawn either.
    struct Case {
        const char* what;
        std::vector<UInt8> types;
        std::vector<double> points;
        std::vector<UInt8> want_types;
        std::vector<double> want_points;
    } const cases[] = {
        {"rectangle", {5}, {0, 0, 2, 3}, {1, 2, 2, 2, 6}, {0, 0, 2, 0, 2, 3, 0, 3}},
        {"curve and close", {1, 3, 6}, {0, 0, 1, 1, 2, 2, 3, 3}, {1, 3, 6}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"unknown codes take no points", {1, 4, 9, 2}, {0, 0, 5, 5}, {1, 2}, {0, 0, 5, 5}},
        // Data from a file may be short: the replay stops there.
        {"points run out", {1, 3, 2}, {0, 0, 1, 1}, {1}, {0, 0}},
        {"no points", {1, 2}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        ElementBuilderImpl builder;
        builder.Reset();
        // Both lengths are passed along with the data, because the codes alone do not guarantee
        // that enough coordinates follow.
        ElementBuilderImpl::ReplayPath(builder, c.types.data(), static_cast<Int32>(c.types.size()),
                                       c.points.data(), static_cast<Int32>(c.points.size()));
        const UInt8* t = builder.GetPathTypes();
        const double* p = builder.GetPathPoints();
        EXPECT_EQ(std::vector<UInt8>(t, t + builder.GetPathTypesCount()), c.want_types) << c.what;
        EXPECT_EQ(std::vector<double>(p, p + builder.GetPathPointCount()), c.want_points) << c.what;
    }
}

// The path of an element in mutool's words (rectangles as four sides).
std::string Describe(const PathSeen& path) {
    std::ostringstream out;
    // Walks along the coordinates, moving on by as many as each segment uses. A close uses none,
    // so it leaves the position alone and does not read p, which may then point past the last
    // value.
    std::size_t at = 0;
    for (UInt8 type : path.types) {
        const double* p = path.points.data() + at;
        switch (type) {
            case 1: out << "M " << p[0] << " " << p[1] << "\n"; at += 2; break;
            case 2: out << "L " << p[0] << " " << p[1] << "\n"; at += 2; break;
            case 3:
                out << "C " << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " " << p[4] << " " << p[5] << "\n";
                at += 6;
                break;
            case 5:
                // Corners in the order mutool reports them: 5 5 10 20 gives a move to 5 5, then
                // lines to 15 5, 15 25 and 5 25, then a close.
                out << "M " << p[0] << " " << p[1] << "\nL " << p[0] + p[2] << " " << p[1] << "\nL " << p[0] + p[2]
                    << " " << p[1] + p[3] << "\nL " << p[0] << " " << p[1] + p[3] << "\nZ\n";
                at += 4;
                break;
            case 6: out << "Z\n"; break;
        }
    }
    return out.str();
}

std::string DescribeTrace(const std::string& trace) {
    std::ostringstream out;
    std::istringstream lines(trace);
    std::string line;
    // Matches only quoted values that are one number. An attribute with several numbers, such as a
    // matrix, contains spaces and does not match.
    const std::regex number(R"re("([-0-9.e+]+)")re");
    while (std::getline(lines, line)) {
        const char* op = nullptr;
        if (line.find("<moveto") != std::string::npos) op = "M";
        else if (line.find("<lineto") != std::string::npos) op = "L";
        else if (line.find("<curveto") != std::string::npos) op = "C";
        else if (line.find("<closepath") != std::string::npos) op = "Z";
        if (!op) continue;
        out << op;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it) {
            // Reading the number and printing it again gives both sides the same stream format, so
            // a difference in spelling such as 5 and 5.0 does not count.
            out << " " << std::stod((*it)[1]);
        }
        out << "\n";
    }
    return out.str();
}

TEST(PathTest, PathsMatchMutool) {
    const char* content = "1 1 m 20 5 l 30 40 50 60 70 10 c 80 20 90 30 v 5 95 10 90 y h S "
                          "5 5 10 20 re 40 40 m 60 40 l 60 60 l f";
    const std::string trace = MutoolTrace(ContentFile(content));
    // An empty trace is taken to mean that the tool is not there, and the test is skipped.
    if (trace.empty()) KZR_SKIP_MISSING("mutool");
    std::string got;
    // The content has two painting operators, so two paths are joined here in drawing order, as in
    // the trace. The v segment starts from 70 10, the end of the curve before it, which becomes
    // its first control point.
    for (const PathSeen& p : RunPaths(content)) got += Describe(p);
    EXPECT_EQ(got, DescribeTrace(trace)) << trace;
}

// What a page paints in mutool's trace words: each text element with its
// glyph origins, each fill (with its rule) and stroke of a path with the
// matrix onto the page and the points, in order.
std::string DescribePainting(const std::string& file) {
    PDFDoc doc = OpenFile(file);
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    std::ostringstream out;
    while (Element* e = reader.Next()) {
        if (e->GetType() == Element::e_text) {
            out << "fill_text\n";
            const Common::Matrix2D tm = e->GetTextMatrix();
            for (CharIterator it = e->GetCharIterator(); !it.IsEnd(); it.Next()) {
                // Glyph positions come in text space and the text matrix is applied to them in
                // place. The CTM is not applied, and neither description prints a matrix for text.
                double x = it.GetGlyphX(), y = it.GetGlyphY();
                tm.Mult(x, y);
                out << "g " << x << " " << y << "\n";
            }
        }
        if (e->GetType() != Element::e_path) continue;
        PathSeen path;
        path.types.assign(e->GetPathTypes(), e->GetPathTypes() + e->GetPathTypesCount());
        path.points.assign(e->GetPathPoints(), e->GetPathPoints() + e->GetPathPointCount());
        // The trace's matrix takes the CTM onto the page of height 300, y down.
        const Common::Matrix2D m = e->GetCTM();
        // Negating zero gives -0, which would print as "-0" and differ from the plain 0 on the
        // other side.
        const auto flipped = [](double v) { return v == 0 ? 0.0 : -v; };
        std::ostringstream matrix;
        // The page's y axis is turned over: b and d change sign and the vertical offset is taken
        // from 300. A scale by 2 reads "2 0 0 -2 0 300".
        matrix << m.a << " " << flipped(m.b) << " " << m.c << " " << flipped(m.d) << " " << m.h << " " << 300 - m.v;
        // Fill comes before stroke, as B paints them, and each prints the whole path again,
        // because the trace lists them as two operations.
        if (e->IsFilled()) {
            out << "fill_path " << (e->IsWindingFill() ? "nonzero" : "eofill") << " " << matrix.str() << "\n"
                << Describe(path);
        }
        if (e->IsStroked()) out << "stroke_path " << matrix.str() << "\n" << Describe(path);
    }
    reader.End();
    return out.str();
}

std::string DescribeTracePainting(const std::string& trace) {
    std::ostringstream out;
    std::istringstream lines(trace);
    std::string line;
    const std::regex attribute(R"re(\b(winding|transform|x|y)="([^"]*)")re");
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> attributes;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), attribute); it != std::sregex_iterator(); ++it) {
            // Later lookups use the same operator, so an attribute the line does not have reads as
            // an empty string and gives an empty matrix.
            attributes[(*it)[1]] = (*it)[2];
        }
        std::istringstream transform(attributes["transform"]);
        std::ostringstream matrix;
        // The numbers are read and printed again to match the format of the other description. The
        // position test puts a space between values but none before the first.
        for (double value; transform >> value;) matrix << (matrix.tellp() > 0 ? " " : "") << value;
        if (line.find("<fill_text") != std::string::npos) {
            out << "fill_text\n";
        } else if (line.find("<g ") != std::string::npos) {
            out << "g " << std::stod(attributes["x"]) << " " << std::stod(attributes["y"]) << "\n";
        } else if (line.find("<fill_path") != std::string::npos) {
            out << "fill_path " << attributes["winding"] << " " << matrix.str() << "\n";
        } else if (line.find("<stroke_path") != std::string::npos) {
            out << "stroke_path " << matrix.str() << "\n";
        } else {
            // Segment lines are described as in the plain path test; lines of another kind add
            // nothing.
            out << DescribeTrace(line);
        }
    }
    return out.str();
}

// Other elements between the operators of a path (text objects in q/Q
// labelling its vertices) are drawn where they stand, and the path is
// painted whole when its painting operator comes, with the matrix then in
// force for every point and its current point kept across them.
TEST(PathTest, APathInterruptedByOtherElementsIsPaintedWhole) {
    const std::map<std::string, unsigned> fonts = {{"F1", 5}};
    const std::map<unsigned, std::string> font = {{5, UniformWidthFont(500)}};
    // The stored points stay as written and take the matrix in force at the painting operator. The
    // 50 50 added under a scale by 2 is therefore drawn at 50 50, not at 100 100. In the curve
    // case the text must not move the path's current point, so v takes 50 10 as its first control
    // point.
    struct Case {
        const char* what;
        std::string content;
    } const cases[] = {
        {"nested polygons labelled at every vertex, filled even-odd and stroked", LabelledPolygons("F1", "B*")},
        {"the same, filled by the non-zero rule", LabelledPolygons("F1", "B")},
        {"a vertex added under another matrix inside q/Q",
         "10 10 m 100 10 l q 2 0 0 2 0 0 cm 50 50 l Q 10 100 l h f"},
        {"a path begun under a matrix, painted after q/Q", "q 2 0 0 2 0 0 cm 10 10 m 50 10 l q 0.5 0 0 0.5 0 0 cm "
                                                           "BT /F1 8 Tf 1 1 Td (a) Tj ET Q 50 50 l h S Q"},
        {"a curve after a text object starts at the current point",
         "10 10 m 50 10 l BT /F1 8 Tf 60 5 Td (x) Tj ET 60 60 90 90 v S"},
        {"a closed subpath, a text object, then a new subpath",
         "10 10 m 50 10 l 50 50 l h BT /F1 8 Tf 60 5 Td (x) Tj ET 100 100 m 150 100 l h f"},
    };
    for (const Case& c : cases) {
        const std::string file = ContentFile(c.content, fonts, font);
        const std::string trace = MutoolTrace(file);
        if (trace.empty()) KZR_SKIP_MISSING("mutool");
        // Starts just before the page is read, so it covers the reading in DescribePainting, and
        // lives for one case, so warnings are not carried over to the next.
        Common::WarningCapture warnings;
        EXPECT_EQ(DescribePainting(file), DescribeTracePainting(trace)) << c.what << "\n" << trace;
        // This warning would mean that the text in between had ended the path and that the next
        // segment had started a new one.
        EXPECT_FALSE(warnings.Contains("We should be in path mode")) << c.what;
        EXPECT_FALSE(warnings.Contains("Bad content stream")) << c.what;
    }
}

}  // namespace
}  // namespace kzr::PDF::testing
