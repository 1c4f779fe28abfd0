// Links, anchors and the outline of the flow PDF output in page mode,
// read back by pdftotext (word boxes), pikepdf (annotations) and mutool
// (outline).
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "Layout/Stream/RunInfoSink.h"
#include "PDF/Layout/BBoxWords.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using flowtext::InstalledFace;
using flowtext::LayOutRun;

// What pikepdf reads of every link annotation: page index, rectangle,
// border width, and what it leads to ("uri <target>", "page <n> <x> <y>"
// or "none"), with its /Contents.
struct LinkAnnotRead {
    int page;
    double x1, y1, x2, y2;
    double border;
    std::string target;
    std::string contents;
};

std::vector<LinkAnnotRead> ReadLinkAnnots(const std::string& path) {
    const std::string script =
        "import pikepdf, sys\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "pages = {p.objgen: i for i, p in enumerate(pdf.pages)}\n"
        "for i, page in enumerate(pdf.pages):\n"
        "    for a in page.get('/Annots', []):\n"
        "        if a.Subtype != '/Link': continue\n"
        "        r = [float(v) for v in a.Rect]\n"
        "        bs = a.get('/BS'); b = a.get('/Border')\n"
        "        width = float(bs.W) if bs is not None and '/W' in bs else (float(b[2]) if b is not None else 1)\n"
        "        act = a.get('/A'); t = 'none'\n"
        "        if act is not None and act.S == '/URI': t = 'uri ' + str(act.URI)\n"
        "        if act is not None and act.S == '/GoTo':\n"
        "            d = act.D; t = 'page %d %g %g' % (pages[d[0].objgen] + 1, float(d[2]), float(d[3]))\n"
        "        print(i + 1, r[0], r[1], r[2], r[3], width, t.replace(' ', '|'), str(a.get('/Contents', '')))\n";
    const support::CommandResult r = support::RunCommand({support::Python(), "-c", script, path});
    std::vector<LinkAnnotRead> out;
    for (const std::string& line : support::OutputLines(r.output)) {
        std::istringstream in(line);
        LinkAnnotRead a{};
        in >> a.page >> a.x1 >> a.y1 >> a.x2 >> a.y2 >> a.border >> a.target;
        std::getline(in, a.contents);
        if (!a.contents.empty() && a.contents[0] == ' ') a.contents.erase(0, 1);
        for (char& c : a.target)
            if (c == '|') c = ' ';
        out.push_back(a);
    }
    return out;
}

// Word boxes of one page by pdftotext, y turned upwards (page height h).
struct LinkWordBox {
    double x1, y1, x2, y2;
    std::string text;
};

std::vector<LinkWordBox> ReadWords(const std::string& path, int page, double height) {
    const support::CommandResult r = support::RunCommand(
        {"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), path, "-"});
    std::vector<LinkWordBox> out;
    for (const flowtext::BBoxPage& read : flowtext::ReadBBoxPages(r.output))
        for (const flowtext::BBoxWord& w : flowtext::BBoxPageWords(read))
            out.push_back({w.x_min, height - w.y_max, w.x_max, height - w.y_min, w.text});
    return out;
}

class FlowToPDFLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!flowtext::HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
        static InstalledFace face = flowtext::LoadInstalledFace("Liberation Sans");
        if (!face.ok()) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
        mp_face = &face;
    }

    // A run of the text at (x, y) points from the top left.
    void Words(flowtext::FlowTextWriter& out, double x, double y, const std::string& text, double size = 12) {
        out.MovePenTo(x, y);
        out.SetFace(*mp_face, size);
        m_runs.push_back(LayOutRun(*mp_face->face, text, size));
        out.Glyphs(m_runs.back());
    }

    static void Anchor(FlowToPDFStream& stream, const std::string& tag) {
        stream.RecordAnchor(Layout::ParseTagDescriptor(StringRef(tag)));
    }

    const InstalledFace* mp_face = nullptr;
    std::vector<std::vector<Layout::PositionedGlyph>> m_runs;
};

