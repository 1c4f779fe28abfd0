// Every Type 3 glyph shown in the corpus, read through the reader's Type 3
// level: the box of what its procedure paints, in glyph space, against
// mutool's trace of the same procedure run as a page; and the glyph metrics
// the font takes from d0 / d1 against the operands of the procedure's text
// as `mutool show` prints it.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "ElementPoints.h"
#include "PDF/Startup/Corpus/StartedToolkit.h"
#include "TraceLog.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using trace::Box;

// Bounds how deep nested forms are entered, in Walk and in PaintedBox separately. Depth starts at
// 0, so levels 0 to 16 are read, and a form that shows itself stops there instead of recursing
// until the stack is gone.
constexpr int kMaxDepth = 16;
// Absolute, in glyph space units, and applied to each edge of a box by Box::Near: 700 agrees with
// 700.009 but not with 700.02.
constexpr double kTolerance = 0.01;

// Builds a document with one page per glyph procedure, its font's resources
// as the page's: args are source, password, output, then font:procedure
// object-number pairs.
const char* const kGlyphPagesScript = R"(
var src = new PDFDocument(scriptArgs[0]);
if (scriptArgs[1].length) src.authenticatePassword(scriptArgs[1]);
var out = new PDFDocument();
var map = out.newGraftMap();
for (var i = 3; i < scriptArgs.length; ++i) {
  var pair = scriptArgs[i].split(":");
  var font = src.newIndirect(parseInt(pair[0]), 0);
  var proc = src.newIndirect(parseInt(pair[1]), 0);
  var res = font.Resources;
  var page = out.addPage([-10000, -10000, 10000, 10000], 0,
                         res ? map.graftObject(res) : out.newDictionary(), proc.readStream());
  out.insertPage(-1, page);
}
out.save(scriptArgs[2]);
)";

// One procedure as run for one font. Its place in the collected list matters: entry i becomes page
// i + 1 of the document the script builds, and the test pairs the two by that number.
struct Glyph {
    UInt32 font_num = 0;
    UInt32 proc_num = 0;
    UInt32 code = 0;
    Box box;  // glyph space
    // The return value of GetType3GlyphMetricsFromDOp. While it is false, the advance, box and d0
    // flag below are not compared with anything.
    bool have_metrics = false;
    double wx = 0, wy = 0;
    Rect d1_box;
    bool d0 = false;
};

// The union of what the level paints (filled or stroked paths by their
// points, images by their unit square) through inverse, the glyph placement
// undone.
void PaintedBox(IElementReader& reader, const Common::Matrix2D& inverse, Box& box, int depth) {
    // The caller still calls End after this return, so stopping here keeps FormBegin and End
    // paired.
    if (depth > kMaxDepth) return;
    while (Element* e = reader.Next()) {
        // The CTM leads from the element's space to the page, and inverse leads from the page back
        // to glyph space. An element drawn under the untouched placement therefore gets the
        // identity, and a cm inside the procedure leaves just its own effect.
        const Common::Matrix2D m = inverse * e->GetCTM();
        const int type = e->GetType();
        // Paths that only clip or paint nothing are passed over, as the test leaves the trace's
        // clip list out. Strokes count by their points without the line width, because the trace
        // side records points too. Text and shadings add to neither side's box.
        if (type == Element::e_path && (e->IsFilled() || e->IsStroked())) {
            trace::AddPathPoints(*e, m, box);
        } else if (type == Element::e_image || type == Element::e_inline_image) {
            trace::AddUnitSquare(m, box);
        } else if (type == Element::e_form) {
            // The form opens as a further level of the same reader, so the recursion's Next calls
            // read the form's elements until it ends, and End goes back to the level around it.
            // inverse is passed on unchanged because it undoes the glyph's placement, whatever the
            // form adds.
            reader.FormBegin();
            PaintedBox(reader, inverse, box, depth + 1);
            reader.End();
        }
    }
}

// The glyph procedures that the file's pages show, each once (forms entered).
class GlyphCollector {
public:
    // Keeps a reference, so the reader must outlive the collector. One collector serves a whole
    // document: what it has seen carries over from page to page.
    explicit GlyphCollector(ElementReader& reader) : m_reader(reader) {}
    std::vector<Glyph> glyphs;

