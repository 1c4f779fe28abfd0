// The images of the flow output: which data is which kind, one XObject per
// distinct image (poppler's pdfimages counts them), what may be read and
// what is reported, content left balanced (pikepdf reads the page), and the
// pictures themselves: a crop, a turn, mirrors and tiles rendered by
// pdftoppm against ImageMagick doing the same to the source file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/iDataProvider.h"
#include "Layout/ResourcePolicy.h"
#include "Layout/Stream/RunInfoSink.h"
#include "Layout/Stream/StreamContent.h"
#include "Layout/Style/ImageDescription.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowImageOutput.h"
#include "PDF/Layout/FlowImagePlacement.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Page.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using Layout::ImageDescription;

// The fixtures' folder: from KZR_TEST_DATA_DIR (ctest sets it), else beside
// this source, else found from the working folder up (__FILE__ may be
// relative to the build folder, and the program be run from anywhere).
std::string FlowImageDataDir() {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (data && *data) return (std::filesystem::path(data) / "PDF/Layout").string();
    const std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path() / "../../data/PDF/Layout";
    if (std::filesystem::exists(beside / "flow-image.png")) return beside.string();
    std::error_code error;
    for (std::filesystem::path at = std::filesystem::current_path(error); !error && !at.empty();
         at = at.parent_path()) {
        const std::filesystem::path candidate = at / "tests/data/PDF/Layout";
        if (std::filesystem::exists(candidate / "flow-image.png")) return candidate.string();
        if (at == at.parent_path()) break;
    }
    return beside.string();
}

std::string FlowImageFixture(const std::string& name) {
    const std::string path = FlowImageDataDir() + "/" + name;
    std::string bytes = support::ReadFile(path);
    if (bytes.empty()) ADD_FAILURE() << "fixture missing or empty: " << path;
    return bytes;
}

// Records what the output reports.
class FlowImageReports : public Layout::RunInfoSink {
public:
    void Report(StringRef message, UInt32 code, Int32 line, StringRef file, Int32 severity) override {
        codes.push_back(code);
        EXPECT_EQ(severity, 3) << message.ToString();
        Layout::RunInfoSink::Report(message, code, line, file, severity);
    }
    std::vector<UInt32> codes;
};

ImageDescription InlineImage(const std::string& bytes, Int32 width = 1920, Int32 height = 1280) {
    ImageDescription image;
    image.m_data = reinterpret_cast<const unsigned char*>(bytes.data());
    image.m_data_size = static_cast<UInt32>(bytes.size());
    image.m_width = width;
    image.m_height = height;
    return image;
}

ImageDescription PathImage(const std::string& path, Int32 width = 1920, Int32 height = 1280) {
    ImageDescription image = InlineImage(std::string(), width, height);
    image.m_data = nullptr;
    image.m_path = path;
    image.m_content_flags = Layout::eImagePath;
    return image;
}

// A document without pages, for the page-mode handler.
PDFDoc EmptyFlowDoc() {
    return testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
}

// One page of the given size, written by a content writer over its content,
// with the builders and the image output the handler would hand over.
class FlowImagePage {
public:
    explicit FlowImagePage(double width = 300, double height = 300)
        : m_doc(testing::OpenObjects(
              {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
               {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(width) + " " + Number(height) +
                       "] /Resources << >> /Contents 4 0 R >>"},
               {4, "<< /Length LEN >>\nstream\n\nendstream"}})),
          m_height(height) {
        m_writer.Begin(Page(testing::ObjOf(m_doc, 3)));
        m_output.SetRunInfo(&m_reports);
    }

    FlowImageOutput::Result Draw(const ImageDescription& image, double pen_x = 0, double pen_y = -1) {
        FlowImageTarget target;
        target.doc = m_doc.GetSDFDoc();
        target.writer = &m_writer;
        target.builder = &m_builder;
        target.marker_builder = &m_marker_builder;
        target.page = testing::ObjOf(m_doc, 3);
        target.tags = &m_tags;
        target.image_uri = &m_uri;
        target.pen_x = pen_x;
        target.pen_y = pen_y < 0 ? m_height : pen_y;
        return m_output.Draw(image, target);
    }

    // The file, the content writer ended.
    std::string Save(const support::ScratchDir& dir, const std::string& name) {
        m_writer.End();
        const std::string path = dir.File(name);
        support::WriteFile(path, SDF::test::SaveToString(*m_doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
        return path;
    }

    FlowImageOutput& Output() { return m_output; }
    Layout::StructTreeBuilder& Tags() { return m_tags; }
    FlowImageReports& Reports() { return m_reports; }
    std::string& Uri() { return m_uri; }

private:
    static std::string Number(double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }

    PDFDoc m_doc;
    double m_height;
    ElementWriter m_writer;
    ElementBuilder m_builder;
    ElementBuilder m_marker_builder;
    FlowImageOutput m_output;
    Layout::StructTreeBuilder m_tags;
    FlowImageReports m_reports;
    std::string m_uri;
};

// The object numbers of the images pdfimages lists on the page (one row per
// use of an image).
std::vector<int> ListedImageObjects(const std::string& path) {
    const support::CommandResult listed = support::RunCommand({"pdfimages", "-list", path});
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::vector<int> objects;
    std::istringstream lines(listed.output);
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        if (row++ < 2) continue;  // heading and rule
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string v; fields >> v;) f.push_back(v);
        if (f.size() > 10) objects.push_back(std::stoi(f[10]));
    }
    return objects;
}

// What the script prints about the file, with pikepdf opened on it as pdf
// and its first page as p; empty (and a failure) when it fails.
std::string AskPikepdf(const std::string& path, const std::string& script) {
    const support::CommandResult r = support::RunCommand(
        {support::Python(), "-c", "import sys, pikepdf\npdf = pikepdf.open(sys.argv[1])\np = pdf.pages[0]\n" + script,
         path});
    EXPECT_EQ(r.status, 0) << r.output;
    return r.status == 0 ? r.output : std::string();
}

