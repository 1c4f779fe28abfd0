// The widget refresh: dispatch by field type, the /XFA entry dropped, the
// background-only appearance, reuse or replacement of the existing normal
// appearance, the form geometry turned by /MK /R, the copy of the old
// content around the "Tx" marked content, resources for a target of
// another document, and a saved page checked by qpdf and drawn by
// pdftoppm.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Options/JSONOptionsBase.h"
#include "Common/WarningCapture.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/AppearanceRenderUtil.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Annots/WidgetRefresh.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Field.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/FileStream.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using appearance_test::CountOperator;
using appearance_test::DecodedText;
using appearance_test::PageImage;
using markup_test::EntryNumbers;
using PDF::testing::ObjOf;

class WidgetRefreshTest : public PDF::testing::SubstEnvironment {
protected:
    static void SetUpTestSuite() {
        SubstEnvironment::SetUpTestSuite();
        InstallAppearanceRefresh();
    }
};

// A stream object of the content with more dictionary entries.
std::string StreamObj(const std::string& entries, const std::string& content) {
    return "<< /Length LEN " + entries + " >>\nstream\n" + content + "\nendstream";
}

// A page with widget 10 (entries given) as the form's one field, and more
// objects; form_extra goes into the /AcroForm.
PDFDoc RefreshDoc(const std::string& entries, const std::string& form_extra = "",
                  std::map<unsigned, std::string> extra = {}) {
    extra[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] " + form_extra + " >> >>";
    extra[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    extra[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [10 0 R] >>";
    extra[10] = "<< /Type /Annot /Subtype /Widget /T (f) /F 4 /P 3 0 R " + entries + " >>";
    return PDF::testing::OpenObjects(extra);
}

SDF::Obj* Normal(SDF::Obj* widget) {
    SDF::Obj* ap = widget->FindObj(SDF::Name("AP"));
    return ap ? ap->FindObj(SDF::Name("N")) : nullptr;
}

// The element kinds of the stream as the reader gives them.
std::vector<int> Kinds(SDF::Obj* stream) {
    ElementReader reader;
    reader.Begin(stream, nullptr, nullptr, true);
    std::vector<int> out;
    for (Element* e = reader.Next(); e; e = reader.Next()) out.push_back(e->GetType());
    reader.End();
    return out;
}

// Every resource of the stream's /Resources categories is an object of doc.
void ExpectResourcesOf(SDF::Obj* stream, SDF::SDFDoc* doc) {
    SDF::Obj* resources = stream->FindObj(SDF::Name("Resources"));
    ASSERT_NE(resources, nullptr);
    for (auto c = resources->DictBegin(); c != resources->DictEnd(); ++c) {
        SDF::Obj* category = c->second;
        if (!category || !category->IsDict()) continue;
        for (auto e = category->DictBegin(); e != category->DictEnd(); ++e) {
            EXPECT_EQ(e->second->GetDoc(), doc) << e->first->GetNameText();
        }
    }
}

void RefreshImpl(PDFDoc& doc, const AppearanceRefreshOptions& options) {
    Widget(ObjOf(doc, 10)).RefreshAppearanceImpl(&options);
}

TEST_F(WidgetRefreshTest, DispatchByFieldType) {
    struct Case {
        const char* name;
        const char* entries;
        bool stream;       // /AP /N becomes a stream
        bool states;       // /AP /N becomes a state dictionary
        const char* as;    // the /AS afterwards, null for none
        bool text_block;   // the stream has the Tx block
    };
    const Case cases[] = {
        {"push button", "/FT /Btn /Ff 65536 /Rect [0 0 100 20] /MK << /BG [1 1 0] /CA (Go) >>", true, false,
         nullptr, false},
        {"check box on", "/FT /Btn /V /Yes /Rect [0 0 20 20] /MK << /CA (4) >>", false, true, "Yes", false},
        // Without appearances the lone widget's on-state is its value.
        {"check box with another value", "/FT /Btn /V /Other /Rect [0 0 20 20] /MK << /CA (4) >>", false, true,
         "Other", false},
        {"radio button", "/FT /Btn /Ff 32768 /V /Off /Rect [0 0 20 20] /MK << /CA (l) >>", false, true, "Off",
         false},
        {"text", "/FT /Tx /V (abc) /Rect [0 0 100 20] /MK << /BG [1 1 0] >>", true, false, nullptr, true},
        {"combo box", "/FT /Ch /Ff 131072 /Opt [(a) (b)] /Rect [0 0 100 20]", true, false, nullptr, true},
        {"list box", "/FT /Ch /Opt [(a) (b)] /Rect [0 0 100 40]", true, false, nullptr, true},
        {"signature", "/FT /Sig /Rect [0 0 100 20]", false, false, nullptr, false},
        {"no /FT", "/V (abc) /Rect [0 0 100 20] /MK << /BG [1 1 0] >>", false, false, nullptr, false},
        {"text without /Rect", "/FT /Tx /V (abc) /MK << /BG [1 1 0] >>", false, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = RefreshDoc(c.entries);
        const AppearanceRefreshOptions options;
        ASSERT_NO_THROW(RefreshImpl(doc, options));
        SDF::Obj* normal = Normal(ObjOf(doc, 10));
        EXPECT_EQ(normal && normal->IsStream(), c.stream);
        EXPECT_EQ(normal && normal->IsDict(), c.states);
        SDF::Obj* as = ObjOf(doc, 10)->FindObj(SDF::Name("AS"));
        if (c.as) {
            ASSERT_NE(as, nullptr);
            EXPECT_STREQ(as->GetName(), c.as);
        } else {
            EXPECT_EQ(as, nullptr);
        }
        if (normal && normal->IsStream()) {
            EXPECT_EQ(DecodedText(normal).find("/Tx BMC") != std::string::npos, c.text_block);
        }
    }
}

TEST_F(WidgetRefreshTest, FieldsThatAreNotThereGetNothing) {
    PDFDoc doc = RefreshDoc("/FT /Tx /Rect [0 0 100 20]",
                            "", {{11, "<< /Type /Annot /Subtype /Widget /Parent 40 0 R /Rect [0 0 100 20] >>"}});
    const AppearanceRefreshOptions options;
    // A free entry as the field, and a widget whose parent is one (no /FT).
    EXPECT_NO_THROW(RefreshFieldAppearance(Field(ObjOf(doc, 40)), options));
    EXPECT_NO_THROW(RefreshFieldAppearance(Field(nullptr), options));
    EXPECT_NO_THROW(Widget(ObjOf(doc, 11)).RefreshAppearanceImpl(&options));
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("AP")), nullptr);
    // A null option set counts as every option at its default.
    EXPECT_NO_THROW(Widget(ObjOf(doc, 10)).RefreshAppearanceImpl(nullptr));
    ASSERT_NE(Normal(ObjOf(doc, 10)), nullptr);
}

TEST_F(WidgetRefreshTest, UntypedWidgetThroughTheFrameworkGetsNothing) {
    // Through the whole refresh, with and without an appearance already
    // there: no error, and what was there stays.
    PDFDoc doc = RefreshDoc("/V (abc) /Rect [0 0 100 20]", "",
                            {{11, "<< /Type /Annot /Subtype /Widget /T (g) /Rect [0 0 100 20] /AP << /N 12 0 R >> >>"},
                             {12, StreamObj("/BBox [0 0 100 20]", "0 0 1 rg 0 0 100 20 re f")}});
    EXPECT_NO_THROW(Annot(ObjOf(doc, 10)).RefreshAppearance());
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("AP")), nullptr);
    EXPECT_NO_THROW(Annot(ObjOf(doc, 11)).RefreshAppearance());
    EXPECT_EQ(DecodedText(Normal(ObjOf(doc, 11))), "0 0 1 rg 0 0 100 20 re f");
}

