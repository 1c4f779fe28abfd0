// Glyph outlines of real font files, captured through FreeType's walk, set
// against the same glyphs drawn by fontTools' pens: every glyph of a
// TrueType font (quadratic, composites, empty glyphs), of a CFF font
// (cubic) and of a small CFF font made here with glyphs of nothing but
// moves.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontTestFont.h"
#include "OpenTypeCheck.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphOutline.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using Fnt::GlyphOutlineSink;

// The cubic step: one operator and six coordinates, every y negated, and
// the end point becomes the current point that the next step starts from
// (a conic made cubic derives its first control point from it).
TEST(GlyphOutlineSinkCubic, OneOperatorSixCoordinatesAndTheEndBecomesCurrent) {
    struct Case {
        long c1x, c1y, c2x, c2y, x, y;
    };
    const Case cases[] = {
        {1, 2, 3, 4, 5, 6},
        {-10, -20, 30, -40, -50, 60},
        {0, 0, 0, 0, 0, 0},
        {2147483647L, -2147483647L, 65536, -65536, -2147483647L, 2147483647L},
    };
    for (const Case& c : cases) {
        std::vector<UInt8> oprs{Fnt::e_moveto};
        std::vector<double> data{7, -7};
        GlyphOutlineSink sink{&oprs, &data, true, 7, -7};
        sink.CubicTo(c.c1x, c.c1y, c.c2x, c.c2y, c.x, c.y);
        const std::vector<double> cubic{double(c.c1x), -double(c.c1y), double(c.c2x),
                                        -double(c.c2y), double(c.x),   -double(c.y)};
        EXPECT_EQ(oprs, (std::vector<UInt8>{Fnt::e_moveto, Fnt::e_cubicto})) << c.x;
        ASSERT_EQ(data.size(), 8u) << c.x;
        EXPECT_EQ(std::vector<double>(data.begin() + 2, data.end()), cubic) << c.x;
        EXPECT_EQ(sink.m_x, double(c.x));
        EXPECT_EQ(sink.m_y, -double(c.y));
        // A quadratic from the cubic's end to (x, y) with control (x, y)
        // has both cubic controls at (x, y) only when it starts there.
        sink.ConicTo(c.x, c.y, c.x, c.y);
        ASSERT_EQ(data.size(), 14u);
        for (size_t i = 8; i < 14; i += 2) {
            EXPECT_DOUBLE_EQ(data[i], double(c.x)) << c.x << " at " << i;
            EXPECT_DOUBLE_EQ(data[i + 1], -double(c.y)) << c.x << " at " << i;
        }
    }
}

// Draws every glyph of the font with a pen that writes the path form of
// the outline capture (y negated, quadratic runs split at their implied
// points). "make OUT" first writes the
// CFF font of move-only glyphs to OUT and then dumps it.
const char* const kDumpScript = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen

class PathPen(BasePen):
    def __init__(self, gs):
        super().__init__(gs)
        self.ops = []
        self.pts = []
    def _add(self, *ps):
        for x, y in ps:
            self.pts += [x, -y]
    def _moveTo(self, p): self.ops.append(1); self._add(p)
    def _lineTo(self, p): self.ops.append(2); self._add(p)
    def _curveToOne(self, a, b, c): self.ops.append(3); self._add(a, b, c)
    def _qCurveToOne(self, a, b): self.ops.append(4); self._add(a, b)
    def _closePath(self): self.ops.append(6)
    def _endPath(self): self.ops.append(6)

