// Signature fields: the view and its checks, the iterator over a document's
// signature fields, and the document's signed-field test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/DigitalSignatureField.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;

// What counts is a /Contents entry in a /V dictionary, not what it holds: the empty string <> is
// enough. A null entry is the same as an absent one in PDF, so it does not count, and neither does
// a /V that is a string or leads to a missing object.
TEST(DigitalSignatureFieldTest, CryptographicSignatureNeedsContentsInAValueDictionary) {
    const struct {
        const char* value;  // the field's /V text, or null for none
        bool signed_;
    } cases[] = {
        {"<< /Type /Sig /Contents <> >>", true},
        {"<< /Type /Sig /Contents <3082> >>", true},
        {"<< /Type /Sig >>", false},
        {"<< /Contents null >>", false},
        {"(text)", false},
        {"30 0 R", false},  // no such object
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // A null value leaves the /V key out altogether, which differs from writing /V with a bad
        // value. The finished text also serves as the failure message.
        const std::string field = std::string("<< /FT /Sig /T (s) ") + (c.value ? std::string("/V ") + c.value : "") + " >>";
        PDFDoc doc = OpenForm("[10 0 R]", {{10, field}});
        DigitalSignatureField view{Field(ObjOf(doc, 10))};
        EXPECT_EQ(view.HasCryptographicSignature(), c.signed_) << field;
    }
}

// Object 11 has neither /T nor /FT of its own, so the view has to climb /Parent. It then stands on
// object 10, and the /V found there answers for the widget too.
TEST(DigitalSignatureFieldTest, AWidgetKidViewsItsParentField) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Sig /T (s) /V << /Contents <00> >> /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Subtype /Widget >>"}});
    DigitalSignatureField view{Field(ObjOf(doc, 11))};
    EXPECT_EQ(view.GetSDFObj(), ObjOf(doc, 10));
    EXPECT_TRUE(view.HasCryptographicSignature());
}

TEST(DigitalSignatureFieldTest, OnlyValidSignatureFieldsMakeAView) {
    PDFDoc doc = OpenForm("[]", {{10, "<< /FT /Tx /T (t) >>"}, {11, "<< /T (no type) >>"}});
    // Four ways to be refused: a text field, a field without a type, an object number the document
    // does not have, and a null pointer. All of them must end in the same exception.
    for (SDF::Obj* obj : {ObjOf(doc, 10), ObjOf(doc, 11), ObjOf(doc, 40), static_cast<SDF::Obj*>(nullptr)}) {
        try {
            DigitalSignatureField view{Field(obj)};
            ADD_FAILURE() << "no exception";
        } catch (const Common::Exception& e) {
            // The reported line number and function name are expected along with the message.
            // Moving the throw so that another line is reported fails this test even when the
            // behaviour is unchanged.
            EXPECT_STREQ(e.GetMessage(),
                         "Field argument to DigitalSignatureField constructor is not valid or not a Signature field");
            EXPECT_EQ(e.GetLineNumber(), 94);
            EXPECT_STREQ(e.GetFunction(), "DigitalSignatureField");
        }
    }
}

// The text field 10 and the untyped field 14 are stepped over. Widget 13 belongs to field 12 and
// is no stop of its own, so the walk gives 11, 12 and 15, each once.
TEST(SignatureFieldIteratorTest, StopsOnSignatureFieldsInOrder) {
    PDFDoc doc = OpenForm("[10 0 R 11 0 R 12 0 R 14 0 R 15 0 R]",
                          {{10, "<< /FT /Tx /T (t) >>"},
                           {11, "<< /FT /Sig /T (s1) >>"},
                           {12, "<< /FT /Sig /T (s2) /Kids [13 0 R] >>"},
                           {13, "<< /Parent 12 0 R /Subtype /Widget >>"},
                           {14, "<< /T (untyped) >>"},
                           {15, "<< /FT /Sig /T (s3) >>"}});
    std::vector<unsigned> seen;
    for (SignatureFieldIterator it(*doc.GetSDFDoc()); !it.IsEnd(); it.Next()) {
        seen.push_back(it.Current().GetSDFObj()->GetObjNum());
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{11, 12, 15}));

    PDFDoc none = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (t) >>"}});
    // Construction already moves to the first signature field. With none in the form the iterator
    // is at its end before any call of Next.
    SignatureFieldIterator it(*none.GetSDFDoc());
    EXPECT_TRUE(it.IsEnd());
    it.Next();  // stays at the end
    EXPECT_TRUE(it.IsEnd());
}

// In the first case the unsigned field 10 comes before the signed field 11, so the search must go
// on past a signature field that has no contents instead of answering from the first one it meets.
TEST(HasCryptographicSignaturesTest, TrueAtTheFirstSignedField) {
    const struct {
        const char* fields;
        bool signed_;
    } cases[] = {
        {"[10 0 R 11 0 R]", true},
        {"[10 0 R]", false},
        {"[12 0 R]", false},  // /Contents on a text field does not count
        {"[]", false},
    };
    for (const auto& c : cases) {
        PDFDoc doc = OpenForm(c.fields, {{10, "<< /FT /Sig /T (empty) /V << /Type /Sig >> >>"},
                                         {11, "<< /FT /Sig /T (signed) /V << /Contents <00> >> >>"},
                                         {12, "<< /FT /Tx /T (t) /V << /Contents <00> >> >>"}});
        EXPECT_EQ(doc.HasCryptographicSignatures(), c.signed_) << c.fields;
        // The document's method and the free function on the SDF document are held to the same
        // answer in every case.
        EXPECT_EQ(IMPL_KZR_PDFDocHasCryptographicSignatures(*doc.GetSDFDoc()), c.signed_) << c.fields;
    }
    PDFDoc bare = testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    EXPECT_FALSE(bare.HasCryptographicSignatures());
}

TEST(HasCryptographicSignaturesTest, ADamagedFieldIsPassedOver) {
    // The first field's value cannot be read; the walk goes on to the next.
    PDFDoc doc = OpenForm("[10 0 R 11 0 R]", {{10, "<< /FT /Sig /T (bad) /V 20 0 R >>"},
                                              {11, "<< /FT /Sig /T (signed) /V << /Contents <00> >> >>"},
                                              {20, "<< /Contents (unterminated >>"}});
    // Reading the damaged value directly does throw. The document-wide test must therefore keep
    // that exception inside its walk, or one broken field would hide the signature in object 11.
    EXPECT_THROW(DigitalSignatureField{Field(ObjOf(doc, 10))}.HasCryptographicSignature(), Common::Exception);
    EXPECT_TRUE(doc.HasCryptographicSignatures());
}

}  // namespace
}  // namespace kzr::PDF
