// Link annotations over found addresses on small documents: which addresses
// existing links cover, what a new link holds, where it goes in "Annots",
// rotated pages, pages without a usable "Annots", and the page operations
// that add annotations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Annot.h"
#include "PDF/Annots/URLLinks.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Annots {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

FoundURL Found(double x1, double y1, double x2, double y2, const std::string& uri) {
    FoundURL url;
    url.m_rect = Rect(x1, y1, x2, y2);
    url.m_text = uri;
    return url;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A page's "Annots" in order: "Link x1 y1 x2 y2 uri" for links with a URI
// action, the subtype otherwise.
std::vector<std::string> Describe(SDF::Obj* page) {
    std::vector<std::string> out;
    const int count = Page::GetNumAnnots(page);
    for (int i = 0; i < count; ++i) {
        SDF::Obj* annot = Page::GetAnnot(page, static_cast<unsigned>(i));
        SDF::Obj* subtype = annot->FindObj(SDF::Name("Subtype"));
        std::string text = subtype ? subtype->GetName() : "?";
        SDF::Obj* action = annot->FindObj(SDF::Name("A"));
        if (action && action->IsDict()) {
            const Rect r = Annot(annot).GetRect();
            text += " " + Number(r.x1) + " " + Number(r.y1) + " " + Number(r.x2) + " " + Number(r.y2);
            SDF::Obj* uri = action->FindObj(SDF::Name("URI"));
            if (uri) text += " " + uri->GetAsPDFText();
        }
        out.push_back(text);
    }
    return out;
}

// Page 3 has the given "Annots" value and extra entries.
PDFDoc OnePage(const std::string& annots, const std::string& page_extra = "",
               const std::map<unsigned, std::string>& more = {}) {
    std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] /MediaBox [0 0 612 792] >>"},
        {3, "<< /Type /Page /Parent 2 0 R " + (annots.empty() ? "" : "/Annots " + annots) + " " + page_extra +
                " >>"}};
    for (const auto& [n, body] : more) objects[n] = body;
    return OpenObjects(objects);
}

TEST(URLLinks, CoveredAddressesAreSkipped) {
    // Object 10: a link over 100..200 x 500..520; 12: a highlight and 13 a
    // widget over everything, which cover nothing.
    PDFDoc doc = OnePage("[10 0 R 12 0 R 13 0 R]", "",
                         {{10, "<< /Type /Annot /Subtype /Link /Rect [200 520 100 500] >>"},
                          {12, "<< /Type /Annot /Subtype /Highlight /Rect [0 0 612 792] >>"},
                          {13, "<< /Type /Annot /Subtype /Widget /Rect [0 0 612 792] >>"}});
    SDF::Obj* page = ObjOf(doc, 3);
    CreateURLLinkAnnots({{page,
                          {
                              Found(100, 500, 200, 520, "http://equal.example"),   // edge on edge: covered
                              Found(120, 505, 180, 515, "http://inside.example"),  // inside: covered
                              Found(50, 100, 90, 110, "mailto:a@b.example"),       // under 12 and 13: linked
                          }}});
    EXPECT_EQ(Describe(page),
              (std::vector<std::string>{"Link 50 100 90 110 mailto:a@b.example", "Link", "Highlight", "Widget"}));
}

