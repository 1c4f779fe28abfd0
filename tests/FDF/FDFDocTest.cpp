// Appearances made from XFDF image data. Images are written here as PNG
// (pixels known) or by netpbm as JPEG (stored as they are, so the decoded
// base64 shows byte for byte); the form, its image and its matrix are read
// back, and poppler renders the saved page to show where each part of the
// picture lands. qpdf checks the saved files.
#include "FDF/FDFDoc.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/AllocSpy.h"
#include "Common/Base64.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "Filters/DecodeTestUtil.h"
#include "Filters/PnmTestUtil.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::FDF {
namespace {

using SDF::Name;
using SDF::Obj;

// PNG files ------------------------------------------------------------------------

UInt32 ImageApCrc32(const std::string& bytes) {
    UInt32 crc = 0xFFFFFFFFu;
    for (const unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string ImageApBigEndian32(UInt32 value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
    return out;
}

// zlib data of stored (uncompressed) blocks.
std::string ImageApZlib(const std::string& data) {
    std::string out = "\x78\x01";
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(data.size() - at, 65535);
        out.push_back(at + n == data.size() ? 1 : 0);
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(data, at, n);
        at += n;
    } while (at < data.size());
    UInt32 a = 1, b = 0;
    for (const unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return out + ImageApBigEndian32((b << 16) | a);
}

std::string ImageApPngChunk(const char* type, const std::string& body) {
    const std::string typed = std::string(type, 4) + body;
    return ImageApBigEndian32(static_cast<UInt32>(body.size())) + typed + ImageApBigEndian32(ImageApCrc32(typed));
}

// Channels: 1 grey, 3 RGB, 4 RGBA; pixel(x, y) gives the samples of a pixel
// (y = 0 is the top row).
template <typename Pixel>
std::string ImageApPng(UInt32 width, UInt32 height, int channels, Pixel pixel) {
    static const char kColourType[] = {0, 0, 0, 2, 6};
    std::string rows;
    for (UInt32 y = 0; y < height; ++y) {
        rows.push_back(0);
        for (UInt32 x = 0; x < width; ++x) rows += pixel(x, y).substr(0, channels);
    }
    const std::string header = ImageApBigEndian32(width) + ImageApBigEndian32(height) + std::string{8, kColourType[channels], 0, 0, 0};
    return "\x89PNG\r\n\x1A\n" + ImageApPngChunk("IHDR", header) + ImageApPngChunk("IDAT", ImageApZlib(rows)) +
           ImageApPngChunk("IEND", "");
}

// Quarters of the picture as it is seen upright.
const std::string kPixelRed("\xFF\x00\x00\xFF", 4), kPixelGreen("\x00\xFF\x00\xFF", 4), kPixelBlue("\x00\x00\xFF\xFF", 4),
    kPixelYellow("\xFF\xFF\x00\xFF", 4);

std::string ImageApQuarters(UInt32 width, UInt32 height) {
    return ImageApPng(width, height, 3, [&](UInt32 x, UInt32 y) {
        const bool left = x < width / 2, top = y < height / 2;
        return top ? (left ? kPixelRed : kPixelGreen) : (left ? kPixelBlue : kPixelYellow);
    });
}

// The data URI of a file, its base64 broken into lines.
std::string ImageApDataUri(const std::string& file) {
    const std::string base64 = EncodeBase64(file.data(), file.size());
    std::string out = "data:image/png;base64,";
    for (std::size_t i = 0; i < base64.size(); i += 60) out += base64.substr(i, 60) + "\r\n ";
    return out;
}

// Documents ---------------------------------------------------------------------------

// One 400 x 400 page whose one annotation, object 10, has the entries given.
PDF::PDFDoc ImageApDoc(const std::string& entries) {
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] /MediaBox [0 0 400 400] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /P 3 0 R " + entries + " >>"}});
}

Obj* ImageApAnnot(PDF::PDFDoc& doc) { return PDF::testing::ObjOf(doc, 10); }

Obj* ImageApPut(PDF::PDFDoc& doc, const std::string& imagedata) {
    Obj* annot = ImageApAnnot(doc);
    SDF::PutName(*annot, "imagedata", imagedata.c_str());
    IMPL_KZR_FDFDocPutAP(*doc.GetSDFDoc(), annot, nullptr);
    return annot;
}

std::vector<double> ImageApNumbers(Obj* array) {
    std::vector<double> out;
    if (array && array->IsArray()) {
        for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetNumber());
    }
    return out;
}

// The normal appearance, the one image it draws and the matrix it draws
// it with (the six numbers before "cm").
struct ImageApFormParts {
    Obj* form = nullptr;
    Obj* image = nullptr;
    std::vector<double> matrix;
};

ImageApFormParts ImageApForm(Obj* annot) {
    ImageApFormParts out;
    Obj* ap = annot->FindObj(Name("AP"));
    if (!ap) return out;
    out.form = ap->FindObj(Name("N"));
    if (!out.form || !out.form->IsStream()) return out;
    Obj* resources = out.form->FindObj(Name("Resources"));
    Obj* xobjects = resources ? resources->FindObj(Name("XObject")) : nullptr;
    if (xobjects && xobjects->Size() == 1) out.image = xobjects->DictBegin()->second->Resolve(true);
    std::istringstream content(Filters::testing::DecodeAll(*out.form->GetDecodedStream()));
    std::vector<std::string> tokens;
    for (std::string token; content >> token;) {
        if (token == "cm" && tokens.size() >= 6) {
            for (std::size_t i = tokens.size() - 6; i < tokens.size(); ++i) out.matrix.push_back(std::atof(tokens[i].c_str()));
        }
        tokens.push_back(token);
    }
    return out;
}

std::string ImageApSaved(PDF::PDFDoc& doc, const support::ScratchDir& dir, const char* name) {
    const std::string path = dir.File(name);
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(path), 0, nullptr, "%PDF-1.7");
    return path;
}

