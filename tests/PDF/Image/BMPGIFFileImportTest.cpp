// BMP, ICO and GIF files written by Pillow (or built by the script from
// Pillow's images where Pillow writes no such file: 4 and 16 bits, CORE
// headers, RLE, masks, top-down rows, icons) are imported as PDF images;
// poppler's pdfimages extracts each image and its soft mask, and Pillow
// compares them with its own decoding of the file, pixel for pixel.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../SDF/PdfFixture.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Image/Image.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// Writes the files into argv[1], printing each name and the file whose
// decoding by Pillow it must match (itself, but for one).
const char* const kBgWriteFiles = R"PY(
import io, struct, sys
from PIL import Image
out = sys.argv[1]
W, H = 13, 7

def pattern(mode, colours=None):
    im = Image.new("RGBA", (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), ((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7 + 3) % 256,
                                 255 if (x + y) % 3 else (x * 20) % 256))
    if mode == "RGBA":
        return im
    im = im.convert("RGB")
    if mode == "P":
        return im.quantize(colours or 16)
    return im.convert(mode)

def save(name, data, reference=None):
    open(f"{out}/{name}", "wb").write(data)
    print(name, reference or name)

def pil(im, fmt, **kw):
    b = io.BytesIO()
    im.save(b, fmt, **kw)
    return b.getvalue()

def dib(bpp, rows, w=W, h=H, comp=0, palette=(), masks=None, header=40, top_down=False):
    # rows: top row first, each already packed (unpadded)
    stride = (w * bpp + 31) // 32 * 4
    order = rows if top_down else rows[::-1]
    pixels = b"".join(r + b"\0" * (stride - len(r)) for r in order) if comp in (0, 3) else rows
    if header == 12:
        head = struct.pack("<IHHHH", 12, w, h, 1, bpp)
        pal = b"".join(bytes((c[2], c[1], c[0])) for c in palette)
    else:
        head = struct.pack("<IiiHHIIiiII", header, w, -h if top_down else h, 1, bpp, comp, len(pixels), 2835, 2835,
                           len(palette), 0)
        if masks:
            head += b"".join(struct.pack("<I", m) for m in masks)
        head += b"\0" * (header - len(head)) if header > len(head) else b""
        pal = b"".join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    return head + pal, pixels

def bmp(head, pixels):
    return b"BM" + struct.pack("<IHHI", 14 + len(head) + len(pixels), 0, 0, 14 + len(head)) + head + pixels

def indices(im):
    return [[im.getpixel((x, y)) for x in range(W)] for y in range(H)]

def pack(idx, bpp):
    out = []
    for row in idx:
        bits = 0; n = 0; r = bytearray()
        for v in row:
            bits = (bits << bpp) | v; n += bpp
            if n == 8:
                r.append(bits); bits = 0; n = 0
        if n:
            r.append(bits << (8 - n))
        out.append(bytes(r))
    return out

def rle(idx, four):
    # runs of equal indices, absolute runs for the rest, end of line, end of bitmap
    data = bytearray()
    for row in idx[::-1]:
        x = 0
        while x < len(row):
            n = 1
            while x + n < len(row) and row[x + n] == row[x] and n < 255:
                n += 1
            if n >= 2 or len(row) - x < 3:
                data += bytes((n, row[x] * 17 if four else row[x])) if not four else bytes((n, row[x] << 4 | row[x]))
                x += n
            else:
                m = min(3 + (x % 4), len(row) - x)
                vals = row[x:x + m]
                if four:
                    packed = bytes((vals[i] << 4 | (vals[i + 1] if i + 1 < m else 0)) for i in range(0, m, 2))
                else:
                    packed = bytes(vals)
                data += bytes((0, m)) + packed + (b"\0" if len(packed) % 2 else b"")
                x += m
        data += b"\0\0"
    return bytes(data[:-2]) + b"\0\1"

rgba = pattern("RGBA")
rgb = pattern("RGB")
p16 = pattern("P", 16)
p256 = pattern("P", 200)
pal16 = [tuple(p16.getpalette()[i * 3:i * 3 + 3]) for i in range(16)]
pal256 = [tuple(p256.getpalette()[i * 3:i * 3 + 3]) for i in range(200)]

save("1bpp.bmp", pil(pattern("1"), "BMP"))
save("4bpp.bmp", bmp(*dib(4, pack(indices(p16), 4), palette=pal16)))
save("8bpp.bmp", pil(p256, "BMP"))
save("8bpp-core.bmp", bmp(*dib(8, pack(indices(p256), 8), palette=pal256, header=12)))
px555 = [b"".join(struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3) for r, g, b in
                  (rgb.getpixel((x, y)) for x in range(W))) for y in range(H)]
save("16bpp.bmp", bmp(*dib(16, px555)))
px565 = [b"".join(struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3) for r, g, b in
                  (rgb.getpixel((x, y)) for x in range(W))) for y in range(H)]