path = sys.argv[1]
if path == 'make':
    from fontTools.fontBuilder import FontBuilder
    from fontTools.misc.psCharStrings import T2CharString
    path = sys.argv[2]
    names = ['.notdef', 'move', 'moves', 'box', 'moveThenBox']
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(names[1:])})
    progs = {
        '.notdef': [500, 'endchar'],
        'move': [500, 100, 200, 'rmoveto', 'endchar'],
        'moves': [500, 100, 200, 'rmoveto', 300, 'hmoveto', 50, 'vmoveto', 'endchar'],
        'box': [500, 100, 0, 'rmoveto', 300, 0, 'rlineto', 0, 100, 100, 100, 100, 0, 'rrcurveto',
                -400, 'hlineto', 'endchar'],
        'moveThenBox': [500, 10, 10, 'rmoveto', 90, -10, 'rmoveto', 300, 0, 'rlineto',
                        0, 300, 'rlineto', 'endchar'],
    }
    cs = {n: T2CharString(program=p) for n, p in progs.items()}
    fb.setupCFF('KzrMoves', {'FullName': 'KzrMoves'}, cs, {})
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'KzrMoves', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)

font = TTFont(path, lazy=True)
gs = font.getGlyphSet()
order = font.getGlyphOrder()
print(len(order))
glyf = font['glyf'] if 'glyf' in font else None
for gid, name in enumerate(order):
    pen = PathPen(gs)
    gs[name].draw(pen)
    composite = 1 if glyf is not None and glyf[name].isComposite() else 0
    print(gid, composite, ''.join(map(str, pen.ops)), ' '.join('%.17g' % v for v in pen.pts), sep='\t')
)PY";

struct ToolGlyph {
    UInt32 gid = 0;
    bool composite = false;
    std::vector<UInt8> ops;
    std::vector<double> points;
};

struct ToolDump {
    bool ok = false;
    std::string messages;
    UInt32 num_glyphs = 0;
    std::vector<ToolGlyph> glyphs;
};

