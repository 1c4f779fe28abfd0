/*
 * Picks the decoder for an image file from its leading bytes, and supplies the sample routines
 * that decoders such as HDPhotoImage run on their output. Image::Create is the entry: it detects
 * the kind, constructs the matching class and checks the result. The sample routines share one
 * layout: rows start on a byte boundary, samples are packed from the top bit down, and alpha,
 * where present, is a pixel's last sample. Those that shrink the data work in place and lower
 * `length`, so the caller must trim its own buffer afterwards, as ConvertFrame does. Byte order
 * matters between them: HalveSamples expects the high byte first, while FixedToByte and
 * FloatToByte expect the low byte first.
 */
#include "Image/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "Image/HDPhotoImage.h"
#include "Image/ImageLimits.h"
#include "Image/BMPImage.h"
#include "Image/CALSRaster.h"
#include "Image/GIFImage.h"
#include "Image/JPEGImage.h"
#include "Image/PNGImage.h"
#include "Image/TIFFImage.h"

namespace kzr::Img {

namespace {

// The length is passed in because some signatures contain zero bytes, which would end a C string
// early. The count is tested first, so `bytes` may be null when `count` is 0.
bool Matches(const unsigned char* bytes, UInt64 count, UInt64 offset, const char* text, UInt64 n) {
    return count >= offset + n && std::memcmp(bytes + offset, text, n) == 0;
}

// Sample `index` of a packed row (bits 1, 2, 4, 8 or 16; 16 big-endian).
UInt32 GetSample(const unsigned char* row, UInt64 index, int bits) {
    if (bits == 8) return row[index];
    if (bits == 16) return (UInt32(row[2 * index]) << 8) | row[2 * index + 1];
    const UInt64 bit = index * bits;
    // Sample 0 sits in the highest bits. With 2-bit samples, index 5 starts at bit 10: byte 1,
    // shift 8 - 2 - 2 = 4, so bits 5 and 4 of that byte.
    const int shift = 8 - bits - int(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void SetSample(unsigned char* row, UInt64 index, int bits, UInt32 value) {
    if (bits == 8) {
        row[index] = static_cast<unsigned char>(value);
    } else if (bits == 16) {
        row[2 * index] = static_cast<unsigned char>(value >> 8);
        row[2 * index + 1] = static_cast<unsigned char>(value);
    } else {
        const UInt64 bit = index * bits;
        const int shift = 8 - bits - int(bit % 8);
        // Only the sample's own bits are replaced, so neighbours sharing the byte survive. For 4
        // bits at index 1 the shift is 0 and the mask 0x0F.
        const unsigned mask = ((1u << bits) - 1) << shift;
        row[bit / 8] = static_cast<unsigned char>((row[bit / 8] & ~mask) | ((value << shift) & mask));
    }
}

// The depths GetSample and SetSample can address: at these a sample below 16 bits never straddles
// two bytes. Routines taking an arbitrary depth test this before using them.
bool PackedDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Rounds up to whole bytes: 10 pixels of 3 one-bit samples are 30 bits, hence 4 bytes with 2
// padding bits.
UInt64 RowBytes(UInt64 width, int bits, int spp) { return (width * UInt64(spp) * UInt64(bits) + 7) / 8; }

unsigned char ClampByte(double v) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0 instead of
    // reaching the cast.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<unsigned char>(v);
}

}  // namespace

// The first match wins. Each test checks `n` before it reads, so an empty input with a null
// pointer falls through to e_unknown_file.
int DetectImageFileKind(const unsigned char* b, UInt64 n) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) return e_jpeg_file;
    if (Matches(b, n, 4, "jP  ", 4)) return e_jp2_file;
    if (n >= 8 && std::memcmp(b, kPng, 8) == 0) return e_png_file;
    if (Matches(b, n, 0, "GIF", 3)) return e_gif_file;
    if (n >= 3 && b[0] == 'I' && b[1] == 'I' && b[2] == 0xBC) return e_hdphoto_file;
    if (Matches(b, n, 0, "MM\0*", 4) || Matches(b, n, 0, "II*\0", 4)) return e_tiff_file;
    if (Matches(b, n, 0, "srcdocid:", 9)) return e_cals_file;
    if (Matches(b, n, 0, "BM", 2)) return e_bmp_file;
    // An icon directory (reserved 0, type 1, at least one entry): bitmaps too.
    if (n >= 6 && Matches(b, n, 0, "\0\0\1\0", 4) && (b[4] | b[5]) != 0) return e_bmp_file;
    return e_unknown_file;
}