// The saved page rendered by poppler at 72 dpi: one pixel per point.
Filters::testing::Pnm ImageApRendered(const std::string& path) {
    const support::CommandResult r = support::RunCommand({"pdftoppm", "-r", "72", path}, support::ErrorOutput::e_discard);
    EXPECT_EQ(r.status, 0);
    return Filters::testing::ReadPnm(r.output);
}

// The colour at the point (x, y) of the page, y up.
std::string ImageApColourAt(const Filters::testing::Pnm& page, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(page.height - 1 - y) * page.width + x) * 3;
    if (page.channels != 3 || at + 3 > page.pixels.size()) return "<outside>";
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", static_cast<unsigned char>(page.pixels[at]),
                  static_cast<unsigned char>(page.pixels[at + 1]), static_cast<unsigned char>(page.pixels[at + 2]));
    return text;
}

void ImageApExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << what << " [" << i << "]";
}

class ImageAppearance : public ::testing::Test {
protected:
    void SetUp() override { PDF::Annots::InstallAppearanceRefresh(); }
    support::ScratchDir m_dir{"fdfdoc"};
};

// The image and the form ---------------------------------------------------------------

struct ImageApKindCase {
    const char* what;
    int channels;
    const char* colour_space;
    bool soft_mask;
};

const ImageApKindCase kImageApKindCases[] = {
    {"grey", 1, "DeviceGray", false},
    {"RGB", 3, "DeviceRGB", false},
    {"RGBA: the alpha becomes a soft mask", 4, "DeviceRGB", true},
};

