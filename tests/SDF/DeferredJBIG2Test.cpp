/*
 * Queues bi-level images on a document, runs the deferred JBIG2 encoding and checks what then
 * stands under the same object numbers. Two tests call the encoding directly; the last one lets a
 * save trigger it. The sample images are drawn here, stored as plain rows, and compared with what
 * the external jbig2dec program reads back from the encoded stream and its shared globals. Since
 * encoding changes the document's entries, the tests keep object numbers and look the images up
 * again afterwards.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/WarningCapture.h"
#include "Filters/FilterReader.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

// Reads byte by byte until Get answers a negative value. The parameter keeps hold of the filter
// while the reader works on its bare pointer.
std::string ReadAllOf(Filters::FilterPtr f) {
    std::string out;
    Filters::FilterReader reader(f.get());
    for (int c; (c = reader.Get()) >= 0;) out += static_cast<char>(c);
    return out;
}

// A bi-level image of w x h, rows packed, 0 = black: a row of identical
// squares (one symbol, so drawn exactly) and a bar as wide as the image
// allows (a symbol of its own per width), so that a mix-up shows.
std::string ImageRows(UInt32 w, UInt32 h, unsigned salt) {
    // Rounds up to whole bytes: a width of 10 takes 2 bytes, with 6 pad bits that stay 1.
    const UInt32 row = (w + 7) / 8;
    std::string bytes(row * h, '\xFF');
    auto black = [&](UInt32 x, UInt32 y) {
        // The leftmost pixel is the high bit: x = 10 clears 0x20 in the row's second byte. Points
        // outside the image are dropped, so the loops below need no height check.
        if (x < w && y < h) bytes[y * row + x / 8] &= static_cast<char>(~(0x80 >> (x % 8)));
    };
    // An odd salt starts the squares one column further right. With w = 10 and salt 0 they begin
    // at columns 1 and 7, the last one ending at column 9.
    for (UInt32 sx = 1 + salt % 2; sx + 3 <= w; sx += 6)
        for (UInt32 y = 1; y < 4; ++y)
            for (UInt32 x = sx; x < sx + 3; ++x) black(x, y);
    // The bar leaves one white column on either side, so it is w - 2 pixels wide: 8 for a width of
    // 10.
    for (UInt32 y = 6; y < 8; ++y)
        for (UInt32 x = 1; x + 1 < w; ++x) black(x, y);
    return bytes;
}

// No /Filter is set: the rows are the stream's data as they stand, and a /Filter found later must
// come from the encoding.
Indirect* AddImage(SDFDoc& doc, UInt32 w, UInt32 h, const std::string& rows) {
    Indirect* image = CreateIndirectStream(doc, StringRef(rows));
    PutName(*image, "Type", "XObject");
    PutName(*image, "Subtype", "Image");
    PutNumberByName(*image, "Width", w);
    PutNumberByName(*image, "Height", h);
    PutNumberByName(*image, "BitsPerComponent", 1);
    return image;
}

// Counting starts at 1 because entry 0 of a PDF cross-reference table is the head of the free
// list, not an object.
UInt32 FreeEntries(SDFDocImpl& impl) {
    UInt32 n = 0;
    for (UInt32 i = 1; i < impl.m_xref.size(); ++i) n += impl.GetObj(i)->GetEntryType() == Indirect::e_free;
    return n;
}

// jbig2dec's reading of the stream and its globals, as the image's own
// samples (PBM's 1 = black back to 0 = black), packed like the image.
std::string DecodeWithJbig2dec(Obj& stream, UInt32 w, UInt32 h) {
    Obj* globals = stream.FindObj(Name("DecodeParms"))->FindObj(Name("JBIG2Globals"));
    support::ScratchDir dir("kzr-jbig2");
    // With -e the input is an embedded stream without a JBIG2 file header, as PDF stores it. The
    // globals come before the page because the page's segments refer to them.
    const support::CommandResult r = support::RunCommand(
        {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", dir.File("out.pbm"),
         dir.Write("globals", ReadAllOf(globals->GetRawStream(false))),
         dir.Write("page", ReadAllOf(stream.GetRawStream(false)))});
    // Failures come back as text in place of the rows, so the caller's comparison fails and prints
    // the reason.
    if (!r.ran || r.status != 0) return "jbig2dec failed: " + r.output;
    std::string pbm = support::ReadFile(dir.File("out.pbm"));
    const std::string header = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    if (pbm.compare(0, header.size(), header) != 0) return "unexpected header";
    std::string rows = pbm.substr(header.size());
    for (char& c : rows) c = static_cast<char>(~c);
    // The pad bits past the width were white in the image: 1 after inverting.
    const UInt32 row = (w + 7) / 8;
    // For w = 10 this sets the low six bits (0x3F) of each row's last byte, as ImageRows leaves
    // them. A width of 24 has no pad bits.
    if (w % 8)
        for (UInt32 y = 0; y < h; ++y) rows[y * row + row - 1] |= static_cast<char>(0xFF >> (w % 8));
    return rows;
}

TEST(DeferredJBIG2, BatchesShareADictionaryAndDecodeToTheImages) {
    if (!support::HaveTool("jbig2dec")) KZR_SKIP_MISSING("jbig2dec (nothing else independent decodes our JBIG2)");
    struct BatchCase {
        Int32 batch;
        std::size_t dictionaries;
    };
    // Five images in batches of 2 make groups of 2, 2 and 1, so three dictionaries. Zero or a
    // negative size gives each image its own, and 9 takes all five together.
    for (const BatchCase c : {BatchCase{2, 3}, BatchCase{0, 5}, BatchCase{-3, 5}, BatchCase{9, 1}}) {
        SCOPED_TRACE(c.batch);
        SDFDoc doc;
        SDFDocImpl& impl = *doc.GetImpl();
        std::vector<UInt32> numbers;
        std::vector<std::string> rows;
        for (unsigned i = 0; i < 5; ++i) {
            const UInt32 w = 10 + 7 * i, h = 9 + i;  // width 10: 2 bytes into a 4-byte padded row
            rows.push_back(ImageRows(w, h, i));
            Indirect* image = AddImage(doc, w, h, rows.back());
            numbers.push_back(image->GetObjNum());
            impl.QueueJBIG2Image(image, 0.85, c.batch);
        }
        // Taken once the images are in, so the growth measured below is the encoding's alone.
        const UInt32 entries_before = impl.m_xref.size();
        impl.CompressPendingJBIG2();
        EXPECT_TRUE(impl.m_jbig2_images.empty());
        std::set<UInt32> dictionaries;
        for (unsigned i = 0; i < 5; ++i) {
            Indirect* image = impl.GetObj(numbers[i]);
            ASSERT_TRUE(image->IsStream());
            EXPECT_STREQ(image->FindObj(Name("Filter"))->GetName(), "JBIG2Decode");
            EXPECT_STREQ(image->FindObj(Name("Subtype"))->GetName(), "Image");  // the entries carried over
            Obj* globals = image->FindObj(Name("DecodeParms"))->FindObj(Name("JBIG2Globals"));
            // Images of one batch name the same globals object, so the set's size is the number of
            // dictionaries.
            dictionaries.insert(globals->GetObjNum());
            const UInt32 w = 10 + 7 * i, h = 9 + i;
            EXPECT_EQ(DecodeWithJbig2dec(*image, w, h), rows[i]);
        }
        EXPECT_EQ(dictionaries.size(), c.dictionaries);
        // The dictionaries are the only new objects: every temporary stream
        // was freed (its number reused by the next one or left free).
        EXPECT_EQ(impl.m_xref.size() - entries_before, c.dictionaries + FreeEntries(impl));
    }
}

TEST(DeferredJBIG2, TheSmallerOfTwoEncodingsStays) {
    for (const bool second_is_smaller : {true, false}) {
        SCOPED_TRACE(second_is_smaller);
        SDFDoc doc;
        SDFDocImpl& impl = *doc.GetImpl();
        Indirect* image = AddImage(doc, 64, 16, ImageRows(64, 16, 1));
        // The raw image is 64 x 16 bits, or 128 bytes; 4 and 5000 bytes lie clearly on either side
        // of its encoded size. The contents are not real fax data, as the test looks at which
        // /Filter survives.
        const std::string other_bytes = second_is_smaller ? "tiny" : std::string(5000, 'x');
        Indirect* other = CreateIndirectStream(doc, StringRef(other_bytes));
        PutName(*other, "Filter", "CCITTFaxDecode");
        const UInt32 n = image->GetObjNum(), k = other->GetObjNum();
        impl.QueueJBIG2Image(image, 0.85, 1);
        // Links the image's number to that of its rival encoding. Whichever wins must end up under
        // n, and k is freed in both cases.
        impl.m_jbig2_links[n] = k;
        impl.CompressPendingJBIG2();
        EXPECT_TRUE(impl.m_jbig2_links.empty());
        EXPECT_EQ(impl.GetObj(k)->GetEntryType(), Indirect::e_free);
        EXPECT_STREQ(impl.GetObj(n)->FindObj(Name("Filter"))->GetName(),
                     second_is_smaller ? "CCITTFaxDecode" : "JBIG2Decode");
    }
}

TEST(DeferredJBIG2, ASaveEncodesTheQueueAndOddImagesStayAsTheyAre) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    // Data for 3 of 8 rows: the rest is taken as white, with a warning.
    Indirect* short_image = AddImage(doc, 16, 8, ImageRows(16, 8, 2).substr(0, 6));
    // Without a /Width the rows can't be interpreted, so this image must come through the save
    // with no /Filter. It shares a batch with the short one, which must still be encoded.
    Indirect* no_width = AddImage(doc, 16, 8, ImageRows(16, 8, 3));
    no_width->Erase(Name("Width"));
    impl.QueueJBIG2Image(short_image, 0.3, 4);
    impl.QueueJBIG2Image(no_width, 0.3, 4);
    Common::WarningCapture warnings;
    const UInt8* data = nullptr;
    UInt64 size = 0;
    // The document has no catalog, hence the flag that lets the save go ahead without one.
    doc.Save(data, size, SDFDoc::e_allow_missing_catalog | SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
    EXPECT_TRUE(impl.m_jbig2_images.empty());
    EXPECT_STREQ(impl.GetObj(short_image->GetObjNum())->FindObj(Name("Filter"))->GetName(), "JBIG2Decode");
    EXPECT_EQ(impl.GetObj(no_width->GetObjNum())->FindObj(Name("Filter")), nullptr);
    EXPECT_TRUE(warnings.Contains("rest is taken as white"));
    EXPECT_TRUE(warnings.Contains("left as it is"));
    // Checked this late so that the expectations above run even where the tool is not installed.
    if (!support::HaveTool("jbig2dec")) KZR_SKIP_MISSING("jbig2dec");
    // 16 x 8 pixels are 16 bytes: the 6 given ones and 10 white ones for the five absent rows.
    const std::string expected = ImageRows(16, 8, 2).substr(0, 6) + std::string(10, '\xFF');
    EXPECT_EQ(DecodeWithJbig2dec(*impl.GetObj(short_image->GetObjNum()), 16, 8), expected);
}

}  // namespace
}  // namespace kzr::SDF
