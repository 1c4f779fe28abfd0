// The annotation pass of the page entry: pages of annotations drawn by our
// rasterizer against pdftoppm's render of the same page, or of a page that
// shows what ours must show where pdftoppm reads the case otherwise (print
// mode, appearance states other than /AS, link borders, field highlights,
// fixed-size notes), one page per behaviour; and the placement of an
// appearance form by the appearance drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CMS/LittleCMS.h"
#include "Common/WarningCapture.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Optimizer.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageCompareSupport.h"
#include "PDF/Render/RenderAnnots.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using testing::RgbImage;

constexpr int kAnnotPageSide = 200;

// A form XObject of the box drawing content.
std::string FormBox(const std::string& content, const std::string& box) {
    return "<< /Type /XObject /Subtype /Form /BBox [" + box + "] /Length LEN >>\nstream\n" + content +
           "\nendstream";
}

// The same with the box (0 0 w h).
std::string Form(const std::string& content, int w, int h) {
    return FormBox(content, "0 0 " + std::to_string(w) + " " + std::to_string(h));
}

const std::string kRed = Form("1 0 0 rg 0 0 40 40 re f", 40, 40);
const std::string kGreen = Form("0 0.6 0 rg 0 0 40 40 re f", 40, 40);
const std::string kBlue = Form("0 0 1 rg 0 0 40 40 re f", 40, 40);

// A page whose /Annots are objects 5, 6, ... (annots) followed by the
// objects of extra; content is drawn below them.
std::string AnnotPage(const std::vector<std::string>& annots, const std::vector<std::string>& extra,
                      const std::string& content = "", const std::string& page_entries = "") {
    std::string list = "/Annots [";
    for (size_t i = 0; i < annots.size(); ++i) list += std::to_string(5 + i) + " 0 R ";
    list += "] " + page_entries;
    std::vector<std::string> objects = annots;
    objects.insert(objects.end(), extra.begin(), extra.end());
    return testing::SquarePagePdf(kAnnotPageSide, content, "<< >>", objects, list);
}

// A square annotation over rect with the flags and the rest of its entries.
std::string Square(const std::string& rect, int flags, const std::string& rest) {
    return "<< /Type /Annot /Subtype /Square /Rect [" + rect + "] /F " + std::to_string(flags) + " " + rest + " >>";
}

struct Settings {
    bool print = false;
    bool highlight = false;
    bool link_borders_off = false;
    bool cancelled = false;
    // The page has /Rotate 90: drawn turned a quarter clockwise.
    bool rotate90 = false;
    // Runs on the opened document before the page is drawn.
    std::function<void(PDFDoc&, RasterizerBase&)> prepare;
};

RgbImage DrawOurs(const std::string& bytes, const Settings& settings = {}) {
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    rast.SetAnnotationIconScale(1.0);
    rast.SetAnnotationPrintMode(settings.print);
    rast.SetHighlightFields(settings.highlight);
    rast.SetLinkBordersOff(settings.link_borders_off);
    if (settings.prepare) settings.prepare(doc, rast);
    ElementReader reader;
    std::vector<UInt8> bgra(size_t(kAnnotPageSide) * kAnnotPageSide * 4, 255);
    const Common::Matrix2D device =
        settings.rotate90 ? Common::Matrix2D(0, 1, 1, 0, 0, 0) : Common::Matrix2D(1, 0, 0, -1, 0, kAnnotPageSide);
    const CancelFlag cancel = settings.cancelled ? 1 : 0;
    Common::WarningCapture warnings;
    RgbImage out;
    if (!rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kAnnotPageSide, kAnnotPageSide, 0, 4, false,
                            device, nullptr, nullptr, &cancel, nullptr, false)) {
        return out;
    }
    out.width = out.height = kAnnotPageSide;
    out.rgb.resize(size_t(kAnnotPageSide) * kAnnotPageSide * 3);
    for (size_t i = 0; i < size_t(kAnnotPageSide) * kAnnotPageSide; ++i) {
        out.rgb[i * 3 + 0] = bgra[i * 4 + 2];
        out.rgb[i * 3 + 1] = bgra[i * 4 + 1];
        out.rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    return out;
}