TEST_F(ImageAppearance, TheImageBecomesTheNormalAppearance) {
    for (const ImageApKindCase& c : kImageApKindCases) {
        SCOPED_TRACE(c.what);
        PDF::PDFDoc doc = ImageApDoc("/Subtype /Square /Rect [10 10 210 110]");
        const std::string png = ImageApPng(200, 100, c.channels, [](UInt32 x, UInt32 y) {
            return std::string{static_cast<char>(x), static_cast<char>(y), 7, static_cast<char>(x < 100 ? 255 : 0)};
        });
        Obj* annot = ImageApPut(doc, ImageApDataUri(png));
        EXPECT_EQ(annot->FindObj(Name("imagedata")), nullptr);
        Obj* ap = annot->FindObj(Name("AP"));
        ASSERT_NE(ap, nullptr);
        Obj* marker = ap->FindObj(Name("__kzrFromImage"));
        ASSERT_TRUE(marker && marker->IsBool());
        EXPECT_TRUE(marker->GetBool());

        const ImageApFormParts form = ImageApForm(annot);
        ASSERT_TRUE(form.form && form.form->IsIndirect());
        EXPECT_EQ(ImageApNumbers(form.form->FindObj(Name("BBox"))), (std::vector<double>{0, 0, 200, 100}));
        EXPECT_STREQ(form.form->FindObj(Name("Subtype"))->GetName(), "Form");
        EXPECT_STREQ(form.form->FindObj(Name("Type"))->GetName(), "XObject");
        ImageApExpectNear(form.matrix, {200, 0, 0, 100, 0, 0}, "matrix");

        ASSERT_NE(form.image, nullptr);
        EXPECT_EQ(form.image->FindObj(Name("Width"))->GetNumber(), 200);
        EXPECT_EQ(form.image->FindObj(Name("Height"))->GetNumber(), 100);
        EXPECT_EQ(form.image->FindObj(Name("BitsPerComponent"))->GetNumber(), 8);
        Obj* space = form.image->FindObj(Name("ColorSpace"));
        ASSERT_TRUE(space && space->IsName());
        EXPECT_STREQ(space->GetName(), c.colour_space);
        EXPECT_EQ(form.image->FindObj(Name("SMask")) != nullptr, c.soft_mask);
        // The samples are the picture's.
        const std::string samples = Filters::testing::DecodeAll(*form.image->GetDecodedStream());
        ASSERT_EQ(samples.size(), 200u * 100 * (c.channels == 1 ? 1 : 3));
        const std::size_t pixel = (42u * 200 + 150) * (c.channels == 1 ? 1 : 3);
        EXPECT_EQ(static_cast<unsigned char>(samples[pixel]), 150);
        if (c.channels > 1) {
            EXPECT_EQ(static_cast<unsigned char>(samples[pixel + 1]), 42);
        }
        if (c.soft_mask) {
            // Opaque on the left half, clear on the right.
            const std::string alpha = Filters::testing::DecodeAll(*form.image->FindObj(Name("SMask"))->GetDecodedStream());
            ASSERT_EQ(alpha.size(), 200u * 100);
            EXPECT_EQ(static_cast<unsigned char>(alpha[42 * 200 + 10]), 255);
            EXPECT_EQ(static_cast<unsigned char>(alpha[42 * 200 + 150]), 0);
        }
    }
}

// Rotate decides the box and the turn; poppler shows the picture turned the
// same way: the four quarters' colours at the four quarters of the form.
struct ImageApTurnCase {
    const char* rotate;  // the entry as written, "" for none
    double width, height;
    std::vector<double> matrix;
    // Colours at the form's upper-left, upper-right, lower-left and
    // lower-right quarter.
    const char* quarters[4];
};

const char* const kApRed = "ff0000";
const char* const kApGreen = "00ff00";
const char* const kApBlue = "0000ff";
const char* const kApYellow = "ffff00";