// The page's content (all streams joined), one operator a line.
std::string PageContent(const std::string& path) {
    return AskPikepdf(path,
                      "sys.stdout.write(pikepdf.unparse_content_stream(pikepdf.parse_content_stream(p)).decode('latin-1'))");
}

// Image XObjects in the whole file.
int ImageObjectCount(const std::string& path) {
    const std::string n = AskPikepdf(
        path, "print(sum(1 for o in pdf.objects if isinstance(o, pikepdf.Stream) and o.get('/Subtype') == '/Image'))");
    return n.empty() ? -1 : std::stoi(n);
}

bool HavePikepdf() {
    return support::RunCommand({support::Python(), "-c", "import pikepdf"}).status == 0;
}

// How often the operator ends a line of PageContent.
int CountOperator(const std::string& content, const std::string& op) {
    int n = 0;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line))
        if (line == op || (line.size() > op.size() &&
                           line.compare(line.size() - op.size() - 1, std::string::npos, " " + op) == 0))
            ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Kinds of data

struct KindCase {
    const char* what;
    std::string bytes;
    FlowImageKind kind;
};

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST(FlowImageKinds, DataIsSortedByItsFirstBytes) {
    const std::string svg_ns = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    const std::vector<KindCase> cases = {
        {"EMF header record", Bytes({1, 0, 0, 0, 0x6C, 0, 0, 0}), FlowImageKind::e_emf},
        {"5 bytes are too few for EMF", Bytes({1, 0, 0, 0, 0x6C}), FlowImageKind::e_raster},
        {"plain WMF header", Bytes({1, 0, 9, 0, 0, 3}), FlowImageKind::e_wmf},
        {"WMF header size other than 9", Bytes({1, 0, 8, 0, 0, 3}), FlowImageKind::e_raster},
        {"placeable WMF", Bytes({0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 1, 0, 9, 0}),
         FlowImageKind::e_wmf},
        {"placeable key, header cut off", Bytes({0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}), FlowImageKind::e_raster},
        {"SVG with its namespace", svg_ns, FlowImageKind::e_svg},
        {"XML prologue before the SVG", "<?xml version=\"1.0\"?>\n" + svg_ns, FlowImageKind::e_svg},
        {"<svg without the namespace", "<svg width=\"4\" height=\"4\"/>", FlowImageKind::e_raster},
        {"SVG after a blank", " " + svg_ns, FlowImageKind::e_raster},
        {"PNG", FlowImageFixture("flow-image.png"), FlowImageKind::e_raster},
        {"JPEG", FlowImageFixture("flow-image.jpg"), FlowImageKind::e_raster},
        {"nothing", std::string(), FlowImageKind::e_raster},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(DetectFlowImageKind(reinterpret_cast<const UInt8*>(c.bytes.data()), c.bytes.size()), c.kind)
            << c.what;
}

// ---------------------------------------------------------------------------
// Placement

TEST(FlowImagePlacement, CropGrowsTheTileAndTurnsAboutTheBoxCentre) {
    ImageDescription image = InlineImage("x", 4000, 2000);  // 100 x 50 pt
    image.m_content_flags = Layout::eImageCrop;
    image.m_left_crop = 0.25f;
    image.m_right_crop = 0.25f;
    FlowImagePlacement p = PlaceFlowImage(image, 10, 300, false);
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.y, 250);
    // The middle half shows at the display size: drawn twice as wide, half
    // a tile further left.
    EXPECT_DOUBLE_EQ(p.image_width, 200);
    EXPECT_DOUBLE_EQ(p.image_height, 50);
    EXPECT_DOUBLE_EQ(p.image_x, -40);
    double x = 0.25, y = 0;
    p.image.Mult(x, y);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 250, 1e-9);

    // A quarter turn about the centre (60, 275): the top left corner of the
    // box goes to the top right of the turned box, clockwise as seen.
    image.m_content_flags = Layout::eImageAngle;
    image.m_rotation = 90;
    p = PlaceFlowImage(image, 10, 300, false);
    x = 0, y = 1;
    p.box.Mult(x, y);
    EXPECT_NEAR(x, 85, 1e-9);
    EXPECT_NEAR(y, 325, 1e-9);

    // Leaning back by 60 degrees halves the height seen, about the centre;
    // the third number turns in the image's plane.
    image.m_content_flags = Layout::eImageTilt;
    image.m_rotation_lat = 60;
    image.m_rotation_lon = 0;
    image.m_rotation_rev = 0;
    p = PlaceFlowImage(image, 10, 300, false);
    x = 0, y = 1;
    p.box.Mult(x, y);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 287.5, 1e-9);
    image.m_rotation_lat = 0;
    image.m_rotation_rev = 90;
    p = PlaceFlowImage(image, 10, 300, false);
    x = 0, y = 1;
    p.box.Mult(x, y);
    EXPECT_NEAR(x, 85, 1e-9);
    EXPECT_NEAR(y, 325, 1e-9);

    // Crops that sum to 1 or more leave the tile as it is; damaged numbers
    // give no NaN.
    image.m_content_flags = Layout::eImageCrop | Layout::eImageAngle | Layout::eImageTilt;
    image.m_left_crop = 0.75f;
    image.m_right_crop = 0.5f;
    image.m_top_crop = std::nanf("");
    image.m_rotation = std::nan("");
    image.m_rotation_lat = HUGE_VAL;
    p = PlaceFlowImage(image, 10, 300, false);
    EXPECT_DOUBLE_EQ(p.image_width, 100);
    EXPECT_FALSE(p.Empty());
    EXPECT_TRUE(std::isfinite(p.image.a + p.image.b + p.image.c + p.image.d + p.image.h + p.image.v));

    // Negative counts mirror every second tile; the box holds all tiles.
    image = InlineImage("x", 400, 400);
    image.m_content_flags = Layout::eImageRepeat;
    image.m_num_tiles_x = -3;
    image.m_num_tiles_y = 1;
    p = PlaceFlowImage(image, 0, 100, false);
    EXPECT_TRUE(p.Tiled());
    EXPECT_TRUE(p.mirror_every_second_x);
    EXPECT_EQ(p.tiles_x, 3u);
    EXPECT_DOUBLE_EQ(p.width, 30);
    image.m_num_tiles_x = INT32_MIN;  // no overflow
    EXPECT_EQ(PlaceFlowImage(image, 0, 100, false).tiles_x, 2147483648ull);

    image.m_width = 0;
    EXPECT_TRUE(PlaceFlowImage(image, 0, 100, false).Empty());
}