std::vector<double> Numbers(const std::string& field) {
    std::istringstream in(field);
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// Runs the script on the font (or makes the move-only font at path first).
ToolDump DumpWithFontTools(const std::string& font_path, bool make) {
    ToolDump dump;
    char dir[] = "/tmp/kzr-outline-XXXXXX";
    if (!mkdtemp(dir)) return dump;
    const std::string script = std::string(dir) + "/dump.py";
    const std::string out = std::string(dir) + "/out.tsv";
    const std::string log = std::string(dir) + "/log.txt";
    {
        std::ofstream f(script);
        f << kDumpScript;
    }
    const std::string args = make ? "make '" + font_path + "'" : "'" + font_path + "'";
    const std::string cmd = "/usr/bin/python3 '" + script + "' " + args + " >'" + out + "' 2>'" + log + "'";
    const int status = std::system(cmd.c_str());
    {
        std::ifstream f(log);
        dump.messages.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::ifstream f(out);
    std::string line;
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::getline(f, line)) {
        dump.num_glyphs = static_cast<UInt32>(std::stoul(line));
        while (std::getline(f, line)) {
            std::vector<std::string> fields;
            std::istringstream in(line);
            for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
            fields.resize(4);
            ToolGlyph g;
            g.gid = static_cast<UInt32>(std::stoul(fields[0]));
            g.composite = fields[1] == "1";
            for (char c : fields[2]) g.ops.push_back(static_cast<UInt8>(c - '0'));
            g.points = Numbers(fields[3]);
            dump.glyphs.push_back(std::move(g));
        }
        dump.ok = dump.glyphs.size() == dump.num_glyphs;
    }
    std::remove(script.c_str());
    std::remove(out.c_str());
    std::remove(log.c_str());
    rmdir(dir);
    return dump;
}

// The start of an outline, for a failure report.
std::string Describe(const testing::Outline& o) {
    std::string s;
    size_t p = 0;
    for (size_t i = 0; i < o.ops.size() && i < 8; ++i) {
        s += " " + std::to_string(o.ops[i]) + "(";
        const size_t n = o.ops[i] == 3 ? 6 : o.ops[i] == 4 ? 4 : o.ops[i] == 6 ? 0 : 2;
        for (size_t k = 0; k < n && p < o.points.size(); ++k) s += (k ? " " : "") + std::to_string(int(o.points[p++]));
        s += ")";
    }
    return s;
}

// The contours of an outline in the normal form, each a cycle of segments
// (operator and its points, the end last) closed by an explicit line when
// it does not end at its start.
struct Segment {
    UInt8 op;
    std::vector<double> points;
};
using Contour = std::vector<Segment>;

std::vector<Contour> Contours(const testing::Outline& o) {
    std::vector<Contour> out;
    double sx = 0, sy = 0;
    size_t p = 0;
    const auto close = [&] {
        if (out.empty() || out.back().empty()) return;
        const std::vector<double>& end = out.back().back().points;
        if (std::fabs(end[end.size() - 2] - sx) > 1e-6 || std::fabs(end.back() - sy) > 1e-6) {
            out.back().push_back(Segment{Fnt::e_lineto, {sx, sy}});
        }
    };
    for (UInt8 op : o.ops) {
        const size_t n = op == Fnt::e_cubicto ? 6 : op == Fnt::e_conicto ? 4 : 2;
        if (p + n > o.points.size()) break;
        if (op == Fnt::e_moveto) {
            close();
            out.emplace_back();
            sx = o.points[p];
            sy = o.points[p + 1];
        } else if (!out.empty()) {
            out.back().push_back(Segment{op, std::vector<double>(o.points.begin() + p, o.points.begin() + p + n)});
        }
        p += n;
    }
    close();
    return out;
}

// The same contours in the same order, each the same cycle of segments
// within tolerance whatever segment it starts from: FreeType starts a
// TrueType contour at its first point (or the midpoint before it when it
// is off the curve), fontTools at its first point on the curve.
bool SameContours(const testing::Outline& a, const testing::Outline& b, double tolerance) {
    const std::vector<Contour> ca = Contours(a), cb = Contours(b);
    if (ca.size() != cb.size()) return false;
    for (size_t i = 0; i < ca.size(); ++i) {
        const Contour &x = ca[i], &y = cb[i];
        if (x.size() != y.size()) return false;
        bool found = x.empty();
        for (size_t r = 0; r < x.size() && !found; ++r) {
            found = true;
            for (size_t k = 0; k < x.size() && found; ++k) {
                const Segment &s = x[(k + r) % x.size()], &t = y[k];
                found = s.op == t.op && s.points.size() == t.points.size();
                for (size_t j = 0; found && j < s.points.size(); ++j) {
                    found = std::fabs(s.points[j] - t.points[j]) <= tolerance;
                }
            }
        }
        if (!found) return false;
    }
    return true;
}

bool HaveFontTools() {
    static const bool have = std::system("/usr/bin/python3 -c 'import fontTools.pens.basePen' >/dev/null 2>&1") == 0;
    return have;
}

struct Tally {
    size_t compared = 0, composites = 0, empty = 0, cubic = 0, quadratic = 0;
};

// Every glyph of the font as the capture gives it against fontTools: the
// same segments after the normal form (implicit closing lines and contours
// of a lone start dropped), nothing at all for an
// empty glyph, and a refusal past the last glyph that appends nothing.
Tally CompareFont(const std::string& path, const ToolDump& dump) {
    Tally tally;
    FT_Face face = testing::OpenTestFace(path);
    EXPECT_NE(face, nullptr) << path;
    if (!face) return tally;
    EXPECT_EQ(static_cast<UInt32>(face->num_glyphs), dump.num_glyphs) << path;
    std::vector<UInt32> mismatched;
    std::string first_difference;
    for (const ToolGlyph& g : dump.glyphs) {
        std::vector<UInt8> oprs;
        std::vector<double> data;
        if (!Fnt::LoadGlyphOutline(face, g.gid, true, oprs, data, 1e9, false, false)) {
            ADD_FAILURE() << path << ": glyph " << g.gid << " did not load";
            continue;
        }
        ++tally.compared;
        tally.composites += g.composite;
        const testing::Outline ours = testing::NormalForm(oprs, data);
        const testing::Outline theirs = testing::NormalForm(g.ops, g.points);
        if (theirs.ops.empty()) {
            ++tally.empty;
            // fontTools draws nothing: no segment of ours either.
            if (!ours.ops.empty()) mismatched.push_back(g.gid);
            continue;
        }
        for (UInt8 op : theirs.ops) {
            tally.cubic += op == Fnt::e_cubicto;
            tally.quadratic += op == Fnt::e_conicto;
        }
        // Components placed with a scale are rounded by FreeType to whole
        // units after the transform, by fontTools not at all.
        if (!SameContours(ours, theirs, g.composite ? 2.0 : 1.0)) {
            if (mismatched.empty()) first_difference = Describe(ours) + "\n  fontTools: " + Describe(theirs);
            mismatched.push_back(g.gid);
        }
    }
    const auto list = [](const std::vector<UInt32>& ids) {
        std::string s;
        for (size_t i = 0; i < ids.size() && i < 20; ++i) s += " " + std::to_string(ids[i]);
        return s;
    };
    EXPECT_TRUE(mismatched.empty()) << path << ": " << mismatched.size() << " outlines differ:" << list(mismatched)
                                    << "\n  first, ours: " << first_difference;
    // Past the last glyph: refused, nothing appended.
    for (UInt32 gid : {dump.num_glyphs, dump.num_glyphs + 1, 0xFFFFFFFFu}) {
        std::vector<UInt8> oprs{Fnt::e_moveto};
        std::vector<double> data{1, 2};
        EXPECT_FALSE(Fnt::LoadGlyphOutline(face, gid, true, oprs, data, 1e9, false, false)) << path << " " << gid;
        EXPECT_EQ(oprs.size(), 1u);
        EXPECT_EQ(data.size(), 2u);
    }
    FT_Done_Face(face);
    return tally;
}

class GlyphOutlineTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveFontTools()) KZR_SKIP_MISSING("fontTools (python3-fonttools)");
    }
    static bool Readable(const std::string& path) { return std::ifstream(path).good(); }
};

