// Rewriting a page's content through an injector: what is dropped and what
// is built in its place, checked against the page as mutool's trace and
// qpdf see the saved file, and the stream kept well formed whatever the
// injector builds.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementInjector.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/Page.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {
namespace {

using Build = std::function<void(ElementBuilder&)>;

// Drops the listed indices and builds, at each index, the listed elements
// in order.
class ScriptInjector final : public IElementInjector {
public:
    // Holds operator indices, not positions among the elements; the tests turn positions into
    // indices with Indices() first. Elements that come from one operator share its index, so one
    // entry drops them together.
    std::set<Int32> replaced;
    // Must be listed in ascending order of index, because m_next only moves forward between
    // resets. Several steps may share an index; they are then built in list order, one for each
    // call of Inject.
    std::vector<std::pair<Int32, Build>> steps;
    // Each index Inject was called with, in call order, including the calls that built nothing. An
    // index appears again when the caller asks again after a step was built there.
    std::vector<Int32> asked;
    int resets = 0;

    bool IsReplaced(Int32 index) override { return replaced.count(index) != 0; }
    // Builds at most one step per call. True means an element was built and more may follow at the
    // same index; false means nothing is left there. With steps at 2, 2 and 4, the calls at 2 give
    // true, true, false, and a call at 4 gives true.
    bool Inject(Int32 index, ElementBuilder& builder) override {
        // Recorded before the early return below, so the tests can check the order of the calls
        // even for an injector with no steps.
        asked.push_back(index);
        while (m_next < steps.size() && steps[m_next].first < index) ++m_next;
        // A step for a later index stays where it is and waits for that index to come up. Steps
        // for indices already passed were skipped by the loop above and are not built late.
        if (m_next >= steps.size() || steps[m_next].first != index) return false;
        // The position moves on before the build function runs, so the next call at this index
        // finds the following step.
        steps[m_next++].second(builder);
        return true;
    }
    // Rewinds the script so that it can be played from its first step again. The list of asked
    // indices is kept, so a second pass would add to it and no longer leave it in ascending order.
    void Reset() override {
        m_next = 0;
        ++resets;
    }

private:
    // The first step not yet built or skipped; equal to steps.size() when the script is used up.
    std::size_t m_next = 0;
};

// The operator index of each element of page 1, in order.
std::vector<Int32> Indices(PDFDoc& doc) {
    // The result is indexed by position among the elements read, which is how the test tables name
    // their targets. For "BT /F1 10 Tf 10 10 Td (ab) Tj ET 0 0 5 5 re f" position 0 is BT, 1 the
    // Td, 2 the text, 3 the ET and 4 the path; Tf gives no element of its own.
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    reader.SwapParserOption(false);
    std::vector<Int32> out;
    while (Element* e = reader.Next()) out.push_back(e->GetOperatorIndex());
    reader.End();
    return out;
}

// The outcome of one rewrite: the saved bytes for the outside tools, and the new content as text
// for operator checks and failure messages.
struct Rewritten {
    std::string file;
    std::string content;
    RewriteCounts counts;
};

// Opens its own document from the bytes, so the caller's string still holds the page as it was and
// can be traced for comparison.
Rewritten Rewrite(const std::string& file, ScriptInjector& injector) {
    PDFDoc doc = OpenFile(file);
    Rewritten out;
    out.counts = RewritePageContent(doc.GetPageIterator().Current(), injector);
    // The page's Contents is looked up only after the rewrite, so the text comes from the stream
    // the page has now.
    SDF::Obj* page = doc.GetPageIterator().Current().GetSDFObj()->Resolve(true);
    out.content = Lines(StreamText(page->FindObj(SDF::Name("Contents"))));
    out.file = SDF::test::SaveToString(*doc.GetSDFDoc(), 0);
    return out;
}

// mutool's trace of page 1, its warnings and errors included.
std::string Trace(const std::string& file) {
    support::ScratchDir dir("kzr-inject");
    const std::string path = dir.Write("page.pdf", file);
    const support::CommandResult result = support::RunCommand({"mutool", "trace", path, "1"});
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // yields a value. On failure the output is still handed back for the comparison to show.
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// The painting operations of a trace: "fill <transform> <first point>" and
// "stroke ...", "text" for each text span with its glyph count; warnings as
// "warning: ...".
std::string Painted(const std::string& trace) {
    std::string out;
    std::istringstream lines(trace);
    std::string line;
    const std::regex transform(R"re(transform="([^"]*)")re");
    const std::regex point(R"re(<moveto x="([^"]*)" y="([^"]*)")re");
    // Set from a path's opening line until its first moveto. Only that first point is reported, so
    // the movetos of later subpaths in the same path are passed over.
    bool want_point = false;
    // Glyphs counted in the open text span, or -1 outside one, which keeps glyph lines elsewhere
    // from being counted.
    int glyphs = -1;
    while (std::getline(lines, line)) {
        std::smatch m;
        // Tested before the painting lines so that a complaint lands in the result. The expected
        // strings hold no "warning:" entry, so a single complaint makes the comparison fail.
        if (line.find("warning") != std::string::npos || line.find("error") != std::string::npos) {
            out += "warning: " + line + "\n";
        } else if (line.find("<fill_path") != std::string::npos || line.find("<stroke_path") != std::string::npos) {
            std::regex_search(line, m, transform);
            // The output line is left open here; the path's first moveto adds the point and the
            // line break.
            out += std::string(line.find("<fill_path") != std::string::npos ? "fill " : "stroke ") + m[1].str();
            want_point = true;
        } else if (want_point && std::regex_search(line, m, point)) {
            out += " @" + m[1].str() + "," + m[2].str() + "\n";
            want_point = false;
        } else if (line.find("<fill_text") != std::string::npos) {
            glyphs = 0;
        } else if (glyphs >= 0 && line.find("<g ") != std::string::npos) {
            ++glyphs;
        } else if (glyphs >= 0 && line.find("</fill_text") != std::string::npos) {
            // Written at the closing tag, when the count is complete. Two shows that the tool
            // reports as separate spans give two "text" lines.
            out += "text " + std::to_string(glyphs) + "\n";
            glyphs = -1;
        }
    }
    return out;
}

// A page-space rectangle drawn whatever the CTM: the inverse of the CTM is
// concatenated, as a caller with page-space coordinates does.
Build PageRect(double x, double y, double w, double h, double red) {
    // Captures by value, because the function runs later, from Inject, when the arguments of
    // PageRect are gone.
    return [=](ElementBuilder& b) {
        Element& e = b.CreateRect(x, y, w, h);
        e.SetPathFill(true);
        e.SetPathStroke(false);
        e.SetWindingFill(true);
        GState& gs = e.GetGState();
        // Read before Concat changes it. Under a translation by 100 100 the inverse is a
        // translation by -100 -100, so the product is the identity and the trace shows the
        // rectangle as "1 0 0 -1 0 300 @5,5". With an identity CTM there is nothing to undo and no
        // transform is added.
        const Common::Matrix2D ctm = e.GetCTM();
        if (!(ctm == Common::Matrix2D())) gs.Concat(ctm.Inverse());
        // The colour space comes before the colour, whose values are meant as red, green and blue
        // in it.
        gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        gs.SetFillColor(Common::ColorComponents(red, 0, 0, 0));
    };
}

std::string Checked(const std::string& file) {
    if (!support::HaveTool("qpdf")) return "skip";
    support::ScratchDir dir("kzr-inject");
    return SDF::test::QpdfCheckBytes(dir, file);
}

TEST(ElementInjectorTest, CopiesWhatIsNotReplacedAndBuildsInItsPlace) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    // Two rectangles under a translation set before the first one: the cm
    // travels with the first path element.
    const std::string moved = "1 0 0 1 100 100 cm 0 0 10 10 re f 0 0 20 20 re f";
    // In the expected lines the matrix takes user space onto a page 300 high with y running down.
    // A translation by 100 100 therefore reads "1 0 0 -1 100 200", since 300 - 100 is 200, and the
    // untouched page reads "1 0 0 -1 0 300". The point after the @ is in the path's own
    // coordinates, before that matrix.
    struct Case {
        const char* what;
        std::string content;
        std::vector<int> replaced;  // positions among the elements read
        std::vector<std::pair<int, Build>> steps;  // element position, or -1 after the last
        std::string painted;
    } const cases[] = {
        {"nothing replaced: the page as it was", moved, {}, {},
         "fill 1 0 0 -1 100 200 @0,0\nfill 1 0 0 -1 100 200 @0,0\n"},
        {"the first path dropped: the second stays where its cm put it", moved, {0}, {},
         "fill 1 0 0 -1 100 200 @0,0\n"},
        {"a page-space rectangle in the first one's place; the second is not moved by the inverse CTM",
         moved, {0}, {{0, PageRect(5, 5, 3, 3, 1)}},
         "fill 1 0 0 -1 0 300 @5,5\nfill 1 0 0 -1 100 200 @0,0\n"},
        {"a rectangle after the last element is drawn in the initial state, even after an unclosed q and a cm",
         "q 2 0 0 2 0 0 cm 0 0 10 10 re f", {}, {{-1, PageRect(7, 7, 1, 1, 0.5)}},
         "fill 2 0 0 -2 0 300 @0,0\nfill 1 0 0 -1 0 300 @7,7\n"},
        {"both runs of one TJ go with their index", "BT /F1 10 Tf 10 10 Td [(ab) -200 (cd)] TJ ET 0 0 5 5 re f",
         {3}, {}, "fill 1 0 0 -1 0 300 @0,0\n"},
    };
    // The first map ties the resource name F1 to number 5, and the second gives the font stored
    // under that number; the two must agree.
    const std::map<std::string, unsigned> fonts = {{"F1", 5}};
    const std::map<unsigned, std::string> font = {{5, UniformWidthFont(500)}};
    for (const Case& c : cases) {
        const std::string file = ContentFile(c.content, fonts, font);
        PDFDoc doc = OpenFile(file);
        // Taken from the unchanged file. Rewrite opens the same bytes again, so the indices found
        // here are valid there.
        const std::vector<Int32> indices = Indices(doc);
        ScriptInjector injector;
        // at() throws for a position the page does not have, so a wrong table entry stops the test
        // instead of reading past the vector.
        for (int p : c.replaced) injector.replaced.insert(indices.at(p));
        for (const auto& [p, build] : c.steps) injector.steps.emplace_back(p < 0 ? kInjectAfterLast : indices.at(p), build);
        const Rewritten r = Rewrite(file, injector);
        EXPECT_EQ(Painted(Trace(r.file)), c.painted) << c.what << "\n" << r.content;
        EXPECT_EQ(Checked(r.file), "") << c.what;
        EXPECT_EQ(injector.resets, 1) << c.what;
        // Each step builds one element, so the count also shows that no step was skipped for being
        // out of order.
        EXPECT_EQ(r.counts.injected, static_cast<Int64>(c.steps.size())) << c.what;
        // Asked in ascending order, once more after the last element.
        EXPECT_TRUE(std::is_sorted(injector.asked.begin(), injector.asked.end())) << c.what;
        // Fatal, because back() on an empty vector below would be undefined.
        ASSERT_FALSE(injector.asked.empty()) << c.what;
        EXPECT_EQ(injector.asked.back(), kInjectAfterLast) << c.what;
    }
}

// Each glyph of a trace as "unicode x y", the origin to 0.01 pt; glyphs
// whose character is in skip are left out.
std::vector<std::string> GlyphOrigins(const std::string& trace, const std::string& skip = "") {
    std::vector<std::string> out;
    // Relies on unicode coming before x and y within the tag. The space before x keeps the pattern
    // from matching the end of a longer attribute name.
    const std::regex glyph(R"re(<g unicode="([^"]*)"[^>]* x="([^"]*)" y="([^"]*)")re");
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, glyph)) continue;
        // Leaves out a character wherever it stands on the page, not just in the dropped show, so
        // the shows of one test page must not share letters. Unicode values longer than one byte
        // are kept whatever skip holds.
        if (m[1].str().size() == 1 && skip.find(m[1].str()[0]) != std::string::npos) continue;
        char at[64];
        // Two decimals absorb the small rounding differences that come from writing an adjustment
        // as a decimal number.
        std::snprintf(at, sizeof at, " %.2f %.2f", std::stod(m[2].str()), std::stod(m[3].str()));
        out.push_back(m[1].str() + at);
    }
    return out;
}

// Dropping a show must not drop the advance it made. The font's glyphs are 500 units wide, so at
// size 10 each moves the text by 5. In the TJ case (ab) starts at 10, the -500 adds 5, (cd) adds
// 10, and (ef) must still start at 35 once all that is gone.
TEST(ElementInjectorTest, TextAfterADroppedShowStaysWhereItWas) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    struct Case {
        const char* what;
        std::string content;
        // In the TJ case position 2 is only the first run, (ab), yet (cd) goes too because both
        // carry the operator's index; hence "abcd" as the text that is gone.
        int dropped;  // position among the elements read
        const char* gone;
    } const cases[] = {
        {"a Tj before a Tj", "BT /F1 10 Tf 10 10 Td (ab) Tj (cd) Tj ET", 2, "ab"},
        {"a TJ with its adjustments", "BT /F1 10 Tf 10 10 Td [(ab) -500 (cd)] TJ (ef) Tj ET", 2, "abcd"},
        {"character and word spacing, horizontal scale", "BT /F1 10 Tf 2 Tc 3 Tw 80 Tz 10 10 Td (a b) Tj (cd) Tj ET",
         2, "a b"},
        {"a show after a new line; a later one on it", "BT /F1 10 Tf 12 TL 10 10 Td (ab) Tj T* (cd) Tj (ef) Tj ET", 4,
         "cd"},
        {"a font size set between", "BT /F1 10 Tf 10 10 Td (ab) Tj /F1 20 Tf (cd) Tj ET", 2, "ab"},
        {"rise and a text matrix", "BT /F1 10 Tf 3 Ts 2 0 0 2 30 40 Tm (ab) Tj (cd) Tj ET", 1, "ab"},
    };
    for (const Case& c : cases) {
        const std::string file = ContentFile(c.content, {{"F1", 5}}, {{5, UniformWidthFont(500)}});
        ScriptInjector injector;
        {
            PDFDoc doc = OpenFile(file);
            injector.replaced.insert(Indices(doc).at(c.dropped));
        }
        const Rewritten r = Rewrite(file, injector);
        const std::vector<std::string> before = GlyphOrigins(Trace(file), c.gone);
        // Two empty lists would compare equal and prove nothing, so at least one glyph has to
        // remain.
        ASSERT_FALSE(before.empty()) << c.what;
        EXPECT_EQ(GlyphOrigins(Trace(r.file)), before) << c.what << "\n" << r.content;
        EXPECT_EQ(Checked(r.file), "") << c.what;
    }
}

// A text built with its own text matrix inside the content's text object:
// what the content shows after it, moved relative to the line or not,
// stands where it stood.
TEST(ElementInjectorTest, TextBuiltWithItsOwnMatrixLeavesTheContentsTextInPlace) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    // T* and Td move from the start of the line, not from the end of the text shown. The second
    // line starts at 10 -2, and the last Td, 5 -12, leads to 15 -14. A text matrix set in between
    // replaces the line start as well as the position, so the copy has to restore both.
    const std::string content = "BT /F1 10 Tf 12 TL 10 10 Td (ab) Tj (cd) Tj T* (ef) Tj 5 -12 Td (gh) Tj ET";
    struct Case {
        const char* what;
        int replaced;  // position among the elements read
        const char* gone;
    } const cases[] = {
        {"in place of the line's first show", 2, "ab"},
        {"in place of a show in mid-line", 3, "cd"},
        {"in place of the last show", 7, "gh"},
    };
    const std::string file = ContentFile(content, {{"F1", 5}}, {{5, UniformWidthFont(500)}});
    for (const Case& c : cases) {
        ScriptInjector injector;
        {
            PDFDoc doc = OpenFile(file);
            const Int32 index = Indices(doc).at(c.replaced);
            injector.replaced.insert(index);
            // Uses the index that is dropped, so the new text stands in the stream where the old
            // one stood, inside the same text object.
            injector.steps.emplace_back(index, [](ElementBuilder& b) {
                Element& e = b.CreateTextRun("xy");
                e.SetTextMatrix(1, 0, 0, 1, 100, 100);
            });
        }
        const Rewritten r = Rewrite(file, injector);
        std::vector<std::string> want = GlyphOrigins(Trace(file), c.gone);
        want.push_back("x 100.00 100.00");
        // One glyph after x: 500 / 1000 of font size 10 is 5. This also shows that the content's
        // font is still in force for the built text.
        want.push_back("y 105.00 100.00");
        std::vector<std::string> got = GlyphOrigins(Trace(r.file));
        // Only the positions matter here. The new glyphs come at a different place in the trace
        // for each case, so both lists are sorted before they are compared.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << c.what << "\n" << r.content;
        EXPECT_EQ(Checked(r.file), "") << c.what;
    }
}