    // Reads the level the reader stands on to its end; the caller must have begun a page or a form
    // before.
    void Walk(int depth) {
        if (depth > kMaxDepth) return;
        while (Element* e = m_reader.Next()) {
            if (e->GetType() == Element::e_form) {
                m_reader.FormBegin();
                Walk(depth + 1);
                m_reader.End();
            } else if (e->GetType() == Element::e_text) {
                Text(*e);
            }
        }
    }

private:
    void Text(Element& e) {
        const Font font = e.GetGState().GetFont();
        if (font.IsEmpty() || font.GetType() != Font::e_Type3) return;
        SDF::Obj* font_dict = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr;
        for (CharIterator it = e.GetCharIterator(); !it.IsEnd(); it.Next()) {
            SDF::Obj* proc = font.GetType3GlyphStream(it.GetCharCode());
            // Object number 0 marks a direct object. The script and mutool show both address
            // objects by number, so such a glyph could not be looked up there.
            if (!proc || !font_dict || proc->GetObjNum() == 0 || font_dict->GetObjNum() == 0) continue;
            // insert reports false for a pair already known. The font is part of the key because
            // its resources decide what the procedure paints: procedure 12 under fonts 5 and 7
            // gives two entries, while two codes of font 5 that share procedure 12 give one, under
            // the code met first.
            if (!m_seen.insert({proc->GetObjNum(), font_dict->GetObjNum()}).second) continue;
            Glyph g;
            g.font_num = font_dict->GetObjNum();
            g.proc_num = proc->GetObjNum();
            g.code = it.GetCharCode();
            g.have_metrics = font.GetType3GlyphMetricsFromDOp(g.code, g.wx, g.wy, g.d1_box, g.d0);
            // Opens the procedure as a level of the reader that is in the middle of the page; the
            // End below must close it before Walk asks for the page's next element.
            m_reader.Type3FontBegin(Type3GlyphRecord{g.code, it.GetGlyphX(), it.GetGlyphY()}, nullptr);
            // The level starts in glyph space placed on the page.
            const GStateImpl* level = dynamic_cast<const GStateImpl*>(&m_reader.GetGState());
            // Taken before any element of the procedure is read, while the state still holds the
            // bare placement. If that scales by 0.012 and moves to (100, 200), the glyph point
            // (500, 0) lands at (106, 200) and inverse brings it back to (500, 0).
            const Common::Matrix2D inverse = level ? level->GetCTM().Inverse() : Common::Matrix2D();
            PaintedBox(m_reader, inverse, g.box, 0);
            m_reader.End();
            glyphs.push_back(g);
        }
    }

    ElementReader& m_reader;
    std::set<std::pair<UInt32, UInt32>> m_seen;
};

// Gives an empty list for a file that does not open, which the test then skips. Failures that
// IsResourceFailure recognises are passed on, so that they are not mistaken for a damaged file.
std::vector<Glyph> CollectGlyphs(const fs::path& path, const std::string& password) {
    std::vector<Glyph> out;
    try {
        PDFDoc doc(UString::FromStdStringUtf8(path.string()));
        if (!password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(password));
        ElementReader reader;
        GlyphCollector c(reader);
        PageIterator end = doc.GetPageEnd();
        for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
            // Caught page by page: a page that fails midway loses its remaining elements, but the
            // glyphs found so far stay and the next page is still read.
            try {
                reader.Begin(it.Current());
                c.Walk(0);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
            }
        }
        // Reached only after the page loop has ended normally. An exception from outside the inner
        // try leaves out empty, even if glyphs were already found.
        out = std::move(c.glyphs);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    return out;
}

// The operands and operator that open a glyph procedure's text.
struct DOp {
    std::string op;
    std::vector<double> operands;
};

// Collects numbers until the first token that is not one: "750 0 0 0 700 700 d1" gives six
// operands and d1. Empty text, or text of numbers alone, leaves op empty.
DOp FirstOperator(const std::string& text) {
    DOp d;
    std::string code;  // comments cut
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%') {
            // Stops on the line end itself, which is then copied below as white space. So "0%x", a
            // line break and "d0" stay two tokens instead of joining into "0d0".
            at = text.find_first_of("\r\n", at);
            if (at == std::string::npos) break;
        }
        code += text[at];
    }
    std::istringstream in(code);
    std::string token;
    while (in >> token) {
        char* end = nullptr;
        const double v = std::strtod(token.c_str(), &end);
        // A number must use up the whole token. For "d0" strtod stops at the first character, so
        // end points at the d and the token is taken as the operator.
        if (end && *end == '\0') {
            d.operands.push_back(v);
            continue;
        }
        d.op = token;
        break;
    }
    return d;
}

class Type3Corpus : public testing::StartedToolkit {
protected:
    // Hides the static function of the same name in the base, so the base's must be called here by
    // hand. It runs once, before the suite's first test.
    static void SetUpTestSuite() {
        StartedToolkit::SetUpTestSuite();
        InstallType3GlyphReader();
    }
};

