// Image creation: image files imported, written into a PDF page and read
// back by poppler's pdfimages, against the files decoded by netpbm's own
// readers; samples created with each encoding hint.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../SDF/PdfFixture.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/PnmTestUtil.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/Image.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using Bytes = std::vector<unsigned char>;

// Each test works on a one-page document whose content draws /Im0, a name its resources do not
// define until Extract puts an image there. Tests with several cases call SetUp again to get a
// fresh document; the scratch directory, the kept files and the extraction counter carry over.
class ImageCreate : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pdfimages", "pnmtopng", "pngtopnm", "pnmtotiff", "tifftopnm", "tiffcp", "pnmtojpeg"})
            if (!support::HaveTool(tool)) KZR_SKIP_MISSING(std::string(tool) + " (poppler-utils, netpbm, libtiff-tools)");
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
        // The XObject dictionary is empty but has to be present, because Extract looks it up and
        // puts the image into it.
        pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << >> >> "
                   "/Contents 4 0 R >>");
        pdf.Obj(4, "<< /Length LEN >>\nstream\nq 50 0 0 50 0 0 cm /Im0 Do Q\nendstream");
        m_bytes = pdf.Build("/Root 1 0 R");
        m_doc = std::make_unique<SDF::SDFDoc>(reinterpret_cast<const UInt8*>(m_bytes.data()), m_bytes.size(), false, 0);
    }

    // Here colours limits the values a sample can take, not the colours of the image. With maxval
    // 255 and 4, samples are 0, 63, 126 or 189, so an RGB image has at most 4 x 4 x 4 = 64 colours
    // and fits a palette. It must not exceed maxval, or the step maxval / colours is 0 and the
    // image is black.
    std::string Pnm(int w, int h, int channels, int maxval, int colours) {
        std::string s = (channels == 3 ? "P6\n" : "P5\n") + std::to_string(w) + " " + std::to_string(h) + "\n" +
                        std::to_string(maxval) + "\n";
        for (int i = 0; i < w * h * channels; ++i) {
            const int v = (i * 37 + i / 7) % colours * (maxval / colours);
            // PNM stores samples above 255 in two bytes, the high one first.
            if (maxval > 255) s.push_back(char(v >> 8));
            s.push_back(char(v));
        }
        return s;
    }
    // The input goes into a file whose name becomes the last argument, so options have to be
    // complete in argv. The answer is the tool's standard output. A failing tool is recorded by
    // EXPECT but does not stop the test, which goes on with whatever was written.
    std::string Tool(std::vector<std::string> argv, const std::string& input) {
        argv.push_back(m_dir.Write("tool-in", input));
        const auto r = support::RunCommand(argv, support::ErrorOutput::e_discard);
        EXPECT_EQ(r.status, 0) << argv[0];
        return r.output;
    }
    // Puts the image on the page, saves, and answers what pdfimages
    // extracts with `mode` (-png or -all): the files in order.
    std::vector<std::string> Extract(SDF::Obj* image, const std::string& mode) {
        SDF::Obj* xobjects = m_doc->GetObj(3)->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("XObject"));
        // The name must match the /Im0 in the page's content stream. A second call on the same
        // document replaces the first image.
        xobjects->Put(SDF::Name("Im0"), image);
        const UInt8* data = nullptr;
        UInt64 size = 0;
        m_doc->Save(data, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        const std::string pdf = m_dir.Write("out.pdf", std::string(reinterpret_cast<const char*>(data), size));
        // The directory may still hold the files of earlier calls, so each call has its own
        // prefix: x0, x1 and so on.
        const std::string tag = "x" + std::to_string(m_extracts++);
        const std::string prefix = m_dir.File(tag);
        EXPECT_EQ(support::RunCommand({"pdfimages", mode, pdf, prefix}).status, 0);
        std::vector<std::string> files;
        // The dash is part of the match, so that x1 does not also collect the files of x10.
        for (const std::string& name : m_dir.Entries())
            if (name.rfind(tag + "-", 0) == 0) files.push_back(support::ReadFile(m_dir.File(name)));
        return files;
    }
    SDF::Obj* ImportFile(const std::string& file, SDF::Obj* hints = nullptr) {
        // The bytes are kept in the fixture because callers pass temporaries, such as the result
        // of Tool, which are gone once the call returns, while the image is still read later by
        // Extract.
        m_files.push_back(file);
        const std::string& kept = m_files.back();
        return Image::Create(*m_doc, std::make_unique<Filters::ExtBufInputFilter>(
                                         reinterpret_cast<const UInt8*>(kept.data()), kept.size()),
                             hints);
    }
    // The header is dropped, so equality covers the samples only and not width or height.
    static std::string Pixels(const std::string& pnm) { return Filters::testing::ReadPnm(pnm).pixels; }
    // Two PNM images of the same size and channels whose samples, scaled to
    // 0..1, differ by at most `tolerance`.
    static bool SameWithin(const std::string& a_file, const std::string& b_file, double tolerance) {
        const auto a = Filters::testing::ReadPnm(a_file), b = Filters::testing::ReadPnm(b_file);
        // An image with no channels never counts as equal, so two files that both yield nothing
        // can't pass.
        if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.channels == 0) return false;
        auto sample = [](const Filters::testing::Pnm& p, std::size_t i) {
            const auto* u = reinterpret_cast<const unsigned char*>(p.pixels.data());
            // Each sample is divided by its own file's maximum, which lets 8-bit and 16-bit files
            // be compared: 128 / 255 equals 32896 / 65535.
            return p.maxval > 255 ? ((u[2 * i] << 8) | u[2 * i + 1]) / double(p.maxval) : u[i] / double(p.maxval);
        };
        const std::size_t n = std::size_t(a.width) * a.height * a.channels;
        // Must come before the loop, because the lambda indexes the pixel data without checking
        // its length.
        if (a.pixels.size() < n * (a.maxval > 255 ? 2 : 1) || b.pixels.size() < n * (b.maxval > 255 ? 2 : 1)) return false;
        // The 1e-9 absorbs floating-point rounding, so a difference of exactly the tolerance still
        // passes.
        for (std::size_t i = 0; i < n; ++i)
            if (std::abs(sample(a, i) - sample(b, i)) > tolerance + 1e-9) return false;
        return true;
    }

    // Members are destroyed in reverse order, so m_doc goes first, while the bytes and files it
    // was built from still exist. Keep it last.
    support::ScratchDir m_dir;
    std::string m_bytes;
    std::vector<std::string> m_files;
    int m_extracts = 0;
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