// A link to an anchor met two pages later is written at the end of that
// page onto the page it was opened on; a URI link carries its target as
// contents; both are borderless and cover their words within 1 pt; the
// headings make the outline.
TEST_F(FlowToPDFLinksTest, LinksCoverTheirWordsAndReachTheirAnchors) {
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("mutool");
    PDFDoc doc = flowtext::EmptyDocument();
    {
        flowtext::FlowTextWriter out(doc);
        FlowToPDFStream& s = out.Stream();
        out.BeginPage(400, 300);
        out.MovePenTo(40, 40);
        Anchor(s, "<<#H1::5>>Introduction");
        Words(out, 40, 40, "Introduction", 18);
        Words(out, 40, 80, "See");
        s.OpenLink("@12");
        Words(out, 70.5, 80, "the appendix");
        s.CloseLink();
        Words(out, 150, 80, "or");
        s.OpenLink("https://example.org/flow?a=1");
        Words(out, 168.25, 80, "this page", 9.5);
        s.CloseLink();
        s.EndPage();
        out.BeginPage(400, 300);
        out.MovePenTo(40, 40);
        Anchor(s, "<<#H2::6>>Fonts");
        Words(out, 40, 40, "Fonts", 14);
        out.MovePenTo(40, 120);
        Anchor(s, "<<#H2::7>>Links");
        Words(out, 40, 120, "Links", 14);
        s.EndPage();
        EXPECT_EQ(s.GetDeferredLinks().size(), 1u) << "waits for anchor 12";
        out.BeginPage(400, 300);
        out.MovePenTo(40, 60);
        Anchor(s, "<<#H1::12>>Appendix");
        Words(out, 40, 60, "Appendix", 18);
        s.EndPage();
        EXPECT_TRUE(s.GetDeferredLinks().empty());
        s.EndDocument();
    }
    const support::ScratchDir dir("kzr-flowlinks");
    const std::string path = flowtext::SaveDocument(doc, dir, "links.pdf");

    const std::vector<LinkAnnotRead> links = ReadLinkAnnots(path);
    ASSERT_EQ(links.size(), 2u);
    // Written in page order of their writing: the URI link with page 1, the
    // anchor link at the end of page 3, both onto page 1.
    const LinkAnnotRead& uri = links[0].target.rfind("uri", 0) == 0 ? links[0] : links[1];
    const LinkAnnotRead& go = &uri == &links[0] ? links[1] : links[0];
    EXPECT_EQ(uri.page, 1);
    EXPECT_EQ(go.page, 1);
    EXPECT_EQ(uri.target, "uri https://example.org/flow?a=1");
    EXPECT_EQ(uri.contents, "https://example.org/flow?a=1");
    EXPECT_EQ(uri.border, 0);
    EXPECT_EQ(go.border, 0);
    // The anchor's position: pen x, and its top raised to the baseline plus
    // the size of the run after it.
    EXPECT_EQ(go.target, "page 3 40 258") << go.target;

    const std::vector<LinkWordBox> words = ReadWords(path, 1, 300);
    auto box_of = [&](const std::vector<std::string>& texts) {
        LinkWordBox u{1e9, 1e9, -1e9, -1e9, ""};
        for (const LinkWordBox& w : words) {
            for (const std::string& t : texts) {
                if (w.text != t) continue;
                u.x1 = std::min(u.x1, w.x1), u.y1 = std::min(u.y1, w.y1);
                u.x2 = std::max(u.x2, w.x2), u.y2 = std::max(u.y2, w.y2);
            }
        }
        return u;
    };
    double worst = 0;
    for (const auto& [link, texts] : {std::make_pair(&go, std::vector<std::string>{"the", "appendix"}),
                                      std::make_pair(&uri, std::vector<std::string>{"this", "page"})}) {
        const LinkWordBox w = box_of(texts);
        EXPECT_NEAR(link->x1, w.x1, 1.0) << texts[0];
        EXPECT_NEAR(link->x2, w.x2, 1.0) << texts[0];
        EXPECT_NEAR(link->y1, w.y1, 1.0) << texts[0];
        EXPECT_NEAR(link->y2, w.y2, 1.0) << texts[0];
        worst = std::max({worst, std::fabs(link->x1 - w.x1), std::fabs(link->x2 - w.x2), std::fabs(link->y1 - w.y1),
                          std::fabs(link->y2 - w.y2)});
    }
    std::printf("links compared: 2, worst distance to their words %.4f pt\n", worst);

    const support::CommandResult outline = support::RunCommand({"mutool", "show", path, "outline"});
    ASSERT_EQ(outline.status, 0) << outline.output;
    const std::vector<std::string> items = support::OutputLines(outline.output);
    std::string titles;
    for (const std::string& item : items) titles += item + "\n";
    const std::regex title("^[-+|]?([\\t ]*)\"([^\"]*)\"");
    std::vector<std::pair<size_t, std::string>> found;
    for (const std::string& item : items) {
        std::smatch m;
        if (std::regex_search(item, m, title)) found.emplace_back(m[1].length(), m[2]);
    }
    ASSERT_EQ(found.size(), 4u) << titles;
    EXPECT_EQ(found[0].second, "Introduction") << titles;
    EXPECT_EQ(found[1].second, "Fonts") << titles;
    EXPECT_EQ(found[2].second, "Links") << titles;
    EXPECT_EQ(found[3].second, "Appendix") << titles;
    EXPECT_EQ(found[0].first, found[3].first) << titles;
    EXPECT_GT(found[1].first, found[0].first) << titles;
    EXPECT_EQ(found[1].first, found[2].first) << titles;
}

