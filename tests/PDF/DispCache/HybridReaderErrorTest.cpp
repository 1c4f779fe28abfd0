// Damaged content read through the hybrid reader from its display list: the
// list stops where the damage is and the content stream goes on from there,
// so the caller gets the content reader's elements and, where it stops, the
// same error with the same message at the same element.
#include "PDF/DispCache/HybridReader.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/DispCache/ElementWalk.h"
#include "PDF/PDFDoc.h"

namespace kzr::PDF::testing {
namespace hybrid_reader_error_test {

// The walk of a page, its failure (if any) as a last record of kind -1.
std::vector<ElementRecord> WalkPage(IPDFElementReader& reader, const Page& page) {
    ElementWalk walk(reader);
    try {
        reader.Begin(page, nullptr);
        walk.Level(0);
        reader.End();
    } catch (const Common::Exception& e) {
        std::vector<ElementRecord> records = walk.Records();
        ElementRecord failure;
        failure.kind = -1;
        failure.bytes = e.GetMessage();
        records.push_back(failure);
        return records;
    }
    return walk.Records();
}

std::string Describe(const std::vector<ElementRecord>& records) {
    std::string out;
    for (const ElementRecord& r : records) {
        out += r.kind == -1 ? "error \"" + r.bytes + "\"" : std::to_string(r.kind);
        out += ' ';
    }
    return out;
}

constexpr const char* kPrefix = "0 0 10 10 re f q 1 0 0 1 5 5 cm 0 0 m 5 5 l S Q ";

TEST(HybridReaderErrorTest, TheListGivesTheContentReadersErrorAtTheSameElement) {
    const std::string image =
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
        "/Length 1 >>\nstream\n\x80\nendstream";
    const struct {
        const char* what;
        std::string content;
        // The content reader's last message; null: it reads to the end.
        const char* error;
    } cases[] = {
        {"an array the data ends in", std::string(kPrefix) + "[ /oops", "Illegal content stream end"},
        {"a dictionary the data ends in", std::string(kPrefix) + "<< /oops", "Illegal content stream end"},
        {"a bad hex string", std::string(kPrefix) + "<0g> Tj 1 1 2 2 re f", "Bad String"},
        {"a string the data ends in", std::string(kPrefix) + "(unclosed", "Corrupt string"},
        {"an image inside an unclosed array", std::string(kPrefix) + "/Im1 Do [ 'j 1 0 0 1 0 0 cm /Im1 Do [ 'j",
         "Illegal content stream end"},
        // The image completed inside the array closes it, and is lost.
        {"an image inside an array", std::string(kPrefix) + "[ /Im1 Do 5 5 2 2 re f", nullptr},
        // A painted path closes the array: the rest reads on.
        {"paths inside an unclosed array", std::string(kPrefix) + "[ 0 0 1 1 re f 5 5 2 2 re f", nullptr},
        {"an image ending an array", std::string(kPrefix) + "/Im1 Do [ 'j 1 0 0 1 0 0 cm /Im1 Do 5 5 2 2 re f",
         nullptr},
        {"an error inside a form", std::string(kPrefix) + "/Fm1 Do 1 1 2 2 re f", "Illegal content stream end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<unsigned, std::string> extra;
        extra[5] = image;
        extra[6] = StreamBody("0 0 1 1 re f [ 1 2", "/Type /XObject /Subtype /Form /BBox [0 0 100 100]");
        PDFDoc doc = OpenFile(ReaderFile(c.content, "<< /XObject << /Im1 5 0 R /Fm1 6 0 R >> >>", extra));
        const Page page = doc.GetPageIterator().Current();
        ElementReaderImpl plain;
        const std::vector<ElementRecord> want = WalkPage(plain, page);
        ASSERT_FALSE(want.empty());
        if (c.error) {
            ASSERT_EQ(want.back().kind, -1) << Describe(want);
            EXPECT_EQ(want.back().bytes, c.error);
        } else {
            ASSERT_NE(want.back().kind, -1) << Describe(want);
        }

        HybridReader hybrid;
        const std::vector<ElementRecord> got = WalkPage(hybrid, page);
        ASSERT_EQ(got.size(), want.size()) << "content: " << Describe(want) << "\nlist: " << Describe(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(CompareRecords(got[i], want[i], 1e-9), "") << "element " << i;
            EXPECT_EQ(got[i].kind, want[i].kind) << "element " << i;
            EXPECT_EQ(got[i].bytes, want[i].bytes) << "element " << i;
        }
        // The list was read up to the damage, the rest from the content.
        EXPECT_EQ(hybrid.GetFallbackCount(), 1u);
    }
}

TEST(HybridReaderErrorTest, OperatorsNamingMissingResourcesAreSkippedAsTheContentReaderSkipsThem) {
    const std::string content = std::string(kPrefix) +
                                "/Nope Do 1 1 2 2 re f /Nope sh 2 2 3 3 re f /Pattern cs /Nope scn 3 3 4 4 re f "
                                "/Pattern CS /Nope SCN 4 4 5 5 re S";
    PDFDoc doc = OpenFile(ReaderFile(content));
    const Page page = doc.GetPageIterator().Current();
    ElementReaderImpl plain;
    const std::vector<ElementRecord> want = WalkPage(plain, page);
    ASSERT_EQ(want.size(), 8u) << Describe(want);
    HybridReader hybrid;
    const std::vector<ElementRecord> got = WalkPage(hybrid, page);
    ASSERT_EQ(got.size(), want.size()) << "content: " << Describe(want) << "\nlist: " << Describe(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(CompareRecords(got[i], want[i], 1e-9), "") << "element " << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << "element " << i;
    }
    EXPECT_EQ(hybrid.GetFallbackCount(), 0u);
}

}  // namespace hybrid_reader_error_test
}  // namespace kzr::PDF::testing