SDF::Obj* ObjectOf(PDFDoc& doc, UInt32 number) { return doc.GetSDFDoc()->GetObj(number); }

// Marks an annotation with a state in the rasterizer's object map, as a
// caller that draws rollover or pressed appearances does.
void SetState(RasterizerBase& rast, SDF::Obj* annot, Int32 state) {
    std::lock_guard<std::mutex> lock(rast.GetSettingsMutex());
    rast.GetObjectMap()[annot] = {annot->GetDoc(), state};
}

// The blue square a test generator writes as a missing appearance.
void BlueGenerator(SDF::Obj*, SDF::Obj* stream, bool active_only) {
    EXPECT_TRUE(active_only);
    const std::string content = "0 0 1 rg 0 0 40 40 re f";
    stream->SetStreamData(reinterpret_cast<const UInt8*>(content.data()), content.size(), nullptr);
    AddDefaultApp(stream, Rect(0, 0, 40, 40));
}

// The refresh of a framework that draws with generate into the target.
template <void (*Generate)(SDF::Obj*, SDF::Obj*, bool)>
void RefreshIntoTargetWith(const Annot& annot, AppearanceRefreshOptions& options, SDF::Obj* target) {
    Generate(annot.GetSDFObj(), target, options.GetActiveOnly());
}

const AppearanceFramework kBlueGeneratorFramework{&RefreshIntoTargetWith<&BlueGenerator>, nullptr};

struct Case {
    const char* what;
    std::string ours;       // the page we draw
    std::string reference;  // the page pdftoppm draws
    Settings settings;
    // Share of pixels that must match: skewed edges are smoothed a little
    // differently by each rasteriser.
    double floor = 99.7;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Hidden, no-view, a removal mark and a reply are never drawn.
    const std::string shown = Square("20 20 60 60", 4, "/AP << /N 10 0 R >>");
    const std::string hidden = Square("80 20 120 60", 2, "/AP << /N 11 0 R >>");
    const std::string no_view = Square("140 20 180 60", 32, "/AP << /N 12 0 R >>");
    const std::string removed = Square("20 80 60 120", 0, "/removed true /AP << /N 11 0 R >>");
    const std::string reply =
        "<< /Type /Annot /Subtype /Text /Rect [80 80 120 120] /IRT 5 0 R /F 24 /AP << /N 12 0 R >> >>";
    const std::vector<std::string> forms = {kRed, kGreen, kBlue};
    cases.push_back({"hidden, no-view, removed and reply",
                     AnnotPage({shown, hidden, no_view, removed, reply}, forms),
                     AnnotPage({shown, hidden, no_view, Square("20 80 60 120", 2, ""), Square("0 0 0 0", 2, "")},
                               forms),
                     {}});

    // Print mode selects by the print flag; hidden stays hidden.
    const std::vector<std::string> print_forms = {kRed, kGreen, kBlue};
    const std::string p_print = Square("20 20 60 60", 4, "/AP << /N 10 0 R >>");
    const std::string p_none = Square("80 20 120 60", 0, "/AP << /N 11 0 R >>");
    const std::string p_no_view = Square("140 20 180 60", 36, "/AP << /N 12 0 R >>");
    const std::string p_hidden = Square("20 80 60 120", 6, "/AP << /N 11 0 R >>");
    const std::string print_page = AnnotPage({p_print, p_none, p_no_view, p_hidden, "null"}, print_forms);
    Settings print;
    print.print = true;
    cases.push_back({"print mode: the print flag decides", print_page,
                     AnnotPage({p_print, Square("80 20 120 60", 2, "/AP << /N 11 0 R >>"),
                                Square("140 20 180 60", 4, "/AP << /N 12 0 R >>"), p_hidden, "null"},
                               print_forms),
                     print});
    cases.push_back({"view mode: the print flag is ignored", print_page, print_page, {}});