// ---------------------------------------------------------------------------
// One XObject per image, bytes compared

class FlowImageOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pdfimages", "qpdf"})
            if (!support::HaveTool(tool)) KZR_SKIP_MISSING(std::string(tool) + " (poppler-utils, qpdf)");
    }
    support::ScratchDir m_dir;
};

TEST_F(FlowImageOutputTest, EachDistinctImageIsOneXObject) {
    const std::string png = FlowImageFixture("flow-image.png");
    const std::string copy = png;  // same bytes elsewhere in memory
    const std::string jpeg = FlowImageFixture("flow-image.jpg");
    FlowImagePage page;
    EXPECT_EQ(page.Draw(InlineImage(png, 1920, 1280)), FlowImageOutput::e_drawn);
    EXPECT_EQ(page.Draw(InlineImage(copy, 960, 640), 100, 100), FlowImageOutput::e_drawn);
    ImageDescription turned = InlineImage(png, 800, 800);
    turned.m_content_flags = Layout::eImageAngle | Layout::eImageCrop;
    turned.m_rotation = 30;
    turned.m_top_crop = 0.1f;
    EXPECT_EQ(page.Draw(turned, 200, 200), FlowImageOutput::e_drawn);
    EXPECT_EQ(page.Draw(InlineImage(jpeg)), FlowImageOutput::e_drawn);
    EXPECT_EQ(page.Output().GetCache().Count(), 2u);
    const std::string path = page.Save(m_dir, "distinct.pdf");
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const std::vector<int> listed = ListedImageObjects(path);
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_EQ(std::set<int>(listed.begin(), listed.end()).size(), 2u);
    EXPECT_TRUE(page.Reports().codes.empty());
}

// The same key for other bytes (a path given with inline data of its own,
// a second provider's file of the same name) must not reuse the first
// image.
TEST_F(FlowImageOutputTest, SameKeyWithOtherBytesIsAnotherImage) {
    const std::string png = FlowImageFixture("flow-image.png");
    const std::string gif = FlowImageFixture("flow-image.gif");
    FlowImagePage page;
    ImageDescription first = InlineImage(png);
    first.m_path = "logo";
    ImageDescription second = InlineImage(gif);
    second.m_path = "logo";
    EXPECT_EQ(FlowImageCacheKey(first.m_path, first.m_data, first.m_data_size),
              FlowImageCacheKey(second.m_path, second.m_data, second.m_data_size));
    page.Draw(first);
    page.Draw(second, 0, 100);
    page.Draw(first, 100, 100);
    const std::vector<int> listed = ListedImageObjects(page.Save(m_dir, "keys.pdf"));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_NE(listed[0], listed[1]);
    EXPECT_EQ(listed[0], listed[2]);
}

// xxHash32, written out here to check the key and to make collisions: two
// lanes 16 bytes apart feed the same accumulator, so the second can undo
// any change of the first.
namespace xxh {
constexpr UInt32 kP1 = 2654435761u, kP2 = 2246822519u, kP3 = 3266489917u, kP4 = 668265263u, kP5 = 374761393u;
constexpr UInt32 kSeed = 0x0B3F21C0u;
UInt32 Rotl(UInt32 x, int r) { return (x << r) | (x >> (32 - r)); }
UInt32 Lane(const std::string& s, std::size_t at) {
    UInt32 v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
UInt32 Round(UInt32 acc, UInt32 lane) { return Rotl(acc + lane * kP2, 13) * kP1; }
UInt32 Hash(const std::string& s) {
    std::size_t at = 0;
    UInt32 h;
    if (s.size() >= 16) {
        UInt32 v[4] = {kSeed + kP1 + kP2, kSeed + kP2, kSeed, kSeed - kP1};
        for (; at + 16 <= s.size(); at += 16)
            for (int i = 0; i < 4; ++i) v[i] = Round(v[i], Lane(s, at + 4 * i));
        h = Rotl(v[0], 1) + Rotl(v[1], 7) + Rotl(v[2], 12) + Rotl(v[3], 18);
    } else {
        h = kSeed + kP5;
    }
    h += static_cast<UInt32>(s.size());
    for (; at + 4 <= s.size(); at += 4) h = Rotl(h + Lane(s, at) * kP3, 17) * kP4;
    for (; at < s.size(); ++at) h = Rotl(h + static_cast<unsigned char>(s[at]) * kP5, 11) * kP1;
    h ^= h >> 15;
    h *= kP2;
    h ^= h >> 13;
    h *= kP3;
    h ^= h >> 16;
    return h;
}
// The inverse of kP2 modulo 2^32, by Newton's steps.
UInt32 InverseP2() {
    UInt32 x = kP2;
    for (int i = 0; i < 5; ++i) x *= 2 - kP2 * x;
    return x;
}
// Changes the first lane of the part (at least 32 bytes) and mends the lane
// 16 bytes on, so that the part hashes as before.
std::string Collide(std::string part) {
    if (part.size() < 32) {
        ADD_FAILURE() << "a part of " << part.size() << " bytes has no two lanes to collide";
        return part;
    }
    const UInt32 v0 = kSeed + kP1 + kP2;
    const UInt32 a = Lane(part, 0), b = Lane(part, 16);
    const UInt32 a2 = a ^ 0x5A5A5A5Au;
    const UInt32 b2 = b + (Round(v0, a) - Round(v0, a2)) * InverseP2();
    std::memcpy(&part[0], &a2, 4);
    std::memcpy(&part[16], &b2, 4);
    return part;
}
}  // namespace xxh

// A hash as eight hex digits, least significant byte first.
std::string HexLE(UInt32 h) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%02x%02x%02x%02x", h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF, h >> 24);
    return digits;
}