const ImageApTurnCase kImageApTurnCases[] = {
    {"", 200, 100, {200, 0, 0, 100, 0, 0}, {kApRed, kApGreen, kApBlue, kApYellow}},
    {"/Rotate 360", 200, 100, {200, 0, 0, 100, 0, 0}, {kApRed, kApGreen, kApBlue, kApYellow}},
    {"/Rotate 90", 100, 200, {0, 200, -100, 0, 100, 0}, {kApGreen, kApYellow, kApRed, kApBlue}},
    {"/Rotate 90.7", 100, 200, {0, 200, -100, 0, 100, 0}, {kApGreen, kApYellow, kApRed, kApBlue}},
    {"/Rotate 450", 100, 200, {0, 200, -100, 0, 100, 0}, {kApGreen, kApYellow, kApRed, kApBlue}},
    {"/Rotate 180", 200, 100, {-200, 0, 0, -100, 200, 100}, {kApYellow, kApBlue, kApGreen, kApRed}},
    {"/Rotate 270", 100, 200, {0, -200, 100, 0, 0, 200}, {kApBlue, kApRed, kApYellow, kApGreen}},
    {"/Rotate -90", 100, 200, {0, -200, 100, 0, 0, 200}, {kApBlue, kApRed, kApYellow, kApGreen}},
    // Not a quarter turn, and neither a stamp nor a kept rectangle: unturned.
    {"/Rotate 45", 200, 100, {200, 0, 0, 100, 0, 0}, {kApRed, kApGreen, kApBlue, kApYellow}},
    {"/Rotate (90)", 200, 100, {200, 0, 0, 100, 0, 0}, {kApRed, kApGreen, kApBlue, kApYellow}},
};

TEST_F(ImageAppearance, RotateTurnsTheImageInsideItsBox) {
    const bool render = support::HaveTool("pdftoppm");
    const bool check = support::HaveTool("qpdf");
    for (const ImageApTurnCase& c : kImageApTurnCases) {
        SCOPED_TRACE(c.rotate);
        // The rectangle is the box, placed at (100, 100): no scaling.
        const std::string rect = "/Rect [100 100 " + std::to_string(100 + int(c.width)) + " " +
                                 std::to_string(100 + int(c.height)) + "]";
        PDF::PDFDoc doc = ImageApDoc("/Subtype /Square " + rect + " " + c.rotate);
        Obj* annot = ImageApPut(doc, ImageApDataUri(ImageApQuarters(200, 100)));
        const ImageApFormParts form = ImageApForm(annot);
        ASSERT_NE(form.form, nullptr);
        EXPECT_EQ(ImageApNumbers(form.form->FindObj(Name("BBox"))), (std::vector<double>{0, 0, c.width, c.height}));
        ImageApExpectNear(form.matrix, c.matrix, "matrix");
        EXPECT_EQ(ImageApNumbers(annot->FindObj(Name("Rect"))),
                  (std::vector<double>{100, 100, 100 + c.width, 100 + c.height}));
        if (!render || !check) continue;
        const std::string path = ImageApSaved(doc, m_dir, "turn.pdf");
        const support::CommandResult qpdf = support::RunCommand({"qpdf", "--check", path});
        EXPECT_EQ(qpdf.status, 0) << qpdf.output;
        const Filters::testing::Pnm page = ImageApRendered(path);
        const int left = 100 + int(c.width / 4), right = 100 + int(c.width * 3 / 4);
        const int top = 100 + int(c.height * 3 / 4), bottom = 100 + int(c.height / 4);
        EXPECT_EQ(ImageApColourAt(page, left, top), c.quarters[0]);
        EXPECT_EQ(ImageApColourAt(page, right, top), c.quarters[1]);
        EXPECT_EQ(ImageApColourAt(page, left, bottom), c.quarters[2]);
        EXPECT_EQ(ImageApColourAt(page, right, bottom), c.quarters[3]);
        // Nothing outside the box.
        EXPECT_EQ(ImageApColourAt(page, 95, 95), "ffffff");
        EXPECT_EQ(ImageApColourAt(page, 105 + int(c.width), 105 + int(c.height)), "ffffff");
    }
    if (!render) KZR_SKIP_MISSING("pdftoppm (poppler-utils)");
    if (!check) KZR_SKIP_MISSING("qpdf");
}

