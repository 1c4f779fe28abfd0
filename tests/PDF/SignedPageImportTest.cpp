// Signed signature fields on imported pages: the copies carry no signature
// value (a value signs the bytes of its own file, never the destination's),
// the destination's /SigFlags are its own, and the source document, only
// read by the import, keeps its values and flags. Checked on the saved
// destination and by qpdf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/PageImport.h"
#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

// Page 3 holds a merged signature field (10) and the widget (13) of a
// parented one (12), both signed by 11, and a text field with a value (15).
// Page 4 holds an unsigned signature field.
PDFDoc SignedSource() {
    return OpenObjects(
        {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 12 0 R 14 0 R 15 0 R] /SigFlags 3 >> >>"},
         {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 13 0 R 15 0 R] >>"},
         {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [14 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (signed) /Rect [0 0 50 20] /P 3 0 R /V 11 0 R >>"},
         {11, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 10] "
              "/Contents <30820001> /M (D:20260101000000Z) >>"},
         {12, "<< /FT /Sig /T (parent) /V 11 0 R /Kids [13 0 R] >>"},
         {13, "<< /Type /Annot /Subtype /Widget /Parent 12 0 R /Rect [60 0 110 20] /P 3 0 R >>"},
         {14, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (blank) /Rect [0 0 50 20] /P 4 0 R >>"},
         {15, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (text) /V (kept) /Rect [0 30 50 50] /P 3 0 R >>"}});
}

// The field of a widget: itself when it names its type, else its parent.
Obj* FieldOfWidget(Obj* widget) {
    if (widget->FindObj(Name("FT"))) return widget;
    Obj* parent = widget->FindObj(Name("Parent"));
    return parent && parent->IsDict() ? parent : widget;
}

TEST(SignedPageImport, CopiesCarryNoSignatureAndTheSourceKeepsItsOwn) {
    for (const char* destination_form : {"", "/AcroForm << /Fields [] /SigFlags 1 >>"}) {
        SCOPED_TRACE(destination_form);
        PDFDoc source = SignedSource();
        PDFDoc target = OpenObjects({{1, std::string("<< /Type /Catalog /Pages 2 0 R ") + destination_form + " >>"},
                                     {2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
        const std::vector<Page> pages = ImportPagesWithNewClonerMap(
            *target.GetSDFDoc(), {Page(ObjOf(source, 3)), Page(ObjOf(source, 4))}, 0, kImportAtEnd);
        ASSERT_EQ(pages.size(), 2u);
        for (const Page& page : pages) target.PagePushBack(page);

        // The copies: signature fields without /V; other values stay.
        Obj* annots = pages[0].GetSDFObj()->FindObj(Name("Annots"));
        ASSERT_TRUE(annots && annots->IsArray() && annots->Size() == 3);
        for (UInt32 i = 0; i < 2; ++i) {
            EXPECT_EQ(FieldOfWidget(annots->GetAt(i))->FindObj(Name("V")), nullptr) << "widget " << i;
        }
        Obj* text = FieldOfWidget(annots->GetAt(2))->FindObj(Name("V"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetAsPDFText(), "kept");

        // The saved destination: no signature dictionary reached, its own
        // flags, and a file qpdf accepts.
        SDF::test::ScratchDir dir;
        const std::string saved = SDF::test::SaveToString(*target.GetSDFDoc(), SDF::SDFDoc::e_drop_unreachable);
        EXPECT_EQ(saved.find("/ByteRange"), std::string::npos);
        EXPECT_EQ(saved.find("adbe.pkcs7"), std::string::npos);
        PDFDoc reopened(reinterpret_cast<const UInt8*>(saved.data()), saved.size());
        Obj* form = reopened.GetRoot()->FindObj(Name("AcroForm"));
        Obj* flags = form ? form->FindObj(Name("SigFlags")) : nullptr;
        if (*destination_form) {
            ASSERT_NE(flags, nullptr);
            EXPECT_EQ(flags->GetNumber(), 1);
        } else {
            EXPECT_EQ(flags, nullptr);
        }
        EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, saved), "");

        // The source is untouched: both values and the flags stay.
        EXPECT_NE(ObjOf(source, 10)->FindObj(Name("V")), nullptr);
        EXPECT_NE(ObjOf(source, 12)->FindObj(Name("V")), nullptr);
        EXPECT_EQ(source.GetRoot()->FindObj(Name("AcroForm"))->FindObj(Name("SigFlags"))->GetNumber(), 3);
    }
}

}  // namespace
}  // namespace kzr::PDF