TEST(FlowImageCache, KeyIsTheHashOfEachQuarterAndBytesDecide) {
    const std::string png = FlowImageFixture("flow-image.png");
    ASSERT_GE(png.size(), 4u * 32);
    const std::size_t part = (png.size() + 3) / 4;
    std::string expected;
    for (int i = 0; i < 4; ++i) expected += HexLE(xxh::Hash(png.substr(i * part, part)));
    const auto* bytes = reinterpret_cast<const UInt8*>(png.data());
    struct Case {
        const char* what;
        StringRef path;
        std::string data;
        std::string key;
    };
    const Case cases[] = {
        {"a whole file", StringRef(), png, expected},
        // Quarters of 2, 2, 1 and 0 bytes: the last hash is 0.
        {"five bytes", StringRef(), "abcde",
         HexLE(xxh::Hash("ab")) + HexLE(xxh::Hash("cd")) + HexLE(xxh::Hash("e")) + "00000000"},
        {"one byte", StringRef(), "x", HexLE(xxh::Hash("x")) + std::string(24, '0')},
        {"a path wins", "a/b.png", png, "a/b.png"},
        {"no data", StringRef(), "", "empty_hash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key =
            FlowImageCacheKey(c.path, c.data.empty() ? nullptr : reinterpret_cast<const UInt8*>(c.data.data()),
                              c.data.size());
        EXPECT_EQ(key, c.key);
        if (c.path.empty() && !c.data.empty()) {
            EXPECT_EQ(key.size(), 32u);
            EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        }
    }

    // Other bytes of the same key: the second quarter changed and mended.
    std::string forged = png;
    forged.replace(part, part, xxh::Collide(png.substr(part, part)));
    ASSERT_NE(forged, png);
    const auto* forged_bytes = reinterpret_cast<const UInt8*>(forged.data());
    ASSERT_EQ(FlowImageCacheKey(StringRef(), forged_bytes, forged.size()), expected);
    FlowImageCache cache;
    int first = 0, second = 0;
    cache.Add(expected, bytes, png.size(), reinterpret_cast<SDF::Obj*>(&first));
    EXPECT_EQ(cache.Find(expected, bytes, png.size()), reinterpret_cast<SDF::Obj*>(&first));
    EXPECT_EQ(cache.Find(expected, forged_bytes, forged.size()), nullptr);
    cache.Add(expected, forged_bytes, forged.size(), reinterpret_cast<SDF::Obj*>(&second));
    EXPECT_EQ(cache.Find(expected, forged_bytes, forged.size()), reinterpret_cast<SDF::Obj*>(&second));
    EXPECT_EQ(cache.Find(expected, bytes, png.size()), reinterpret_cast<SDF::Obj*>(&first));
    EXPECT_EQ(cache.Count(), 2u);
}

TEST_F(FlowImageOutputTest, ForgedKeyDoesNotDrawTheFirstImage) {
    const std::string png = FlowImageFixture("flow-image.png");
    ASSERT_GE(png.size(), 4u * 32);
    const std::size_t part = (png.size() + 3) / 4;
    std::string forged = png;
    forged.replace(part, part, xxh::Collide(png.substr(part, part)));
    FlowImagePage page;
    EXPECT_EQ(page.Draw(InlineImage(png)), FlowImageOutput::e_drawn);
    const FlowImageOutput::Result second = page.Draw(InlineImage(forged), 0, 100);
    const std::vector<int> listed = ListedImageObjects(page.Save(m_dir, "forged.pdf"));
    // The forged bytes are no image the import takes, or another one.
    if (second == FlowImageOutput::e_left_out) {
        EXPECT_EQ(listed.size(), 1u);
        EXPECT_EQ(page.Reports().codes, std::vector<UInt32>{e_image_not_converted});
    } else {
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_NE(listed[0], listed[1]);
    }
}

// ---------------------------------------------------------------------------
// What may be read, and what is reported

TEST_F(FlowImageOutputTest, NamesAreReadOnlyAsThePolicyAllows) {
    const std::string png = FlowImageFixture("flow-image.png");
    support::ScratchDir allowed, outside;
    allowed.Write("logo.png", png);
    outside.Write("secret.png", png);
    const std::string big(4096, 'x');
    allowed.Write("big.png", FlowImageFixture("flow-image.png") + big);
    allowed.Write("empty.png", "");
    std::filesystem::create_symlink(outside.File("secret.png"), allowed.File("link.png"));

    struct ReadCase {
        const char* what;
        std::string name;
        bool allow_folder;
        FlowImageOutput::Result result;
        UInt32 code;  // 0: no report
    };
    const std::vector<ReadCase> cases = {
        {"nothing is allowed by default", allowed.File("logo.png"), false, FlowImageOutput::e_left_out,
         e_image_not_read},
        {"a file under the folder", "logo.png", true, FlowImageOutput::e_drawn, 0},
        {"an absolute path under the folder", allowed.File("logo.png"), true, FlowImageOutput::e_drawn, 0},
        {"a file elsewhere", outside.File("secret.png"), true, FlowImageOutput::e_left_out, e_image_not_read},
        {"out by ..", "../" + outside.Path().filename().string() + "/secret.png", true,
         FlowImageOutput::e_left_out, e_image_not_read},
        {"out by a link", "link.png", true, FlowImageOutput::e_left_out, e_image_not_read},
        {"a file URL elsewhere", "file://" + outside.File("secret.png"), true, FlowImageOutput::e_left_out,
         e_image_not_read},
        {"the network is not allowed", "http://127.0.0.1:9/x.png", true, FlowImageOutput::e_left_out,
         e_image_not_read},
        {"missing", "none.png", true, FlowImageOutput::e_left_out, e_image_not_read},
        {"no bytes", "empty.png", true, FlowImageOutput::e_left_out, e_image_empty},
        {"past the byte cap", "big.png", true, FlowImageOutput::e_left_out, e_image_too_large},
    };
    for (const ReadCase& c : cases) {
        FlowImagePage page;
        Layout::ResourcePolicy policy;
        if (c.allow_folder) ASSERT_TRUE(policy.AllowFilesUnder(allowed.Path().string()));
        policy.SetMaxBytes(png.size() + 100);
        page.Output().SetPolicy(policy);
        EXPECT_EQ(page.Draw(PathImage(c.name)), c.result) << c.what;
        if (c.code) {
            EXPECT_EQ(page.Reports().codes, std::vector<UInt32>{c.code}) << c.what;
            // The warning is in the run information's JSON.
            const std::string json = page.Reports().GetResult().ToString();
            EXPECT_NE(json.find("\"Warnings\""), std::string::npos) << c.what;
            EXPECT_NE(json.find(std::to_string(c.code)), std::string::npos) << c.what;
        } else {
            EXPECT_TRUE(page.Reports().codes.empty()) << c.what;
        }
        const std::vector<int> listed = ListedImageObjects(page.Save(m_dir, "policy.pdf"));
        EXPECT_EQ(listed.size(), c.result == FlowImageOutput::e_drawn ? 1u : 0u) << c.what;
    }
}

// Names that a provider serves.
class FlowImageTestProvider : public Filters::iDataProvider {
public:
    explicit FlowImageTestProvider(std::string bytes) : m_bytes(std::move(bytes)) {}
    Filters::FilterPtr GetDataForPath(const char* path) override {
        if (std::string(path) != "logo") return nullptr;
        return std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const UInt8*>(m_bytes.data()),
                                                            m_bytes.size());
    }

private:
    std::string m_bytes;
};

