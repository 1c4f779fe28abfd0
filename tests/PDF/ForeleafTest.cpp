// The Foreleaf description: runs of equal pages, thumbnails that name their
// page, and where the description's own data lies.
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "PDF/Foreleaf.h"
#include "PDF/Linearization.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/StreamTestUtil.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

std::string PagesJson(PDFDoc& doc) {
    CompactJsonWriter json;
    json.StartObject(StringRef());
    WriteForeleafPages(*doc.GetSDFDoc(), json);
    return json.GetText();
}

// A page tree of pages 3, 4, ... with the given page dictionaries' extra
// entries.
PDFDoc PagesDoc(const std::vector<std::string>& pages, const std::string& tree_entries = "") {
    std::map<unsigned, std::string> objects;
    std::string kids;
    for (size_t k = 0; k < pages.size(); ++k) {
        const unsigned n = static_cast<unsigned>(3 + k);
        objects[n] = "<< /Type /Page /Parent 2 0 R " + pages[k] + " >>";
        kids += std::to_string(n) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "] " +
                 tree_entries + " >>";
    return OpenObjects(objects);
}

struct RunCase {
    const char* what;
    std::vector<std::string> pages;
    const char* expected;
};

class ForeleafPagesTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ForeleafPagesTest, RunsOfEqualPages) {
    const RunCase& c = GetParam();
    PDFDoc doc = PagesDoc(c.pages, "/MediaBox [0 0 612 792]");
    EXPECT_EQ(PagesJson(doc), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, ForeleafPagesTest,
    ::testing::Values(
        RunCase{"identical pages form one run", {"", "", ""},
                R"({"pages":[{"i":1,"n":3,"w":612,"h":792,"mtx":[1,0,0,-1,0,792]}]})"},
        // 0.001 pt is below half a step of 1/432 pt.
        RunCase{"differences below the 1/432 grid", {"", "/MediaBox [0 0 612.001 792]", ""},
                R"({"pages":[{"i":1,"n":3,"w":612,"h":792,"mtx":[1,0,0,-1,0,792]}]})"},
        RunCase{"a quarter turn starts a new run with width and height exchanged",
                {"", "/Rotate 90", ""},
                R"({"pages":[{"i":1,"n":1,"w":612,"h":792,"mtx":[1,0,0,-1,0,792]},)"
                R"({"i":2,"n":1,"w":792,"h":612,"mtx":[0,1,1,0,0,0]},)"
                R"({"i":3,"n":1,"w":612,"h":792,"mtx":[1,0,0,-1,0,792]}]})"},
        RunCase{"a crop box changes the geometry", {"", "/CropBox [10 10 110 210]", "/CropBox [10 10 110 210]"},
                R"({"pages":[{"i":1,"n":1,"w":612,"h":792,"mtx":[1,0,0,-1,0,792]},)"
                R"({"i":2,"n":2,"w":100,"h":200,"mtx":[1,0,0,-1,-10,210]}]})"}));

TEST(CompactJsonWriterTest, EscapesAndSeparators) {
    CompactJsonWriter json;
    json.StartObject(StringRef());
    json.PutString("a\"b", "c\\d\n");
    json.StartArray("x");
    json.PutDouble(StringRef(), 0.5);
    json.PutDouble(StringRef(), 1.0 / 0.0);
    json.PutBool(StringRef(), false);
    json.PutNull(StringRef());
    json.EndArray();
    json.PutUInt64("big", 18446744073709551615ull);
    // Open containers are closed by GetText.
    json.StartObject("open");
    EXPECT_EQ(json.GetText(), R"({"a\"b":"c\\d\u000a","x":[0.5,0,false,null],"big":18446744073709551615,"open":{}})");
}