    // Appearance states: /AS picks from a state dictionary; a rollover
    // state draws /R, or /N without one; state 3 draws nothing.
    const std::vector<std::string> state_forms = {kRed, kGreen, kBlue};
    const std::string by_as = Square("20 20 60 60", 4, "/AS /On /AP << /N << /Off 11 0 R /On 10 0 R >> >>");
    const std::string rollover = Square("80 20 120 60", 4, "/AP << /N 10 0 R /R 12 0 R >>");
    const std::string rollover_no_r = Square("140 20 180 60", 4, "/AP << /N 11 0 R >>");
    const std::string not_drawn = Square("20 80 60 120", 4, "/AP << /N 12 0 R >>");
    Settings states;
    states.prepare = [](PDFDoc& doc, RasterizerBase& rast) {
        SetState(rast, ObjectOf(doc, 6), 1);
        SetState(rast, ObjectOf(doc, 7), 1);
        SetState(rast, ObjectOf(doc, 8), 3);
    };
    cases.push_back({"appearance states",
                     AnnotPage({by_as, rollover, rollover_no_r, not_drawn, "null"}, state_forms),
                     AnnotPage({Square("20 20 60 60", 4, "/AP << /N 10 0 R >>"),
                                Square("80 20 120 60", 4, "/AP << /N 12 0 R >>"), rollover_no_r,
                                Square("20 80 60 120", 2, ""), "null"},
                               state_forms),
                     states});

    // Without an appearance: a placeholder from the generator; a pop-up
    // and an invisible unknown kind draw nothing.
    const std::string missing = Square("20 20 60 60", 4, "/C [0 0 1]");
    const std::string popup = "<< /Type /Annot /Subtype /Popup /Rect [80 20 120 60] /F 4 >>";
    const std::string invisible = "<< /Type /Annot /Subtype /Unheard /Rect [140 20 180 60] /F 1 >>";
    cases.push_back({"missing appearance", AnnotPage({missing, popup, invisible}, {}),
                     AnnotPage({Square("20 20 60 60", 4, "/AP << /N 6 0 R >>")}, {kBlue}), {}});

    // Links without appearance: a border in /C of the border width around
    // the rectangle, as pdftoppm draws it (a thick one on a rectangle as
    // tight as a line of text leaves the text free); none of width 0; with
    // link borders off, a placeholder (nothing without a generator).
    const std::string link = "<< /Type /Annot /Subtype /Link /Rect [20 100 120 140] /Border [0 0 2] /C [0 0 1] >>";
    const std::string thin_link = "<< /Type /Annot /Subtype /Link /Rect [20 20 120 60] /Border [0 0 0] /C [1 0 0] >>";
    const std::string thick_link =
        "<< /Type /Annot /Subtype /Link /Rect [20 160 120 171] /Border [0 0 3] /C [0 0.5 0] >>";
    const std::string link_page = AnnotPage({link, thin_link, thick_link}, {});
    cases.push_back({"link border", link_page, link_page, {}});
    Settings borders_off;
    borders_off.link_borders_off = true;
    cases.push_back({"link with link borders off: placeholders", link_page,
                     AnnotPage({Square("20 100 120 140", 4, "/AP << /N 8 0 R >>"),
                                Square("20 20 120 60", 4, "/AP << /N 8 0 R >>"),
                                Square("20 160 120 171", 4, "/AP << /N 8 0 R >>")},
                               {kBlue}),
                     borders_off});

    // Field highlight: a required text field gets the highlight under a
    // solid border of width 2 around its rectangle; a read-only one
    // neither.
    const std::string line = Form("0 g 2 w 5 5 m 115 5 l S", 120, 40);
    const std::string required =
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (r) /Ff 2 /Rect [40 40 160 80] /F 4 /AP << /N 7 0 R >> >>";
    const std::string read_only =
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (o) /Ff 1 /Rect [40 120 160 160] /F 4 /AP << /N 7 0 R >> >>";
    Settings highlight;
    highlight.highlight = true;
    cases.push_back({"field highlight", AnnotPage({required, read_only}, {line}),
                     AnnotPage({Square("40 40 160 80", 4, "/AP << /N 8 0 R >>"),
                                Square("40 120 160 160", 4, "/AP << /N 8 0 R >>"),
                                Square("39 39 161 81", 4, "/AP << /N 9 0 R >>")},
                               {line, Form("1 0 0 RG 2 w 1 1 120 40 re S", 122, 42)},
                               "0.87 0.894 1 rg 40 40 120 40 re f"),
                     highlight});