// A provider reads its own names whatever the file rules, but its bytes
// stop at the same cap.
TEST_F(FlowImageOutputTest, ProviderReadsStopAtTheCap) {
    const std::string png = FlowImageFixture("flow-image.png");
    FlowImageTestProvider provider(png);
    for (const UInt64 cap : {UInt64(png.size()), UInt64(png.size() - 1)}) {
        FlowImagePage page;
        Layout::ResourcePolicy policy;
        policy.SetMaxBytes(cap);
        page.Output().SetPolicy(policy);
        ImageDescription image = PathImage("logo");
        image.m_content_flags |= Layout::eImageProvider;
        image.m_package = reinterpret_cast<std::uintptr_t>(static_cast<Filters::iDataProvider*>(&provider));
        const bool fits = cap == png.size();
        EXPECT_EQ(page.Draw(image), fits ? FlowImageOutput::e_drawn : FlowImageOutput::e_left_out) << cap;
        image.m_path = "other";
        EXPECT_EQ(page.Draw(image), FlowImageOutput::e_left_out) << cap;
        const std::vector<UInt32> expected =
            fits ? std::vector<UInt32>{e_image_not_read} : std::vector<UInt32>{e_image_too_large, e_image_not_read};
        EXPECT_EQ(page.Reports().codes, expected) << cap;
    }
}