save("16bpp-bitfields.bmp", bmp(*dib(16, px565, comp=3, masks=(0xF800, 0x07E0, 0x001F))))
save("24bpp.bmp", pil(rgb, "BMP"))
rows24 = [b"".join(bytes((b, g, r)) for r, g, b in (rgb.getpixel((x, y)) for x in range(W))) for y in range(H)]
save("24bpp-top-down.bmp", bmp(*dib(24, rows24, top_down=True)))
rows32 = [b"".join(bytes((b, g, r, a)) for r, g, b, a in (rgba.getpixel((x, y)) for x in range(W))) for y in range(H)]
save("32bpp-bitfields-alpha.bmp",
     bmp(*dib(32, rows32, comp=3, header=108, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000))))
save("rle8.bmp", bmp(*dib(8, rle(indices(p256), False), comp=1, palette=pal256)))
# Pillow 9.4 misreads absolute runs of RLE4 (a hand decoder agrees with this
# encoder): the uncompressed file of the same pixels is the reference.
save("rle4.bmp", bmp(*dib(4, rle(indices(p16), True), comp=2, palette=pal16)), "4bpp.bmp")

def ico(bpp, head, pixels, mask_rows):
    h2 = head[:8] + struct.pack("<i", H * 2) + head[12:]
    body = h2 + pixels + b"".join(r + b"\0" * ((W + 31) // 32 * 4 - len(r)) for r in mask_rows[::-1])
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, 0, 0, 1, bpp, len(body), 22) + body

mask = pack([[1 if (x * y) % 5 == 1 else 0 for x in range(W)] for y in range(H)], 1)
save("24bpp.ico", ico(24, *dib(24, rows24), mask))
save("32bpp.ico", ico(32, *dib(32, rows32), pack([[0] * W] * H, 1)))

save("opaque.gif", pil(p16, "GIF", interlace=False))
save("interlaced.gif", pil(pattern("P", 64).resize((20, 40)), "GIF", interlace=True))  # Pillow interlaces 16 x 16 and up
save("transparent.gif", pil(p16, "GIF", transparency=3, interlace=False))
frames = [p16] + [Image.new("P", (W, H), i) for i in (5, 9)]
save("animated.gif", pil(frames[0], "GIF", save_all=True, append_images=frames[1:], interlace=False))
import random
random.seed(7)
noise = Image.new("P", (64, 64))
noise.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)])
noise.putdata([random.randrange(256) for _ in range(64 * 64)])
whole = pil(noise, "GIF", interlace=False)
save("truncated.gif", whole[:len(whole) // 2])
)PY";

// argv: the reference file, the extracted image, its extracted soft mask or "", and
// "cut" for a file whose data breaks off (then the pixels left transparent
// are the ones not reached, and need not match).
const char* const kBgCompare = R"PY(
import sys
from PIL import Image, ImageFile
ImageFile.LOAD_TRUNCATED_IMAGES = True
original, image, smask, cut = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "cut"
ref = Image.open(original).convert("RGBA")
got = Image.open(image).convert("RGB")
alpha = Image.open(smask).convert("L") if smask else Image.new("L", got.size, 255)
if got.size != ref.size or alpha.size != ref.size:
    sys.exit(print(f"size {got.size} {alpha.size}, PIL {ref.size}"))
decoded_rows = set()
for y in range(ref.size[1]):
    for x in range(ref.size[0]):
        r, g, b, a = ref.getpixel((x, y))
        ga = alpha.getpixel((x, y))
        if cut and ga == 0:
            continue  # not reached by the cut data
        decoded_rows.add(y)
        # a transparent pixel's colour is not part of the image
        if ga != a or (a and got.getpixel((x, y)) != (r, g, b)):
            sys.exit(print(f"pixel {x},{y}: {got.getpixel((x, y))} alpha {ga}, PIL {(r, g, b)} alpha {a}"))
if cut and len(decoded_rows) < ref.size[1] // 4:
    sys.exit(print(f"only {len(decoded_rows)} rows decoded"))
print("ok")
)PY";