// Stamps ---------------------------------------------------------------------------------

TEST_F(ImageAppearance, AStampKeepsItsOpacity) {
    PDF::PDFDoc doc = ImageApDoc("/Subtype /Stamp /Rect [100 100 300 200] /CA 0.5");
    Obj* annot = ImageApPut(doc, ImageApDataUri(ImageApQuarters(200, 100)));
    EXPECT_EQ(annot->FindObj(Name("CA"))->GetNumber(), 0.5);
    Obj* ap = annot->FindObj(Name("AP"));
    ASSERT_NE(ap, nullptr);
    EXPECT_TRUE(ap->FindObj(Name("__kzrFromImage"))->GetBool());
    KZR_REQUIRE_TOOL("pdftoppm");
    const Filters::testing::Pnm page = ImageApRendered(ImageApSaved(doc, m_dir, "stamp.pdf"));
    // Red over white at one half, once (not at one quarter: the first of the
    // two fixes is replaced, not wrapped again).
    const std::string pink = ImageApColourAt(page, 150, 175);
    ASSERT_EQ(pink.size(), 6u);
    EXPECT_EQ(pink.substr(0, 2), "ff");
    const int green = std::strtol(pink.substr(2, 2).c_str(), nullptr, 16);
    EXPECT_NEAR(green, 128, 3) << pink;
    EXPECT_EQ(pink.substr(4, 2), pink.substr(2, 2));
}

// A turn that is no quarter turn: a stamp's box comes from its rectangle (or
// the kept unrotated one), and the finished appearance is turned clockwise
// into it, the rectangle staying the bounds of the turned picture.
struct ImageApStampTurnCase {
    const char* what;
    double degrees;
    const char* entries;
    std::vector<double> bounds;
};

// The bounds of a 200 x 100 rectangle turned about (200, 150).
const ImageApStampTurnCase kImageApStampTurnCases[] = {
    {"30 degrees, from the rectangle", 30, "/Rect [88.39746 56.69873 311.60254 243.30127]",
     {88.39746, 56.69873, 311.60254, 243.30127}},
    {"30 degrees, from the kept rectangle", 30,
     "/Rect [88.39746 56.69873 311.60254 243.30127] "
     "/KzrCustomData ({\"kzr-unrotated-rect\":\"100,100,300,200\"})",
     {88.39746, 56.69873, 311.60254, 243.30127}},
    {"-30 degrees", -30, "/Rect [88.39746 56.69873 311.60254 243.30127]",
     {88.39746, 56.69873, 311.60254, 243.30127}},
    {"120 degrees", 120, "/Rect [106.69873 38.39746 293.30127 261.60254]",
     {106.69873, 38.39746, 293.30127, 261.60254}},
    // The bounds are square whatever the sides: only their sum shows.
    {"45 degrees, from the rectangle", 45, "/Rect [93.93398 43.93398 306.06602 256.06602]",
     {93.93398, 43.93398, 306.06602, 256.06602}},
    {"-135 degrees, from the rectangle stored upside down", -135, "/Rect [306.06602 256.06602 93.93398 43.93398]",
     {93.93398, 43.93398, 306.06602, 256.06602}},
};