TEST_F(WidgetRefreshTest, XfaLeavesTheFormOfTheDocumentWrittenInto) {
    for (const char* entries : {"/FT /Tx /Rect [0 0 100 20]", "/FT /Btn /V /Yes /Rect [0 0 20 20]",
                                "/FT /Sig /Rect [0 0 100 20]"}) {
        SCOPED_TRACE(entries);
        PDFDoc doc = RefreshDoc(entries, "/XFA [(template) 20 0 R] /NeedAppearances true",
                                {{20, StreamObj("", "<template/>")}});
        Annot(ObjOf(doc, 10)).RefreshAppearance();
        SDF::Obj* form = GetAcroFormDict(*doc.GetSDFDoc());
        EXPECT_EQ(form->FindObj(SDF::Name("XFA")), nullptr);
        EXPECT_NE(form->FindObj(SDF::Name("NeedAppearances")), nullptr);
    }
    // Into a stream of another document: that document's form loses it,
    // the field's keeps it.
    PDFDoc doc = RefreshDoc("/FT /Tx /Rect [0 0 100 20]", "/XFA 20 0 R", {{20, StreamObj("", "<xdp/>")}});
    PDFDoc other = RefreshDoc("/FT /Tx /Rect [0 0 50 20]", "/XFA 20 0 R", {{20, StreamObj("", "<xdp/>")}});
    AppearanceRefreshOptions options;
    options.SetRefreshTarget(SDF::CreateIndirectStream(*other.GetSDFDoc(), StringRef("")));
    RefreshFieldAppearance(Field(ObjOf(doc, 10)), options);
    EXPECT_NE(GetAcroFormDict(*doc.GetSDFDoc())->FindObj(SDF::Name("XFA")), nullptr);
    EXPECT_EQ(GetAcroFormDict(*other.GetSDFDoc())->FindObj(SDF::Name("XFA")), nullptr);
}

