// Inline images: the dictionary's keys, the bytes the data take, where the
// reader finds EI, and data that lie about their length or cannot be
// decoded: the content after the image still reads.
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "ReaderTestUtil.h"

namespace kzr::PDF::testing {
namespace {

struct ImageCase {
    const char* what;
    std::string content;
    const char* kinds;
    int bytes;  // of the inline image; -1 when there is none
    const char* warning;  // expected among the warnings, or null
};

const ImageCase kImageCases[] = {
    {"gray samples and a blank before EI", "BI /W 10 /H 2 /BPC 8 /CS /G ID " + std::string(20, 'x') + " EI",
     "inline", 20, nullptr},
    {"the data directly followed by EI", "BI /W 10 /H 2 /BPC 8 /CS /G ID " + std::string(20, 'x') + "EI",
     "inline", 20, nullptr},
    {"full key names", "BI /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB ID 123456789012 EI",
     "inline", 12, nullptr},
    {"an image mask reads whole bytes per row", "BI /W 9 /H 2 /IM true ID abcd EI", "inline", 4, nullptr},
    {"EI inside the data", "BI /W 4 /H 1 /BPC 8 /CS /G ID xEIx EI 0 0 1 1 re f", "inline path:f", 4, nullptr},
    {"data longer than the dictionary says",
     "BI /W 2 /H 1 /BPC 8 /CS /G ID abcdefgh EI 0 0 1 1 re f", "inline path:f", 2, "Bad IImage"},
    {"an unknown resource colour space", "BI /W 1 /H 1 /BPC 8 /CS /Missing ID abc EI", "inline", 3,
     "Unable to find color space Missing"},
    {"an ASCIIHex filter", "BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 4142> EI 0 0 1 1 re f", "inline path:f", 2,
     nullptr},
    {"a filter that cannot be built", "BI /W 2 /H 1 /BPC 8 /CS /G /F /NoSuchDecode ID \x01\x02 EI 0 0 1 1 re f",
     "path:f", -1, "Bad IImage"},
    {"an image too large for its data", "BI /W 100 /H 100 /BPC 8 /CS /G ID ab EI", "inline", 5, nullptr},
};

class InlineImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(InlineImageTest, ReadsTheImageAndWhatFollows) {
    const ImageCase& c = GetParam();
    Common::WarningCapture warnings;
    PDFDoc doc = OpenFile(ReaderFile(c.content));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    std::string kinds;
    int bytes = -1;
    while (Element* e = reader.Next()) {
        if (!kinds.empty()) kinds += ' ';
        kinds += KindName(e->GetType());
        if (e->GetType() == Element::e_path) kinds += ":f";
        if (e->GetType() == Element::e_inline_image) bytes = e->GetImageDataSize();
    }
    EXPECT_EQ(kinds, c.kinds) << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
    if (c.warning) EXPECT_TRUE(warnings.Contains(c.warning)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, InlineImageTest, ::testing::ValuesIn(kImageCases));

TEST(InlineImageErrorTest, RefusedDictionariesEndTheContent) {
    struct Case {
        const char* content;
        const char* message;
    } const cases[] = {
        {"BI ID x EI", "Inline image is missing W"},
        {"BI /W 1 /BPC 8 ID x EI", "Inline image is missing H"},
        {"BI /W 1 /H 1 ID x EI", "Inline image is missing BPC"},
        {"BI /W 1 /H 1 /BPC ID x EI", "Invalid inline image dictionary."},
        {"BI /W 1 /H 1 /BPC 8 /F [/AHx /A85] /DP [null] ID x EI", "DP doesn't match filters"},
        {"BI /W 1 /H 1 /BPC 8 /F /JBIG2Decode ID x EI", "JBIG2 filter is not allowed for inline images."},
        {"BI /W 1 /H 1 /BPC 8 /F [/AHx /JBIG2Decode] ID x EI", "JBIG2 filter is not allowed for inline images."},
    };
    for (const Case& c : cases) {
        PDFDoc doc = OpenFile(ReaderFile(c.content));
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        try {
            while (reader.Next()) {
            }
            ADD_FAILURE() << "no error: " << c.content;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), c.message) << c.content;
        }
    }
}

}  // namespace
}  // namespace kzr::PDF::testing