// The strings of page 1's text elements, in order.
std::vector<std::string> Strings(const std::string& file) {
    PDFDoc doc = OpenFile(file);
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    std::vector<std::string> out;
    while (Element* e = reader.Next()) {
        if (e->GetType() != Element::e_text) continue;
        const UInt8* data = e->GetTextData();
        // A null pointer is paired with length 0, so such an element still gives an entry, an
        // empty string, and the count of elements stays comparable.
        out.emplace_back(reinterpret_cast<const char*>(data), data ? e->GetTextDataSize() : 0);
    }
    reader.End();
    return out;
}

// A copied page read again gives the text elements it gave: strings of a
// TJ, and shows one after another, are not joined.
TEST(ElementInjectorTest, CopiedTextKeepsItsStrings) {
    const std::string contents[] = {
        "BT /F1 10 Tf 10 10 Td [(ab)(cd)3(ef)] TJ ET",
        "BT /F1 10 Tf 10 10 Td (ab) Tj (cd) Tj [(ef)] TJ ET",
        "BT /F1 10 Tf 10 10 Td [-20(ab)(cd)] TJ (ef) Tj ET",
    };
    for (const std::string& content : contents) {
        const std::string file = ContentFile(content, {{"F1", 5}}, {{5, UniformWidthFont(500)}});
        // With no indices and no steps the injector only lets the page be copied. The copy and the
        // original are read by the same reader, so a joined pair such as "abcd" would show up as a
        // shorter list.
        ScriptInjector injector;
        const Rewritten r = Rewrite(file, injector);
        EXPECT_EQ(Strings(r.file), Strings(file)) << content << "\n" << r.content;
        EXPECT_EQ(Checked(r.file), "") << content;
    }
}