Image::~Image() = default;

// Default for image classes that do not override it. The report does not return, which is why no
// value follows it.
Filters::FilterPtr Image::GetICCProfile() {
    Common::ReportText(KZR_SITE("false", "GetICCProfile"), "GetICCProfile() cannot be called on this image.");
}

std::string_view Image::GetChannelName(int index) const {
    static const char* const kRgb[] = {"Red", "Green", "Blue"};
    static const char* const kCmyk[] = {"Cyan", "Magenta", "Yellow", "Black"};
    // The decoders count the alpha channel in the components: an RGBA image
    // has the three channels of its colour kind, not the four of CMYK.
    int colours = m_components;
    if (m_color_kind == e_img_gray) colours = 1;
    else if (m_color_kind == e_img_rgb) colours = 3;
    else if (m_color_kind == e_img_cmyk) colours = 4;
    // Alpha is the index just past the colours: 3 for RGB, 1 for gray.
    if (m_has_alpha && index == colours) return "Alpha";
    if (colours == 3 && index >= 0 && index < 3) return kRgb[index];
    if (colours == 4 && index >= 0 && index < 4) return kCmyk[index];
    // Gray samples, indexes out of range and other channel counts have no name; callers must
    // accept an empty view.
    return {};
}

// Returns null for an unrecognised file but throws for a recognised one whose decoder ends up
// invalid, so callers have two outcomes to handle. `second` is used for HD Photo alone, `options`
// for TIFF and CALS.
std::unique_ptr<Image> Image::Create(Filters::FilterPtr input, Filters::FilterPtr second,
                                     const ImportOptions& options) {
    const unsigned char* head = input->Begin();
    // A null start is treated as zero bytes, which ends in the null return below.
    const int kind = DetectImageFileKind(head, head ? input->Size() : 0);
    std::unique_ptr<Image> result;
    const char* message = nullptr;
    switch (kind) {
        case e_jpeg_file:
            result = std::make_unique<JPEGImage>(std::move(input));
            message = "Failed to embed JPEG image\n";
            break;
        case e_jp2_file:
            result = std::make_unique<JPEG2000Image>(std::move(input));
            message = "Failed to embed JP2 image\n";
            break;
        case e_png_file:
            result = std::make_unique<PNGImage>(std::move(input));
            message = "Failed to embed PNG image";
            break;
        case e_tiff_file:
            result = std::make_unique<TIFFImage>(std::move(input), options, 0);
            message = "Failed to embed TIFF image\n";
            break;
        case e_cals_file:
            result = CreateCALSImage(std::move(input), options);
            message = "Failed to embed cal image\n";
            break;
        case e_gif_file:
            result = std::make_unique<GIFImage>(std::move(input));
            message = "Failed to embed GIF image\n";
            break;
        case e_bmp_file:
            result = std::make_unique<BMPImage>(std::move(input));
            message = "Failed to embed BMP image\n";
            break;
        case e_hdphoto_file:
            // This decoder takes the input by reference and copies all of it while constructing,
            // so `input` stays owned here and may go when Create returns.
            result = std::make_unique<HDPhotoImage>(*input, std::move(second));
            message = "Failed to embed HDPhoto image\n";
            break;
        default:
            // Not an image file this importer knows.
            return nullptr;
    }
    // An exception from a constructor passes through unchanged; `message` covers only decoders
    // that finished but hold no usable image. The image is released before the report is raised.
    if (!result->IsValid()) {
        result.reset();
        Common::ReportText(KZR_SITE("result->IsValid()", "Create"), message);
    }
    return result;
}

