// Inline images: the dictionary's keys, the bytes the data take, where the
// reader finds EI, samples that look like tokens (also in a Type 3 glyph),
// and data that lie about their length or cannot be decoded: the content
// after the image still reads.
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/FilterReader.h"
#include "ReaderTestUtil.h"
#include "Type3BitmapGlyph.h"

namespace kzr::PDF::testing {
namespace {

struct ImageCase {
    const char* what;
    std::string content;
    const char* kinds;
    int bytes;  // of the inline image; -1 when there is none
    const char* warning;  // expected among the warnings, or null
    // Only samples read straight from the content are known to end where
    // EI follows; decoders are drained, and EI may then be searched for.
    bool decoded = false;
};

const ImageCase kImageCases[] = {
    {"gray samples and a blank before EI", "BI /W 10 /H 2 /BPC 8 /CS /G ID " + std::string(20, 'x') + " EI",
     "inline", 20, nullptr},
    {"the data directly followed by EI", "BI /W 10 /H 2 /BPC 8 /CS /G ID " + std::string(20, 'x') + "EI",
     "inline", 20, nullptr},
    {"full key names", "BI /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB ID 123456789012 EI",
     "inline", 12, nullptr},
    {"an image mask reads whole bytes per row", "BI /W 9 /H 2 /IM true ID abcd EI", "inline", 4, nullptr},
    {"a mask's depth is 1 whatever BPC says", "BI /W 8 /H 1 /IM true /BPC 8 ID a EI", "inline", 1, nullptr},
    {"EI inside the data", "BI /W 4 /H 1 /BPC 8 /CS /G ID xEIx EI 0 0 1 1 re f", "inline path:f", 4, nullptr},
    {"data longer than the dictionary says",
     "BI /W 2 /H 1 /BPC 8 /CS /G ID abcdefgh EI 0 0 1 1 re f", "inline path:f", 2, "Bad IImage"},
    {"an unknown resource colour space", "BI /W 1 /H 1 /BPC 8 /CS /Missing ID abc EI", "inline", 3,
     "Unable to find color space Missing"},
    {"an ASCIIHex filter", "BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 4142> EI 0 0 1 1 re f", "inline path:f", 2,
     nullptr, true},
    {"a filter that cannot be built", "BI /W 2 /H 1 /BPC 8 /CS /G /F /NoSuchDecode ID \x01\x02 EI 0 0 1 1 re f",
     "path:f", -1, "Bad IImage"},
    {"an image too large for its data", "BI /W 100 /H 100 /BPC 8 /CS /G ID ab EI", "inline", 5, nullptr},
    // Samples are bytes, never tokens: these begin like a string, a hex
    // string and a stray parenthesis would.
    {"samples that begin with a parenthesis", "BI /W 4 /H 1 /BPC 8 /CS /G ID ()(( EI 0 0 1 1 re f",
     "inline path:f", 4, nullptr},
    {"samples that begin with '<'", "BI /W 4 /H 1 /BPC 8 /CS /G ID <<q> EI 0 0 1 1 re f", "inline path:f", 4,
     nullptr},
    {"a mask whose rows begin with ')'", "BI /W 16 /H 2 /IM true /D [1 0] ID )\xff)( EI 0 0 1 1 re f",
     "inline path:f", 4, nullptr},
    // An image whose size the dictionary leaves out cannot be read: it goes,
    // and the content after its EI reads.
    {"no width", "BI /H 1 /BPC 8 /CS /G ID \x01\x02 EI 0 0 1 1 re f", "path:f", -1, "Inline image is missing W"},
    {"an empty dictionary", "BI ID x EI 0 0 1 1 re f", "path:f", -1, "Inline image is missing W"},
    {"no height", "BI /W 1 /BPC 8 ID x EI 0 0 1 1 re f", "path:f", -1, "Inline image is missing H"},
    {"no bits per component", "BI /W 1 /H 1 ID x EI 0 0 1 1 re f", "path:f", -1, "Inline image is missing BPC"},
    // ID opens image data only after BI: a stray one is passed over.
    {"ID without BI", "ID 0 0 1 1 re f", "path:f", -1, "ID without BI"},
    {"ID after operands without BI", "/W 4 /H 1 ID 0 0 1 1 re f", "path:f", -1, "ID without BI"},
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
    if (c.warning) {
        EXPECT_TRUE(warnings.Contains(c.warning)) << c.what;
    } else if (!c.decoded) {
        // EI came right after the samples, with no search for it.
        EXPECT_FALSE(warnings.Contains("Bad IImage")) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InlineImageTest, ::testing::ValuesIn(kImageCases));

// The glyph's samples are read as its image, and the page's content after
// the text goes on.
TEST(InlineImageTest, AType3GlyphDrawsItsInlineMask) {
    const std::string samples = BitmapGlyphSamples();
    Common::WarningCapture warnings;
    PDFDoc doc = OpenFile(ReaderFile("BT /T3 20 Tf 10 10 Td (a) Tj ET 0 0 1 1 re f", "<< /Font << /T3 5 0 R >> >>",
                                     {{5, BitmapType3Font(6)}, {6, StreamBody(BitmapGlyphProcedure(samples))}}));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    std::string kinds;
    std::string glyph;
    while (Element* e = reader.Next()) {
        kinds += std::string(kinds.empty() ? "" : " ") + KindName(e->GetType());
        if (e->GetType() != Element::e_text) continue;
        reader.Type3FontBegin(Type3GlyphRecord{'a', 0, 0}, nullptr);
        while (Element* g = reader.Next()) {
            glyph += std::string(glyph.empty() ? "" : " ") + KindName(g->GetType());
            if (g->GetType() != Element::e_inline_image) continue;
            EXPECT_TRUE(g->IsImageMask());
            EXPECT_EQ(g->GetImageWidth(), kBitmapGlyphSize);
            EXPECT_EQ(g->GetImageHeight(), kBitmapGlyphSize);
            Filters::FilterPtr data = g->GetImageData();
            Filters::FilterReader in(data.get());
            std::string read;
            for (int c; (c = in.Get()) >= 0;) read.push_back(static_cast<char>(c));
            EXPECT_EQ(read, samples);
        }
        reader.End();
    }
    EXPECT_EQ(glyph, "q inline Q");
    EXPECT_EQ(kinds, "BT Td text ET path");
    EXPECT_FALSE(warnings.Contains("Bad IImage"));
}

TEST(InlineImageErrorTest, RefusedDictionariesEndTheContent) {
    struct Case {
        const char* content;
        const char* message;
    } const cases[] = {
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