TEST_F(WidgetRefreshTest, BackgroundOnlyWithAndWithoutTarget) {
    const std::string entries = "/FT /Tx /V (abc) /Rect [10 10 110 30] /MK << /BG [0 0 1] /BC [1 0 0] >>";
    JSONOptionsBase set;
    set.PutBool("BackgroundOnly", true);

    PDFDoc doc = RefreshDoc(entries);
    const AppearanceRefreshOptions options(&set);
    RefreshTextFieldAppearance(Field(ObjOf(doc, 10)), options);
    SDF::Obj* made = Normal(ObjOf(doc, 10));
    ASSERT_TRUE(made && made->IsStream());
    EXPECT_NE(made->FindObj(SDF::Name("_norvance_default_AP")), nullptr);
    const std::string content = DecodedText(made);
    EXPECT_EQ(CountOperator(content, "BT"), 0) << content;
    EXPECT_EQ(CountOperator(content, "rg"), 1) << content;
    EXPECT_EQ(CountOperator(content, "RG"), 1) << content;

    // With a target: the target is rewritten, /AP is left alone.
    PDFDoc into = RefreshDoc(entries + " /AP << /N 20 0 R >>",
                             "", {{20, StreamObj("/BBox [0 0 100 20]", "0 1 0 rg 0 0 5 5 re f")}});
    AppearanceRefreshOptions targeted(&set);
    SDF::Obj* target = SDF::CreateIndirectStream(*into.GetSDFDoc(), StringRef("1 0 0 rg"));
    targeted.SetRefreshTarget(target);
    RefreshTextFieldAppearance(Field(ObjOf(into, 10)), targeted);
    EXPECT_EQ(Normal(ObjOf(into, 10)), ObjOf(into, 20));
    EXPECT_EQ(DecodedText(ObjOf(into, 20)), "0 1 0 rg 0 0 5 5 re f");
    EXPECT_EQ(DecodedText(target), content);
    EXPECT_NE(target->FindObj(SDF::Name("_norvance_default_AP")), nullptr);
}