// The bytes are copied, so the filter stays usable after the image that owned them is gone. The
// size test keeps memcpy from being given the null pointer of an empty vector.
Filters::FilterPtr MakeMemoryFilter(const unsigned char* data, UInt64 size) {
    auto filter = std::make_unique<Filters::MemoryFilter>(size, true);
    if (size) std::memcpy(filter->GetBuffer(), data, size);
    return filter;
}

UInt64 ReadFilterToBuffer(Filters::FilterReader& reader, std::vector<unsigned char>& buffer, UInt64 read_size) {
    // A tiny `read_size` is raised to 128, so the loop always makes progress in reasonable steps.
    const UInt64 piece = std::max<UInt64>(read_size, 128);
    buffer.clear();
    UInt64 total = 0;
    for (;;) {
        // Tested before growing, and for a full piece: data ending less than one piece below the
        // limit is refused as well.
        if (total + piece > kMaxFileBufferBytes)
            Common::Report<StorageCapacityException>(
                KZR_SITE("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", "ReadFilterToBuffer"),
                "required buffer exceeds maximum size");
        // Doubling keeps the copying linear in the file's size. With pieces of 2048 the buffer
        // goes 2048, 4096, 8192, 16384.
        if (buffer.size() < total + piece) buffer.resize(std::max<UInt64>(total + piece, buffer.size() * 2));
        const UInt64 got = reader.Read(buffer.data() + total, piece);
        total += got;
        // A short read counts as the end of the data. Input that is an exact multiple of the piece
        // takes one more read, which returns 0.
        if (got < piece) break;
    }
    buffer.resize(total);
    return total;
}