TEST_F(ImageAppearance, AStampTurnedByOtherAnglesFitsItsRectangle) {
    for (const ImageApStampTurnCase& c : kImageApStampTurnCases) {
        SCOPED_TRACE(c.what);
        const double cos_a = std::cos(c.degrees * M_PI / 180), sin_a = std::sin(c.degrees * M_PI / 180);
        PDF::PDFDoc doc =
            ImageApDoc("/Subtype /Stamp /Rotate " + std::to_string(int(c.degrees)) + " " + c.entries);
        Obj* annot = ImageApPut(doc, ImageApDataUri(ImageApQuarters(200, 100)));
        const ImageApFormParts form = ImageApForm(annot);
        ASSERT_NE(form.form, nullptr);
        ImageApExpectNear(ImageApNumbers(form.form->FindObj(Name("BBox"))), {0, 0, 200, 100}, "BBox");
        ImageApExpectNear(form.matrix, {200, 0, 0, 100, 0, 0}, "image matrix");
        ImageApExpectNear(ImageApNumbers(annot->FindObj(Name("Rect"))), c.bounds, "Rect");
        const std::vector<double> turn = ImageApNumbers(form.form->FindObj(Name("Matrix")));
        ASSERT_EQ(turn.size(), 6u);
        ImageApExpectNear({turn[0], turn[1], turn[2], turn[3]}, {cos_a, -sin_a, sin_a, cos_a}, "form matrix");

        if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm (poppler-utils)");
        const Filters::testing::Pnm page = ImageApRendered(ImageApSaved(doc, m_dir, "stamp.pdf"));
        // The quarters' centres turned clockwise about the centre (200, 150):
        // a whole picture, not a sheared one.
        const auto at = [&](double x, double y) {
            return ImageApColourAt(page, int(std::lround(200 + x * cos_a + y * sin_a)),
                                   int(std::lround(150 - x * sin_a + y * cos_a)));
        };
        EXPECT_EQ(at(-50, 25), kApRed);
        EXPECT_EQ(at(50, 25), kApGreen);
        EXPECT_EQ(at(-50, -25), kApBlue);
        EXPECT_EQ(at(50, -25), kApYellow);
        // Near its corners, inside the picture; the bounds' corners outside.
        EXPECT_EQ(at(-95, 45), kApRed);
        EXPECT_EQ(at(95, -45), kApYellow);
        EXPECT_EQ(ImageApColourAt(page, int(c.bounds[0]) + 3, int(c.bounds[1]) + 3), "ffffff");
        EXPECT_EQ(ImageApColourAt(page, int(c.bounds[2]) - 3, int(c.bounds[3]) - 3), "ffffff");
    }
}

// Data that makes no appearance ---------------------------------------------------------------

struct ImageApQuietCase {
    const char* what;
    const char* entries;
    std::string imagedata;
    // A part of the one warning; null: no warning.
    const char* warning;
};

TEST_F(ImageAppearance, DataThatMakesNoAppearanceIsDroppedQuietly) {
    const std::string png = ImageApQuarters(20, 10);
    std::string huge = ImageApPng(1, 1, 3, [](UInt32, UInt32) { return kPixelRed; });
    // The header claims 1,000,000 x 1,000,000 pixels over a few bytes.
    huge.replace(16, 8, ImageApBigEndian32(1000000) + ImageApBigEndian32(1000000));
    const ImageApQuietCase cases[] = {
        {"bare base64 without a header", "/Subtype /Square /Rect [0 0 20 10]", EncodeBase64(png.data(), png.size()),
         nullptr},
        {"an appearance already there", "/Subtype /Square /Rect [0 0 20 10] /AP << /N 11 0 R >>", ImageApDataUri(png),
         nullptr},
        {"no image", "/Subtype /Square /Rect [0 0 20 10]", "data:image/png;base64,SGVsbG8=", ""},
        {"nothing after the header", "/Subtype /Square /Rect [0 0 20 10]", "data:,", ""},
        {"an image claiming more than it holds", "/Subtype /Square /Rect [0 0 20 10]", ImageApDataUri(huge), ""},
        {"a turned stamp without area: no box to draw into", "/Subtype /Stamp /Rect [5 5 5 5] /Rotate 30",
         ImageApDataUri(png), "unrotated rectangle"},
        {"a turned stamp whose rectangle no picture of its sides fits", "/Subtype /Stamp /Rect [0 0 10 100] /Rotate 30",
         ImageApDataUri(png), "unrotated rectangle"},
        {"a kept rectangle that does not read",
         "/Subtype /Square /Rect [0 0 20 20] /Rotate 30 /KzrCustomData ({\"kzr-unrotated-rect\":\"a,b\"})",
         ImageApDataUri(png), "kzr-unrotated-rect"},
    };
    for (const ImageApQuietCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDF::PDFDoc doc = ImageApDoc(c.entries);
        Obj* annot = ImageApAnnot(doc);
        Obj* before = annot->FindObj(Name("AP"));
        Common::WarningCapture warnings;
        ImageApPut(doc, c.imagedata);
        EXPECT_EQ(annot->FindObj(Name("imagedata")), nullptr);
        EXPECT_EQ(annot->FindObj(Name("AP")), before);
        if (!c.warning) {
            EXPECT_EQ(warnings.Count(), 0u);
        } else {
            ASSERT_EQ(warnings.Count(), 1u);
            EXPECT_TRUE(warnings.Contains(c.warning)) << warnings.Messages()[0];
        }
    }
}