// A document of two pages whose thumbnail streams name their pages, and a
// Foreleaf stream; offsets are set as a writer would have recorded them.
class ForeleafJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_doc = std::make_unique<PDFDoc>(OpenObjects({
            {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] /MediaBox [0 0 200 300] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /Thumb 5 0 R >>"},
            {4, "<< /Type /Page /Parent 2 0 R /Thumb 6 0 R >>"},
            {5, "<< /Length LEN /__kzrPrimePg 1 >>\nstream\nTHUMB-ONE\nendstream"},
            {6, "<< /Length LEN /__kzrPrimePg 2.2 >>\nstream\nTWO\nendstream"},
            {7, "<< /Length LEN >>\nstream\nold\nendstream"},
        }));
        SDF::SDFDoc& sdf = *m_doc->GetSDFDoc();
        m_info.page_ranges = {{sdf.GetObj(3), sdf.GetObj(3)}, {sdf.GetObj(4), sdf.GetObj(4)}};
        m_info.thumb_objects = {sdf.GetObj(5), sdf.GetObj(6)};
        // Loaded before the offsets change: they are where the file has them.
        for (UInt32 n = 3; n <= 7; ++n) sdf.GetObj(n)->GetRefObj();
        sdf.GetObj(5)->SetOffset(1000);
        sdf.GetObj(6)->SetOffset(2000);
        sdf.GetObj(7)->SetOffset(5000);
    }

    SDF::Indirect* Obj(UInt32 n) { return m_doc->GetSDFDoc()->GetObj(n); }

    std::unique_ptr<PDFDoc> m_doc;
    LinInfo m_info;
};

TEST_F(ForeleafJsonTest, DescribesPagesAndThumbnails) {
    const UInt64 length = CreateForeleafJson(*m_doc->GetSDFDoc(), m_info, *Obj(7));
    const std::string data = SDF::test::ReadAll(Obj(7)->GetDecodedStream());
    // "5 0 obj\r<</Length 9/__kzrPrimePg 1>>\rstream\n": the data of the
    // thumbnails starts after their dictionary; page_objnum is the page of
    // the numbered record.
    const std::string thumb_dict_1 = "5 0 obj\r<</Length 9/__kzrPrimePg 1>>\rstream\n";
    const std::string thumb_dict_2 = "6 0 obj\r<</Length 3/__kzrPrimePg 2.2>>\rstream\n";
    const std::string expected = R"({"pages":[{"i":1,"n":2,"w":200,"h":300,"mtx":[1,0,0,-1,0,300]}],)"
                                 R"("thumbs":{"1":{"start":)" +
                                 std::to_string(1000 + thumb_dict_1.size()) +
                                 R"(,"size":9,"page_objnum":3},"2":{"start":)" +
                                 std::to_string(2000 + thumb_dict_2.size()) + R"(,"size":3,"page_objnum":4}}})";
    EXPECT_EQ(data, expected);
    EXPECT_EQ(data.find_first_of(" \n"), std::string::npos);

    const std::string frame = "7 0 obj\r<</Length " + std::to_string(data.size()) + ">>\rstream\n";
    EXPECT_EQ(m_info.foreleaf_start, 5000 + frame.size());
    EXPECT_EQ(m_info.foreleaf_size, data.size());
    EXPECT_EQ(length, frame.size() + data.size() + std::string("\nendstream\rendobj\r").size());
    // Unfiltered.
    EXPECT_EQ(Obj(7)->FindObj(SDF::Name("Filter")), nullptr);
}

TEST_F(ForeleafJsonTest, ThumbnailsThatNameNoPageAreLeftOut) {
    Obj(5)->Erase(SDF::Name("__kzrPrimePg"));
    Obj(6)->Put(SDF::Name("__kzrPrimePg"), new SDF::Name("two"));
    CreateForeleafJson(*m_doc->GetSDFDoc(), m_info, *Obj(7));
    const std::string data = SDF::test::ReadAll(Obj(7)->GetDecodedStream());
    EXPECT_NE(data.find(R"("thumbs":{})"), std::string::npos) << data;
}

TEST_F(ForeleafJsonTest, ThumbnailOfAPageWithoutRecordFails) {
    Obj(6)->Put(SDF::Name("__kzrPrimePg"), new SDF::Number(3));
    try {
        CreateForeleafJson(*m_doc->GetSDFDoc(), m_info, *Obj(7));
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Failed to save viewer optimized PDF. There was a page data mismatch.");
        EXPECT_STREQ(e.GetConditionalExpression(), "pages_object_itr != pages_object_end");
        EXPECT_STREQ(e.GetFunction(), "CreateForeleafJson");
    }
}

}  // namespace
}  // namespace kzr::PDF