// The page's own links are seldom the glyph boxes of their text: a border
// or a tight box leaves the found rectangle sticking out, and a wrapped
// address has one link per line while the search cuts it at the line end.
// A link over half the address's height or more, over about a glyph's
// width or more, opens it already; one that only reaches into its boxes
// from the next line or the word before does not.
TEST(URLLinks, AddressesUnderAPageLinkAreSkipped) {
    // 10: a link with a tight box, 11 and 12: the two lines of a wrapped
    // address, 13: a link whose edges the finds below only touch, 14: a
    // link over text that runs up the page.
    PDFDoc doc = OnePage("[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]", "",
                         {{10, "<< /Type /Annot /Subtype /Link /Rect [71 696.2 240.5 708.4] >>"},
                          {11, "<< /Type /Annot /Subtype /Link /Rect [72 600 300 612] >>"},
                          {12, "<< /Type /Annot /Subtype /Link /Rect [72 586 140 598] >>"},
                          {13, "<< /Type /Annot /Subtype /Link /Rect [100 400 200 420] >>"},
                          {14, "<< /Type /Annot /Subtype /Link /Rect [501.8 237.6 520.7 540] >>"}});
    SDF::Obj* page = ObjOf(doc, 3);
    CreateURLLinkAnnots({{page,
                          {
                              Found(72, 694.1, 239.9, 709.3, "http://tight.example/box"),  // taller than 10
                              Found(70.5, 697, 241, 708, "http://tight.example/box"),      // wider than 10
                              Found(72, 599, 300.5, 613, "http://wrapped.example/fi"),     // cut at the line end
                              Found(72, 585, 140, 599, "http://rest.example"),             // the next line
                              Found(120, 590, 200, 596, "http://part.example"),            // in part over 12
                              Found(150, 610, 260, 624, "http://above.example"),           // 11 reaches 2 of 14
                              Found(299, 600, 380, 612, "http://after.example"),           // 11 reaches 1 wide
                              Found(200, 400, 260, 420, "http://right.example"),           // edge on 13's edge
                              Found(100, 380, 200, 400, "http://below.example"),           // edge on 13's bottom
                              Found(499.5, 300, 522, 470, "https://up.example"),           // wider than 14
                              Found(519, 300, 533, 470, "https://beside.example"),         // 14 reaches 2 of 14
                          }}});
    EXPECT_EQ(Describe(page), (std::vector<std::string>{"Link 519 300 533 470 https://beside.example",
                                                        "Link 100 380 200 400 http://below.example",
                                                        "Link 200 400 260 420 http://right.example",
                                                        "Link 299 600 380 612 http://after.example",
                                                        "Link 150 610 260 624 http://above.example", "Link",
                                                        "Link", "Link", "Link", "Link"}));
}

TEST(URLLinks, NewLinksCoverLaterFinds) {
    PDFDoc doc = OnePage("");
    SDF::Obj* page = ObjOf(doc, 3);
    CreateURLLinkAnnots({{page,
                          {
                              Found(10, 10, 100, 20, "http://a.example/long"),
                              Found(10, 10, 100, 20, "http://a.example/long"),  // found twice in one place
                              Found(10, 10, 60, 20, "http://a.example"),        // a shorter match inside
                              Found(10, 40, 100, 50, "http://a.example/long"),  // the same address elsewhere
                              Found(10, 48, 40, 58, "http://b.example"),        // the next line, tightly set
                          }}});
    EXPECT_EQ(Describe(page), (std::vector<std::string>{"Link 10 48 40 58 http://b.example",
                                                        "Link 10 40 100 50 http://a.example/long",
                                                        "Link 10 10 100 20 http://a.example/long"}));
}