TEST_F(FlowImageOutputTest, ImagesLeftOutAreReportedAndCloseWhatTheyOpened) {
    if (!HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const std::string png = FlowImageFixture("flow-image.png");
    std::string damaged = png.substr(0, 40) + std::string(200, '\x55');
    const std::string emf = Bytes({1, 0, 0, 0, 0x6C, 0, 0, 0, 0, 0, 0, 0});
    const std::string wmf = Bytes({1, 0, 9, 0, 0, 3, 0, 0, 0, 0});
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    const std::string svg_no_ns = "<svg width=\"4\" height=\"4\"/>";
    const std::string short_emf = Bytes({1, 0, 0, 0, 0x6C});
    struct LeftOutCase {
        const char* what;
        std::string bytes;
        UInt32 code;
    };
    const std::vector<LeftOutCase> cases = {
        {"damaged PNG", damaged, e_image_not_converted},
        {"EMF", emf, e_image_metafile},
        {"WMF", wmf, e_image_metafile},
        {"SVG", svg, e_image_svg},
        {"<svg without the namespace goes to the import", svg_no_ns, e_image_not_converted},
        {"5 bytes starting like EMF go to the import", short_emf, e_image_not_converted},
    };
    for (const LeftOutCase& c : cases) {
        FlowImagePage page;
        ASSERT_TRUE(page.Tags().OpenElement(Layout::ParseTagDescriptor("<<Figure:f1:>>")));
        ImageDescription image = InlineImage(c.bytes);
        image.m_content_flags = Layout::eImageCrop;
        image.m_left_crop = 0.1f;
        EXPECT_EQ(page.Draw(image), FlowImageOutput::e_left_out) << c.what;
        // Again: every failure is reported, none is cached as a success.
        EXPECT_EQ(page.Draw(image), FlowImageOutput::e_left_out) << c.what;
        EXPECT_EQ(page.Reports().codes, (std::vector<UInt32>{c.code, c.code})) << c.what;
        const std::string path = page.Save(m_dir, "left-out.pdf");
        EXPECT_EQ(SDF::test::QpdfCheck(path), "") << c.what;
        const std::string content = PageContent(path);
        EXPECT_EQ(CountOperator(content, "BDC"), 2) << c.what << "\n" << content;
        EXPECT_EQ(CountOperator(content, "EMC"), 2) << c.what;
        EXPECT_EQ(CountOperator(content, "q"), CountOperator(content, "Q")) << c.what;
        EXPECT_EQ(CountOperator(content, "Do"), 0) << c.what;
    }
}

TEST_F(FlowImageOutputTest, NothingToShowWritesNothing) {
    FlowImagePage page;
    ASSERT_TRUE(page.Tags().OpenElement(Layout::ParseTagDescriptor("<<Figure:f1:>>")));
    page.Uri() = "https://example.org/";
    EXPECT_EQ(page.Draw(InlineImage(std::string())), FlowImageOutput::e_nothing);
    // A box without area shows nothing; its name is not even looked at.
    EXPECT_EQ(page.Draw(PathImage("/etc/hostname", 0, 1280)), FlowImageOutput::e_nothing);
    EXPECT_EQ(page.Tags().NextMarkedContentId(), 0u);  // no id was taken
    EXPECT_EQ(page.Uri(), "https://example.org/");
    EXPECT_TRUE(page.Reports().codes.empty());
}

TEST_F(FlowImageOutputTest, TaggedLinkedImage) {
    if (!HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const std::string png = FlowImageFixture("flow-image.png");
    FlowImagePage page;
    ASSERT_TRUE(page.Tags().OpenElement(Layout::ParseTagDescriptor("<<Figure:f1:>>")));
    page.Uri() = "https://example.org/a";
    ImageDescription image = InlineImage(png, 4000, 2000);
    image.m_content_flags = Layout::eImageCrop;
    image.m_left_crop = 0.25f;
    image.m_right_crop = 0.25f;
    page.Draw(image, 10, 300);
    page.Draw(image, 10, 200);
    EXPECT_TRUE(page.Uri().empty());
    ASSERT_NE(page.Tags().Top(), nullptr);
    EXPECT_EQ(page.Tags().Top()->GetMarkedContentIds().size(), 2u);
    const std::string path = page.Save(m_dir, "linked.pdf");
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const std::string links = AskPikepdf(
        path, "for a in p.Annots:\n"
              "    print(a.Subtype, a.A.URI, [float(v) for v in a.Rect], [float(v) for v in a.Border])\n");
    // One link, over the crop-adjusted tile of the first image only.
    EXPECT_EQ(links, "/Link https://example.org/a [-40.0, 250.0, 160.0, 300.0] [0.0, 0.0, 0.0]\n");
    const std::string content = PageContent(path);
    EXPECT_NE(content.find("/Div << /MCID 0 >> BDC"), std::string::npos) << content;
    EXPECT_NE(content.find("/Div << /MCID 1 >> BDC"), std::string::npos) << content;
}

// Through the handler in page mode: the pen places the image, the policy and
// the run information set on the handler apply, one XObject serves both
// pages.
TEST_F(FlowImageOutputTest, PageModeHandlerDrawsAtThePen) {
    if (!HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const std::string png = FlowImageFixture("flow-image.png");
    support::ScratchDir allowed;
    allowed.Write("logo.png", png);
    PDFDoc doc = EmptyFlowDoc();
    Layout::RunInfoSink run_info;
    {
        ElementWriter writer;
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        Layout::ResourcePolicy policy;
        ASSERT_TRUE(policy.AllowFilesUnder(allowed.Path().string()));
        out.SetImagePolicy(policy);
        out.SetRunInfo(&run_info);
        out.OnImage(PathImage("logo.png"));  // before any page: nowhere to go
        out.BeginPage(8000, 8000);  // 200 x 200 pt
        out.MoveTo(400, 400);       // pen at (10, 190)
        out.OnImage(PathImage("logo.png", 1920, 1280));
        out.OnImage(PathImage("../elsewhere.png"));
        out.EndPage();
        out.BeginPage(8000, 8000);
        out.OnImage(PathImage("logo.png", 960, 640));
        out.EndPage();
    }
    const std::string path = m_dir.File("handler.pdf");
    support::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const std::vector<int> listed = ListedImageObjects(path);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], listed[1]);
    // The first image's box: 48 x 32 pt from (10, 158).
    const std::string content = PageContent(path);
    EXPECT_NE(content.find("48 0 0 32 10 158 cm"), std::string::npos) << content;
    const std::string json = run_info.GetResult().ToString();
    EXPECT_NE(json.find("elsewhere.png"), std::string::npos) << json;
    EXPECT_NE(json.find(std::to_string(e_image_not_read)), std::string::npos) << json;
}

// In stream mode (an appearance's writer, begun by the caller) the image
// and the pattern of tiles land in the stream's resources; no page takes a
// link.
TEST_F(FlowImageOutputTest, StreamModeWritesIntoTheCallersStream) {
    if (!HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const std::string png = FlowImageFixture("flow-image.png");
    PDFDoc doc = testing::OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}});
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc());
    {
        FlowToPDFStream out(doc, writer, 1, true);
        out.BeginPage(8000, 8000);
        out.Signal("{{ImageURI}}https://example.org/");
        out.OnImage(InlineImage(png, 1920, 1280));
        ImageDescription tiled = InlineImage(png, 960, 640);
        tiled.m_content_flags = Layout::eImageRepeat;
        tiled.m_num_tiles_x = 2;
        tiled.m_num_tiles_y = 2;
        out.OnImage(tiled);
        out.EndPage();
    }
    SDF::Obj* form = writer.End();
    ASSERT_NE(form, nullptr);
    // Draw the stream on the page as a form, so the check can reach it.
    SDF::PutName(*form, "Type", "XObject");
    SDF::PutName(*form, "Subtype", "Form");
    SDF::PutRect(*form, "BBox", 0, 0, 200, 200);
    ElementWriter page_writer;
    page_writer.Begin(Page(testing::ObjOf(doc, 3)));
    ElementBuilder builder;
    page_writer.WriteElement(builder.CreateXObject(form));
    page_writer.End();
    const std::string path = m_dir.File("stream.pdf");
    support::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const std::string seen = AskPikepdf(
        path, "x = p.Resources.XObject\n"
              "r = x[list(x.keys())[0]].Resources\n"
              "print(sorted(str(r.XObject[k].Subtype) for k in r.XObject.keys()), len(r.get('/Pattern', {})), "
              "len(p.obj.get('/Annots', [])))\n");
    EXPECT_EQ(seen, "['/Image'] 1 0\n");
    EXPECT_EQ(ImageObjectCount(path), 1);
}

// ---------------------------------------------------------------------------
// The pictures against ImageMagick

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// A binary PPM (P6, maxval 255), as pdftoppm and convert write it.
Picture ReadPPM(const std::string& path) {
    const std::string bytes = support::ReadFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || p.width <= 0 || p.height <= 0) return Picture();
    const std::size_t size = std::size_t(p.width) * p.height * 3;
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    if (bytes.size() < at + size) return Picture();
    p.rgb.assign(bytes.begin() + at, bytes.begin() + at + size);
    return p;
}