bool IsBigEndianHost() {
    const UInt16 probe = 1;
    unsigned char first;
    // The value 1 has its set byte first in memory on a little-endian host and last on a
    // big-endian one.
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

void SwapSampleBytes(unsigned char* buf, UInt64 length, int bits) {
    const UInt64 n = UInt64(bits) / 8;
    if (n < 2) return;
    // Reverses each whole sample, 01 02 03 04 becoming 04 03 02 01 at 32 bits; an incomplete
    // sample at the end is left as it is.
    for (UInt64 i = 0; i + n <= length; i += n) std::reverse(buf + i, buf + i + n);
}

// `acc` keeps its `held` valid bits at the top, with zeros below. Callers ask for at most 56 bits,
// which keeps the shift from going negative. When data runs out, `held` stays below `wanted`, and
// the caller has to check for that.
void FillBitAccumulator(const unsigned char* data, UInt64 length, int wanted, UInt64& pos, UInt64& acc,
                        int& held) {
    while (held < wanted && pos < length) {
        acc |= UInt64(data[pos++]) << (56 - held);
        held += 8;
    }
}

// Reduces the top `n` bits to one byte without consuming them; DropBits does that. Wider samples
// lose their low bits, and narrower ones are padded with zeros: a 4-bit 0xA becomes 0xA0. `n` must
// be at least 1, since a shift by 64 is undefined.
void EmitTopBitsAsByte(unsigned char* out, UInt64& count, int n, UInt64 acc) {
    unsigned char value;
    if (n >= 64) value = static_cast<unsigned char>(acc >> 56);
    else if (n > 8) value = static_cast<unsigned char>((acc >> (64 - n)) >> (n - 8));
    else value = static_cast<unsigned char>(((acc >> (64 - n)) << (8 - n)) & 0xFF);
    out[count++] = value;
}

void DropBits(int n, UInt64& acc, int& held) {
    if (held < n) return;
    // Shifting a 64-bit value by 64 is undefined, so dropping everything is a case of its own.
    acc = n >= 64 ? 0 : acc << n;
    held -= n;
}

void ExpandSamplesTo8Bit(std::vector<unsigned char>& out, const unsigned char* data, UInt64 length, UInt64 width,
                         int bits, int spp) {
    const UInt64 per_row = width * UInt64(spp);
    const UInt64 row_bytes = RowBytes(width, bits, spp);
    // Rounded up, so a partial last row still gets a full row of output, zero where its data is
    // missing.
    const UInt64 rows = row_bytes ? (length + row_bytes - 1) / row_bytes : 0;
    out.assign(rows * per_row, 0);
    UInt64 count = 0;
    for (UInt64 r = 0; r < rows; ++r) {
        const UInt64 start = r * row_bytes;
        // Reading stops at the row's end and the accumulator starts afresh for each row, so
        // padding bits are discarded. Three 4-bit samples occupy 2 bytes, and the last 4 bits must
        // not leak into the next row.
        const UInt64 end = std::min(length, start + row_bytes);
        UInt64 pos = start;
        UInt64 acc = 0;
        int held = 0;
        for (UInt64 s = 0; s < per_row; ++s) {
            // Samples wider than 56 bits are taken in two steps: their top
            // byte is all that is kept.
            if (bits > 56) {
                FillBitAccumulator(data, end, 32, pos, acc, held);
                // Passing 64 selects the accumulator's top byte, whatever the sample's real width.
                // The loop below then consumes the whole sample in steps of up to 32 bits.
                EmitTopBitsAsByte(out.data(), count, 64, acc);
                int rest = bits;
                while (rest > 0) {
                    FillBitAccumulator(data, end, std::min(rest, 32), pos, acc, held);
                    const int take = std::min({rest, held, 32});
                    if (take == 0) break;
                    DropBits(take, acc, held);
                    rest -= take;
                }
                continue;
            }
            FillBitAccumulator(data, end, bits, pos, acc, held);
            if (held < bits) {
                // Each sample advances `count` exactly once, present or not; otherwise later rows
                // would shift in the output.
                ++count;  // data ended inside the row: the sample stays 0
                continue;
            }
            EmitTopBitsAsByte(out.data(), count, bits, acc);
            DropBits(bits, acc, held);
        }
    }
}

void HalveSamples(unsigned char* buf, UInt64& length) {
    const UInt64 n = length / 2;
    // Keeps the first byte of each pair, 0x1234 giving 0x12. Reading at 2 * i never falls behind
    // the write at i, so no second buffer is needed.
    for (UInt64 i = 0; i < n; ++i) buf[i] = buf[2 * i];
    length = n;
}

void SplitTrailingChannels(std::vector<unsigned char>& out, unsigned char* data, UInt64& length, int bits,
                           int channels, int trailing) {
    const UInt64 bytes = UInt64(bits) / 8;
    const UInt64 pixel = bytes * UInt64(channels);
    // Arguments that describe no split leave `out`, the data and `length` untouched.
    if (pixel == 0 || trailing <= 0 || trailing > channels) return;
    const UInt64 keep = bytes * UInt64(channels - trailing);
    const UInt64 moved = pixel - keep;
    const UInt64 pixels = length / pixel;
    out.resize(pixels * moved);
    for (UInt64 p = 0; p < pixels; ++p) {
        std::memcpy(out.data() + p * moved, data + p * pixel + keep, moved);
        // With 5 one-byte channels and 1 trailing, pixel 1 moves from bytes 5-8 to 4-7 and its
        // byte 9 goes to out[1]. Kept bytes only move towards the front, so unread pixels are not
        // overwritten; the two ranges can overlap, hence memmove.
        std::memmove(data + p * keep, data + p * pixel, keep);
    }
    length = pixels * keep;
}

void UnpremultiplyAlpha(unsigned char* buf, UInt64 length, UInt64 width, UInt64 rows, int bits, int spp,
                        bool check) {
    if (!PackedDepth(bits) || spp < 2) return;
    const UInt64 row_bytes = RowBytes(width, bits, spp);
    if (row_bytes == 0) return;
    // Limits the work to complete rows actually present.
    rows = std::min(rows, length / row_bytes);
    const UInt32 max = bits == 16 ? 65535u : (1u << bits) - 1;
    // A premultiplied colour cannot exceed its alpha. One pixel that breaks this shows the data is
    // not premultiplied, so the buffer is left alone. This needs a full pass before anything is
    // written.
    if (check) {
        for (UInt64 r = 0; r < rows; ++r) {
            const unsigned char* row = buf + r * row_bytes;
            for (UInt64 p = 0; p < width; ++p) {
                const UInt32 a = GetSample(row, p * spp + spp - 1, bits);
                if (a == max) continue;
                for (int s = 0; s + 1 < spp; ++s)
                    if (GetSample(row, p * spp + s, bits) > a) return;
            }
        }
    }
    for (UInt64 r = 0; r < rows; ++r) {
        unsigned char* row = buf + r * row_bytes;
        for (UInt64 p = 0; p < width; ++p) {
            const UInt32 a = GetSample(row, p * spp + spp - 1, bits);
            if (a == max) continue;
            const float scale = float(a) / float(max);
            for (int s = 0; s + 1 < spp; ++s) {
                // Zero alpha leaves no colour to recover and would divide by zero, so such pixels
                // get the maximum in every colour. Otherwise 8-bit colour 64 under alpha 128 gives
                // 64 / (128 / 255) = 127.5, truncated to 127.
                UInt32 c = max;
                if (a != 0) {
                    const float v = std::trunc(float(GetSample(row, p * spp + s, bits)) / scale);
                    // Without the check a colour above its alpha would pass
                    // the sample's range: it stays at the maximum.
                    c = v >= float(max) ? max : static_cast<UInt32>(v);
                }
                SetSample(row, p * spp + s, bits, c);
            }
        }
    }
}

void InvertSamples(unsigned char* buf, UInt64 length, UInt64 rows, UInt64 width, int bits, int spp,
                   bool has_alpha, const std::vector<int>& channels) {
    // With a channel list and whole-byte samples, just the listed channels are flipped and
    // `has_alpha` plays no part. A channel listed twice is flipped back. Below 8 bits the list is
    // not consulted.
    if (!channels.empty() && bits >= 8) {
        const UInt64 bytes = UInt64(bits) / 8;
        const UInt64 pixel = bytes * UInt64(spp);
        if (pixel == 0) return;
        for (UInt64 p = 0; (p + 1) * pixel <= length; ++p)
            for (int c : channels)
                if (c >= 0 && c < spp)
                    for (UInt64 k = 0; k < bytes; ++k) buf[p * pixel + UInt64(c) * bytes + k] ^= 0xFF;
        return;
    }
    // Flipping all bits equals max - value at any unsigned depth, so packed samples need no
    // unpacking.
    for (UInt64 i = 0; i < length; ++i) buf[i] ^= 0xFF;
    if (!has_alpha || !PackedDepth(bits) || spp < 1) return;
    const UInt64 row_bytes = RowBytes(width, bits, spp);
    if (row_bytes == 0) return;
    rows = std::min(rows, length / row_bytes);
    const UInt32 max = bits == 16 ? 65535u : (1u << bits) - 1;
    for (UInt64 r = 0; r < rows; ++r) {
        unsigned char* row = buf + r * row_bytes;
        for (UInt64 p = 0; p < width; ++p) {
            const UInt64 index = p * spp + spp - 1;
            // Alpha was flipped with the rest; a second inversion restores it, 200 having become
            // 55 and now 200 again.
            SetSample(row, index, bits, max - GetSample(row, index, bits));
        }
    }
}

void FixedToByte(unsigned char* buf, UInt64& length, int bits) {
    const UInt64 n = UInt64(bits) / 8;
    if (n != 2 && n != 4) return;
    const UInt64 count = length / n;
    for (UInt64 i = 0; i < count; ++i) {
        const unsigned char* s = buf + i * n;
        double v;
        // 13 fraction bits, so 8192 stands for 1.0: 0x1000 is 0.5, scaled to 127.5 and stored as
        // 127. The 32-bit form below has 24 fraction bits.
        if (n == 2) v = double((s[0] | (s[1] << 8)) & 0x7FFF) / 8192.0;
        else v = double((UInt32(s[0]) | UInt32(s[1]) << 8 | UInt32(s[2]) << 16 | UInt32(s[3]) << 24) & 0x7FFFFFFFu) / 16777216.0;
        buf[i] = ClampByte(v * 255);
    }
    length = count;
}

void FloatToByte(unsigned char* buf, UInt64& length, int bits) {
    const UInt64 n = UInt64(bits) / 8;
    if (n != 2 && n != 4) return;
    const UInt64 count = length / n;
    for (UInt64 i = 0; i < count; ++i) {
        const unsigned char* s = buf + i * n;
        double v;
        if (n == 2) {
            const UInt32 h = s[0] | (s[1] << 8);
            // Rebuilds the half float from its 10-bit fraction and its exponent biased by 15:
            // 0x3800 is 1.0 * 2^-1, stored as 127. A zero evaluates to 2^-15 here, which still
            // truncates to 0.
            v = (1.0 + double(h & 0x3FF) / 1024.0) * std::ldexp(1.0, int((h >> 10) & 0x1F) - 15);
        } else {
            const UInt32 f = UInt32(s[0]) | UInt32(s[1]) << 8 | UInt32(s[2]) << 16 | UInt32(s[3]) << 24;
            v = (1.0 + double(f & 0x7FFFFF) / 8388608.0) * std::ldexp(1.0, int((f >> 23) & 0xFF) - 127);
        }
        buf[i] = ClampByte(v * 255);
    }
    length = count;
}

void RgbeToByte(unsigned char* buf, UInt64& length) {
    const UInt64 pixels = length / 4;
    for (UInt64 p = 0; p < pixels; ++p) {
        const int e = buf[4 * p + 3];
        // 136 is the exponent's bias of 128 plus 8 for the mantissa's fraction bits. Mantissa 128
        // with exponent 128 is 0.5, stored as 127. Writing 3 bytes for every 4 read never
        // overtakes the input.
        for (int c = 0; c < 3; ++c) buf[3 * p + c] = ClampByte(buf[4 * p + c] * std::ldexp(1.0, e - 136) * 255);
    }
    length = pixels * 3;
}

// Moves the `extra` channels that follow the colours into `out` and closes the gap in `data`. With
// 6 samples, 1 extra and alpha last, samples 0-3 stay, sample 4 goes to `out` and alpha moves from
// 5 to 4. Returns true when every extra sample is at its maximum, which includes having none.
bool SeparateES(std::vector<unsigned char>& out, unsigned char* data, UInt64& length, UInt64 width, UInt64 rows,
                int bits, int spp, int extra, bool alpha_last) {
    const UInt64 in_row = RowBytes(width, bits, spp);
    // Unlike the other routines, this one raises an error when the rows are not all there, so the
    // loops below need no bounds checks.
    if (!PackedDepth(bits) || extra < 0 || spp - extra - (alpha_last ? 1 : 0) < 0 || length < rows * in_row)
        Common::ReportText(KZR_SITE("false", "SeparateES"),
                           "The image is invalid because it does not contain enough data.");
    const int kept = spp - extra;
    const int colours = alpha_last ? kept - 1 : kept;
    const UInt64 out_row = RowBytes(width, bits, kept);
    const UInt64 extra_row = RowBytes(width, bits, extra);
    out.assign(rows * extra_row, 255);
    const UInt32 max = bits == 16 ? 65535u : (1u << bits) - 1;
    bool all_max = true;
    // The kept samples of a row never lie behind the row's input, so they
    // can be written over the front of the data in place; one row is copied
    // first because packed samples may share a byte with unread ones.
    std::vector<unsigned char> row_copy(in_row);
    for (UInt64 r = 0; r < rows; ++r) {
        std::memcpy(row_copy.data(), data + r * in_row, in_row);
        unsigned char* dst = data + r * out_row;
        // Cleared first so that the padding bits at the end of a packed row come out as 0.
        std::memset(dst, 0, out_row);
        unsigned char* ext = out.data() + r * extra_row;
        if (extra_row) std::memset(ext, 0, extra_row);
        for (UInt64 p = 0; p < width; ++p) {
            const UInt64 base = p * spp;
            for (int s = 0; s < colours; ++s) SetSample(dst, p * kept + s, bits, GetSample(row_copy.data(), base + s, bits));
            for (int e = 0; e < extra; ++e) {
                const UInt32 v = GetSample(row_copy.data(), base + colours + e, bits);
                if (v != max) all_max = false;
                SetSample(ext, p * extra + e, bits, v);
            }
            if (alpha_last) SetSample(dst, p * kept + colours, bits, GetSample(row_copy.data(), base + spp - 1, bits));
        }
    }
    length = rows * out_row;
    return all_max;
}

}  // namespace kzr::Img