TEST(ElementInjectorTest, KeepsTheStreamWellFormedWhateverIsInjected) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    const std::map<std::string, unsigned> fonts = {{"F1", 5}};
    const std::map<unsigned, std::string> font = {{5, UniformWidthFont(500)}};
    // Positions used by the steps below: 0 is BT, 1 the Td, 2 the text, 3 the ET and 4 the path. A
    // step builds ahead of the element it names, so one at 2 is still inside the text object and
    // one at 4 is after it.
    const std::string text = "BT /F1 10 Tf 10 10 Td (ab) Tj ET 0 0 5 5 re f";
    const Build q = [](ElementBuilder& b) { b.CreateSaveState(); };
    const Build Q = [](ElementBuilder& b) { b.CreateGroupEnd(); };
    const Build bt = [](ElementBuilder& b) { b.GetBuilder().ResetElement(); b.GetBuilder().BT(); };
    const Build et = [](ElementBuilder& b) { b.CreateTextEnd(); };
    // Apart from the built rectangle the expected painting is the same in each case: stray or
    // unbalanced operators must neither change nor hide what the page draws.
    struct Case {
        const char* what;
        std::vector<std::pair<int, Build>> steps;
        std::string painted;
    } const cases[] = {
        {"a Q with no q open is dropped", {{0, Q}, {4, Q}}, "text 2\nfill 1 0 0 -1 0 300 @0,0\n"},
        {"a q never closed is closed", {{4, q}, {-1, q}}, "text 2\nfill 1 0 0 -1 0 300 @0,0\n"},
        {"a path built inside the text object goes between ET and BT", {{2, PageRect(50, 50, 2, 2, 1)}},
         "text 2\nfill 1 0 0 -1 0 300 @50,50\nfill 1 0 0 -1 0 300 @0,0\n"},
        {"a BT inside the open text object is not nested; an ET with none open is dropped",
         {{2, bt}, {4, et}}, "text 2\nfill 1 0 0 -1 0 300 @0,0\n"},
        {"a BT left open at the end is closed", {{-1, bt}}, "text 2\nfill 1 0 0 -1 0 300 @0,0\n"},
    };
    for (const Case& c : cases) {
        const std::string file = ContentFile(text, fonts, font);
        PDFDoc doc = OpenFile(file);
        const std::vector<Int32> indices = Indices(doc);
        ScriptInjector injector;
        for (const auto& [p, build] : c.steps) injector.steps.emplace_back(p < 0 ? kInjectAfterLast : indices.at(p), build);
        const Rewritten r = Rewrite(file, injector);
        EXPECT_EQ(Painted(Trace(r.file)), c.painted) << c.what << "\n" << r.content;
        EXPECT_EQ(Checked(r.file), "") << c.what << "\n" << r.content;
        // Balanced by the count of operators too.
        const std::string& s = r.content;
        // The word boundaries keep q and Q from matching inside longer words. The count runs over
        // the whole text, strings included, so the page's own strings must not contain these
        // operators as separate words.
        const auto count = [&s](const std::regex& re) {
            return std::distance(std::sregex_iterator(s.begin(), s.end(), re), std::sregex_iterator());
        };
        // Equal numbers show that nothing is left open at the end, not that the order is right;
        // the trace and the file check above cover that side.
        EXPECT_EQ(count(std::regex(R"(\bq\b)")), count(std::regex(R"(\bQ\b)"))) << c.what << "\n" << s;
        EXPECT_EQ(count(std::regex(R"(\bBT\b)")), count(std::regex(R"(\bET\b)"))) << c.what << "\n" << s;
    }
}