struct RenderCase {
    const char* name;
    // The description's fields beyond the data, at a tile of 192 x 128 pt
    // (four points a source pixel).
    UInt32 flags;
    float crop[4];  // left, top, right, bottom
    double angle;
    Int32 repeat_x, repeat_y;
    // What convert does to the source, before it is scaled by four and put
    // in the middle of the page; "%s" is the source file.
    const char* convert;
    double opacity = 1.0;  // with the opacity flag
};

const RenderCase kRenderCases[] = {
    {"plain", 0, {}, 0, 1, 1, "%s"},
    {"half_opacity", Layout::eImageOpacity, {}, 0, 1, 1, "%s -alpha set -channel A -evaluate set 50% +channel", 0.5},
    // 12 of 48 pixels off each side, 4 of 32 off the top, 8 off the bottom:
    // the visible 24 x 20 shows at 96 x 80 pt.
    {"cropped", Layout::eImageCrop, {0.25f, 0.125f, 0.25f, 0.25f}, 0, 1, 1, "%s -crop 24x20+12+4 +repage"},
    {"turned_90", Layout::eImageAngle, {}, 90, 1, 1, "%s -rotate 90"},
    {"turned_minus_90", Layout::eImageAngle, {}, -90, 1, 1, "%s -rotate -90"},
    {"turned_180", Layout::eImageAngle, {}, 180, 1, 1, "%s -rotate 180"},
    {"mirrored_x", Layout::eImageMirrorHorizontal, {}, 0, 1, 1, "%s -flop"},
    {"mirrored_y", Layout::eImageMirrorVertical, {}, 0, 1, 1, "%s -flip"},
    {"mirrored_and_turned", Layout::eImageMirrorHorizontal | Layout::eImageAngle, {}, 90, 1, 1, "%s -flop -rotate 90"},
    {"tiled_3x2", Layout::eImageRepeat, {}, 0, 3, 2, "( %s %s %s +append ) ( %s %s %s +append ) -append"},
    {"tiled_mirror_x", Layout::eImageRepeat, {}, 0, -3, 1, "%s ( %s -flop ) %s +append"},
    {"tiled_mirror_y_even", Layout::eImageRepeat, {}, 0, 1, -2, "%s ( %s -flip ) -append"},
    {"tiled_mirror_y_odd", Layout::eImageRepeat, {}, 0, 1, -3, "%s ( %s -flip ) %s -append"},
    // The crop repeats with the tiles.
    {"cropped_and_tiled", Layout::eImageCrop | Layout::eImageRepeat, {0.25f, 0.125f, 0.25f, 0.25f}, 0, -3, 2,
     "( %s -crop 24x20+12+4 +repage ) -write mpr:c +delete ( mpr:c ( mpr:c -flop ) mpr:c +append ) "
     "( mpr:c ( mpr:c -flop ) mpr:c +append ) -append"},
};

// A page of size x size pt from a page-mode handler: the pen moved to
// (x, y) (layout units, y down), the image drawn there, inside a pushed
// transform when one is given.
std::string DrawThroughHandler(const ImageDescription& image, double size, Int32 x, Int32 y,
                               const Common::Matrix2D* transform, const support::ScratchDir& dir) {
    PDFDoc doc = EmptyFlowDoc();
    {
        ElementWriter writer;
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        const Int32 side = static_cast<Int32>(size * 40);
        out.BeginPage(side, side);
        out.MoveTo(x, y);
        if (transform) out.PushTransform("turn", *transform);
        out.OnImage(image);
        if (transform) out.PopTransform("turn");
        out.EndPage();
    }
    const std::string path = dir.File("image.pdf");
    support::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
    return path;
}

// The mean absolute difference, over all samples, between pdftoppm's
// render of the page at 72 dpi and the picture convert makes with the
// arguments; -1 when either is missing or the sizes differ.
double MeanDifferenceToMagick(const std::string& pdf, std::vector<std::string> magick, const support::ScratchDir& dir) {
    const support::CommandResult rendered_run =
        support::RunCommand({"pdftoppm", "-r", "72", "-singlefile", pdf, dir.File("pdf")});
    EXPECT_EQ(rendered_run.status, 0) << rendered_run.output;
    magick.insert(magick.begin(), "convert");
    magick.push_back("-depth");
    magick.push_back("8");
    magick.push_back("ppm:" + dir.File("magick.ppm"));
    const support::CommandResult made = support::RunCommand(magick);
    EXPECT_EQ(made.status, 0) << made.output;
    const Picture rendered = ReadPPM(dir.File("pdf.ppm"));
    const Picture expected = ReadPPM(dir.File("magick.ppm"));
    if (rendered.rgb.empty() || rendered.width != expected.width || rendered.height != expected.height) return -1;
    double sum = 0;
    for (std::size_t i = 0; i < rendered.rgb.size(); ++i) sum += std::abs(int(rendered.rgb[i]) - int(expected.rgb[i]));
    return sum / rendered.rgb.size();
}

bool HaveRenderTools() {
    for (const char* tool : {"pdftoppm", "pdfimages", "convert", "qpdf"})
        if (!support::HaveTool(tool)) return false;
    return HavePikepdf();
}

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class FlowImageRenderTest : public ::testing::TestWithParam<std::tuple<const char*, RenderCase>> {};