TEST(URLLinks, LinkEntries) {
    PDFDoc doc = OnePage("");
    SDF::Obj* page = ObjOf(doc, 3);
    // A non-ASCII address keeps its UTF-8 bytes; the rectangle is stored
    // normalised.
    const std::string uri = "http://b\xC3\xBC" "cher.example/\xE2\x82\xAC";
    CreateURLLinkAnnots({{page, {Found(80, 30, 20, 10, uri)}}});
    ASSERT_EQ(Page::GetNumAnnots(page), 1);
    SDF::Obj* annots = Page::GetAnnotsArray(page);
    EXPECT_TRUE(annots->IsIndirect());
    SDF::Obj* link = Page::GetAnnot(page, 0);
    ASSERT_TRUE(link->IsIndirect());
    EXPECT_STREQ(link->FindObj(SDF::Name("Type"))->GetName(), "Annot");
    EXPECT_STREQ(link->FindObj(SDF::Name("Subtype"))->GetName(), "Link");
    const Rect r = Annot(link).GetUnnormalizedRect();
    EXPECT_EQ((std::vector<double>{r.x1, r.y1, r.x2, r.y2}), (std::vector<double>{20, 10, 80, 30}));
    EXPECT_EQ(link->FindObj(SDF::Name("F"))->GetNumber(), 4);
    EXPECT_NE(link->FindObj(SDF::Name("M")), nullptr);
    EXPECT_EQ(link->FindObj(SDF::Name("CreationDate")), nullptr);
    EXPECT_EQ(link->FindObj(SDF::Name("Rotate")), nullptr);
    EXPECT_EQ(link->FindObj(SDF::Name("P")), page);
    EXPECT_EQ(link->FindObj(SDF::Name("Dest")), nullptr);

    SDF::Obj* border = link->FindObj(SDF::Name("Border"));
    ASSERT_TRUE(border && border->IsArray());
    ASSERT_EQ(border->Size(), 3u);
    for (UInt32 i = 0; i < 3; ++i) EXPECT_EQ(border->GetAt(i)->GetNumber(), 0);
    SDF::Obj* bs = link->FindObj(SDF::Name("BS"));
    ASSERT_TRUE(bs && bs->IsDict());
    EXPECT_EQ(bs->Size(), 3u);
    EXPECT_STREQ(bs->FindObj(SDF::Name("Type"))->GetName(), "Border");
    EXPECT_EQ(bs->FindObj(SDF::Name("W"))->GetNumber(), 0);
    EXPECT_STREQ(bs->FindObj(SDF::Name("S"))->GetName(), "S");

    // The action: an indirect dictionary of exactly /S /URI and /URI.
    SDF::Obj* action = link->Get(SDF::Name("A"))->second;
    ASSERT_TRUE(action->IsIndirect());
    EXPECT_EQ(action->Size(), 2u);
    EXPECT_STREQ(action->FindObj(SDF::Name("S"))->GetName(), "URI");
    SDF::Obj* text = action->FindObj(SDF::Name("URI"));
    ASSERT_TRUE(text && text->IsString());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->GetBuffer()), text->Size()), uri);
}

TEST(URLLinks, RotatedPagesRotateTheLinks) {
    struct Case {
        const char* page_extra;
        const char* parent_extra;
        double rotate;  // 0: no /Rotate
    } const cases[] = {
        {"", "", 0},
        {"/Rotate 90", "", 90},
        {"/Rotate -90", "", 270},
        {"/Rotate 540", "", 180},
        {"", "/Rotate 270", 270},  // inherited
        {"/Rotate 45", "", 0},     // no quarter turn: no rotation
    };
    for (const Case& c : cases) {
        PDFDoc doc = OpenObjects(
            {{2, std::string("<< /Type /Pages /Count 1 /Kids [3 0 R] /MediaBox [0 0 612 792] ") + c.parent_extra +
                     " >>"},
             {3, std::string("<< /Type /Page /Parent 2 0 R ") + c.page_extra + " >>"}});
        SDF::Obj* page = ObjOf(doc, 3);
        CreateURLLinkAnnots({{page, {Found(1, 2, 3, 4, "http://r.example")}}});
        SDF::Obj* rotate = Page::GetAnnot(page, 0)->FindObj(SDF::Name("Rotate"));
        if (c.rotate == 0) {
            EXPECT_EQ(rotate, nullptr) << c.page_extra << c.parent_extra;
        } else {
            ASSERT_NE(rotate, nullptr) << c.page_extra << c.parent_extra;
            EXPECT_EQ(rotate->GetNumber(), c.rotate) << c.page_extra << c.parent_extra;
        }
    }
}

