// Setting form field values: /V with its effects on /I, appearance states
// and a pending signature; multi-select options; deferred values; lookup by
// name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/FieldValues.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SignatureHandler.h"
#include "SDF/SignatureManager.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;

Obj* Entry(PDFDoc& doc, unsigned n, const char* key) { return ObjOf(doc, n)->FindObj(Name(key)); }

// The value's text form for comparisons: names as /N, strings as (s),
// numbers as integers, arrays as [a b]; "-" for none.
std::string Show(const Obj* v) {
    if (!v) return "-";
    v = v->Resolve(true);
    if (v->IsName()) return std::string("/") + v->GetName();
    if (v->IsString()) return "(" + v->GetAsPDFText() + ")";
    if (v->IsNumber()) return std::to_string(static_cast<long>(v->GetNumber()));
    if (v->IsArray()) {
        std::string out = "[";
        for (UInt32 i = 0; i < v->Size(); ++i) out += (i ? " " : "") + Show(v->GetAt(i));
        return out + "]";
    }
    if (v->IsDict()) return "<<>>";
    return "?";
}

UString U(const char* utf8) { return UString::FromStdStringUtf8(utf8); }

const char* const kCheckBox =
    "<< /FT /Btn /T (c) /Kids [11 0 R] >>";
const char* const kCheckWidget =
    "<< /Parent 10 0 R /AS /Off /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> >>";

TEST(FieldValuesTest, CheckBoxTakesANameAndSetsItsWidgets) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, kCheckBox}, {11, kCheckWidget}, {20, "(Yes)"}});
    Field field(ObjOf(doc, 11));
    EXPECT_TRUE(SetValue(field, ObjOf(doc, 20), true));
    EXPECT_EQ(Show(Entry(doc, 10, "V")), "/Yes");
    EXPECT_EQ(Show(Entry(doc, 11, "AS")), "/Yes");
    // The same value again stores nothing and changes no state.
    EXPECT_FALSE(SetValue(field, ObjOf(doc, 20), true));
    // Removing it turns the widgets off.
    EXPECT_TRUE(SetValue(field, nullptr, true));
    EXPECT_EQ(Entry(doc, 10, "V"), nullptr);
    EXPECT_EQ(Show(Entry(doc, 11, "AS")), "/Off");
    EXPECT_FALSE(SetValue(field, nullptr, true));
}

TEST(FieldValuesTest, SameValueWithAnAppearanceChangeReportsTheChange) {
    // The value is /Yes already but the widget shows Off.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Btn /T (c) /V /Yes /Kids [11 0 R] >>"}, {11, kCheckWidget},
                                       {20, "/Yes"}});
    EXPECT_TRUE(SetValue(Field(ObjOf(doc, 10)), ObjOf(doc, 20), true));
    EXPECT_EQ(Show(Entry(doc, 11, "AS")), "/Yes");
    EXPECT_FALSE(SetValue(Field(ObjOf(doc, 10)), ObjOf(doc, 20), false));
}

TEST(FieldValuesTest, WidgetKidsLoseTheirOwnValue) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (t) /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /V (old) /Subtype /Widget >>"},
                                       {20, "(new)"}});
    EXPECT_TRUE(SetValue(Field(ObjOf(doc, 11)), ObjOf(doc, 20), false));
    EXPECT_EQ(Entry(doc, 11, "V"), nullptr);
    EXPECT_EQ(Show(Entry(doc, 10, "V")), "(new)");
    // The field holds a copy: the caller's object is not stored.
    EXPECT_NE(Entry(doc, 10, "V"), ObjOf(doc, 20)->Resolve(true));
}

TEST(FieldValuesTest, AWidgetsOwnValueCanBeSetOnItsField) {
    // The value passed is the one the widget loses on the way (found by
    // the fuzz target: it was read after it had been freed).
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (t) /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /V (mine) /Subtype /Widget >>"}});
    EXPECT_TRUE(SetValue(Field(ObjOf(doc, 11)), Entry(doc, 11, "V"), false));
    EXPECT_EQ(Show(Entry(doc, 10, "V")), "(mine)");
    EXPECT_EQ(Entry(doc, 11, "V"), nullptr);
}

struct ChoiceCase {
    const char* value;
    const char* indices;  // /I afterwards
};

