// The standard fonts' dictionaries of the built-in resource document: their
// programs are recompressed with Flate once, and a standard font cannot be
// made for an index outside the fourteen.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../../SDF/StreamTestUtil.h"
#include "Common/Exception.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/NorvanceResources.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

// Both hooks free the resource document, so a test neither starts with a document that an earlier
// one loaded and recompressed nor leaves its own behind.
class StandardFontDict : public ::testing::Test {
protected:
    void SetUp() override { FreeResourceDoc(); }
    void TearDown() override { FreeResourceDoc(); }
};

// Both keys must be present, since neither lookup is checked. Callers that need the stream itself
// call Resolve on the result, while GetObjNum on it tells which object the descriptor names.
SDF::Obj* ProgramOf(SDF::Obj* font) {
    return font->FindObj(SDF::Name("FontDescriptor"))->FindObj(SDF::Name("FontFile"));
}

TEST_F(StandardFontDict, ProgramsAreRecompressedWithFlateOnceKeepingTheirData) {
    for (int i = 0; i < Fnt::kNotStandardFont; ++i) {
        const char* name = Fnt::FontUtil::GetBase14Font(i).m_name;
        SCOPED_TRACE(name);
        LoadBuiltInResourceDoc();
        SDF::Obj* before = ProgramOf(GetBuiltInResourceDoc()->GetTrailer()->FindObj(SDF::Name("F"))->FindObj(SDF::Name(name)));
        // The decoded bytes are copied out here because GetStandardFontDict below recompresses the
        // program, after which the earlier state could not be read.
        const std::string program = SDF::test::ReadAll(before->GetDecodedStream());
        const double length1 = before->FindObj(SDF::Name("Length1"))->GetNumber();

        SDF::Obj* font = GetStandardFontDict(name);
        SDF::Obj* file = ProgramOf(font)->Resolve(true);
        SDF::Obj* filter = file->FindObj(SDF::Name("Filter"));
        ASSERT_TRUE(filter && filter->IsName());
        EXPECT_STREQ(filter->GetName(), "FlateDecode");
        EXPECT_EQ(SDF::test::ReadAll(file->GetDecodedStream()), program);
        // Length1 counts the bytes of the decoded program, so a change of filter must leave it
        // alone.
        EXPECT_EQ(file->FindObj(SDF::Name("Length1"))->GetNumber(), length1);
        // A second call finds it compressed and changes nothing.
        const UInt32 number = ProgramOf(font)->GetObjNum();
        EXPECT_EQ(GetStandardFontDict(name), font);
        EXPECT_EQ(ProgramOf(font)->Resolve(true), file);
        EXPECT_EQ(ProgramOf(font)->GetObjNum(), number);
    }
    EXPECT_THROW(GetStandardFontDict("Arial"), Common::Exception);
}

TEST_F(StandardFontDict, OnlyTheFourteenCanBeCreated) {
    SDF::SDFDoc doc;
    // The valid indices are 0 to 13, so these are the nearest values on either side.
    for (int index : {-1, 14}) {
        try {
            delete FontImpl::Create(doc, index, false);
            ADD_FAILURE() << "made standard font " << index;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Not a base14 font");
        }
    }
}

}  // namespace
}  // namespace kzr::PDF