// A link whose anchor never comes keeps its area, without a destination,
// and the run information names the anchor; an area without target makes
// no link.
TEST_F(FlowToPDFLinksTest, LinkToMissingAnchorIsKeptAndReported) {
    PDFDoc doc = flowtext::EmptyDocument();
    Layout::RunInfoSink info;
    {
        flowtext::FlowTextWriter out(doc);
        FlowToPDFStream& s = out.Stream();
        s.SetRunInfo(&info);
        out.BeginPage(300, 200);
        s.OpenLink("@77");
        Words(out, 30, 50, "nowhere");
        s.CloseLink();
        s.EndPage();
        out.BeginPage(300, 200);
        // A link area opened without a target leads nowhere: no link.
        s.OpenLinkArea();
        Words(out, 30, 50, "second page");
        s.CloseLinkArea();
        s.EndPage();
        s.EndDocument();
        EXPECT_TRUE(s.GetDeferredLinks().empty());
    }
    const support::ScratchDir dir("kzr-flowlinks");
    const std::vector<LinkAnnotRead> links = ReadLinkAnnots(flowtext::SaveDocument(doc, dir, "missing.pdf"));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].page, 1);
    EXPECT_EQ(links[0].target, "none");
    EXPECT_EQ(links[0].contents, "@77");
    EXPECT_NEAR(links[0].x1, 30, 1e-9);
    const std::string report(info.GetResult().data(), info.GetResult().size());
    EXPECT_NE(report.find("missing anchor 77"), std::string::npos) << report;
}

// Outline shapes from heading levels: H1 H2 H2 H1 nest the H2s under the
// first H1; a first heading of a deeper level stands at the top; titled
// anchors that are no headings gather under "Bookmarks"; untitled anchors
// make no item.
TEST_F(FlowToPDFLinksTest, OutlineFollowsHeadingLevels) {
    KZR_REQUIRE_TOOL("mutool");
    struct Case {
        std::vector<std::string> tags;
        std::string expected;  // title and depth per item
    };
    const Case cases[] = {
        {{"<<#H1::1>>A", "<<#H2::2>>B", "<<#H2::3>>C", "<<#H1::4>>D"}, "A0 B1 C1 D0"},
        {{"<<#H3::1>>Deep", "<<#H3::2>>Same", "<<#H1::3>>Top"}, "Deep0 Same0 Top0"},
        {{"<<#H1::1>>A", "<<#H3::2>>B", "<<#H2::3>>C"}, "A0 B1 C0"},
        {{"<<#Figure::1>>Fig", "<<#H1::2>>A", "<<#P::3>>", "<<#Note::4>>Remark"}, "A0 Bookmarks0 Fig1 Remark1"},
    };
    const support::ScratchDir dir("kzr-flowlinks");
    for (const Case& c : cases) {
        PDFDoc doc = flowtext::EmptyDocument();
        {
            flowtext::FlowTextWriter out(doc);
            out.BeginPage(200, 200);
            double y = 20;
            for (const std::string& tag : c.tags) {
                out.MovePenTo(10, y);
                Anchor(out.Stream(), tag);
                y += 20;
            }
            out.Stream().EndPage();
            out.Stream().EndDocument();
        }
        const std::string path = flowtext::SaveDocument(doc, dir, "outline.pdf");
        const support::CommandResult outline = support::RunCommand({"mutool", "show", path, "outline"});
        std::string got;
        const std::regex title("^[-+|]?(\\t*)\"([^\"]*)\"");
        for (const std::string& item : support::OutputLines(outline.output)) {
            std::smatch m;
            if (!std::regex_search(item, m, title)) continue;
            if (!got.empty()) got += ' ';
            got += m[2].str() + std::to_string(m[1].length() - 1);
        }
        EXPECT_EQ(got, c.expected) << outline.output;
    }
}

}  // namespace
}  // namespace kzr::PDF