TEST(FieldValuesTest, ChoiceValuesSelectTheirOptionIndices) {
    const ChoiceCase cases[] = {
        {"(B)", "[1]"},
        {"(a)", "[0]"},
        {"[(B) (x) (a)]", "[0 1]"},
        {"[(a) (a)]", "[0]"},
        {"[(x)]", "[]"},
        {"(zz)", "-"},  // not an option: /I stays erased
        {"/a", "-"},
    };
    for (const ChoiceCase& c : cases) {
        PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Ch /T (ch) /Opt [(a) [(b) (B)]] /I [5] >>"}, {20, c.value}});
        EXPECT_TRUE(SetValue(Field(ObjOf(doc, 10)), ObjOf(doc, 20), false)) << c.value;
        EXPECT_EQ(Show(Entry(doc, 10, "I")), c.indices) << c.value;
    }
}

std::string IndexText(const OptIndexList& indices) {
    std::string out = "[";
    for (UInt32 i = 0; i < indices.size(); ++i) out += (i ? " " : "") + std::to_string(indices[i]);
    return out + "]";
}

struct SelectedCase {
    const char* field;  // object 10, the field of the widget 11
    const char* selected;
};

TEST(FieldValuesTest, SelectedIndicesFollowTheValue) {
    const SelectedCase cases[] = {
        {"/V (b) /Opt [(a) (b)]", "[1]"},
        // Pairs match by the text shown, not the export value.
        {"/V (b) /Opt [[(x) (a)] [(y) (b)]]", "[1]"},
        {"/V (y) /Opt [[(x) (a)] [(y) (b)]]", "[-1]"},
        {"/V [(a) (c)] /Opt [(a) (b)]", "[0 -1]"},
        {"/V [(b) 5 /a (b)] /Opt [(a) (b)]", "[1 -1 -1 1]"},
        {"/V [] /Opt [(a)]", "[]"},
        // No /Opt, or one of the wrong kind: nothing.
        {"/V (a)", "[]"},
        {"/V [(a) (b)]", "[]"},
        {"/V (a) /Opt (a)", "[]"},
        {"/V [(a)] /Opt << /a 1 >>", "[]"},
        // No value, or one of another kind.
        {"/Opt [(a)]", "[]"},
        {"/V /a /Opt [(a)]", "[]"},
        {"/V 0 /Opt [(a)]", "[]"},
        // An option list entry of the wrong kind is passed over.
        {"/V (b) /Opt [5 [(b)] [1 (b)] (b)]", "[2]"},
    };
    for (const SelectedCase& c : cases) {
        PDFDoc doc = OpenForm("[10 0 R]", {{10, std::string("<< /FT /Ch /T (ch) /Kids [11 0 R] ") + c.field + " >>"},
                                           {11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R >>"}});
        EXPECT_EQ(IndexText(ChoiceSelectedIndices(Annots::Widget(ObjOf(doc, 11)))), c.selected) << c.field;
    }
    // The field's own widget and a widget of a field without /FT.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Ch /T (ch) /Subtype /Widget /V (a) /Opt [(a)] >>"},
                                       {12, "<< /T (x) /Subtype /Widget /V (a) /Opt [(a)] >>"}});
    EXPECT_EQ(IndexText(ChoiceSelectedIndices(Annots::Widget(ObjOf(doc, 10)))), "[0]");
    EXPECT_EQ(IndexText(ChoiceSelectedIndices(Annots::Widget(ObjOf(doc, 12)))), "[]");
    EXPECT_THROW(ChoiceSelectedIndices(Annots::Widget(nullptr)), Common::Exception);
}

TEST(FieldValuesTest, OptionListSetsValuesAndIndices) {
    PDFDoc doc = OpenForm("[10 0 R 12 0 R]", {{10, "<< /FT /Ch /T (ch) /Ff 2097152 /Opt [(a) [(b) (B)] (\\351)] /Kids [11 0 R] >>"},
                                              {11, "<< /Parent 10 0 R /Subtype /Widget >>"},
                                              {12, "<< /FT /Ch /T (bare) /V (x) /I [0] >>"}});
    EXPECT_TRUE(SetValue(Field(ObjOf(doc, 11)), std::vector<UString>{U("\xC3\xA9"), U("zz"), U("a"), U("a")}));
    EXPECT_EQ(Show(Entry(doc, 10, "I")), "[0 2]");
    EXPECT_EQ(Show(Entry(doc, 10, "V")), "[(\xC3\xA9) (zz) (a) (a)]");
    Obj* values = Entry(doc, 10, "V");
    ASSERT_TRUE(values && values->IsArray());
    ASSERT_EQ(values->Size(), 4u);
    // Stored as PDF text: the e-acute is one PDFDocEncoding byte.
    EXPECT_EQ(values->GetAt(0)->Size(), 1u);
    EXPECT_EQ(values->GetAt(0)->GetAsPDFText(), "\xC3\xA9");
    EXPECT_TRUE(SetValue(Field(ObjOf(doc, 10)), std::vector<UString>{}));
    EXPECT_EQ(Show(Entry(doc, 10, "I")), "[]");
    EXPECT_EQ(Show(Entry(doc, 10, "V")), "[]");

    EXPECT_FALSE(SetValue(Field(ObjOf(doc, 12)), std::vector<UString>{U("x")}));
    EXPECT_EQ(Entry(doc, 12, "I"), nullptr);
    EXPECT_EQ(Entry(doc, 12, "V"), nullptr);
}

TEST(FieldValuesTest, FieldWithoutTypeFails) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) >>"}, {20, "(x)"}});
    EXPECT_THROW(SetValue(Field(ObjOf(doc, 10)), ObjOf(doc, 20), false), Common::Exception);
}