// The page is 400 x 400 pt, the image's box in its middle, written by the
// page-mode handler; pdftoppm renders it at 72 dpi, convert builds the same
// 400 x 400 pixels from the source file (scaled by four with pixel
// replication, on white). The mean of the absolute differences over all
// samples must stay within 3 / 255.
TEST_P(FlowImageRenderTest, MatchesImageMagick) {
    if (!HaveRenderTools()) KZR_SKIP_MISSING("pdftoppm, pdfimages, convert, qpdf, pikepdf");
    const auto& [file, c] = GetParam();
    const std::string source = FlowImageDataDir() + "/" + file;
    const std::string bytes = support::ReadFile(source);
    ASSERT_FALSE(bytes.empty()) << source;

    ImageDescription image = InlineImage(bytes, 192 * 40, 128 * 40);
    if (c.flags & Layout::eImageCrop) {
        image.m_width = 96 * 40;
        image.m_height = 80 * 40;
    }
    image.m_content_flags = c.flags;
    image.m_left_crop = c.crop[0];
    image.m_top_crop = c.crop[1];
    image.m_right_crop = c.crop[2];
    image.m_bottom_crop = c.crop[3];
    image.m_rotation = c.angle;
    image.m_num_tiles_x = c.repeat_x;
    image.m_num_tiles_y = c.repeat_y;
    image.m_opacity = c.opacity;
    const Int32 box_w = image.m_width * std::abs(c.repeat_x);
    const Int32 box_h = image.m_height * std::abs(c.repeat_y);

    support::ScratchDir dir;
    const std::string pdf = DrawThroughHandler(image, 400, (16000 - box_w) / 2, (16000 - box_h) / 2, nullptr, dir);
    EXPECT_EQ(SDF::test::QpdfCheck(pdf), "");
    // pdfimages does not look into patterns: there the file's images count.
    if (!(c.flags & Layout::eImageRepeat)) EXPECT_EQ(ListedImageObjects(pdf).size(), 1u);
    EXPECT_EQ(ImageObjectCount(pdf), 1);

    // The convert command: the operations, then scale and centre.
    std::vector<std::string> argv;
    std::istringstream words(c.convert);
    for (std::string w; words >> w;) argv.push_back(w == "%s" ? source : w);
    for (const char* w :
         {"-scale", "400%", "-background", "white", "-gravity", "center", "-extent", "400x400", "-alpha", "remove"})
        argv.push_back(w);
    const double mean = MeanDifferenceToMagick(pdf, argv, dir);
    RecordProperty("mean_difference", std::to_string(mean));
    std::printf("[ figure ] %s %s mean difference %.3f / 255\n", file, c.name, mean);
    EXPECT_GE(mean, 0);
    EXPECT_LE(mean, 3.0) << file << " " << c.name;
}

// The blend mode the paths set reaches the images after them: multiplied
// over a yellow ground, the white square of the picture turns yellow, in
// the plain image and in the tiles.
TEST(FlowImageRender, ImagesTakeThePathsBlendMode) {
    if (!HaveRenderTools()) KZR_SKIP_MISSING("pdftoppm, pdfimages, convert, qpdf, pikepdf");
    const std::string bytes = FlowImageFixture("flow-image.png");
    ASSERT_FALSE(bytes.empty());
    PDFDoc doc = EmptyFlowDoc();
    {
        ElementWriter writer;
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        out.BeginPage(16000, 16000);
        out.SetFillColor(0xFFFFFF00u);
        out.Rect(0, 0, 16000, 16000);
        out.SetBlendMode(2);  // multiply
        out.Rect(15000, 15000, 40, 40);
        out.OnImage(InlineImage(bytes, 192 * 40, 128 * 40));
        ImageDescription tiled = InlineImage(bytes, 96 * 40, 64 * 40);
        tiled.m_content_flags = Layout::eImageRepeat;
        tiled.m_num_tiles_x = 2;
        tiled.m_num_tiles_y = 1;
        out.MoveTo(0, 8000);
        out.OnImage(tiled);
        out.EndPage();
    }
    support::ScratchDir dir;
    const std::string path = dir.File("blend.pdf");
    support::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
    ASSERT_EQ(support::RunCommand({"pdftoppm", "-r", "72", "-singlefile", path, dir.File("blend")}).status, 0);
    const Picture page = ReadPPM(dir.File("blend.ppm"));
    ASSERT_EQ(page.width, 400);
    auto at = [&](int x, int y) { return std::vector<int>(page.rgb.begin() + (y * 400 + x) * 3,
                                                          page.rgb.begin() + (y * 400 + x) * 3 + 3); };
    // Source pixels 4 to 9 are white: at 4 pt a pixel, 16 to 39 pt; in the
    // tiles (2 pt a pixel, from 200 pt down) 8 to 19.
    EXPECT_EQ(at(28, 28), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(at(14, 214), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(at(110, 214), (std::vector<int>{255, 255, 0}));  // the second tile
}

// Tiles under a pushed turn: the pattern takes the transformation in force
// (a quarter turn clockwise about the pen at the page's centre), so the
// tiles turn with their box.
TEST(FlowImageRender, TilesTurnWithAPushedTransform) {
    if (!HaveRenderTools()) KZR_SKIP_MISSING("pdftoppm, pdfimages, convert, qpdf, pikepdf");
    const std::string source = FlowImageDataDir() + "/flow-image.png";
    const std::string bytes = support::ReadFile(source);
    ASSERT_FALSE(bytes.empty()) << source;
    ImageDescription image = InlineImage(bytes, 96 * 40, 64 * 40);
    image.m_content_flags = Layout::eImageRepeat;
    image.m_num_tiles_x = -2;
    image.m_num_tiles_y = 1;
    support::ScratchDir dir;
    const Common::Matrix2D quarter(0, 1, -1, 0, 0, 0);  // layout space, y down
    const std::string pdf = DrawThroughHandler(image, 400, 8000, 8000, &quarter, dir);
    EXPECT_EQ(SDF::test::QpdfCheck(pdf), "");
    // The 192 x 64 box turned about its top left corner (200, 200) lies at
    // x 136 to 200, y 200 to 392.
    const double mean = MeanDifferenceToMagick(
        pdf,
        {"-size", "400x400", "xc:white", "(", source, "(", source, "-flop", ")", "+append", "-scale", "200%",
         "-rotate", "90", ")", "-geometry", "+136+200", "-composite"},
        dir);
    std::printf("[ figure ] flow-image.png tiled under a pushed turn mean difference %.3f / 255\n", mean);
    EXPECT_GE(mean, 0);
    EXPECT_LE(mean, 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FlowImageRenderTest,
    ::testing::Combine(::testing::Values("flow-image.png", "flow-image.jpg", "flow-image.tif", "flow-image.gif"),
                       ::testing::ValuesIn(kRenderCases)),
    [](const ::testing::TestParamInfo<FlowImageRenderTest::ParamType>& info) {
        std::string name = std::string(std::get<0>(info.param)).substr(11) + "_" + std::get<1>(info.param).name;
        return name;
    });

}  // namespace
}  // namespace kzr::PDF