TEST(URLLinks, UnusableAnnotsBecomeANewArray) {
    for (const char* annots : {"", "7", "/Annots", "(text)", "<< /A 1 >>", "12 0 R"}) {
        // Object 12 is a number: a reference to no array.
        PDFDoc doc = OnePage(annots, "", {{12, "42"}});
        SDF::Obj* page = ObjOf(doc, 3);
        CreateURLLinkAnnots({{page, {Found(1, 1, 5, 5, "http://a.example"), Found(1, 6, 5, 9, "http://b.example")}}});
        SDF::Obj* array = page->FindObj(SDF::Name("Annots"));
        ASSERT_TRUE(array && array->IsArray()) << annots;
        EXPECT_TRUE(array->IsIndirect()) << annots;
        EXPECT_NE(array->GetObjNum(), 12u) << annots;
        EXPECT_EQ(Describe(page), (std::vector<std::string>{"Link 1 6 5 9 http://b.example",
                                                            "Link 1 1 5 5 http://a.example"}))
            << annots;
    }
}

TEST(URLLinks, PagesAreIndependentAndABadEntryStopsThePass) {
    // Page 3 has a covering link; page 4 has none; page 5 has an "Annots"
    // entry that is no dictionary.
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] /MediaBox [0 0 612 792] >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>"},
                              {4, "<< /Type /Page /Parent 2 0 R >>"},
                              {5, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 42] >>"},
                              {10, "<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] >>"}});
    SDF::Obj* p3 = ObjOf(doc, 3);
    SDF::Obj* p4 = ObjOf(doc, 4);
    SDF::Obj* p5 = ObjOf(doc, 5);
    FoundURLsByPage found;
    found[p3] = {Found(10, 10, 20, 20, "http://a.example")};
    found[p4] = {Found(10, 10, 20, 20, "http://a.example")};
    found[p5] = {Found(200, 200, 220, 220, "http://c.example")};
    // The map visits pages by key; whichever order, the bad page stops the
    // pass with its failure and the pages before it keep their links.
    const support::ExceptionReport report = support::CatchReport([&] { CreateURLLinkAnnots(found); });
    ASSERT_TRUE(report.thrown);
    EXPECT_EQ(report.message, "Operation on invalid object");
    EXPECT_EQ(report.condition, "this->IsValid()");
    EXPECT_EQ(Page::GetNumAnnots(p5), 2);
    for (const auto& [key, urls] : found) {
        if (key == p5) break;
        SDF::Obj* page = const_cast<SDF::Obj*>(key);
        if (page == p3) EXPECT_EQ(Describe(page), (std::vector<std::string>{"Link"}));
        if (page == p4) EXPECT_EQ(Describe(page), (std::vector<std::string>{"Link 10 10 20 20 http://a.example"}));
    }
}

TEST(URLLinks, EmptyMapTouchesNothing) {
    PDFDoc doc = OnePage("");
    CreateURLLinkAnnots({});
    EXPECT_EQ(ObjOf(doc, 3)->FindObj(SDF::Name("Annots")), nullptr);
    EXPECT_FALSE(doc.GetSDFDoc()->IsModified());
}

