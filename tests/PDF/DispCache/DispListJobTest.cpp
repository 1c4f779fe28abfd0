// The builder inside a real job: the Disp's thread parses the page through
// the record writer, and what a reader reads from the views is what the
// builder wrote in memory, nested lists in views of their own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuilderTestUtil.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"

namespace kzr::PDF::builder_testing {
namespace {

// Every byte of a view, read as a reader does: range by range, each range
// segment by segment.
std::vector<UInt8> ReadJobView(DispView& view, const void* reader) {
    std::vector<UInt8> out;
    DispReadPosition pos;
    for (;;) {
        UInt64 begin = 0;
        UInt64 end = 0;
        if (view.Next(pos, begin, end, nullptr) != DispReadStatus::kRange) break;
        ContentCacheFile& file = view.GetDisp()->GetContentFile();
        while (begin < end) {
            const UInt8* p = nullptr;
            const UInt8* segment_end = nullptr;
            auto mapping = file.MapForReader(begin, p, segment_end);
            if (!mapping || !p) return out;
            const UInt64 n = std::min<UInt64>(end - begin, static_cast<UInt64>(segment_end - p));
            out.insert(out.end(), p, p + n);
            begin += n;
        }
    }
    (void)reader;
    return out;
}

TEST(DispListJob, TheJobWritesWhatTheBuilderWrites) {
    std::string content = "q 1 0 0 1 5 5 cm /A Do ";
    // Enough operators to publish on the way and fill more than one chunk.
    for (int i = 0; i < 20000; ++i) content += "1 2 3 4 re f ";
    content += "/A Do Q";
    PDFDoc doc = OpenBytes(PageFile(content, "<< /XObject << /A 5 0 R >> >>", {{5, Form("0 0 1 1 re S")}}));
    SDF::Obj* page = PageObj(doc);
    SDF::Obj* form = ObjOf(doc, 5);

    TestHost host;
    const std::vector<UInt8> expected_page = host.Build(page);
    const std::vector<UInt8> expected_form = host.m_lists[form];
    ASSERT_GT(expected_page.size(), 262144u);

    DispCache cache(DispCache::kDefaultDiskLimit, false, "");
    cache.SetParseFactory(MakeDispListBuilderParse);
    const int reader = 0;
    DispView* view = cache.GetView(page, &reader);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ReadJobView(*view, &reader), expected_page);
    EXPECT_TRUE(view->IsComplete());
    DispView* form_view = cache.FindDispView(form, page);
    ASSERT_NE(form_view, nullptr);
    EXPECT_EQ(ReadJobView(*form_view, &reader), expected_form);
    // Every ref the lists name is one the job vouches for.
    Disp* disp = view->GetDisp();
    EXPECT_TRUE(disp->IsKnownRef(form));
    EXPECT_FALSE(disp->IsKnownRef(page));
    cache.ReleaseReader(&reader, view);
}

// An inline image whose data cannot be decoded ends the list without an
// error; the records before it stay readable.
TEST(DispListJob, AnImageThatCannotBeDecodedEndsTheList) {
    PDFDoc doc = OpenBytes(PageFile("q BI /W 2 /H 1 /BPC 8 /CS /G /F /NoSuchDecode ID \x01\x02 EI Q"));
    SDF::Obj* page = PageObj(doc);
    DispCache cache(DispCache::kDefaultDiskLimit, false, "");
    cache.SetParseFactory(MakeDispListBuilderParse);
    const int reader = 0;
    DispView* view = cache.GetView(page, &reader);
    EXPECT_EQ(ReadJobView(*view, &reader), Bytes().Code(15).Get());
    EXPECT_TRUE(view->IsComplete());
    EXPECT_FALSE(view->IsFailed());
    cache.ReleaseReader(&reader, view);
}

}  // namespace
}  // namespace kzr::PDF::builder_testing
