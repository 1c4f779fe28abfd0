// Names, strings and nulls made indirect objects: each call one new entry
// holding its own object, the string's bytes copied as given, and the
// objects written and read back as such.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/PdfFixture.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

using testing::PdfFixture;

// The size is compared after exactly five creations; the strings made further down come later and
// do not enter the count.
TEST(SDFDocIndirectValuesTest, EachCallAddsOneEntryWithItsOwnObject) {
    SDFDoc doc;
    const UInt32 before = doc.XRefSize();
    Indirect* name = SDFDoc::CreateIndirectName(doc, "Sect");
    Indirect* empty = SDFDoc::CreateIndirectName(doc, nullptr);
    // The zero in the middle and the byte above 127 show that the given length decides, not a
    // terminator.
    UInt8 bytes[] = {'a', 0, 'b', 0xFF};
    Indirect* str = SDFDoc::CreateIndirectString(doc, bytes, sizeof bytes);
    bytes[0] = 'z';  // the object holds a copy
    Indirect* null1 = SDFDoc::CreateIndirectNull(doc);
    Indirect* null2 = SDFDoc::CreateIndirectNull(doc);
    EXPECT_EQ(doc.XRefSize(), before + 5);
    EXPECT_NE(null1->GetObjNum(), null2->GetObjNum());
    EXPECT_NE(null1->Resolve(false), null2->Resolve(false));

    EXPECT_TRUE(name->IsName());
    EXPECT_STREQ(name->GetName(), "Sect");
    EXPECT_STREQ(empty->GetName(), "");
    ASSERT_TRUE(str->IsString());
    // The expected string needs its explicit length 4, or it would end at the embedded zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size()),
              std::string("a\0b\xFF", 4));
    EXPECT_TRUE(null1->IsNull());
    // A null pointer is accepted with length 0, but with a length it has nothing to copy and must
    // throw.
    EXPECT_TRUE(SDFDoc::CreateIndirectString(doc, nullptr, 0)->IsString());
    EXPECT_THROW(SDFDoc::CreateIndirectString(doc, nullptr, 3), Common::Exception);
}

TEST(SDFDocIndirectValuesTest, ObjectsSurviveASave) {
    KZR_REQUIRE_TOOL("qpdf");
    PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    const std::unique_ptr<SDFDoc> doc = test::OpenBytes(pdf.Build("/Root 1 0 R"));
    Obj* catalog = doc->GetRoot();
    // Parentheses and the backslash have a meaning of their own in a literal PDF string, so these
    // bytes test the writer's escaping as well as the zero.
    const UInt8 bytes[] = {'(', ')', '\\', 0};
    // A space and a number sign cannot stand as they are in a written name; they become #20 and
    // #23, which the search in the saved text below relies on.
    catalog->Put(Name("N"), SDFDoc::CreateIndirectName(*doc, "A B#"));
    catalog->Put(Name("S"), SDFDoc::CreateIndirectString(*doc, bytes, sizeof bytes));
    catalog->Put(Name("Z"), SDFDoc::CreateIndirectNull(*doc));

    // Without object streams the null object stands as readable text in the file, where the last
    // search can find it.
    const std::string saved = test::SaveToString(*doc, SDFDoc::e_no_object_streams);
    test::ScratchDir dir;
    EXPECT_EQ(test::QpdfCheckBytes(dir, saved), "");
    const std::unique_ptr<SDFDoc> reread = test::OpenBytes(saved);
    Obj* root = reread->GetRoot();
    Obj* n = root->FindObj(Name("N"));
    ASSERT_TRUE(n && n->IsName());
    EXPECT_STREQ(n->GetName(), "A B#");
    Obj* s = root->FindObj(Name("S"));
    ASSERT_TRUE(s && s->IsString());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size()), std::string("()\\\0", 4));
    // A reference to null reads as no value: the file shows the object.
    EXPECT_NE(saved.find("/A#20B#23"), std::string::npos);
    // The match refers into `saved`, which therefore has to stay alive and unchanged while `ref`
    // is used.
    std::smatch ref;
    ASSERT_TRUE(std::regex_search(saved, ref, std::regex("/Z (\\d+) 0 R")));
    // The line break before the number keeps a search for object 7 from matching the end of "17 0
    // obj".
    EXPECT_TRUE(std::regex_search(saved, std::regex("[\\r\\n]" + ref[1].str() + " 0 obj\\s*null\\s*endobj")));
}

}  // namespace
}  // namespace kzr::SDF