TEST(FieldValuesTest, FindFieldByFullName) {
    PDFDoc doc = OpenForm("[10 0 R 13 0 R]", {{10, "<< /T (a) /Kids [11 0 R 12 0 R] >>"},
                                              {11, "<< /FT /Tx /T (b) /Parent 10 0 R >>"},
                                              {12, "<< /FT /Tx /T (c) /Parent 10 0 R >>"},
                                              {13, "<< /FT /Tx /T (a.c) >>"}});
    EXPECT_EQ(FindField(*doc.GetSDFDoc(), U("a.c")).Current(), ObjOf(doc, 12));  // the first in order
    EXPECT_EQ(FindField(*doc.GetSDFDoc(), U("a.b")).Current(), ObjOf(doc, 11));
    EXPECT_TRUE(FindField(*doc.GetSDFDoc(), U("a")).IsEnd());
    EXPECT_TRUE(FindField(*doc.GetSDFDoc(), U("")).IsEnd());
}

TEST(FieldValuesTest, DeferredValuesApplyOnceByNameBeforeTheNextValue) {
    PDFDoc doc = OpenForm("[10 0 R 11 0 R 12 0 R]",
                          {{10, "<< /FT /Tx /T (a) >>"}, {11, "<< /FT /Tx /T (b) /V (old) >>"},
                           {12, "<< /FT /Btn /T (c) /Kids [13 0 R] >>"}, {13, "<< /Parent 12 0 R /AS /Off >>"},
                           {20, "(from a)"}, {21, "[(x) 10 0 R]"}, {22, "(now)"}},
                          "/XFA 30 0 R");
    SDF::SDFDoc& sdf = *doc.GetSDFDoc();
    SetDeferredFieldValue(sdf, U("a"), ObjOf(doc, 21));  // replaced below
    SetDeferredFieldValue(sdf, U("a"), ObjOf(doc, 20));
    SetDeferredFieldValue(sdf, U("b"), nullptr);
    SetDeferredFieldValue(sdf, U("c"), ObjOf(doc, 20));  // a check box: by name, without appearance
    SetDeferredFieldValue(sdf, U("missing"), ObjOf(doc, 21));
    EXPECT_EQ(sdf.GetImpl()->m_form.m_deferred_field_values.size(), 4u);

    EXPECT_TRUE(SetValue(Field(ObjOf(doc, 10)), ObjOf(doc, 22), false));
    EXPECT_TRUE(sdf.GetImpl()->m_form.m_deferred_field_values.empty());
    EXPECT_EQ(Show(Entry(doc, 10, "V")), "(now)");  // applied first, then overwritten
    EXPECT_EQ(Entry(doc, 11, "V"), nullptr);
    EXPECT_EQ(Show(Entry(doc, 12, "V")), "/from a");
    EXPECT_EQ(Show(Entry(doc, 13, "AS")), "/Off");
    EXPECT_EQ(GetAcroFormDict(sdf)->FindObj(Name("XFA")), nullptr);
}