    // A sticky note without /Popup and without both no-zoom and no-rotate
    // keeps 20 x 20 points about its upper-left corner, also beyond its
    // rectangle (it is clipped to the page only).
    const std::string note_form = Form("1 0 0 rg 0 0 10 10 re f", 10, 10);
    const std::string note = "<< /Type /Annot /Subtype /Text /Rect [20 170 30 180] /F 4 /AP << /N 6 0 R >> >>";
    cases.push_back({"sticky note at its fixed size", AnnotPage({note}, {note_form}),
                     AnnotPage({Square("20 160 40 180", 4, "/AP << /N 6 0 R >>")}, {note_form}), {}});

    // A combo box under field highlighting is drawn from a generated
    // appearance, not its own.
    const std::string combo = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Rect [20 20 60 60] /F 4 "
                              "/AP << /N 6 0 R >> >>";
    cases.push_back({"combo box under field highlighting", AnnotPage({combo}, {kRed}),
                     AnnotPage({Square("20 20 60 60", 4, "/AP << /N 6 0 R >>")}, {kBlue}), highlight});

    // On a turned page, no-rotate appearances stay upright about their
    // rectangle's upper-left corner and keep their own /Matrix: a skew
    // under no-rotate, a quarter turn under no-zoom and no-rotate.
    const std::string upright_skewed = Square("20 20 120 70", 20, "/AP << /N 7 0 R >>");
    const std::string upright_turned = Square("130 130 150 170", 28, "/AP << /N 8 0 R >>");
    const std::string skewed = "<< /Type /XObject /Subtype /Form /BBox [0 0 40 20] /Matrix [1 0.5 0.25 1 0 0] "
                               "/Length LEN >>\nstream\n1 0 0 rg 0 0 40 20 re f 0 0 1 rg 0 0 10 10 re f\nendstream";
    const std::string turned = "<< /Type /XObject /Subtype /Form /BBox [0 0 40 20] /Matrix [0 1 -1 0 0 0] "
                               "/Length LEN >>\nstream\n0 0.6 0 rg 0 0 40 20 re f 0 0 1 rg 0 0 10 10 re f\nendstream";
    const std::string upright_page =
        AnnotPage({upright_skewed, upright_turned}, {skewed, turned}, "", "/Rotate 90");
    Settings rotated;
    rotated.rotate90 = true;
    cases.push_back(
        {"no-rotate forms with their own matrix on a turned page", upright_page, upright_page, rotated, 99.0});

    // A cancelled render draws no annotation.
    Settings cancelled;
    cancelled.cancelled = true;
    cases.push_back({"cancelled", AnnotPage({shown}, forms), AnnotPage({}, {}), cancelled});
    return cases;
}

// With KZR_KEEP_RENDERS naming a folder, both renders of each page are
// written there for a look at a failing case.
void KeepPpm(const std::string& path, const RgbImage& img) {
    const std::string header = "P6\n" + std::to_string(img.width) + " " + std::to_string(img.height) + "\n255\n";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(header.data(), 1, header.size(), f);
        std::fwrite(img.rgb.data(), 1, img.rgb.size(), f);
        std::fclose(f);
    }
}

TEST(RenderAnnots, PagesAsPdftoppmShowsThem) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-annots-render");
    const AppearanceFramework* before = SetAppearanceFramework(&kBlueGeneratorFramework);
    std::string table;
    int n = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(n++);
        const std::string pdf = dir.Write(name + ".pdf", c.reference);
        const RgbImage reference = testing::RenderWithTool(false, pdf, dir.File(name));
        ASSERT_EQ(reference.width, kAnnotPageSide) << "pdftoppm gave no page";
        const RgbImage ours = DrawOurs(c.ours, c.settings);
        ASSERT_EQ(ours.width, kAnnotPageSide);
        const double share = testing::MatchShare(ours, reference, 8);
        if (const char* keep = std::getenv("KZR_KEEP_RENDERS")) {
            KeepPpm(std::string(keep) + "/" + name + "_ours.ppm", ours);
            KeepPpm(std::string(keep) + "/" + name + "_ref.ppm", reference);
        }
        table += std::string("| ") + c.what + " | " + std::to_string(share) + " |\n";
        EXPECT_GE(share, c.floor);
    }
    SetAppearanceFramework(before);
    std::printf("%s", table.c_str());
}