// Running out of memory is no fault of the image data: each of the
// appearance's allocations, refused in turn, reaches the caller (the merge,
// which then fails as a whole) instead of a warning that the data made no
// appearance.
TEST_F(ImageAppearance, AllocationFailuresReachTheCaller) {
    const std::string uri = ImageApDataUri(ImageApQuarters(20, 10));
    int calls = 0;
    {
        PDF::PDFDoc doc = ImageApDoc("/Subtype /Square /Rect [0 0 20 10]");
        kzr::testing::ScopedAllocSpy spy;
        ImageApPut(doc, uri);
        calls = spy.Calls();
        ASSERT_NE(ImageApAnnot(doc)->FindObj(Name("AP")), nullptr);
    }
    ASSERT_GT(calls, 0);
    for (int call = 0; call < calls; ++call) {
        SCOPED_TRACE(call);
        PDF::PDFDoc doc = ImageApDoc("/Subtype /Square /Rect [0 0 20 10]");
        Common::WarningCapture warnings;
        const kzr::testing::RefusedRun run = kzr::testing::RunRefusingFrom(call, [&] { ImageApPut(doc, uri); });
        EXPECT_EQ(run.thrown, run.refused);
        EXPECT_EQ(warnings.Count(), 0u) << warnings.Messages()[0];
    }
}

// JPEG data is stored as it is: the decoded base64 shows whole, without the
// bytes the padding stood for and without the line breaks.
TEST_F(ImageAppearance, JpegDataIsDecodedExactly) {
    KZR_REQUIRE_TOOL("pnmtojpeg");
    std::string ppm = "P6\n30 20\n255\n";
    for (int i = 0; i < 30 * 20; ++i) ppm += std::string{char(i), char(i * 3), char(255 - i)};
    const support::CommandResult r = support::RunCommand({"pnmtojpeg", m_dir.Write("in.ppm", ppm)},
                                                         support::ErrorOutput::e_discard);
    ASSERT_EQ(r.status, 0);
    for (const std::string& tail : {std::string(), std::string("\0", 1), std::string("\0\0", 2)}) {
        const std::string jpeg = r.output + tail;
        SCOPED_TRACE(jpeg.size() % 3);
        PDF::PDFDoc doc = ImageApDoc("/Subtype /Square /Rect [0 0 30 20]");
        Obj* annot = ImageApPut(doc, ImageApDataUri(jpeg));
        const ImageApFormParts form = ImageApForm(annot);
        ASSERT_NE(form.image, nullptr);
        EXPECT_STREQ(form.image->FindObj(Name("Filter"))->GetName(), "DCTDecode");
        EXPECT_STREQ(form.image->FindObj(Name("ColorSpace"))->GetName(), "DeviceRGB");
        EXPECT_EQ(form.image->FindObj(Name("Width"))->GetNumber(), 30);
        EXPECT_TRUE(Filters::testing::DecodeAll(*form.image->GetRawStream(false)) == jpeg);
    }
}

}  // namespace
}  // namespace kzr::FDF