// A TrueType font (quadratic, composites) and a CFF one (cubic), each
// with empty glyphs; the counts make sure the fonts hold what the
// comparison is meant to cover.
TEST_F(GlyphOutlineTool, InstalledTrueTypeAndCffFonts) {
    struct FontCase {
        const char* path;
        const char* package;
        bool quadratic;
        size_t min_composites, min_cubic;
    };
    const FontCase fonts[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core", true, 100, 0},
        {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", "fonts-urw-base35", false, 0, 1000},
    };
    for (const FontCase& f : fonts) {
        if (!Readable(f.path)) KZR_SKIP_MISSING(std::string(f.path) + " (" + f.package + ")");
    }
    for (const FontCase& f : fonts) {
        const ToolDump dump = DumpWithFontTools(f.path, false);
        ASSERT_TRUE(dump.ok) << f.path << ": " << dump.messages;
        const Tally t = CompareFont(f.path, dump);
        EXPECT_EQ(t.compared, dump.num_glyphs) << f.path;
        EXPECT_GE(t.composites, f.min_composites) << f.path;
        EXPECT_GE(t.cubic, f.min_cubic) << f.path;
        EXPECT_EQ(t.quadratic > 0, f.quadratic) << f.path;
        EXPECT_GT(t.empty, 0u) << f.path;
    }
}

TEST_F(GlyphOutlineTool, GlyphsOfNothingButMoves) {
    char dir[] = "/tmp/kzr-moves-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/moves.otf";
    const ToolDump dump = DumpWithFontTools(path, true);
    ASSERT_TRUE(dump.ok) << dump.messages;
    ASSERT_EQ(dump.num_glyphs, 5u);
    const Tally t = CompareFont(path, dump);
    EXPECT_EQ(t.compared, 5u);
    // .notdef, "move" and "moves" draw nothing; "box" and "moveThenBox" do.
    EXPECT_EQ(t.empty, 3u);
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace kzr::PDF