// A highlight without appearance is drawn where its generated appearance
// puts it, by its quadrilaterals, also when its /Rect is off the page (as
// pdftoppm and mutool draw it), through the toolkit's own generator.
TEST(RenderAnnots, GeneratedHighlightFollowsItsQuadrilaterals) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-annots-highlight");
    const AppearanceFramework* before = SetAppearanceFramework(nullptr);
    Annots::InstallAppearanceRefresh();
    const char* quads = "/QuadPoints [20 120 100 120 20 100 100 100 40 60 160 60 40 40 160 40]";
    const struct {
        const char* what;
        const char* rect;
    } cases[] = {
        {"rectangle around the quadrilaterals", "20 40 160 120"},
        {"rectangle off the page", "300 300 400 400"},
    };
    std::string table;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = AnnotPage(
            {std::string("<< /Type /Annot /Subtype /Highlight /F 4 /C [1 1 0] /Rect [") + c.rect + "] " + quads + " >>"},
            {});
        testing::ExpectSharesAtLeast(dir, "highlight" + std::to_string(n++), c.what, page, DrawOurs(page), 98.5, 98.5,
                                     table);
    }
    SetAppearanceFramework(before);
    std::printf("%s", table.c_str());
}

// What the placeholder needs is made in a scratch document: the page's own
// document gains nothing.
TEST(RenderAnnots, PlaceholderLeavesTheDocumentAlone) {
    const AppearanceFramework* before = SetAppearanceFramework(&kBlueGeneratorFramework);
    const std::string bytes = AnnotPage({Square("20 20 60 60", 4, "/C [0 0 1]")}, {});
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const UInt32 objects = doc.GetSDFDoc()->XRefSize();
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    ElementReader reader;
    std::vector<UInt8> bgra(size_t(kAnnotPageSide) * kAnnotPageSide * 4, 255);
    ASSERT_TRUE(rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kAnnotPageSide, kAnnotPageSide, 0, 4, false,
                                   Common::Matrix2D(1, 0, 0, -1, 0, kAnnotPageSide), nullptr, nullptr, nullptr, nullptr,
                                   false));
    SetAppearanceFramework(before);
    const size_t inside = (size_t(kAnnotPageSide - 40) * kAnnotPageSide + 40) * 4;
    EXPECT_EQ(bgra[inside + 0], 255) << "the placeholder is drawn (blue)";
    EXPECT_EQ(bgra[inside + 2], 0);
    EXPECT_EQ(doc.GetSDFDoc()->XRefSize(), objects);
    EXPECT_FALSE(doc.GetSDFDoc()->IsModified());
    EXPECT_EQ(ObjectOf(doc, 5)->FindObj(SDF::Name("AP")), nullptr);
}

// The pass called directly: a cancel flag raised while an annotation is
// drawn stops the pass before the next one; with a context, nothing is
// drawn into the buffer (links get no border, appearances are opened and
// closed undrawn).
CancelFlag* g_cancel_during_generation = nullptr;

void CancellingGenerator(SDF::Obj* annot, SDF::Obj* stream, bool active_only) {
    BlueGenerator(annot, stream, active_only);
    if (g_cancel_during_generation) *g_cancel_during_generation = 1;
}

const AppearanceFramework kCancellingGeneratorFramework{&RefreshIntoTargetWith<&CancellingGenerator>, nullptr};

struct DirectPass {
    std::vector<UInt8> bgra = std::vector<UInt8>(size_t(kAnnotPageSide) * kAnnotPageSide * 4, 255);
    const UInt8* At(int x, int y) const { return &bgra[(size_t(kAnnotPageSide - 1 - y) * kAnnotPageSide + x) * 4]; }
};