// Runs each sample file through a round trip: a Python script writes the files, Extract wraps one
// in a one-page PDF and has pdfimages take it out again, and a second script compares the result
// with the reference. Both scripts, the PDFs and the extracted PNGs share the scratch directory
// m_dir, so names have to stay distinct within it. SetUp comes first and skips the test when
// pdfimages or Pillow is absent.
class BMPGIFFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!support::HaveTool("pdfimages")) KZR_SKIP_MISSING("pdfimages (poppler-utils)");
        // Only the exit status of the import counts here, so the traceback Python prints when
        // Pillow is absent is discarded.
        if (support::RunCommand({support::Python(), "-c", "import PIL"}, support::ErrorOutput::e_discard).status != 0)
            KZR_SKIP_MISSING("python3-pil");
    }
    // The image and soft mask files pdfimages extracts from a page showing
    // the imported file.
    std::vector<std::string> Extract(const std::string& file, const std::string& tag) {
        // The page starts with an empty XObject dictionary, although its content stream already
        // draws /Im0. The entry can only be added once the document is open and the image has been
        // created in it.
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
        pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << >> >> "
                   "/Contents 4 0 R >>");
        // The matrix draws the image 50 x 50 units large, inside the 100 x 100 page. That size has
        // no effect on the comparison, because pdfimages writes the stored samples at their own
        // width and height.
        pdf.Obj(4, "<< /Length LEN >>\nstream\nq 50 0 0 50 0 0 cm /Im0 Do Q\nendstream");
        const std::string bytes = pdf.Build("/Root 1 0 R");
        // The document is opened on a pointer into bytes, so that string is a named local declared
        // before doc and outlives it.
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
        // The filter gets a pointer into the caller's string, which lasts until Extract returns
        // and so also covers the Save below. Create receives the content but no file name, so BMP,
        // ICO and GIF have to be told apart by their bytes.
        SDF::Obj* image = Image::Create(
            doc, std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const UInt8*>(file.data()), file.size()),
            nullptr);
        // The key must be the Im0 that the content stream draws, and it must be in place before
        // Save, or the written page would refer to an image that its resources lack.
        doc.GetObj(3)->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("XObject"))->Put(SDF::Name("Im0"), image);
        const UInt8* data = nullptr;
        UInt64 size = 0;
        // Save hands back its result through data and size. The bytes are copied into a string
        // straight away, while doc is still alive.
        doc.Save(data, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        const std::string path = m_dir.Write(tag + ".pdf", std::string(reinterpret_cast<const char*>(data), size));
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns a vector. If pdfimages fails and leaves no PNG, the list stays empty and the
        // caller's size check ends the test.
        EXPECT_EQ(support::RunCommand({"pdfimages", "-png", path, m_dir.File(tag)}).status, 0);
        std::vector<std::string> files;
        // pdfimages names its output after the prefix, a hyphen and a number, such as x1-000.png.
        // Including the hyphen in the comparison keeps x1.pdf out, and also x10-000.png, which
        // belongs to another file.
        for (const std::string& name : m_dir.Entries())
            if (name.rfind(tag + "-", 0) == 0) files.push_back(m_dir.File(name));
        // The order of the names matters: the caller takes the first as the image and the second
        // as its soft mask.
        return files;
    }
    support::ScratchDir m_dir;
};

TEST_F(BMPGIFFiles, PdfImagesMatchPillowsDecoding) {
    // File(".") yields a path to the scratch directory itself, which the script takes as its
    // output folder.
    const std::string folder = m_dir.File(".");
    const support::CommandResult made = support::RunCommand({support::Python(), "-c", kBgWriteFiles, folder});
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<std::string> names = support::OutputLines(made.output);
    // The script saves 11 BMP, 2 ICO and 5 GIF files. The count catches a script that prints fewer
    // lines than expected, which the loop alone would not notice; adding a save call means raising
    // it.
    EXPECT_EQ(names.size(), 18u);
    // The counter gives each file its own tag, x0 to x17, so Extract never picks up the PNGs of an
    // earlier file.
    int n = 0;
    for (const std::string& line : names) {
        SCOPED_TRACE(line);
        // Each line holds a name, one space and a reference name, so file names must not contain
        // spaces. "rle4.bmp 4bpp.bmp" imports rle4.bmp and compares it with 4bpp.bmp; for the
        // other files both halves are the same.
        const std::string name = line.substr(0, line.find(' ')), reference = folder + "/" + line.substr(line.find(' ') + 1);
        const std::string path = folder + "/" + name;
        const std::vector<std::string> extracted = Extract(support::ReadFile(path), "x" + std::to_string(n++));
        // One file means an image without a soft mask, two an image followed by its mask. This has
        // to be an ASSERT, since extracted[0] below would be out of range for an empty list.
        ASSERT_TRUE(extracted.size() == 1 || extracted.size() == 2) << extracted.size();
        // An empty mask argument makes the script assume an alpha of 255 everywhere. For
        // truncated.gif, "cut" skips pixels with alpha 0 but still asks for visible pixels in at
        // least 16 of the 64 rows, so a blank image cannot pass. Pillow opens a GIF at its first
        // frame, so that is the frame animated.gif is held to.
        const support::CommandResult check =
            support::RunCommand({support::Python(), "-c", kBgCompare, reference, extracted[0],
                                 extracted.size() == 2 ? extracted[1] : "",
                                 name.find("truncated") != std::string::npos ? "cut" : "whole"});
        // The output has to be compared, not the exit status: sys.exit(print(...)) passes None on,
        // so the script ends with status 0 after a mismatch too. The text then names the first
        // differing pixel, and EXPECT lets the remaining files run.
        EXPECT_EQ(check.output, "ok\n");
    }
}

}  // namespace
}  // namespace kzr::PDF