TEST(PageAnnots, InsertionIndexAndRotation) {
    struct Case {
        const char* op;
        UInt32 index;
        bool adjust;
        std::vector<std::string> order;
        double rotate;
    } const cases[] = {
        {"front", 0, true, {"Square", "Text", "Ink"}, 90},
        {"back", 0, true, {"Text", "Ink", "Square"}, 90},
        {"insert", 1, true, {"Text", "Square", "Ink"}, 90},
        {"insert", 1, false, {"Text", "Square", "Ink"}, 0},
        {"insert", 2, false, {"Text", "Ink", "Square"}, 0},
        {"insert", 0xFFFFFFFFu, true, {"Text", "Ink", "Square"}, 90},
    };
    for (const Case& c : cases) {
        PDFDoc doc = OnePage("[10 0 R 11 0 R]", "/Rotate 90",
                             {{10, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"},
                              {11, "<< /Type /Annot /Subtype /Ink /Rect [0 0 1 1] >>"}});
        SDF::Obj* page = ObjOf(doc, 3);
        const Annot square = Annot::Create(*doc.GetSDFDoc(), Annot::e_Square, Rect(0, 0, 1, 1));
        const std::string op = c.op;
        if (op == "front") Page::InsertAnnotAtFront(page, square);
        if (op == "back") Page::AnnotPushBack(page, square);
        if (op == "insert") Page::InsertAnnot(page, c.index, square, c.adjust);
        EXPECT_EQ(Describe(page), c.order) << c.op << " " << c.index;
        EXPECT_EQ(square.GetRotationInternal(), c.rotate) << c.op << " " << c.index;
        EXPECT_EQ(square.GetSDFObj()->FindObj(SDF::Name("P")), page);
    }
}

TEST(PageAnnots, InvalidAnnotationChangesNothing) {
    PDFDoc doc = OnePage("");
    SDF::Obj* page = ObjOf(doc, 3);
    Page::InsertAnnotAtFront(page, Annot());
    Page::AnnotPushBack(page, Annot(ObjOf(doc, 2)->FindObj(SDF::Name("Count"))));
    EXPECT_EQ(page->FindObj(SDF::Name("Annots")), nullptr);
}

TEST(PageAnnots, DirectPageGetsNoPageEntry) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [<< /Type /Page /Parent 2 0 R >>] >>"}});
    SDF::Obj* page = ObjOf(doc, 2)->FindObj(SDF::Name("Kids"))->GetAt(0);
    ASSERT_FALSE(page->IsIndirect());
    CreateURLLinkAnnots({{page, {Found(1, 1, 2, 2, "http://d.example")}}});
    ASSERT_EQ(Page::GetNumAnnots(page), 1);
    EXPECT_EQ(Page::GetAnnot(page, 0)->FindObj(SDF::Name("P")), nullptr);
}

TEST(AnnotCreate, EntriesByKind) {
    PDFDoc doc = OnePage("");
    struct Case {
        int type;
        const char* subtype;
        bool creation_date;
    } const cases[] = {
        {Annot::e_Link, "Link", false},   {Annot::e_Widget, "Widget", false},     {Annot::e_Popup, "Popup", false},
        {Annot::e_Ink, "Ink", true},      {Annot::e_Square, "Square", true},      {Annot::e_Text, "Text", true},
        {Annot::e_3D, "3D", false},       {Annot::e_Unknown, "Unknown", false},   {Annot::e_TrapNet, "TrapNet", true},
    };
    for (const Case& c : cases) {
        const Annot a = Annot::Create(*doc.GetSDFDoc(), c.type, Rect(5, 6, 1, 2));
        SDF::Obj* dict = a.GetSDFObj();
        ASSERT_TRUE(dict->IsIndirect());
        EXPECT_EQ(a.GetType(), c.type);
        EXPECT_STREQ(dict->FindObj(SDF::Name("Subtype"))->GetName(), c.subtype);
        EXPECT_STREQ(dict->FindObj(SDF::Name("Type"))->GetName(), "Annot");
        EXPECT_EQ(dict->FindObj(SDF::Name("F"))->GetNumber(), 4);
        const Rect r = a.GetUnnormalizedRect();
        EXPECT_EQ((std::vector<double>{r.x1, r.y1, r.x2, r.y2}), (std::vector<double>{1, 2, 5, 6}));
        SDF::Obj* m = dict->FindObj(SDF::Name("M"));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetAsPDFText().substr(0, 2), "D:");
        SDF::Obj* created = dict->FindObj(SDF::Name("CreationDate"));
        EXPECT_EQ(created != nullptr, c.creation_date) << c.subtype;
        if (created) EXPECT_EQ(created->GetAsPDFText(), m->GetAsPDFText());
    }
    EXPECT_EQ(support::MessageOf([&] { Annot::Create(*doc.GetSDFDoc(), 29, Rect()); }), "Unknown annotation type");
}

}  // namespace
}  // namespace kzr::PDF::Annots