DirectPass RunPass(const std::string& bytes, const void* context, CancelFlag* cancel) {
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    SDF::Obj* list = page.GetSDFObj()->FindObj(SDF::Name("Annots"));
    std::vector<SDF::Obj*> annots;
    for (UInt32 i = 0; i < list->Size(); ++i) annots.push_back(list->GetAt(i));
    BuiltInRasterizer rast;
    ElementReader reader;
    DirectPass out;
    BitmapDescription target;
    target.m_height = target.m_width = kAnnotPageSide;
    target.m_components = 4;
    target.m_bits_per_component = 8;
    target.m_stride = kAnnotPageSide * 4;
    target.mp_data = out.bgra.data();
    RenderAnnotsImpl(rast, annots.data(), static_cast<UInt32>(annots.size()), cancel,
                     Rect(0, 0, kAnnotPageSide, kAnnotPageSide), context, target,
                     Common::Matrix2D(1, 0, 0, -1, 0, kAnnotPageSide), reader, 72, 0, 4);
    return out;
}

TEST(RenderAnnots, CancelAndContext) {
    const AppearanceFramework* before = SetAppearanceFramework(&kCancellingGeneratorFramework);
    const std::string bytes =
        AnnotPage({Square("20 20 60 60", 4, ""), Square("80 20 120 60", 4, "/AP << /N 8 0 R >>"),
                   "<< /Type /Annot /Subtype /Link /Rect [20 100 120 140] /Border [0 0 2] /C [0 0 1] >>"},
                  {kRed});
    CancelFlag cancel = 0;
    g_cancel_during_generation = &cancel;
    const DirectPass cancelled = RunPass(bytes, nullptr, &cancel);
    g_cancel_during_generation = nullptr;
    EXPECT_EQ(cancelled.At(40, 40)[0], 255) << "the placeholder drawn before the flag was seen";
    EXPECT_EQ(cancelled.At(40, 40)[2], 0);
    EXPECT_EQ(cancelled.At(100, 40)[2], 255) << "the next annotation is not drawn";
    EXPECT_EQ(cancelled.At(20, 100)[2], 255) << "nor the link";

    cancel = 0;
    const DirectPass all = RunPass(bytes, nullptr, &cancel);
    EXPECT_EQ(all.At(100, 40)[2], 255) << "red";
    EXPECT_EQ(all.At(100, 40)[0], 0);
    EXPECT_EQ(all.At(20, 100)[2], 0) << "the link's blue border";

    const int context = 1;
    const DirectPass with_context = RunPass(bytes, &context, nullptr);
    SetAppearanceFramework(before);
    EXPECT_TRUE(std::all_of(with_context.bgra.begin(), with_context.bgra.end(), [](UInt8 v) { return v == 255; }));
}

// A layered page is delivered with its colours divided by their alpha:
// its annotations are drawn onto it and leave the rest of it as it was
// delivered (no second division).
TEST(RenderAnnots, ALayeredPageKeepsItsColours) {
    const std::string bytes = testing::SquarePagePdf(kAnnotPageSide, "/A gs 1 0.5 0 rg 0 0 60 120 re f",
                                                     "<< /ExtGState << /A << /ca 0.5 >> >> >>",
                                                     {Square("100 100 140 140", 4, "/AP << /N 6 0 R >>"), kBlue},
                                                     "/Annots [5 0 R]");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    ElementReader reader;
    std::vector<UInt8> bgra(size_t(kAnnotPageSide) * kAnnotPageSide * 4, 0);
    ASSERT_TRUE(rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kAnnotPageSide, kAnnotPageSide, 0, 4,
                                   true, Common::Matrix2D(1, 0, 0, -1, 0, kAnnotPageSide), nullptr, nullptr, nullptr,
                                   nullptr, false));
    const UInt8* half = &bgra[(size_t(kAnnotPageSide - 60) * kAnnotPageSide + 30) * 4];
    EXPECT_NEAR(half[3], 128, 1);
    EXPECT_NEAR(half[2], 255, 1);
    EXPECT_NEAR(half[1], 128, 1);
    EXPECT_EQ(half[0], 0);
    const UInt8* blue = &bgra[(size_t(kAnnotPageSide - 120) * kAnnotPageSide + 120) * 4];
    EXPECT_EQ(std::vector<int>(blue, blue + 4), (std::vector<int>{255, 0, 0, 255}));
}

