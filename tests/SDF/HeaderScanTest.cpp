// The header search shared by the opening scan and the rebuild's stricter
// SkipHeader.
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/HeaderScan.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

// One search: the bytes, the longest header accepted, and the result. The start and the header
// text are compared only for rows where found is true.
struct FindCase {
    const char* what;
    std::string bytes;
    UInt32 max_length;
    bool found;
    UInt32 start;
    const char* header;
};

HeaderMatch Find(const std::string& bytes, UInt32 max_length) {
    return FindHeader(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<UInt32>(bytes.size()),
                      max_length);
}

// In "%PDF%PDF-1.3" the first candidate fails at index 4, and that same byte must be tried as a
// new start, hence 4. A header needs a byte after its last digit, so "%PDF-1.7" at the very end is
// not found: more digits could follow. The limit counts the whole header: 4 bytes, 12 letters X
// and "-1.7" make exactly 20.
TEST(HeaderScanTest, FindHeaderCases) {
    const FindCase cases[] = {
        {"plain", "%PDF-1.7\n%\xE2\xE3", 30, true, 0, "%PDF-1.7"},
        {"junk in front", "abcd%PDF-1.4\r", 30, true, 4, "%PDF-1.4"},
        {"any letters and long numbers", "%FDF-12.345 ", 30, true, 0, "%FDF-12.345"},
        {"a failed candidate's '%' starts the next", "%PDF%PDF-1.3\n", 30, true, 4, "%PDF-1.3"},
        {"'%%' before the header", "%%PDF-1.5\n", 30, true, 1, "%PDF-1.5"},
        {"missing minor digits", "%PDF-1. %PDF-1.6\n", 30, true, 8, "%PDF-1.6"},
        {"no letters", "%-1.2\n", 30, false, 0, ""},
        {"digits run into the end", "%PDF-1.7", 30, false, 0, ""},
        {"nothing but a '%'", "%", 30, false, 0, ""},
        {"empty", "", 30, false, 0, ""},
        {"longer than the limit ends the search", "%PDFXXXXXXXXXXXXXXXXXX-1.7 %PDF-1.7\n", 20, false, 0, ""},
        {"exactly the limit", "%PDFXXXXXXXXXXXX-1.7\n", 20, true, 0, "%PDFXXXXXXXXXXXX-1.7"},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.what);
        const HeaderMatch m = Find(c.bytes, c.max_length);
        EXPECT_EQ(m.found, c.found);
        if (m.found) {
            EXPECT_EQ(m.start, c.start);
            // The length covers the header up to its last digit, without the byte that ended it.
            EXPECT_EQ(c.bytes.substr(m.start, m.length), c.header);
        }
    }
}

// The rebuild reads from where its reader stands and continues after the
// header's last digit.
TEST(HeaderScanTest, SkipHeaderStoresTheHeaderAndPositionsAfterIt) {
    const std::string bytes = "xx%PDF-1.6\n1 0 obj";
    SDFDoc doc;
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Filters::FilterReader reader(&input);
    // Skips one of the two leading letters, so the search starts inside the junk and not at the
    // first byte.
    reader.Seek(1);
    SkipHeader(reader, *doc.GetImpl());
    EXPECT_EQ(doc.GetImpl()->m_source.m_header, "%PDF-1.6");
    // The header begins at byte 2 and is 8 long, so the reader stands at 10. That counts from the
    // start of the input, not from where the search began.
    EXPECT_EQ(reader.Tell(), 10);
    // The byte that ended the digits is left for the caller to read.
    EXPECT_EQ(reader.Get(), '\n');
}

TEST(HeaderScanTest, SkipHeaderFailures) {
    // The header starts at byte 4090, so just its first six bytes, "%PDF-1", lie within the 4,096
    // read.
    const std::string too_far = std::string(4090, ' ') + "%PDF-1.7\n";
    const std::string cases[] = {
        "no header at all",
        "%PDF-1.7",  // cut off by the end of the bytes
        "%PDF-1.77777777777777777\n",  // 25 bytes
        too_far,     // beyond the 4,096 bytes read
    };
    for (const std::string& bytes : cases) {
        SDFDoc doc;
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        Filters::FilterReader reader(&input);
        try {
            SkipHeader(reader, *doc.GetImpl());
            // Without this a call that returns normally would pass unnoticed. The text is cut to
            // 40 bytes because one case holds thousands of spaces.
            ADD_FAILURE() << "no failure for " << bytes.substr(0, 40);
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "PDF header not found. The file is not a valid PDF document.");
        }
    }
}

}  // namespace
}  // namespace kzr::SDF
