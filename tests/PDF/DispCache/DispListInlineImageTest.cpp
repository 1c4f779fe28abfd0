// Inline images: the record's header from the dictionary, the samples
// decoded through the filters (checked against pdfimages), the content after
// the image, and the dictionaries that are refused before a byte is read.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuilderTestUtil.h"
#include "Common/WarningCapture.h"
#include "PDF/DispCache/DispListRecord.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::builder_testing {
namespace {

// Field order matters here, because the case table and InlineHeaderAt both fill this aggregate by
// position: {5, 2, 8, 3, 30} is width 5, height 2, 8 bits, 3 components, 30 bytes of samples.
struct InlineHeader {
    Int32 width, height, bpc, components, length;
};

// The offsets are relative to the start of the record, so the same reader serves a list that opens
// with the image and one where other records come first. The opcode is not looked at; tests
// compare it with 27 themselves.
InlineHeader InlineHeaderAt(const std::vector<UInt8>& bytes, std::size_t at = 0) {
    return {IntAt(bytes, at + kInlineImageWidth), IntAt(bytes, at + kInlineImageHeight),
            IntAt(bytes, at + kInlineImageBpc), IntAt(bytes, at + kInlineImageComponents),
            IntAt(bytes, at + kInlineImageDataLength)};
}

// The length comes from the record itself, so a caller should first establish that the list holds
// the header and that many bytes after it. Passing the length to the constructor keeps zero bytes
// among the samples, where a C string would stop.
std::string InlineSamples(const std::vector<UInt8>& bytes, std::size_t at = 0) {
    const Int32 length = IntAt(bytes, at + kInlineImageDataLength);
    const auto* data = reinterpret_cast<const char*>(bytes.data() + at + kInlineImageHeaderSize);
    return std::string(data, static_cast<std::size_t>(length));
}

// The header's length does double duty: it is compared with the record's field and also used to
// work out how long the whole list must be.
struct InlineImageCase {
    const char* what;
    std::string content;
    InlineHeader header;
    std::string samples;
    // For example, "0 0 1 1 re f" after an image adds 17 bytes for re and 1 for f, hence 18.
    std::size_t after = 0;  // bytes of records after the image
};

// Each row is padded to a whole byte, so the length is height * ceil(width * components * bits /
// 8). The 10 x 3 mask needs 10 bits a row, rounded up to 2 bytes, and 6 in all. Where /IM and /BPC
// both appear, the later key decides the depth. In the two-filter case the hex digits give 02 41
// 42 43 80, which RunLength reads as a literal run of three bytes and the end marker.
const InlineImageCase kInlineImageCases[] = {
    {"5 x 2 RGB takes 30 bytes: a 78-byte record", "BI /W 5 /H 2 /BPC 8 /CS /RGB ID " + std::string(30, 'x') + " EI",
     {5, 2, 8, 3, 30}, std::string(30, 'x')},
    {"an image mask is one component of one bit", "BI /W 10 /H 3 /IM true ID abcdef EI", {10, 3, 1, 1, 6}, "abcdef"},
    {"a BPC after /IM true overrides the mask's depth", "BI /W 1 /H 1 /IM true /BPC 8 ID a EI", {1, 1, 8, 1, 1}, "a"},
    {"/IM true after a BPC gives the depth 1", "BI /W 8 /H 1 /BPC 8 /IM true ID a EI", {8, 1, 1, 1, 1}, "a"},
    {"without a colour space, three components", "BI /W 2 /H 1 /BPC 8 ID abcdef EI", {2, 1, 8, 3, 6}, "abcdef"},
    {"full key names", "BI /Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceCMYK ID abcd EI",
     {2, 1, 4, 4, 4}, "abcd"},
    {"an indexed space array", "BI /W 3 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID abc EI", {3, 1, 8, 1, 3},
     "abc"},
    {"the data directly followed by EI, then content", "BI /W 2 /H 1 /BPC 8 /CS /G ID abEI 0 0 1 1 re f",
     {2, 1, 8, 1, 2}, "ab", 18},
    {"an ASCIIHex filter", "BI /W 2 /H 1 /BPC 8 /CS /RGB /F /AHx ID 414243 444546> EI q", {2, 1, 8, 3, 6}, "ABCDEF",
     1},
    {"two filters, each over the one before", "BI /W 1 /H 1 /BPC 8 /CS /RGB /F [/AHx /RL] ID 02414243 80> EI",
     {1, 1, 8, 3, 3}, "ABC"},
    {"a width of 0", "BI /W 0 /H 4 /BPC 8 /CS /G ID EI", {0, 4, 8, 1, 0}, ""},
};

TEST(DispListInlineImage, RecordsTheHeaderAndTheDecodedSamples) {
    for (const InlineImageCase& c : kInlineImageCases) {
        PDFDoc doc = OpenBytes(PageFile(c.content));
        TestHost host;
        const std::vector<UInt8> bytes = host.Build(PageObj(doc));
        // This has to be a fatal check: the reads below index into the record and would run past a
        // list that came out too short.
        ASSERT_EQ(bytes.size(), kInlineImageHeaderSize + c.header.length + c.after) << c.what;
        EXPECT_EQ(bytes[0], 27) << c.what;
        const InlineHeader h = InlineHeaderAt(bytes);
        EXPECT_EQ(h.width, c.header.width) << c.what;
        EXPECT_EQ(h.height, c.header.height) << c.what;
        EXPECT_EQ(h.bpc, c.header.bpc) << c.what;
        EXPECT_EQ(h.components, c.header.components) << c.what;
        EXPECT_EQ(h.length, c.header.length) << c.what;
        EXPECT_EQ(InlineSamples(bytes), c.samples) << c.what;
    }
}

// Here a newline instead of a space precedes EI; it must not be counted as a sample, so the size
// stays 48 + 30.
TEST(DispListInlineImage, AFiveByTwoRGBImageIs78Bytes) {
    PDFDoc doc = OpenBytes(PageFile("BI /W 5 /H 2 /BPC 8 /CS /RGB ID " + std::string(30, '\x7f') + "\nEI"));
    TestHost host;
    EXPECT_EQ(host.Build(PageObj(doc)).size(), 78u);
}

// The colour space, decode array and flags; the objects the record names
// are the job's refs, operands kept by the job.
TEST(DispListInlineImage, NamesItsColourSpaceAndDecodeArray) {
    // The profile stream is empty and /N is 4, so one pixel of 8 bits takes the four bytes "abcd"
    // and the record is 48 + 4 = 52 bytes long.
    PDFDoc doc = OpenBytes(PageFile("BI /W 1 /H 1 /BPC 8 /CS /CS0 /D [0 1 0 1 0 1 0 1] /I true /Intent /Saturation "
                                    "ID abcd EI",
                                    "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>",
                                    {{5, "<< /N 4 /Length 0 >>\nstream\n\nendstream"}}));
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(InlineHeaderAt(bytes).components, 4);
    // The record carries the colour space twice: the array that the resources give for the name,
    // and below it the name as the content wrote it.
    SDF::Obj* resolved = RefAt(bytes, kInlineImageResolvedColorSpace);
    ASSERT_TRUE(resolved && resolved->IsArray());
    EXPECT_STREQ(resolved->GetAt(0)->GetName(), "ICCBased");
    SDF::Obj* operand = RefAt(bytes, kInlineImageColorSpaceOperand);
    ASSERT_TRUE(operand && operand->IsName());
    EXPECT_STREQ(operand->GetName(), "CS0");
    SDF::Obj* decode = RefAt(bytes, kInlineImageDecode);
    ASSERT_TRUE(decode && decode->IsArray());
    // A decode array has a minimum and a maximum for each component, so four components give eight
    // numbers.
    EXPECT_EQ(decode->Size(), 8u);
    EXPECT_EQ(bytes[kInlineImageMaskFlag], 0);
    EXPECT_EQ(bytes[kInlineImageInterpolate], 1);
    // Intents share the numbering of the ri operator, where Saturation is also 2.
    EXPECT_EQ(bytes[kInlineImageIntent], 2);
    for (std::size_t at : {kInlineImageResolvedColorSpace, kInlineImageColorSpaceOperand, kInlineImageDecode}) {
        EXPECT_TRUE(host.m_refs.count(RefAt(bytes, at))) << at;
    }
    // Only the name CS0 and the decode array are operands read from the content. The resolved
    // array belongs to the page's resources, so it is registered as a ref but not kept.
    EXPECT_EQ(host.m_kept.size(), 2u);
}

// A device space such as /G is recorded through its operand alone, with no resolved object. Intent
// 4 is the code ri writes for a name it does not know.
TEST(DispListInlineImage, WithoutAnIntentTheCodeIs4AndRefsAreNone) {
    PDFDoc doc = OpenBytes(PageFile("BI /W 1 /H 1 /BPC 8 /CS /G ID a EI"));
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 49u);
    EXPECT_EQ(bytes[kInlineImageIntent], 4);
    EXPECT_EQ(RefAt(bytes, kInlineImageResolvedColorSpace), nullptr);
    EXPECT_EQ(RefAt(bytes, kInlineImageDecode), nullptr);
    EXPECT_NE(RefAt(bytes, kInlineImageColorSpaceOperand), nullptr);
}