// On a CMYK page the annotations are delivered in the caller's inks, as
// the page's content is.
TEST(RenderAnnots, CMYKOutputGetsInks) {
    CMS::SetColorManagement(CMS::kColorManagementOn);
    const std::string bytes = testing::SquarePagePdf(
        kAnnotPageSide, "0 0.9 1 0 k 0 0 40 40 re f", "<< >>",
        {Square("100 100 140 140", 4, "/AP << /N 6 0 R >>"), Form("1 0 0 0 k 0 0 40 40 re f", 40, 40)},
        "/Annots [5 0 R]");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    ElementReader reader;
    const Int32 stride = kAnnotPageSide * 5;
    std::vector<UInt8> buf(size_t(stride) * kAnnotPageSide, 0);
    for (size_t i = 4; i < buf.size(); i += 5) buf[i] = 255;
    const bool drawn = rast.RasterizePage(reader, page, nullptr, -1, buf.data(), kAnnotPageSide, kAnnotPageSide,
                                          stride, 5, false, Common::Matrix2D(1, 0, 0, -1, 0, kAnnotPageSide),
                                          nullptr, nullptr, nullptr, nullptr, false);
    CMS::SetColorManagement(CMS::kColorManagementNone);
    ASSERT_TRUE(drawn);
    auto pixel = [&](int x, int y) {
        const UInt8* p = &buf[size_t(kAnnotPageSide - 1 - y) * stride + size_t(x) * 5];
        return std::vector<int>(p, p + 5);
    };
    // The content through the colour manager's round trip, within a few
    // levels; the annotation's pure cyan exactly.
    const std::vector<int> content = pixel(20, 20), red = {0, 230, 255, 0, 255};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(content[i], red[i], 3) << "the content, byte " << i;
    EXPECT_EQ(pixel(120, 120), (std::vector<int>{255, 0, 0, 0, 255})) << "the annotation";
    EXPECT_EQ(pixel(70, 70), (std::vector<int>{0, 0, 0, 0, 255})) << "the paper";
}

