// CALS type 1 rasters built here: a header of 128-byte text records, then a
// Group 4 body that Pillow encodes. The imported pixels are compared with
// Pillow's own decoding of the same Group 4 data, and the wrapping TIFF is
// read back with libtiff.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/CALSRaster.h"
#include "Image/Image.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Img {
namespace {

using CalsBytes = std::vector<unsigned char>;

// Records of a scanned drawing's header; the size record is the ninth, as
// such files have it. Each record is padded with spaces to 128 bytes.
CalsBytes CalsHeader(const std::string& rpelcnt, const std::string& rorient = "000,270") {
    // Any text passed as `rpelcnt` goes into the ninth slot as it stands, at byte 8 * 128 = 1024.
    // The tests use this to put in misspelt keys, or "notes: NONE" for a header without a size
    // record.
    const std::string records[] = {"srcdocid: NONE", "dstdocid: NONE", "txtfilid: NONE", "figid: NONE",
                                   "srcgph: NONE",   "doccls: NONE",   "rtype: 1",       "rorient: " + rorient,
                                   rpelcnt,          "rdensty: 0300",  "notes: NONE"};
    // Blanks fill the whole header first, so the slots after the eleventh record hold no colon and
    // no key.
    CalsBytes header(kCALSHeaderBytes, ' ');
    UInt64 at = 0;
    for (const std::string& r : records) {
        // Copying by `r.size()` rather than as a C string keeps an embedded NUL, which one
        // size-record case depends on. Nothing clips the text: a record longer than 128 bytes
        // would run into the next slot.
        std::memcpy(header.data() + at, r.data(), r.size());
        at += 128;
    }
    return header;
}

CalsBytes CalsFile(const CalsBytes& header, const std::string& body) {
    CalsBytes file = header;
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// `n` must not exceed `file.size()`, because the end iterator is formed without a check.
CalsBytes CalsPrefix(const CalsBytes& file, UInt64 n) { return CalsBytes(file.begin(), file.begin() + n); }

// The null second argument means that no colour profile comes from the caller. Default options ask
// for the first page; `page_number` counts from 0.
std::unique_ptr<Image> CalsImport(const CalsBytes& file, ImportOptions options = {}) {
    return Image::Create(std::make_unique<Filters::ExtBufInputFilter>(file.data(), file.size()), nullptr, options);
}

CalsBytes CalsSamples(Image& image) {
    Filters::FilterPtr f = image.GetSampleData();
    Filters::FilterReader reader(f.get());
    CalsBytes out;
    ReadFilterToBuffer(reader, out, 4096);
    return out;
}

// Turns the outcome of an import into text, so that a table of expected messages can be checked
// with a substring search. An import that unexpectedly succeeds gives "(imported)", which contains
// none of those messages and shows up in the failure output. Exceptions of other types pass
// through and fail the test.
std::string CalsMessage(const CalsBytes& file) {
    try {
        CalsImport(file);
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "(imported)";
}

// Rows of `width` 1-bit pixels (1 = white) whose bits differ from the
// expected ones, padding bits aside; at most `rows` rows are compared.
std::vector<UInt64> CalsRowsThatDiffer(const CalsBytes& got, const std::string& want, UInt64 width, UInt64 rows) {
    // Rows start on byte boundaries, so the width is rounded up: 13 pixels take 2 bytes and 1001
    // pixels take 126.
    const UInt64 stride = (width + 7) / 8;
    std::vector<UInt64> differ;
    for (UInt64 y = 0; y < rows; ++y) {
        // A row that either buffer does not hold completely counts as different. Short data is
        // thus reported and not read past its end.
        if ((y + 1) * stride > got.size() || (y + 1) * stride > want.size()) {
            differ.push_back(y);
            continue;
        }
        // Stopping at `width` leaves the padding out: for 13 pixels, the low three bits of the
        // second byte are not compared.
        for (UInt64 x = 0; x < width; ++x) {
            const UInt64 i = y * stride + x / 8;
            // The leftmost pixel is the highest bit of its byte, so x = 9 is bit 6 of byte 1.
            const int bit = 7 - int(x % 8);
            if (((got[i] >> bit) & 1) != ((UInt8(want[i]) >> bit) & 1)) {
                differ.push_back(y);
                // One differing pixel is enough; leaving the loop here lists each row at most
                // once.
                break;
            }
        }
    }
    return differ;
}

// Writes, per case, NAME.g4 (the Group 4 strip of a one-strip TIFF Pillow
// saved) and NAME.pixels (Pillow's decoding of that TIFF, 1 = white in the
// raster's own sense), and prints "NAME WIDTH HEIGHT".
// Pillow writes 1-bit pages as min-is-black, whose coded white runs are 0
// bits; a CALS raster is min-is-white. So the drawing is saved inverted,
// and the decoding inverted back is what the raster shows.
const char* const kCalsWriteBodies = R"PY(
import sys
from PIL import Image, ImageDraw, ImageOps
out = sys.argv[1]

def drawing(w, h):
    im = Image.new("1", (w, h), 1)
    d = ImageDraw.Draw(im)
    for i in range(0, w + h, 23):
        d.line((i, 0, i - h, h), fill=0, width=1 + i % 3)
    d.rectangle((w // 5, h // 4, w // 2, h // 2), outline=0, width=3)
    d.ellipse((w // 3, h // 3, w - 2, h - 2), fill=0)
    d.ellipse((w // 2, h // 2, w - w // 8, h - h // 8), fill=1)
    return im

for name, w, h in (("drawing", 2400, 3300), ("odd", 13, 7), ("narrow", 1001, 37), ("wide", 70000, 3)):
    path = f"{out}/{name}.tif"
    coded = ImageOps.invert(drawing(w, h).convert("L")).convert("1")
    coded.save(path, compression="group4", strip_size=1 << 30)
    ref = Image.open(path)
    assert ref.tag_v2[262] == 1 and len(ref.tag_v2[273]) == 1, "not one min-is-black strip"
    raw = open(path, "rb").read()
    start, count = ref.tag_v2[273][0], ref.tag_v2[279][0]
    open(f"{out}/{name}.g4", "wb").write(raw[start:start + count])
    ref.load()
    open(f"{out}/{name}.pixels", "wb").write(ImageOps.invert(ref.convert("L")).convert("1").tobytes())
    print(name, w, h)
)PY";

// One generated raster: its Group 4 code, the pixels expected from it packed 8 to a byte, and the
// size the script printed for it.
struct CalsBody {
    std::string g4;
    std::string pixels;
    UInt64 width = 0, height = 0;
};

// Runs the Python script once for the whole suite and shares the results through static members. A
// null `ms_dir` means the encoder is not available, and the tests skip. A directory without all
// four bodies means the script failed, and the tests fail with its output.
class CALSBodies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This probe fails both when Pillow is not installed and when it lacks libtiff, which it
        // needs to write Group 4. It must run before the directory is made, since `SetUp` takes a
        // null `ms_dir` as the sign to skip.
        if (support::RunCommand({support::Python(), "-c", "from PIL import features; "
                                                           "assert features.check('libtiff')"},
                                support::ErrorOutput::e_discard)
                .status != 0)
            return;
        ms_dir = new support::ScratchDir("kzr-cals");
        // With `-c`, Python puts the first argument after the script into `sys.argv[1]`, which the
        // script uses as its output directory.
        const support::CommandResult made = support::RunCommand({support::Python(), "-c", kCalsWriteBodies,
                                                                 ms_dir->Path().string()});
        // Stored before the status is looked at, so that `SetUp` can show it when the script
        // stopped halfway.
        ms_made = made.output;
        if (made.status != 0) return;
        for (const std::string& line : support::OutputLines(made.output)) {
            char name[32] = {};
            unsigned long long w = 0, h = 0;
            // The limit of 31 characters leaves room for the terminating NUL in `name`. A line
            // that is not a name and two numbers is skipped; "odd 13 7" yields the body "odd", 13
            // wide and 7 high.
            if (std::sscanf(line.c_str(), "%31s %llu %llu", name, &w, &h) != 3) continue;
            CalsBody& b = (*ms_bodies)[name];
            b.g4 = support::ReadFile(ms_dir->File(std::string(name) + ".g4"));
            b.pixels = support::ReadFile(ms_dir->File(std::string(name) + ".pixels"));
            b.width = w;
            b.height = h;
        }
    }
    static void TearDownTestSuite() {
        // Deleting a null pointer does nothing, so this also works after a skipped suite.
        // Resetting it lets a repeated run of the suite start from the same state.
        delete ms_dir;
        ms_dir = nullptr;
        ms_bodies->clear();
    }
    void SetUp() override {
        if (!ms_dir) KZR_SKIP_MISSING("python3-pil with libtiff");
        ASSERT_EQ(ms_bodies->size(), 4u) << ms_made;
    }
    // A misspelt name does not fail here: `operator[]` adds an empty body under it, and the count
    // of four in `SetUp` then no longer holds for the next test.
    static const CalsBody& Body(const std::string& name) { return (*ms_bodies)[name]; }

    static support::ScratchDir* ms_dir;
    static std::map<std::string, CalsBody>* ms_bodies;
    static std::string ms_made;
};

support::ScratchDir* CALSBodies::ms_dir = nullptr;
// The map is allocated once and only cleared between runs, so the pointer stays valid for each
// later `SetUpTestSuite`.
std::map<std::string, CalsBody>* CALSBodies::ms_bodies = new std::map<std::string, CalsBody>;
std::string CALSBodies::ms_made;

TEST_F(CALSBodies, ImportedPixelsMatchPillowsDecoding) {
    // Each size record must state the size the script drew for that body, as the decoder gets its
    // row length from the header. Cut to 16 bits, the width 70000 would become 70000 - 65536 =
    // 4464.
    const struct {
        const char* what;
        const char* body;
        std::string rpelcnt;
        std::string rorient;
    } cases[] = {
        {"a scanned sheet, zero-padded size", "drawing", "rpelcnt: 002400,003300", "000,270"},
        {"tiny, odd width and height", "odd", "rpelcnt:13,7", "000,270"},
        {"width not a multiple of 8, rotated orientation record", "narrow", "rpelcnt: 1001,37", "090,270"},
        // A width of more than 16 bits is kept whole, not cut to its low half.
        {"70000 pixels per line", "wide", "rpelcnt: 070000,000003", "000,270"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CalsBody& b = Body(c.body);
        Common::WarningCapture warnings;
        auto image = CalsImport(CalsFile(CalsHeader(c.rpelcnt, c.rorient), b.g4));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(warnings.Count(), 0u) << (warnings.Count() ? warnings.Messages()[0] : "");
        EXPECT_EQ(image->GetWidth(), b.width);
        EXPECT_EQ(image->GetHeight(), b.height);
        EXPECT_EQ(image->GetBitsPerComponent(), 1);
        EXPECT_EQ(image->GetComponents(), 1);
        EXPECT_EQ(image->GetColorKind(), e_img_gray);
        EXPECT_FALSE(image->HasAlpha());
        // The orientation record is not read: rasters import as stored.
        EXPECT_EQ(image->GetOrientation(), 1);
        const CalsBytes samples = CalsSamples(*image);
        // Rows come out packed with no gap beyond the byte padding: "odd" gives 2 * 7 = 14 bytes
        // and "wide" gives 8750 * 3 = 26250.
        EXPECT_EQ(samples.size(), (b.width + 7) / 8 * b.height);
        EXPECT_EQ(CalsRowsThatDiffer(samples, b.pixels, b.width, b.height), std::vector<UInt64>{});
    }
}

TEST_F(CALSBodies, CutBodyKeepsTheRowsThatDecode) {
    const CalsBody& b = Body("drawing");
    Common::WarningCapture warnings;
    // Only the body is halved. The header still states the full sheet, so the size checks below
    // must hold although half the code is gone.
    auto image = CalsImport(CalsFile(CalsHeader("rpelcnt: 002400,003300"), b.g4.substr(0, b.g4.size() / 2)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 2400u);
    EXPECT_EQ(image->GetHeight(), 3300u);
    EXPECT_GE(warnings.Count(), 1u);
    const CalsBytes samples = CalsSamples(*image);
    // The samples keep their full length, 2400 / 8 = 300 bytes for each of 3300 rows. Only the
    // first 825 rows are then compared, because those after the cut have no defined content to
    // match.
    ASSERT_EQ(samples.size(), 300u * 3300u);
    // Half the data codes well over a quarter of the sheet.
    EXPECT_EQ(CalsRowsThatDiffer(samples, b.pixels, b.width, 3300 / 4), std::vector<UInt64>{});
}

TEST_F(CALSBodies, ImportedThroughTheTiffImporter) {
    // Only page 0 exists: a page hint beyond it fails as for any one-page TIFF.
    ImportOptions second_page;
    second_page.page_number = 1;
    const CalsBytes file = CalsFile(CalsHeader("rpelcnt: 13,7"), Body("odd").g4);
    auto image = CalsImport(file);
    ASSERT_NE(image, nullptr);
    // The image reports itself as TIFF, not as a type of its own, because the raster is wrapped
    // into a TIFF before it is imported.
    EXPECT_EQ(image->GetImageType(), e_tiff_file);
    EXPECT_THROW(CalsImport(file, second_page), Common::Exception);
}

TEST(CALSImport, DamagedHeadersAndAbsurdSizesFailClearly) {
    // 400 bytes are 3200 bits. A Group 4 line takes at least one bit, so the 3201 lines claimed in
    // the last case cannot fit.
    const std::string body(400, '\0');
    // Each case damages one thing and leaves the rest valid, so the message shows which check
    // stopped the import. The 900-byte prefix ends before the size record at byte 1024, yet must
    // be reported as lacking data. A million by a million passes the limit per side but makes
    // 10^12 pixels.
    const struct {
        const char* what;
        CalsBytes file;
        const char* message;
    } cases[] = {
        {"header only", CalsHeader("rpelcnt: 100,100"), "has no image data"},
        {"cut inside the header", CalsPrefix(CalsHeader("rpelcnt: 100,100"), 900), "has no image data"},
        {"no size record", CalsFile(CalsHeader("rpelcount: 100,100"), body), "no rpelcnt record"},
        {"size record beyond the header", CalsFile(CalsHeader("notes: NONE"), "rpelcnt: 10,10\n" + body),
         "no rpelcnt record"},
        {"no numbers", CalsFile(CalsHeader("rpelcnt: NONE"), body), "0 x 0 pixels"},
        {"no lines", CalsFile(CalsHeader("rpelcnt: 100"), body), "100 x 0 pixels"},
        {"negative width", CalsFile(CalsHeader("rpelcnt: -100,100"), body), "-100 x 100 pixels"},
        {"wider than the import limit", CalsFile(CalsHeader("rpelcnt: 2000000,10"), body), "beyond the import limits"},
        {"a billion by a billion", CalsFile(CalsHeader("rpelcnt: 999999999999,999999999999"), body),
         "beyond the import limits"},
        {"sides allowed, pixels not", CalsFile(CalsHeader("rpelcnt: 1000000,1000000"), body),
         "beyond the import limits"},
        {"more lines than data bits", CalsFile(CalsHeader("rpelcnt: 100,3201"), body), "3201 lines has only 400 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second import, to the right of `<<`, runs only when the check fails and supplies the
        // actual message.
        EXPECT_NE(CalsMessage(c.file).find(c.message), std::string::npos) << CalsMessage(c.file);
    }
    // Data that is no Group 4 code at all fails in the TIFF importer or keeps
    // blank rows; it never reads past the body.
    CalsBytes noise = CalsFile(CalsHeader("rpelcnt: 64,64"), std::string(64, '\xA5'));
    // Both outcomes are accepted. If the import succeeds, the samples must still have the full
    // size: 64 pixels are 8 bytes per row, for 64 rows.
    try {
        auto image = CalsImport(noise);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(CalsSamples(*image).size(), 8u * 64u);
    } catch (const Common::Exception&) {
    }
}

TEST(CALSImport, HeaderSizeRecordIsReadAsTheCLibraryReadsNumbers) {
    // After the width, exactly one byte is skipped before the lines are read. In "12,,34" that
    // leaves ",34", which reads as 0. In " x,34" the width consumes nothing, so the skipped byte
    // is the space and "x,34" also reads as 0. The NUL case passes its length, 15, since the
    // string constructor would otherwise stop at the NUL. Huge values end at 2^40.
    const struct {
        const char* what;
        std::string record;  // placed as the ninth record
        bool found;
        Int64 width, height;
    } cases[] = {
        {"zero-padded, comma", "rpelcnt: 002400,003300", true, 2400, 3300},
        {"any one separator, no space", "rpelcnt:12x34", true, 12, 34},
        {"white space before each number", "rpelcnt: \t12, 34", true, 12, 34},
        {"two separators: the lines read nothing", "rpelcnt: 12,,34", true, 12, 0},
        {"signs", "rpelcnt: +12,-34", true, 12, -34},
        {"no width: the lines start one past the colon's next byte", "rpelcnt: x,34", true, 0, 0},
        {"key case matters", "RPELCNT: 12,34", false, 0, 0},
        {"key with a space before the colon", "rpelcnt : 12,34", false, 0, 0},
        {"a NUL ends the record's text", std::string("rpelcnt: 12\0,34", 15), true, 12, 0},
        {"huge numbers saturate", "rpelcnt: 99999999999999999999999,1", true, Int64(1) << 40, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CalsBytes header = CalsHeader(c.record);
        const CALSRasterSize size = ReadCALSRasterSize(header.data(), header.size());
        EXPECT_EQ(size.found, c.found);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }

    // The first record with the key wins; records without a colon are skipped.
    CalsBytes header = CalsHeader("rpelcnt: 7,8");
    // These 11 bytes overwrite the old record's colon at position 8, so the slot has the key but
    // no colon.
    std::memcpy(header.data() + 128, "rpelcnt 1,2", 11);
    // The third slot comes before the ninth, so 5 x 6 must win over 7 x 8. The leftover "NE" of
    // the old text ends the number 6.
    std::memcpy(header.data() + 256, "rpelcnt: 5,6", 12);
    CALSRasterSize size = ReadCALSRasterSize(header.data(), header.size());
    EXPECT_EQ(size.width, 5);
    EXPECT_EQ(size.height, 6);

    // A record's 128th byte only ends its text: digits running into it stop
    // before it.
    header = CalsHeader("notes: NONE");
    std::string last = "rpelcnt:" + std::string(110, ' ') + "12,345678";
    ASSERT_EQ(last.size(), 127u);
    // This is the 128th byte. A reader that included it would return a height of 3456789 in place
    // of 345678.
    last += "9";
    // Slot 15 is the sixteenth record, so this also shows that the search reaches that far.
    std::memcpy(header.data() + 15 * 128, last.data(), 128);
    size = ReadCALSRasterSize(header.data(), header.size());
    EXPECT_EQ(size.width, 12);
    EXPECT_EQ(size.height, 345678);
}

// The integer widths must match what libtiff stores for each tag, because `TIFFGetField` writes
// through untyped pointers. The zeros show which values were not filled in.
struct CalsTiffFields {
    bool opened = false;
    UInt32 width = 0, length = 0, rows_per_strip = 0;
    UInt16 bps = 0, compression = 0, photometric = 0, orientation = 0, spp = 0, planar = 0;
    std::vector<UInt64> offsets, counts;
    std::string strip;
};

// The wrapped file as libtiff reads it from disk.
CalsTiffFields CalsReadTiff(const CalsBytes& tiff) {
    CalsTiffFields f;
    support::ScratchDir dir("kzr-cals-tiff");
    const std::string path = dir.Write("wrapped.tif", std::string(tiff.begin(), tiff.end()));
    // The handlers belong to the whole process, so libtiff prints nothing from here on; a file it
    // refuses shows only as `opened` being false.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return f;
    f.opened = true;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.length);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &f.rows_per_strip);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &f.bps);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f.photometric);
    // `TIFFGetField` leaves the variable alone when the tag is absent, so a missing orientation
    // stays 0 and is not mistaken for the default of 1.
    TIFFGetField(t, TIFFTAG_ORIENTATION, &f.orientation);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &f.spp);
    TIFFGetField(t, TIFFTAG_PLANARCONFIG, &f.planar);
    const UInt64 strips = TIFFNumberOfStrips(t);
    for (UInt32 s = 0; s < strips; ++s) {
        f.offsets.push_back(TIFFGetStrileOffset(t, s));
        f.counts.push_back(TIFFGetStrileByteCount(t, s));
    }
    // The raw read returns the strip still encoded, so it can be compared byte for byte with the
    // body. A failed read empties it, which makes that comparison fail.
    if (strips == 1) {
        f.strip.resize(f.counts[0]);
        if (TIFFReadRawStrip(t, 0, f.strip.data(), tmsize_t(f.strip.size())) < 0) f.strip.clear();
    }
    TIFFClose(t);
    return f;
}

TEST(CALS2TIFF, WrapsTheDataUnchangedInOneStrip) {
    const struct {
        const char* what;
        std::string rpelcnt;
        std::string body;
        UInt32 width, length;
    } cases[] = {
        {"a 2400 x 3300 sheet, odd data length: odd directory offset", "rpelcnt: 002400,003300", "\x26\xA0\x01\x02\x03",
         2400, 3300},
        {"even data length", "rpelcnt: 8,2", std::string("\0\x10\0\x10", 4), 8, 2},
        {"sizes of more than 16 bits as LONG values", "rpelcnt: 70000,65536", "abc", 70000, 65536},
        {"no size record: 0 x 0", "notes: NONE", "abc", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CalsBytes file = CalsFile(CalsHeader(c.rpelcnt), c.body);
        const CalsBytes tiff = CALS2TIFF(file.data(), file.size());
        // The 146 bytes are the 8-byte TIFF header, a 2-byte entry count, 11 entries of 12 bytes
        // (132) and the 4-byte offset of the next directory.
        ASSERT_EQ(tiff.size(), c.body.size() + 146);
        // The directory follows the data without padding: a 5-byte body puts it at offset 13, a
        // 4-byte body at 12.
        const UInt32 directory = UInt32(c.body.size() + 8);
        // "II" marks little-endian order and 42 is the TIFF version number. Two bytes of the
        // offset are enough for these short bodies, so the upper two are zero.
        const CalsBytes head = {'I', 'I', 42, 0, UInt8(directory), UInt8(directory >> 8), 0, 0};
        EXPECT_EQ(CalsBytes(tiff.begin(), tiff.begin() + 8), head);
        EXPECT_EQ(tiff[directory], 11);
        EXPECT_EQ(std::string(tiff.begin() + 8, tiff.begin() + directory), c.body);
        if (c.width == 0) continue;  // libtiff refuses a page without size
        const CalsTiffFields f = CalsReadTiff(tiff);
        ASSERT_TRUE(f.opened);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.length, c.length);
        // A strip as tall as the page is what makes the file a single strip.
        EXPECT_EQ(f.rows_per_strip, c.length);
        EXPECT_EQ(f.bps, 1);
        EXPECT_EQ(f.compression, COMPRESSION_CCITTFAX4);
        EXPECT_EQ(f.photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(f.orientation, ORIENTATION_TOPLEFT);
        EXPECT_EQ(f.spp, 1);
        EXPECT_EQ(f.planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(f.offsets, std::vector<UInt64>{8});
        EXPECT_EQ(f.counts, std::vector<UInt64>{c.body.size()});
        EXPECT_EQ(f.strip, c.body);
    }

    // Nothing after the header: nothing to wrap.
    const CalsBytes header = CalsHeader("rpelcnt: 10,10");
    // Exactly a header, and then fewer bytes than a header: both must give an empty result rather
    // than a TIFF without data.
    EXPECT_TRUE(CALS2TIFF(header.data(), header.size()).empty());
    EXPECT_TRUE(CALS2TIFF(header.data(), 100).empty());
}

}  // namespace
}  // namespace kzr::Img