TEST_F(WidgetRefreshTest, ExistingAppearanceKeptWhenItsBoxFits) {
    // A blue box and old text in the old appearance; the new background
    // from /MK is yellow.
    const std::string old_content = "0 0 1 rg 0 0 100 20 re f /Tx BMC BT /F1 9 Tf (old) Tj ET EMC";
    struct Case {
        const char* name;
        const char* bbox;
        const char* rotation;
        bool kept;
    };
    const Case cases[] = {
        {"same size", "[0 0 100 20]", "", true},
        {"off by 0.009", "[5 5 105.009 24.991]", "", true},
        {"reversed corners", "[100 20 0 0]", "", true},
        {"off by 0.02", "[0 0 100.02 20]", "", false},
        {"other size", "[0 0 50 20]", "", false},
        {"quarter turn, sides exchanged", "[0 0 20 100]", "/R 90", true},
        {"three quarters, sides exchanged", "[0 0 20 100]", "/R 270", true},
        {"quarter turn, sides as the rectangle", "[0 0 100 20]", "/R 90", false},
        {"half turn, sides as the rectangle", "[0 0 100 20]", "/R 180", true},
        {"no numbers", "[0 0 (a) 20]", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = RefreshDoc(std::string("/FT /Tx /V (new) /Rect [10 10 110 30] /AP << /N 20 0 R >> /MK << ") +
                                    "/BG [1 1 0] " + c.rotation + " >>",
                                "", {{20, StreamObj(std::string("/BBox ") + c.bbox + " /Resources << /Font << "
                                                        "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                                                    old_content)}});
        Annot(ObjOf(doc, 10)).RefreshAppearance();
        SDF::Obj* normal = Normal(ObjOf(doc, 10));
        ASSERT_EQ(normal, ObjOf(doc, 20));  // the target is rewritten in place
        const std::string content = DecodedText(normal);
        EXPECT_EQ(content.find("0 0 1 rg") != std::string::npos, c.kept) << content;
        EXPECT_EQ(content.find("1 1 0 rg") != std::string::npos, !c.kept) << content;
        EXPECT_EQ(content.find("(old)"), std::string::npos) << content;
        EXPECT_EQ(CountOperator(content, "BT"), 1) << content;
        EXPECT_EQ(CountOperator(content, "BMC"), 1) << content;
        EXPECT_EQ(CountOperator(content, "EMC"), 1) << content;
    }
}

TEST_F(WidgetRefreshTest, FormGeometryFollowsTheQuarterTurn) {
    // w 100, h 20.
    struct Case {
        const char* rotation;
        const char* matrix;
        const char* bbox;
    };
    const Case cases[] = {
        {"", "1 0 0 1 0 0", "0 0 100 20"},
        {"/R 90", "0 1 -1 0 20 0", "0 0 20 100"},
        {"/R 180", "-1 0 0 -1 100 20", "0 0 100 20"},
        {"/R 270", "0 -1 1 0 0 100", "0 0 20 100"},
        {"/R 45", "1 0 0 1 0 0", "0 0 100 20"},
        {"/R -90", "1 0 0 1 0 0", "0 0 100 20"},
    };
    for (const Case& c : cases) {
        for (bool reuse : {false, true}) {
            SCOPED_TRACE(std::string(c.rotation) + (reuse ? " over a kept appearance" : " new"));
            const std::string bbox = std::string("[") + c.bbox + "]";
            PDFDoc doc = RefreshDoc(std::string("/FT /Tx /Rect [10 30 110 10] /MK << ") + c.rotation + " >>" +
                                        (reuse ? " /AP << /N 20 0 R >>" : ""),
                                    "", {{20, StreamObj("/BBox " + bbox + " /Matrix [2 0 0 2 0 0]", "0 0 10 10 re f")}});
            const AppearanceRefreshOptions options;
            RefreshTextFieldAppearance(Field(ObjOf(doc, 10)), options);
            SDF::Obj* normal = Normal(ObjOf(doc, 10));
            ASSERT_TRUE(normal && normal->IsStream());
            EXPECT_EQ(normal != ObjOf(doc, 20), true);  // no target: a new stream
            EXPECT_EQ(EntryNumbers(normal, "Matrix"), c.matrix);
            EXPECT_EQ(EntryNumbers(normal, "BBox"), c.bbox);
            EXPECT_STREQ(normal->FindObj(SDF::Name("Type"))->GetName(), "XObject");
            EXPECT_STREQ(normal->FindObj(SDF::Name("Subtype"))->GetName(), "Form");
            EXPECT_EQ(normal->FindObj(SDF::Name("FormType"))->GetNumber(), 1);
            // The kept content was read without its old matrix.
            const std::string content = DecodedText(normal);
            EXPECT_EQ(CountOperator(content, "cm"), 0) << content;
            if (reuse) EXPECT_NE(content.find("0 0 10 10 re"), std::string::npos) << content;
        }
    }
}

TEST_F(WidgetRefreshTest, CopyAroundTheTxBlock) {
    // Before Tx: the save, a stroked path, a path inside other marked
    // content (kept without its begin and end) and text (dropped). After
    // Tx: text and paths dropped, saves and the closing EMC kept, and a
    // path after the block dropped too. The value is the one text inside.
    const std::string old_content =
        "q 1 0 0 RG 0 0 m 10 10 l S /Marked BMC 5 5 m 6 6 l S EMC BT /F1 12 Tf (before) Tj ET "
        "/Tx BMC q BT /F1 12 Tf (inside) Tj ET 0 0 m 1 1 l S Q EMC 2 2 m 3 3 l S Q";
    PDFDoc doc = RefreshDoc("/FT /Tx /V (x) /Rect [0 0 100 20] /AP << /N 20 0 R >>", "",
                            {{20, StreamObj("/BBox [0 0 100 20] /Resources << /Font << /F1 << /Type /Font "
                                            "/Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                                            old_content)}});
    Annot(ObjOf(doc, 10)).RefreshAppearance();
    SDF::Obj* normal = Normal(ObjOf(doc, 10));
    const std::string content = DecodedText(normal);
    const std::vector<int> expected = {
        Element::e_group_begin, Element::e_path,       Element::e_path,
        Element::e_marked_content_begin, Element::e_text_begin, Element::e_text, Element::e_text_end,
        Element::e_group_begin, Element::e_group_end,  Element::e_marked_content_end,
        Element::e_group_end};
    EXPECT_EQ(Kinds(normal), expected) << content;
    EXPECT_EQ(content.find("Marked"), std::string::npos) << content;
    EXPECT_EQ(content.find("before"), std::string::npos) << content;
    EXPECT_EQ(content.find("inside"), std::string::npos) << content;

    // Content the old appearance leaves open is closed.
    PDFDoc open = RefreshDoc("/FT /Tx /Rect [0 0 100 20] /AP << /N 20 0 R >>", "",
                             {{20, StreamObj("/BBox [0 0 100 20]", "q q 0 g /Tx BMC /Inner BMC EMC EMC EMC")}});
    Annot(ObjOf(open, 10)).RefreshAppearance();
    const std::string closed = DecodedText(Normal(ObjOf(open, 10)));
    EXPECT_EQ(CountOperator(closed, "BMC"), 2) << closed;
    EXPECT_EQ(CountOperator(closed, "EMC"), 2) << closed;
    EXPECT_EQ(CountOperator(closed, "q"), 2) << closed;
    EXPECT_EQ(CountOperator(closed, "Q"), 2) << closed;
}

TEST_F(WidgetRefreshTest, WithoutTxTheBlockIsAppended) {
    PDFDoc doc = RefreshDoc("/FT /Tx /Rect [0 0 100 20] /AP << /N 20 0 R >>", "",
                            {{20, StreamObj("/BBox [0 0 100 20]", "0 0 1 rg 0 0 100 20 re f")}});
    Annot(ObjOf(doc, 10)).RefreshAppearance();
    const std::string content = DecodedText(Normal(ObjOf(doc, 10)));
    const std::string head = " /Tx BMC\nBT\n";
    const std::string tail = "\nET\nEMC\n";
    const std::size_t at = content.find(head);
    ASSERT_NE(at, std::string::npos) << content;
    EXPECT_NE(content.substr(0, at).find("0 0 1 rg"), std::string::npos) << content;
    ASSERT_GE(content.size(), at + head.size() + tail.size()) << content;
    EXPECT_EQ(content.substr(content.size() - tail.size()), tail) << content;
    EXPECT_EQ(CountOperator(content, "BT"), 1) << content;
}

TEST_F(WidgetRefreshTest, UnreadableKeptAppearanceGivesANewBackground) {
    // /AP /N is a dictionary with a box of the right size but no stream.
    PDFDoc doc = RefreshDoc("/FT /Tx /V (x) /Rect [0 0 100 20] /MK << /BG [1 1 0] >> "
                            "/AP << /N << /BBox [0 0 100 20] >> >>");
    const AppearanceRefreshOptions options;
    Common::WarningCapture warnings;
    RefreshTextFieldAppearance(Field(ObjOf(doc, 10)), options);
    EXPECT_GE(warnings.Count(), 1u);
    EXPECT_TRUE(warnings.Contains("Bad stream")) << (warnings.Messages().empty() ? "" : warnings.Messages()[0]);
    SDF::Obj* normal = Normal(ObjOf(doc, 10));
    ASSERT_TRUE(normal && normal->IsStream());
    const std::string content = DecodedText(normal);
    EXPECT_NE(content.find("1 1 0 rg"), std::string::npos) << content;
    EXPECT_EQ(CountOperator(content, "BT"), 1) << content;
}

// Without a reusable appearance the background and the text go into the one
// new stream, in order, and no other form stream is left behind in the file.
TEST_F(WidgetRefreshTest, NewAppearanceIsTheOnlyNewForm) {
    PDFDoc doc = RefreshDoc("/FT /Tx /V (abc) /DA (/Helv 10 Tf 0 g) /Rect [0 0 100 20] "
                            "/MK << /BG [1 1 0] /BC [0 0 1] >>",
                            "/DR << /Font << /Helv 30 0 R >> >>",
                            {{30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                  "/Encoding /WinAnsiEncoding >>"}});
    const UInt32 size = doc.GetSDFDoc()->XRefSize();
    RefreshTextFieldAppearance(Field(ObjOf(doc, 10)), AppearanceRefreshOptions());
    SDF::Obj* normal = Normal(ObjOf(doc, 10));
    ASSERT_TRUE(normal && normal->IsStream());
    // The new objects but the appearance are the text's font.
    for (UInt32 num = size; num < doc.GetSDFDoc()->XRefSize(); ++num) {
        SDF::Obj* made = doc.GetSDFDoc()->GetObj(num);
        if (made == normal || !made || !made->IsStream()) continue;
        EXPECT_EQ(made->FindObj(SDF::Name("BBox")), nullptr) << "a spare form " << num << ": " << DecodedText(made);
    }
    const std::string content = DecodedText(normal);
    const std::size_t fill = content.find("1 1 0 rg"), stroke = content.find("0 0 1 RG");
    const std::size_t clip = content.find("W"), block = content.find("/Tx BMC");
    const std::size_t text = content.find("(abc) Tj"), end = content.rfind("EMC");
    ASSERT_NE(fill, std::string::npos) << content;
    ASSERT_NE(stroke, std::string::npos) << content;
    ASSERT_NE(text, std::string::npos) << content;
    EXPECT_LT(fill, clip) << content;
    EXPECT_LT(stroke, clip) << content;
    EXPECT_LT(clip, block) << content;
    EXPECT_LT(block, text) << content;
    EXPECT_LT(text, end) << content;
    EXPECT_EQ(CountOperator(content, "BT"), 1) << content;
    EXPECT_EQ(CountOperator(content, "ET"), 1) << content;
    EXPECT_EQ(normal->FindObj(SDF::Name("_norvance_default_AP")), nullptr);
}

TEST_F(WidgetRefreshTest, TargetOfAnotherDocumentGetsTheResources) {
    // The field's document: a form /DR, a field /DR and a kept appearance
    // that draws a form XObject of its own resources before the block.
    const std::string helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    PDFDoc doc = RefreshDoc("/FT /Tx /V (x) /DR << /Font << /Cour 22 0 R >> >> /Rect [0 0 100 20] "
                            "/AP << /N 20 0 R >>",
                            "/DR << /Font << /Helv 21 0 R >> >> /DA (/Helv 0 Tf 0 g)",
                            {{20, StreamObj("/BBox [0 0 100 20] /Resources << /XObject << /Fm0 23 0 R >> >>",
                                            "/Fm0 Do /Tx BMC EMC")},
                             {21, helv},
                             {22, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                             {23, StreamObj("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 5 5 re f")}});
    std::map<unsigned, std::string> plain;
    plain[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    plain[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
    PDFDoc other = PDF::testing::OpenObjects(plain);
    SDF::SDFDoc* into = other.GetSDFDoc();
    ASSERT_EQ(GetAcroFormDict(*into), nullptr);

    AppearanceRefreshOptions options;
    SDF::Obj* target = SDF::CreateIndirectStream(*into, StringRef(""));
    options.SetRefreshTarget(target);
    RefreshTextFieldAppearance(Field(ObjOf(doc, 10)), options);

    // A new form with the field document's /DR copied over.
    SDF::Obj* form = GetAcroFormDict(*into);
    ASSERT_NE(form, nullptr);
    SDF::Obj* dr = form->FindObj(SDF::Name("DR"));
    ASSERT_NE(dr, nullptr);
    SDF::Obj* font = dr->FindObj(SDF::Name("Font"))->FindObj(SDF::Name("Helv"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetDoc(), into);
    EXPECT_STREQ(font->FindObj(SDF::Name("BaseFont"))->GetName(), "Helvetica");
    // The kept drawing is there and names a copy in the target document.
    const std::string content = DecodedText(target);
    EXPECT_EQ(CountOperator(content, "Do"), 1) << content;
    ExpectResourcesOf(target, into);
    EXPECT_EQ(EntryNumbers(target, "BBox"), "0 0 100 20");
    // The widget itself is untouched.
    EXPECT_EQ(Normal(ObjOf(doc, 10)), ObjOf(doc, 20));
    EXPECT_EQ(DecodedText(ObjOf(doc, 20)), "/Fm0 Do /Tx BMC EMC");

    // A second refresh into a document that has a form uses its /DR as it
    // is and makes no other form.
    SDF::Obj* again = SDF::CreateIndirectStream(*into, StringRef(""));
    options.SetRefreshTarget(again);
    RefreshTextFieldAppearance(Field(ObjOf(doc, 10)), options);
    EXPECT_EQ(GetAcroFormDict(*into), form);
    EXPECT_EQ(form->FindObj(SDF::Name("DR")), dr);
    ExpectResourcesOf(again, into);
}

TEST_F(WidgetRefreshTest, ScratchDocumentWithoutCatalogGetsTheText) {
    // The renderers draw into a scratch document that has no catalog: the
    // value is written with the form's font copied over, and nothing fails
    // for want of a place to keep the form or the font map.
    PDFDoc doc = RefreshDoc("/FT /Ch /V (Banana) /Opt [(Apple) (Banana)] /Rect [0 0 100 40]",
                            "/DR << /Font << /Helv 21 0 R >> >> /DA (/Helv 0 Tf 0 g)",
                            {{21, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    SDF::SDFDoc scratch;
    SDF::Obj* target = SDF::CreateIndirectStream(scratch, StringRef(" "));
    AppearanceRefreshOptions options;
    ASSERT_NO_THROW(Annot(ObjOf(doc, 10)).RefreshAppearance(options, target));
    const std::string content = DecodedText(target);
    // Both options drawn, the selected one on its highlight.
    EXPECT_EQ(CountOperator(content, "Tj"), 2) << content;
    EXPECT_NE(content.find("0.6 0.75 0.85 rg"), std::string::npos) << content;
    ExpectResourcesOf(target, &scratch);
    EXPECT_EQ(Normal(ObjOf(doc, 10)), nullptr);
}

TEST_F(WidgetRefreshTest, CheckStateFollowsTheValue) {
    struct Case {
        const char* name;
        const char* entries;
        const char* as;
    };
    const std::string ap = "/AP << /N << /Yes 20 0 R /Off 20 0 R >> >> ";
    const Case cases[] = {
        {"no /AS, value on", "/V /Yes", "Yes"},
        {"no /AS, value off", "/V /Off", "Off"},
        {"no /AS, no value", "", "Off"},
        {"/AS not a state", "/V /Yes /AS /Other", "Yes"},
        {"/AS a state, other value", "/V /Yes /AS /Off", "Off"},
        {"/AS a state, value is no name", "/V (Yes) /AS /Yes", "Yes"},
        {"/AS not a state, value is no name", "/V (Yes) /AS /Gone", "Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = RefreshDoc(std::string("/FT /Btn /Rect [0 0 20 20] ") + ap + c.entries, "",
                                {{20, StreamObj("/BBox [0 0 20 20]", "")}});
        RefreshCheckAppearance(Field(ObjOf(doc, 10)));
        SDF::Obj* as = ObjOf(doc, 10)->FindObj(SDF::Name("AS"));
        ASSERT_NE(as, nullptr);
        EXPECT_STREQ(as->GetName(), c.as);
    }
    // Other types are left alone.
    PDFDoc text = RefreshDoc("/FT /Tx /V /Yes /Rect [0 0 20 20]");
    RefreshCheckAppearance(Field(ObjOf(text, 10)));
    EXPECT_EQ(ObjOf(text, 10)->FindObj(SDF::Name("AS")), nullptr);
}

TEST_F(WidgetRefreshTest, SavedPageChecksAndDraws) {
    for (const char* tool : {"qpdf", "pdftoppm"}) KZR_REQUIRE_TOOL(tool);
    PDFDoc doc = RefreshDoc("/FT /Tx /V (abc) /Rect [50 50 250 110] /DA (/Helv 0 Tf 0 g) "
                            "/MK << /BG [0 0 1] /BC [1 0 0] >> /BS << /W 4 >>");
    Annot(ObjOf(doc, 10)).RefreshAppearance();
    support::ScratchDir dir("kzr-widget-refresh");
    const std::string pdf = appearance_test::SaveDoc(doc, dir, "refresh.pdf");
    const support::CommandResult check = appearance_test::QpdfCheck(pdf);
    EXPECT_EQ(check.status, 0) << check.output;
    const PageImage page = appearance_test::RenderPage("pdftoppm", pdf, dir.File("refresh"), 144, 200);
    ASSERT_TRUE(page.ok) << page.log;
    // Red border, blue inside, white outside.
    const std::vector<int> border = page.At(150, 51);
    EXPECT_GT(border[0], 200);
    EXPECT_LT(border[2], 60);
    const std::vector<int> inside = page.At(150, 80);
    EXPECT_LT(inside[0], 60);
    EXPECT_GT(inside[2], 200);
    EXPECT_GT(page.At(150, 40)[1], 240);
}

}  // namespace
}  // namespace kzr::PDF::Annots