TEST(FieldValuesTest, DocumentClosedWithDeferredValuesReleasesThem) {
    // Run under the sanitizers: the recorded values (one holding a
    // reference) go with the document, before its entries.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) >>"}, {21, "[(x) 10 0 R]"}});
    SetDeferredFieldValue(*doc.GetSDFDoc(), U("a"), ObjOf(doc, 21)->Resolve(true));
    SetDeferredFieldValue(*doc.GetSDFDoc(), U("b"), ObjOf(doc, 10));
    SUCCEED();
}

// Signature fields and the pending signature --------------------------------------

class PendingSignatureTest : public ::testing::Test {
protected:
    void Open(const std::string& field, const std::string& widget = "<< /Parent 10 0 R /Subtype /Widget >>") {
        m_doc = std::make_unique<PDFDoc>(OpenForm(
            "[10 0 R]", {{10, field}, {11, widget}, {20, "<< /Type /Sig /Filter /Adobe.PPKLite >>"},
                         {21, "<< /Type /Sig /Contents <00> >>"}, {22, "<< /Type /Other >>"}, {23, "<< >>"}}));
    }
    void Request() {
        SDF::SignatureManager& manager = m_doc->GetSDFDoc()->GetSignatureManager();
        const UInt64 id = manager.AddSignatureHandler(std::make_unique<SDF::DummySignatureHandler>(16));
        manager.RequestSignature(id, Obj20(), nullptr);
        ASSERT_TRUE(manager.IsPending());
    }
    bool Pending() { return m_doc->GetSDFDoc()->GetSignatureManager().IsPending(); }
    Obj* Obj20() { return ObjOf(*m_doc, 20); }
    Obj* O(unsigned n) { return ObjOf(*m_doc, n); }

    std::unique_ptr<PDFDoc> m_doc;
};

TEST_F(PendingSignatureTest, RemovingThePendingValueCancelsIt) {
    Open("<< /FT /Sig /T (s) /V 20 0 R /Kids [11 0 R] >>");
    Request();
    EXPECT_TRUE(SetValue(Field(O(11)), nullptr, false));
    EXPECT_FALSE(Pending());
    EXPECT_EQ(O(10)->FindObj(Name("V")), nullptr);
}

TEST_F(PendingSignatureTest, PendingValueOnAWidgetIsCancelledAsTheWidgetLosesIt) {
    Open("<< /FT /Sig /T (s) /Kids [11 0 R] >>", "<< /Parent 10 0 R /V 20 0 R >>");
    Request();
    EXPECT_TRUE(SetValue(Field(O(11)), O(21), false));
    EXPECT_FALSE(Pending());
}

TEST_F(PendingSignatureTest, ReplacingItDependsOnTheNewDictionarysType) {
    struct Case {
        unsigned value;
        bool still_pending;
    } cases[] = {{21, true}, {22, false}, {23, false}};
    for (const Case& c : cases) {
        Open("<< /FT /Sig /T (s) /V 20 0 R >>");
        Request();
        EXPECT_TRUE(SetValue(Field(O(10)), O(c.value), false)) << c.value;
        EXPECT_EQ(Pending(), c.still_pending) << c.value;
        EXPECT_EQ(O(10)->FindObj(Name("V")), O(c.value)) << c.value;  // the reference is stored
    }
}

TEST_F(PendingSignatureTest, SigningFindsTheFieldThroughTheFormLayer) {
    // The COS layer finds the signed field's /SV by walking the form
    // through the hook the page layer installed.
    Open("<< /FT /Sig /T (s) /V 20 0 R /Kids [11 0 R] /SV << /DigestMethod [/SHA384] >> >>");
    Request();
    Obj* seed = m_doc->GetSDFDoc()->GetSignatureManager().GetSeedValueDict();
    ASSERT_NE(seed, nullptr);
    EXPECT_NE(seed->FindObj(Name("DigestMethod")), nullptr);
}

TEST_F(PendingSignatureTest, OtherFieldsLeaveItAlone) {
    Open("<< /FT /Sig /T (s) /V 21 0 R >>");
    Request();
    EXPECT_TRUE(SetValue(Field(O(10)), nullptr, false));
    EXPECT_TRUE(Pending());
}

}  // namespace
}  // namespace kzr::PDF
