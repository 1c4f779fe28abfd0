/*
 * Decodes the first frame of a GIF held in memory into RGBA pixels on a canvas of the screen's
 * size; later frames are not read. The constructor runs the whole decode: giflib pulls bytes
 * through a callback over the base class's file data, the records before the first image are
 * walked for a transparent index, and the stated sizes are checked before the canvas is allocated.
 * Rows are then decoded one at a time, clipped and placed on the zeroed canvas, so what the frame
 * does not cover stays transparent. Failures before the first complete row throw; later ones keep
 * the rows decoded so far.
 */
#include "Image/GIFImage.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "Common/Exception.h"
#include "Image/ImageLimits.h"

namespace kzr::Img {

namespace {

// Pixels one byte of a file may stand for: a 12-bit LZW code yields at most
// 4,096 pixels, so a canvas beyond this times the file's size is a header
// that lies (and would otherwise allocate gigabytes for a few bytes).
constexpr UInt64 kMaxGifPixelsPerByte = 4096;

[[noreturn]] void GifFail(const char* condition) {
    Common::ReportText(KZR_SITE(condition, "InitData"), "GIF decoding failed!");
}

struct GifReader {
    const unsigned char* data;
    UInt64 size;
    UInt64 pos = 0;
};

// A short count tells giflib the data has ended. `pos` never passes `size`, so the subtraction
// cannot wrap.
extern "C" int GifReadBytes(GifFileType* gif, GifByteType* out, int count) {
    GifReader& r = *static_cast<GifReader*>(gif->UserData);
    const UInt64 n = std::min<UInt64>(count > 0 ? UInt64(count) : 0, r.size - r.pos);
    std::memcpy(out, r.data + r.pos, n);
    r.pos += n;
    return int(n);
}

// Closes the decoder on every way out of InitData, including the throwing ones. It is built only
// after the null check, and after the reader, which therefore outlives it.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

}  // namespace

GIFImage::GIFImage(Filters::FilterPtr input) : RGBAImage(std::move(input)) { InitData(); }

GIFImage::~GIFImage() = default;

void GIFImage::InitData() {
    GifReader reader{m_file_data.data(), m_file_data.size()};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, GifReadBytes, &error);
    if (!gif) GifFail("result == GIF_OK");
    GifCloser closer{gif};

    // Extensions up to the first image: the last graphic control block
    // before it gives the transparent index.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) GifFail("result == GIF_OK");
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        if (type == TERMINATE_RECORD_TYPE) GifFail("result == GIF_OK");
        if (type != EXTENSION_RECORD_TYPE) GifFail("result == GIF_OK");
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) GifFail("result == GIF_OK");
        // block[0] is the sub-block's length, so at least 4 makes block[4] readable. A later
        // control block without the flag clears an earlier index.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 1) ? int(block[4]) : -1;
        // The remaining sub-blocks must be consumed before the next record type can be read.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) GifFail("result == GIF_OK");
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) GifFail("result == GIF_OK");

    const GifImageDesc& frame = gif->Image;
    const UInt64 left = UInt64(std::max(frame.Left, 0)), top = UInt64(std::max(frame.Top, 0));
    const UInt64 fw = UInt64(std::max(frame.Width, 0)), fh = UInt64(std::max(frame.Height, 0));
    if (fw == 0 || fh == 0) GifFail("frame width > 0 && height > 0");
    // A screen of no size takes the first frame's extent.
    const UInt64 width = gif->SWidth > 0 ? UInt64(gif->SWidth) : left + fw;
    const UInt64 height = gif->SHeight > 0 ? UInt64(gif->SHeight) : top + fh;
    // A 36-byte file may claim (36 + 64) * 4096 = 409,600 pixels, just enough for 640 x 640. The
    // frame is tested too, since it may exceed the screen.
    const UInt64 limit = (m_file_data.size() + 64) * kMaxGifPixelsPerByte;
    if (width > kMaxImportSide || height > kMaxImportSide || width * height * 4 > kMaxImportSampleBytes ||
        width * height > limit || fw * fh > limit)
        Common::Report(KZR_SITE("width * height * 4 <= limit", "InitData"),
                       "GIF decoding failed! (%llu x %llu pixels claim more than the file can hold)",
                       static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));

    // The frame's own colour table wins over the screen's. With neither, `colours` is 0 and drawn
    // pixels come out black.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    const int colours = map ? map->ColorCount : 0;
    m_pixels.assign(width * height * 4, 0);
    std::vector<GifPixelType> line(fw);
    auto put_row = [&](UInt64 y) {
        if (top + y >= height) return;
        unsigned char* dst = &m_pixels[((top + y) * width) * 4];
        for (UInt64 x = 0; x < fw && left + x < width; ++x) {
            const int index = line[x];
            if (index == transparent) continue;
            unsigned char* px = dst + (left + x) * 4;
            // An index beyond the table keeps the zeroed colour but still becomes opaque.
            if (index < colours) {
                px[0] = map->Colors[index].Red;
                px[1] = map->Colors[index].Green;
                px[2] = map->Colors[index].Blue;
            }
            px[3] = 255;
        }
    };
    // Rows in the order the file holds them: four passes when interlaced.
    static const UInt64 kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    UInt64 decoded = 0;
    bool broke = false;
    for (int pass = 0; pass < passes && !broke; ++pass) {
        // Ten interlaced rows arrive as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        const UInt64 start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
        for (UInt64 y = start; y < fh; y += step) {
            // A row that fails is not placed, even if part of it was decoded.
            if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) {
                broke = true;
                break;
            }
            put_row(y);
            ++decoded;
        }
    }
    if (decoded == 0) GifFail("result == GIF_OK");
    if (broke)
        KZR_WARN("rows_done == height", "GIF image data ends after %llu of %llu rows",
                 static_cast<unsigned long long>(decoded), static_cast<unsigned long long>(fh));

    SettlePixels(width, height, false, true);
}

}  // namespace kzr::Img