// Data that end before the dictionary's length: a warning, and the record
// holds the samples the stream had, as the content reader's element does.
// The builder reads what is there and allocates no more than that.
TEST(DispListInlineImage, ShortDataKeepWhatTheStreamHad) {
    // The dictionary promises 10 * 10 = 100 bytes, but only two samples follow and there is no EI.
    PDFDoc doc = OpenBytes(PageFile("BI /W 10 /H 10 /BPC 8 /CS /G ID ab"));
    TestHost host;
    Common::WarningCapture warnings;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_EQ(bytes.size(), 50u);
    // The field holds the number of bytes present, not the 100 claimed, so a reader that steps
    // over the record by its length lands at its end.
    EXPECT_EQ(InlineHeaderAt(bytes).length, 2);
    EXPECT_EQ(bytes[48], 'a');
    EXPECT_EQ(bytes[49], 'b');
    EXPECT_TRUE(warnings.Contains("Bad Image Data"));
}

// The message is matched as a part of the exception's text, so wording around it may change
// without breaking the test.
struct InlineRefusedCase {
    const char* what;
    const char* content;
    const char* message;
};

// The size cases pass the signed 32-bit limit of 2147483647 in different ways: 100000 * 100000 * 3
// is 30000000000 bytes over many rows, while 2000000000 * 3 * 16 bits is already 12000000000 bytes
// in a single row.
const InlineRefusedCase kInlineRefusedCases[] = {
    {"the last operand is the key W", "BI /H 1 /BPC 8 /W ID x EI", "Invalid inline image dictionary."},
    {"two filters, one decode parameter", "BI /W 1 /H 1 /BPC 8 /F [/AHx /RL] /DP [null] ID x EI",
     "DP doesn't match filters"},
    {"JBIG2 in a filter array", "BI /W 1 /H 1 /BPC 1 /F [/AHx /JBIG2Decode] ID x EI",
     "JBIG2 filter is not allowed for inline images."},
    {"JBIG2 alone", "BI /W 1 /H 1 /BPC 1 /F /JBIG2Decode ID x EI", "JBIG2 filter is not allowed for inline images."},
    {"a colour space the resources lack", "BI /W 1 /H 1 /BPC 8 /CS /Missing ID x EI", "Missing resource"},
    // The claimed size is refused before anything is reserved for it.
    {"a length beyond the record's 32-bit field", "BI /W 100000 /H 100000 /BPC 8 /CS /RGB ID x EI",
     "Inline image is too large"},
    {"a row beyond it", "BI /W 2000000000 /H 1 /BPC 16 /CS /RGB ID x EI", "Inline image is too large"},
};