// Each file goes through mutool twice, to build one page per glyph and to trace those pages; each
// glyph then costs one more call to print its procedure. A disagreement is reported and the run
// goes on, whereas a failed build or trace ends the test.
TEST_F(Type3Corpus, GlyphBoxesAndMetricsAgreeWithMutool) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool");
    // The process id keeps the files of runs going on at the same time apart.
    const fs::path work = fs::temp_directory_path() / ("kzr-type3-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path script = work / "glyph-pages.js";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before mutool reads it.
    std::ofstream(script) << kGlyphPagesScript;
    long glyphs = 0, box_agree = 0, metric_agree = 0;
    std::cout << "file | glyphs | boxes agreeing | d0/d1 agreeing\n";
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const fs::path path = dir / row.file;
        const std::vector<Glyph> found = CollectGlyphs(path, row.password);
        if (found.empty()) continue;
        const fs::path pages = work / "glyphs.pdf";
        // An empty password is still passed as an argument: the script reads the output name at
        // index 2 and the pairs from index 3.
        std::vector<std::string> argv = {"timeout", "120", "mutool", "run", script.string(), path.string(),
                                         row.password, pages.string()};
        for (const Glyph& g : found) argv.push_back(std::to_string(g.font_num) + ":" + std::to_string(g.proc_num));
        const support::CommandResult made = support::RunCommand(argv, support::ErrorOutput::e_discard);
        ASSERT_TRUE(made.ran && made.status == 0) << row.file << ": mutool run failed: " << made.output;
        const support::CommandResult traced =
            support::RunCommand({"timeout", "120", "mutool", "trace", pages.string()}, support::ErrorOutput::e_discard);
        ASSERT_TRUE(traced.ran && traced.status == 0) << row.file << ": mutool trace failed";
        const std::map<int, trace::PageLog> theirs = trace::ParseTrace(traced.output);
        long file_boxes = 0, file_metrics = 0;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const Glyph& g = found[i];
            ++glyphs;
            // What the trace painted, its page placement undone.
            Box box;
            // A page that the trace lacks leaves box empty, which agrees only with a glyph for
            // which we painted nothing either.
            const auto page = theirs.find(static_cast<int>(i) + 1);
            if (page != theirs.end()) {
                // Fills, strokes and images. List 2 holds the clip paths, which paint nothing.
                for (int list : {0, 1, 3}) {
                    for (const Box& b : page->second.boxes[list]) {
                        if (b.empty) continue;
                        // The page box starts at -10000 and the trace's y runs downwards from its
                        // top at 10000. The glyph point (250, 700) is traced as (10250, 9300) and
                        // comes back as 10250 - 10000 and 10000 - 9300. The flip swaps top and
                        // bottom, which Add puts in order again.
                        box.Add(b.x1 - 10000, 10000 - b.y1);
                        box.Add(b.x2 - 10000, 10000 - b.y2);
                    }
                }
            }
            const std::string where = row.file + " glyph " + std::to_string(g.code) + " (object " +
                                      std::to_string(g.proc_num) + ")";
            if (g.box.Near(box, kTolerance)) {
                ++file_boxes;
            } else {
                ADD_FAILURE() << where << ": ours " << g.box.x1 << ' ' << g.box.y1 << ' ' << g.box.x2 << ' '
                              << g.box.y2 << ", mutool " << box.x1 << ' ' << box.y1 << ' ' << box.x2 << ' ' << box.y2;
            }
            const support::CommandResult shown = support::RunCommand(
                row.password.empty()
                    ? std::vector<std::string>{"mutool", "show", "-b", path.string(), std::to_string(g.proc_num)}
                    : std::vector<std::string>{"mutool", "show", "-p", row.password, "-b", path.string(),
                                               std::to_string(g.proc_num)},
                support::ErrorOutput::e_discard);
            const DOp d = FirstOperator(shown.output);
            bool same = false;
            // An operand count other than two for d0, or six for d1, falls to the last branch,
            // where the font is expected to have no metrics.
            if (d.op == "d0" && d.operands.size() == 2) {
                same = g.have_metrics && g.d0 && std::abs(g.wx - d.operands[0]) < 1e-6 &&
                       std::abs(g.wy - d.operands[1]) < 1e-6;
            } else if (d.op == "d1" && d.operands.size() == 6) {
                // The operands are wx, wy and then the two corners of the box. The limit is far
                // tighter than kTolerance because both sides read the same numbers from the text,
                // with no transform between.
                Rect want(d.operands[2], d.operands[3], d.operands[4], d.operands[5]);
                Rect got = g.d1_box;
                same = g.have_metrics && !g.d0 && std::abs(g.wx - d.operands[0]) < 1e-6 &&
                       std::abs(g.wy - d.operands[1]) < 1e-6 && std::abs(got.x1 - want.x1) < 1e-6 &&
                       std::abs(got.y1 - want.y1) < 1e-6 && std::abs(got.x2 - want.x2) < 1e-6 &&
                       std::abs(got.y2 - want.y2) < 1e-6;
            } else {
                same = !g.have_metrics;  // no d0 / d1 first: the font has no metrics from it
            }
            if (same) {
                ++file_metrics;
            } else {
                ADD_FAILURE() << where << ": first operator " << d.op << " with " << d.operands.size()
                              << " operands; ours " << (g.have_metrics ? (g.d0 ? "d0" : "d1") : "none") << ' '
                              << g.wx << ' ' << g.wy << ' ' << g.d1_box.x1 << ' ' << g.d1_box.y1 << ' '
                              << g.d1_box.x2 << ' ' << g.d1_box.y2;
            }
        }
        box_agree += file_boxes;
        metric_agree += file_metrics;
        std::cout << row.file << " | " << found.size() << " | " << file_boxes << " | " << file_metrics << '\n';
    }
    fs::remove_all(work);
    std::cout << glyphs << " glyphs: boxes " << box_agree << " agree within " << kTolerance << ", d0/d1 "
              << metric_agree << " agree\n";
}

}  // namespace
}  // namespace kzr::PDF