TEST_F(ImageCreate, PngRoundTripsThroughPdfimages) {
    // Without -force pnmtopng may choose a palette when the colours fit in one, which the palette
    // row relies on with its at most 64 colours. The RGB rows pass -force to stay RGB.
    const struct {
        const char* what;
        int channels, maxval, colours;
        std::vector<std::string> options;
    } cases[] = {
        {"gray", 1, 255, 200, {}},
        {"rgb", 3, 255, 251, {"-force"}},
        {"palette", 3, 255, 4, {}},
        {"gray 16-bit", 1, 65535, 999, {}},
        {"rgb 16-bit", 3, 65535, 999, {"-force"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the case its own document, so the saved PDF holds no image of an earlier case.
        SetUp();
        std::vector<std::string> argv = {"pnmtopng"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const std::string png = Tool(argv, Pnm(23, 9, c.channels, c.maxval, c.colours));
        SDF::Obj* image = ImportFile(png);
        ASSERT_NE(image, nullptr);
        EXPECT_STREQ(image->FindObj(SDF::Name("Filter"))->GetName(), "FlateDecode");
        const auto files = Extract(image, "-png");
        // A single file also shows that no soft mask was made for an image without alpha.
        ASSERT_EQ(files.size(), 1u);
        const std::string original = Tool({"pngtopnm"}, png);
        if (c.maxval == 255) {
            EXPECT_TRUE(Pixels(Tool({"pngtopnm"}, files[0])) == Pixels(original));
        } else {
            // pdfimages writes 16-bit images through 8 or 16 bits of its
            // own colour conversion: equal within one 8-bit step. Our
            // stream itself holds the file's 16-bit samples exactly.
            EXPECT_TRUE(SameWithin(Tool({"pngtopnm"}, files[0]), original, 1.0 / 255));
            Filters::FilterPtr decoded = image->GetDecodedStream();
            const std::string want = Pixels(original);
            // One byte more than expected, so that a stream that is too long is noticed: the read
            // would then return want.size() + 1 and the comparison fail.
            std::string got(want.size() + 1, '\0');
            got.resize(Filters::FilterReader(decoded.get()).Read(reinterpret_cast<unsigned char*>(&got[0]), got.size()));
            EXPECT_TRUE(got == want);
        }
    }
}

TEST_F(ImageCreate, PngAlphaBecomesSoftMask) {
    const std::string rgb = Pnm(11, 7, 3, 255, 251);
    // Five values give alpha samples of 0, 51, 102, 153 and 204. None is 255, so the mask can't be
    // dropped as opaque.
    const std::string mask = Pnm(11, 7, 1, 255, 5);
    m_dir.Write("alpha.pgm", mask);
    const std::string png = Tool({"pnmtopng", "-force", "-alpha", m_dir.File("alpha.pgm")}, rgb);
    SDF::Obj* image = ImportFile(png);
    ASSERT_NE(image->FindObj(SDF::Name("SMask")), nullptr);
    const auto files = Extract(image, "-png");
    ASSERT_EQ(files.size(), 2u);  // the image, then its soft mask
    EXPECT_TRUE(Pixels(Tool({"pngtopnm"}, files[0])) == Pixels(rgb));
    EXPECT_TRUE(Pixels(Tool({"pngtopnm"}, files[1])) == Pixels(mask));

    // Alpha at its maximum everywhere: no soft mask at all.
    m_dir.Write("alpha.pgm", "P5\n11 7\n255\n" + std::string(77, '\xFF'));
    SDF::Obj* opaque = ImportFile(Tool({"pnmtopng", "-force", "-alpha", m_dir.File("alpha.pgm")}, rgb));
    EXPECT_EQ(opaque->FindObj(SDF::Name("SMask")), nullptr);
}

TEST_F(ImageCreate, TiffRoundTripsThroughPdfimages) {
    // The palette row has six sample values, so at most 216 colours. The -truecolor option keeps
    // pnmtotiff from making a palette image of the other RGB rows.
    const struct {
        const char* what;
        int channels, colours;
        std::vector<std::string> options;
        bool tiled;
    } cases[] = {
        {"gray lzw", 1, 250, {"-lzw"}, false},
        {"gray deflate tiled", 1, 250, {"-flate"}, true},
        {"rgb packbits", 3, 251, {"-packbits", "-truecolor"}, false},
        {"rgb none tiled", 3, 251, {"-none", "-truecolor"}, true},
        {"palette", 3, 6, {"-lzw"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<std::string> argv = {"pnmtotiff"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        std::string tiff = Tool(argv, Pnm(37, 21, c.channels, 255, c.colours));
        if (c.tiled) {
            m_dir.Write("strips.tif", tiff);
            // Neither 37 nor 21 is a multiple of 16, so the image takes 3 x 2 tiles, and those at
            // the right and bottom edges reach past it. The import has to cut that surplus off.
            ASSERT_EQ(support::RunCommand({"tiffcp", "-t", "-w", "16", "-l", "16", m_dir.File("strips.tif"),
                                           m_dir.File("tiles.tif")}).status, 0);
            tiff = support::ReadFile(m_dir.File("tiles.tif"));
        }
        const auto files = Extract(ImportFile(tiff), "-png");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(Pixels(Tool({"pngtopnm"}, files[0])) == Pixels(Tool({"tifftopnm"}, tiff)));
    }
}

TEST_F(ImageCreate, FaxTiffStaysBilevel) {
    std::string pbm = "P4\n37 21\n";
    // A row of 37 pixels takes 5 bytes, the last 3 bits being padding. The pattern sets some of
    // those bits, which are not part of the picture, so the result is compared with what tifftopnm
    // reads and not with pbm.
    for (int i = 0; i < 5 * 21; ++i) pbm.push_back(char(i * 73));
    const std::string tiff = Tool({"pnmtotiff", "-g4"}, pbm);
    SDF::Obj* image = ImportFile(tiff);
    // The fax data keeps its own encoding and its single bit per pixel instead of being expanded.
    EXPECT_STREQ(image->FindObj(SDF::Name("Filter"))->GetName(), "CCITTFaxDecode");
    EXPECT_EQ(image->FindObj(SDF::Name("BitsPerComponent"))->GetNumber(), 1);
    const auto files = Extract(image, "-png");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(Pixels(Tool({"pngtopnm"}, files[0])) == Pixels(Tool({"tifftopnm"}, tiff)));
}

TEST_F(ImageCreate, JpegAndJpeg2000PassThrough) {
    const std::string jpeg = Tool({"pnmtojpeg", "-density", "150x150dpi"}, Pnm(19, 11, 3, 255, 251));
    SDF::Obj* image = ImportFile(jpeg);
    EXPECT_STREQ(image->FindObj(SDF::Name("Filter"))->GetName(), "DCTDecode");
    // The 150 dpi given to pnmtojpeg is carried from the JPEG into the image dictionary.
    EXPECT_EQ(image->FindObj(SDF::Name("HRes"))->GetNumber(), 150);
    // With -all pdfimages writes JPEG and JPEG 2000 streams in their own format, so the extracted
    // file can be compared byte for byte. With -png it would decode them first.
    auto files = Extract(image, "-all");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0] == jpeg);

    // SetUp does not ask for this tool, so the JPEG half above has already run and been checked
    // when it is missing.
    if (!support::HaveTool("opj_compress")) KZR_SKIP_MISSING("opj_compress (libopenjp2-tools)");
    SetUp();
    m_dir.Write("in.ppm", Pnm(19, 11, 3, 255, 251));
    ASSERT_EQ(support::RunCommand({"opj_compress", "-n", "2", "-i", m_dir.File("in.ppm"), "-o", m_dir.File("in.jp2")},
                                  support::ErrorOutput::e_discard).status, 0);
    const std::string jp2 = support::ReadFile(m_dir.File("in.jp2"));
    SDF::Obj* j = ImportFile(jp2);
    EXPECT_STREQ(j->FindObj(SDF::Name("Filter"))->GetName(), "JPXDecode");
    EXPECT_STREQ(j->FindObj(SDF::Name("ColorSpace"))->GetName(), "DeviceRGB");
    files = Extract(j, "-all");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0] == jp2);
}

TEST_F(ImageCreate, SamplesWithEachHint) {
    const Bytes rgb = [] {
        Bytes b(8 * 4 * 3);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = UInt8(i * 7);
        return b;
    }();
    // Answers an empty string if the image has no Filter entry, which is how unencoded samples
    // show up below.
    auto filter_of = [](const Image& image) {
        SDF::Obj* f = image.GetSDFObj()->FindObj(SDF::Name("Filter"));
        return std::string(f ? f->GetName() : "");
    };
    // A hint is a flat list: the encoding's name first, then option names each followed by its
    // value, as in Flate, Level, 3.
    SDF::Array raw, flate3;
    raw.PushBack(new SDF::Name("RAW"));
    flate3.PushBack(new SDF::Name("Flate"));
    flate3.PushBack(new SDF::Name("Level"));
    flate3.PushBack(new SDF::Number(3));
    const ColorSpace device_rgb = ColorSpace::CreateDeviceRGB();
    // Without a hint the depth and space decide: 8-bit RGB becomes JPEG, while the 4-bit gray
    // below goes to Flate. RAW leaves the stream without any filter.
    EXPECT_EQ(filter_of(Image::Create(*m_doc, rgb.data(), rgb.size(), 8, 4, 8, device_rgb, nullptr)), "DCTDecode");
    EXPECT_EQ(filter_of(Image::Create(*m_doc, rgb.data(), rgb.size(), 8, 4, 8, device_rgb, &raw)), "");
    EXPECT_EQ(filter_of(Image::Create(*m_doc, rgb.data(), rgb.size(), 8, 4, 8, device_rgb, &flate3)), "FlateDecode");
    EXPECT_EQ(filter_of(Image::Create(*m_doc, rgb.data(), 12, 8, 1, 4, ColorSpace::CreateDeviceGray(), nullptr)),
              "FlateDecode");
    // The flate image reads back as it was given.
    const Image flate = Image::Create(*m_doc, rgb.data(), rgb.size(), 8, 4, 8, device_rgb, &flate3);
    Filters::FilterPtr decoded = flate.GetSDFObj()->GetDecodedStream();
    // The spare byte makes a stream that is too long fail the count on the next line.
    Bytes back(rgb.size() + 1);
    EXPECT_EQ(Filters::FilterReader(decoded.get()).Read(back.data(), back.size()), rgb.size());
    back.resize(rgb.size());
    EXPECT_EQ(back, rgb);

    try {
        // A width of 0 is refused before any encoding is chosen.
        Image::Create(*m_doc, rgb.data(), rgb.size(), 0, 4, 8, device_rgb, nullptr);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Invalid Arguments");
    }
    const std::string empty;
    try {
        ImportFile(empty);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Corrupt Image: Input file is 0 bytes.");
    }
    // The text starts with BM, the two letters that open a BMP file, and has no header that could
    // be imported.
    EXPECT_THROW(ImportFile("BM not supported"), Common::Exception);
}

TEST_F(ImageCreate, ImageMaskFromPixels) {
    // 3 x 2 pixels of four bytes; the second byte decides.
    const Bytes pixels = {0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0,
                          0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0};
    // The second bytes are 1 0 9 and 0 5 0, so the rows are 101 and 010, any value but 0 counting
    // as set. The five padding bits are always 1: mode 0 gives 101 11111 = 0xBF and 010 11111 =
    // 0x5F. Mode 1 inverts the pixels but not the padding, and mode 7 clears every pixel, leaving
    // 0x1F.
    const struct {
        int mode;
        Bytes rows;
    } cases[] = {{0, {0xBF, 0x5F}}, {1, {0x5F, 0xBF}}, {2, {0xBF, 0x5F}}, {7, {0x1F, 0x1F}}};
    for (const auto& c : cases) {
        SDF::Obj* mask = Image::CreateImageMask(*m_doc, pixels.data(), pixels.size(), nullptr, c.mode, 3, 2);
        Filters::FilterPtr decoded = mask->GetDecodedStream();
        // Two rows of one byte are expected; the third byte would reveal extra data.
        Bytes rows(3);
        rows.resize(Filters::FilterReader(decoded.get()).Read(rows.data(), rows.size()));
        EXPECT_EQ(rows, c.rows) << c.mode;
        SDF::Obj* is_mask = mask->FindObj(SDF::Name("ImageMask"));
        // Mode 2 has the same bits as mode 0 but is an ordinary image: it has a ColorSpace and no
        // ImageMask, while the other modes have it the other way round.
        EXPECT_EQ(is_mask != nullptr, c.mode != 2) << c.mode;
        EXPECT_EQ(mask->FindObj(SDF::Name("ColorSpace")) == nullptr, c.mode != 2) << c.mode;
    }
}

}  // namespace
// A colour space of another document goes into the image's document as a
// copy: the saved file keeps the colours (read back by pdfimages), and the
// source's space stays its own.
TEST_F(ImageCreate, AColourSpaceOfAnotherDocumentIsCopiedIn) {
    SDF::testing::PdfFixture other;
    other.Obj(1, "<< /Type /Catalog >>");
    // Two palette entries, red and blue, so the samples 0 1 1 0 below are red, blue in the first
    // row and blue, red in the second.
    other.Obj(2, "[/Indexed /DeviceRGB 1 <FF00000000FF>]");
    const std::string other_bytes = other.Build("/Root 1 0 R");
    SDF::SDFDoc source(reinterpret_cast<const UInt8*>(other_bytes.data()), other_bytes.size(), false, 0);
    const ColorSpace indexed(source.GetObj(2));
    const Bytes samples = {0, 1, 1, 0};
    const Image image = Image::Create(*m_doc, samples.data(), samples.size(), 2, 2, 8, indexed, nullptr);
    SDF::Obj* space = image.GetSDFObj()->FindObj(SDF::Name("ColorSpace"));
    ASSERT_NE(space, nullptr);
    // The space in the image belongs to the image's document, while the check further down finds
    // the original still owned by its source.
    EXPECT_EQ(space->GetDoc(), m_doc.get());
    ASSERT_TRUE(space->IsArray());
    EXPECT_STREQ(space->GetAt(0)->GetName(), "Indexed");
    EXPECT_EQ(source.GetObj(2)->GetDoc(), &source);
    const std::vector<std::string> files = Extract(image.GetSDFObj(), "-png");
    ASSERT_EQ(files.size(), 1u);
    const std::string pixels = Pixels(Tool({"pngtopnm"}, files[0]));
    // The length has to be given, because the text contains zero bytes and would otherwise end
    // after the first \xFF. Twelve bytes are four RGB pixels.
    EXPECT_EQ(pixels, std::string("\xFF\0\0\0\0\xFF\0\0\xFF\xFF\0\0", 12));
}

}  // namespace kzr::PDF