TEST(DispListInlineImage, RefusesMalformedDictionaries) {
    for (const InlineRefusedCase& c : kInlineRefusedCases) {
        PDFDoc doc = OpenBytes(PageFile(std::string("q ") + c.content));
        TestHost host;
        auto sink = std::make_unique<DispRecordVectorSink>();
        // The pointer is taken before the sink moves into the builder, since the bytes have to be
        // inspected after ParseAll has thrown. It stays usable only while the builder lives, which
        // is why the last check sits inside the loop.
        DispRecordVectorSink* raw = sink.get();
        DispListBuilder builder(PageObj(doc), host, std::move(sink), ContentResources(), DispRecursionSet());
        builder.BeginContent();
        try {
            builder.ParseAll();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        // Code 15 is the q ahead of the image: the record before the error survives, and no part
        // of the refused image reaches the list.
        EXPECT_EQ(raw->GetBytes(), Bytes().Code(15).Get()) << c.what;
    }
}

// An image whose size the dictionary leaves out is dropped and the list
// goes on after its EI; an ID that no BI opened is no image at all.
TEST(DispListInlineImage, ImagesThatCannotBeReadAreLeftOut) {
    // A null warning means that the case checks the list only.
    const struct {
        const char* what;
        const char* content;
        const char* warning;
    } cases[] = {
        {"no width", "BI /H 1 /BPC 8 /CS /G ID \x01\x02 EI", "Inline image is missing W"},
        {"an empty dictionary", "BI ID x EI", "Inline image is missing W"},
        {"no height", "BI /W 1 /BPC 8 ID x EI", "Inline image is missing H"},
        {"no bits per component", "BI /W 1 /H 1 ID x EI", "Inline image is missing BPC"},
        {"ID without BI", "ID", nullptr},
        {"ID after operands without BI", "/W 4 /H 1 ID", nullptr},
    };
    for (const auto& c : cases) {
        PDFDoc doc = OpenBytes(PageFile(std::string("q ") + c.content + " Q"));
        TestHost host;
        Common::WarningCapture warnings;
        // The q and Q around each case show that reading resumes at the right place: neither the
        // image data nor leftover operands may add a record or swallow the Q.
        EXPECT_EQ(host.Build(PageObj(doc)), Bytes().Code(15).Code(16).Get()) << c.what;
        if (c.warning) EXPECT_TRUE(warnings.Contains(c.warning)) << c.what;
    }
}

// pdfimages writes the samples of an RGB image as a PPM: the record's
// samples decoded through RunLength and ASCIIHex must be the same bytes.
TEST(DispListInlineImage, DecodedSamplesMatchPdfimages) {
    KZR_REQUIRE_TOOL("pdfimages");
    std::string raw;
    // Because 37 is odd, the 36 values are all different modulo 256, so a lost, repeated or
    // swapped sample cannot go unnoticed.
    for (int i = 0; i < 4 * 3 * 3; ++i) raw += static_cast<char>((i * 37 + 11) & 0xff);
    // RunLength: one literal run of the 36 bytes, then the end.
    std::string run = std::string(1, static_cast<char>(35)) + raw + std::string(1, '\x80');
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    // The loop variable is unsigned because a byte such as 0x80 could be negative as a plain char
    // and would then index before the start of the digit table. The run's first byte, 35, becomes
    // "23".
    for (unsigned char ch : run) {
        hex += kHex[ch >> 4];
        hex += kHex[ch & 15];
    }
    // Filters are undone in the order listed, so the samples were encoded the other way round:
    // RunLength first, then hex. The '>' closes the hex data.
    const std::string content = "q 40 0 0 30 10 10 cm BI /W 4 /H 3 /BPC 8 /CS /RGB /F [/AHx /RL] ID " + hex +
                                "> EI Q";
    const std::string file = PageFile(content);
    support::ScratchDir dir("kzr-displist");
    const std::string path = dir.Write("inline.pdf", file);
    const support::CommandResult r =
        support::RunCommand({"pdfimages", path, dir.File("img")}, support::ErrorOutput::e_discard);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string ppm = support::ReadFile(dir.File("img-000.ppm"));
    const std::string ppm_header = "P6\n4 3\n255\n";
    // The header is checked before it is cut off, so that what remains is known to be samples for
    // a 4 x 3 image of 8-bit values.
    ASSERT_EQ(ppm.substr(0, ppm_header.size()), ppm_header);

    PDFDoc doc = OpenBytes(file);
    TestHost host;
    const std::vector<UInt8> bytes = host.Build(PageObj(doc));
    ASSERT_GT(bytes.size(), 1u + 49);
    // The image starts at offset 50, after 1 byte for q and 49 for cm, which is a code and six
    // doubles.
    ASSERT_EQ(bytes[50], 27);
    EXPECT_EQ(InlineSamples(bytes, 50), ppm.substr(ppm_header.size()));
    // Comparing with the source bytes as well ties both decoders to the intended input, not merely
    // to each other.
    EXPECT_EQ(InlineSamples(bytes, 50), raw);
}

}  // namespace
}  // namespace kzr::PDF::builder_testing