// The state an annotation is drawn in.
TEST(RenderAnnots, AnnotationStates) {
    const std::string bytes = AnnotPage({Square("20 20 60 60", 4, "")}, {});
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    PDFDoc other(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    PDFRasterizer adapter(false, PDFRasterizer::e_builtin);
    BuiltInRasterizer& rast = adapter.GetRasterizer();
    SDF::Obj* annot = ObjectOf(doc, 5);
    EXPECT_EQ(rast.GetAnnotationState(nullptr), 3);
    EXPECT_EQ(rast.GetAnnotationState(annot), 0);
    adapter.TrackObject(annot);
    adapter.TrackObject(annot);
    EXPECT_EQ(rast.GetObjectMap().size(), 1u);
    EXPECT_EQ(rast.GetAnnotationState(annot), 3);
    // An entry left by another document counts for nothing.
    {
        std::lock_guard<std::mutex> lock(rast.GetSettingsMutex());
        rast.GetObjectMap()[ObjectOf(other, 5)] = {doc.GetSDFDoc(), 3};
    }
    EXPECT_EQ(rast.GetAnnotationState(ObjectOf(other, 5)), 0);
    adapter.UntrackObject(annot);
    EXPECT_EQ(rast.GetAnnotationState(annot), 0);
}

// The appearance drawing's placement: the device matrix and the visible
// part of the form that reach the content drawing.
class ContentRecorder : public BuiltInRasterizer {
public:
    void RasterizeContent(UInt8*, Int32, Int32, Int64, Int32, Int32, Int32 mode, bool, IPDFElementReader&,
                          const Common::Matrix2D& mtx, const Rect& clip, const CancelFlag*) override {
        ++m_calls;
        m_mode = mode;
        m_mtx = mtx;
        m_clip = clip;
    }
    int m_calls = 0;
    Int32 m_mode = -1;
    Common::Matrix2D m_mtx;
    Rect m_clip;
};

struct Placement {
    bool drawn = false;
    int calls = 0;
    Common::Matrix2D mtx;
    Rect clip;
};

Placement Place(const std::string& annot, const std::string& form, const Common::Matrix2D& ctm, const Rect& clip,
                const void* mode = nullptr) {
    const std::string bytes = AnnotPage({annot}, {form});
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    ContentRecorder rast;
    rast.SetAnnotationIconScale(2.0);
    ElementReader reader;
    UInt8 pixels[16] = {};
    BitmapDescription raster;
    raster.m_height = raster.m_width = 2;
    raster.m_components = 4;
    raster.m_bits_per_component = 8;
    raster.m_stride = 8;
    raster.mp_data = pixels;
    SDF::Obj* dict = ObjectOf(doc, 5);
    Placement p;
    p.drawn = rast.DrawAnnotAppearance(reader, mode, nullptr, raster, false, ctm, nullptr, clip, 4, dict,
                                       Annot(dict).GetRect(), ObjectOf(doc, 6));
    p.calls = rast.m_calls;
    p.mtx = rast.m_mtx;
    p.clip = rast.m_clip;
    if (p.calls) EXPECT_EQ(rast.m_mode, 1);
    return p;
}

void ExpectMatrix(const Common::Matrix2D& m, double a, double b, double c, double d, double h, double v) {
    EXPECT_NEAR(m.a, a, 1e-9);
    EXPECT_NEAR(m.b, b, 1e-9);
    EXPECT_NEAR(m.c, c, 1e-9);
    EXPECT_NEAR(m.d, d, 1e-9);
    EXPECT_NEAR(m.h, h, 1e-9);
    EXPECT_NEAR(m.v, v, 1e-9);
}

TEST(DrawAnnotAppearance, Placement) {
    const Common::Matrix2D ctm(1.5, 0, 0, -1.5, 0, 300);
    const Rect page(0, 0, 200, 200);
    {
        SCOPED_TRACE("box equal to the rectangle: the page matrix");
        const Placement p = Place(Square("20 30 60 90", 4, ""), FormBox("", "20 30 60 90"), ctm, page);
        ASSERT_TRUE(p.drawn);
        ExpectMatrix(p.mtx, 1.5, 0, 0, -1.5, 0, 300);
    }
    {
        SCOPED_TRACE("a box fitted into the rectangle, clipped in form space");
        const Placement p = Place(Square("20 30 60 90", 4, ""), kRed, ctm, Rect(0, 0, 40, 200));
        ASSERT_TRUE(p.drawn);
        ExpectMatrix(p.mtx, 1.5, 0, 0, -2.25, 30, 255);
        EXPECT_NEAR(p.clip.x2, 20, 1e-9);
        EXPECT_NEAR(p.clip.y2, 40, 1e-9);
    }
    {
        SCOPED_TRACE("no zoom and no rotate on a page scaled by 0.5: halved fixed size");
        const Placement p = Place(Square("20 30 60 90", 28, ""), kRed, Common::Matrix2D(0.5, 0, 0, -0.5, 0, 100),
                                  page);
        ASSERT_TRUE(p.drawn);
        // z = 2, the nominal size is the rectangle's (40 x 60 for a 40 x 40
        // box), halved by the page's scale; the upper-left corner stays.
        ExpectMatrix(p.mtx, 1.0, 0, 0, -1.5, 10, 55 + 60);
    }
    {
        SCOPED_TRACE("no zoom and no rotate on a page scaled by 2: the fixed size");
        const Placement p = Place(Square("20 30 60 90", 28, ""), kRed, Common::Matrix2D(2, 0, 0, -2, 0, 400), page);
        ASSERT_TRUE(p.drawn);
        ExpectMatrix(p.mtx, 2.0, 0, 0, -3.0, 40, 220 + 120);
    }
    {
        SCOPED_TRACE("outside the clip: nothing drawn");
        const Placement p = Place(Square("20 30 60 90", 4, ""), kRed, ctm, Rect(100, 100, 200, 200));
        EXPECT_FALSE(p.drawn);
        EXPECT_EQ(p.calls, 0);
    }
    {
        SCOPED_TRACE("a box without area");
        const Placement p = Place(Square("20 30 60 90", 4, ""), Form("", 0, 10), ctm, page);
        EXPECT_FALSE(p.drawn);
    }
    {
        SCOPED_TRACE("with a mode: opened and closed, not drawn");
        const int mode = 1;
        const Placement p = Place(Square("20 30 60 90", 4, ""), kRed, ctm, page, &mode);
        EXPECT_TRUE(p.drawn);
        EXPECT_EQ(p.calls, 0);
    }
}

}  // namespace
}  // namespace kzr::PDF