// The three steps share one index, so this also relies on the rewrite asking again after each
// element built, until the injector answers false.
TEST(ElementInjectorTest, MarkedContentPointsAndRestoreAreBuiltAndReadBack) {
    ScriptInjector injector;
    injector.steps.emplace_back(kInjectAfterLast, [](ElementBuilder& b) { b.CreateMarkedContentPoint("Tick"); });
    injector.steps.emplace_back(kInjectAfterLast, [](ElementBuilder& b) {
        Element& e = b.CreateMarkedContentPointWithDict("MorwenObject");
        // The dictionary is filled after the element was created. The entries still reach the
        // stream, so the element must not be written before the build function returns.
        SDF::Obj* dict = e.GetMCPropertyDict();
        ASSERT_NE(dict, nullptr);
        dict->Put(SDF::Name("Type"), new SDF::Name("Para"));
        dict->Put(SDF::Name("Name"), new SDF::Name("Para1-1"));
    });
    injector.steps.emplace_back(kInjectAfterLast, [](ElementBuilder& b) {
        // With no q of the builder open, still a restore element.
        EXPECT_EQ(b.CreateGroupEnd().GetType(), Element::e_group_end);
    });
    const Rewritten r = Rewrite(ContentFile("0 0 5 5 re f"), injector);
    EXPECT_NE(r.content.find("/Tick MP"), std::string::npos) << r.content;
    // Type was put first, yet Name is expected first: the entries are not written in the order
    // they were put.
    EXPECT_NE(r.content.find("/MorwenObject <</Name/Para1-1/Type/Para>> DP"), std::string::npos) << r.content;

    // Reads the saved bytes, not the document in memory, so writing and parsing are both covered.
    PDFDoc doc = OpenFile(r.file);
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    std::vector<std::string> points;
    while (Element* e = reader.Next()) {
        if (e->GetType() != Element::e_marked_content_point) continue;
        std::string seen = e->GetMCTag()->GetName();
        // A point without properties gives its tag alone, "Tick"; one with a dictionary adds the
        // dictionary's Type, "MorwenObject Para".
        if (SDF::Obj* props = e->GetMCPropertyDict()) {
            seen += std::string(" ") + props->Resolve(true)->FindObj(SDF::Name("Type"))->GetName();
        }
        points.push_back(seen);
    }
    EXPECT_EQ(points, (std::vector<std::string>{"Tick", "MorwenObject Para"}));
    EXPECT_EQ(Checked(r.file), "");
}

}  // namespace
}  // namespace kzr::PDF::testing
