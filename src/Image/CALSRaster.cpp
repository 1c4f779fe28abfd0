#include "Image/CALSRaster.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/ImageLimits.h"
#include "Image/TIFFImage.h"

namespace kzr::Img {

namespace {

constexpr UInt64 kCALSRecordBytes = 128;
constexpr UInt64 kCALSRecords = kCALSHeaderBytes / kCALSRecordBytes;
// Digits beyond this add nothing: every import limit is far below it.
constexpr Int64 kCALSNumberCeiling = Int64(1) << 40;

constexpr UInt16 kCALSTiffShort = 3;
constexpr UInt16 kCALSTiffLong = 4;
constexpr UInt64 kCALSTiffEntries = 11;
constexpr UInt64 kCALSTiffOverhead = 8 + 2 + kCALSTiffEntries * 12 + 4;

bool CALSIsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A base-10 number of text[pos, end) as strtol reads it; `stop` is where it
// ended, or `pos` itself when there was no digit.
Int64 CALSParseNumber(const unsigned char* text, UInt64 end, UInt64 pos, UInt64& stop) {
    UInt64 i = pos;
    while (i < end && CALSIsSpace(text[i])) ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const UInt64 digits = i;
    Int64 value = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), kCALSNumberCeiling);
    if (i == digits) {
        stop = pos;
        return 0;
    }
    stop = i;
    return negative ? -value : value;
}

void CALSPut16(unsigned char*& out, UInt32 v) {
    *out++ = static_cast<unsigned char>(v);
    *out++ = static_cast<unsigned char>(v >> 8);
}

void CALSPut32(unsigned char*& out, UInt32 v) {
    CALSPut16(out, v & 0xFFFF);
    CALSPut16(out, v >> 16);
}

// One directory entry of count 1; a SHORT value sits in the low half.
void CALSPutEntry(unsigned char*& out, UInt16 tag, UInt16 type, UInt32 value) {
    CALSPut16(out, tag);
    CALSPut16(out, type);
    CALSPut32(out, 1);
    if (type == kCALSTiffShort) {
        CALSPut16(out, value);
        CALSPut16(out, 0);
    } else {
        CALSPut32(out, value);
    }
}

// A size entry: SHORT when it fits, LONG above 16 bits (ImageWidth,
// ImageLength and RowsPerStrip may be either), 0 for what no TIFF can hold.
void CALSPutSize(unsigned char*& out, UInt16 tag, Int64 value) {
    if (value < 0 || value > Int64(0xFFFFFFFF)) value = 0;
    CALSPutEntry(out, tag, value > 0xFFFF ? kCALSTiffLong : kCALSTiffShort, UInt32(value));
}

// Group 4 data ends with an end-of-block code (two EOL codes, eleven 0 bits
// and a 1 each) and pad bits; zero bytes may follow.
bool CALSEndsWithEndOfBlock(const unsigned char* data, UInt64 length) {
    while (length > 0 && data[length - 1] == 0) --length;
    if (length < 3) return false;
    UInt32 tail = 0;
    for (UInt64 i = length >= 4 ? length - 4 : 0; i < length; ++i) tail = (tail << 8) | data[i];
    int pad = 0;
    while (!((tail >> pad) & 1)) ++pad;
    return pad < 8 && ((tail >> pad) & 0xFFFFFF) == 0x001001;
}

}  // namespace

CALSRasterSize ReadCALSRasterSize(const unsigned char* data, UInt64 length) {
    CALSRasterSize size;
    for (UInt64 r = 0; r < kCALSRecords && r * kCALSRecordBytes < length; ++r) {
        const unsigned char* text = data + r * kCALSRecordBytes;
        // The record's last byte only ends its text.
        const UInt64 room = std::min(kCALSRecordBytes - 1, length - r * kCALSRecordBytes);
        const void* nul = std::memchr(text, 0, room);
        const UInt64 end = nul ? UInt64(static_cast<const unsigned char*>(nul) - text) : room;
        const void* colon = std::memchr(text, ':', end);
        if (!colon) continue;
        const UInt64 key = UInt64(static_cast<const unsigned char*>(colon) - text);
        if (key != 7 || std::memcmp(text, "rpelcnt", 7) != 0) continue;
        size.found = true;
        UInt64 stop = 0;
        size.width = CALSParseNumber(text, end, key + 1, stop);
        // The lines follow the one character that separates them.
        if (stop + 1 < end) size.height = CALSParseNumber(text, end, stop + 1, stop);
        break;
    }
    return size;
}

std::vector<unsigned char> CALS2TIFF(const unsigned char* data, UInt64 length) {
    std::vector<unsigned char> tiff;
    if (length <= kCALSHeaderBytes) return tiff;
    const UInt64 data_length = length - kCALSHeaderBytes;
    // Offsets are 32 bits: a larger file cannot be wrapped (the TIFF importer
    // then refuses the empty result).
    if (data_length > 0xFFFFFFFFull - kCALSTiffOverhead) return tiff;
    const CALSRasterSize size = ReadCALSRasterSize(data, kCALSHeaderBytes);

    tiff.resize(data_length + kCALSTiffOverhead);
    unsigned char* out = tiff.data();
    *out++ = 'I';
    *out++ = 'I';
    CALSPut16(out, 42);
    CALSPut32(out, UInt32(data_length + 8));
    std::memcpy(out, data + kCALSHeaderBytes, data_length);
    out += data_length;
    CALSPut16(out, kCALSTiffEntries);
    CALSPutSize(out, 256, size.width);                           // ImageWidth
    CALSPutSize(out, 257, size.height);                          // ImageLength
    CALSPutEntry(out, 258, kCALSTiffShort, 1);                   // BitsPerSample
    CALSPutEntry(out, 259, kCALSTiffShort, 4);                   // Compression: CCITT Group 4
    CALSPutEntry(out, 262, kCALSTiffShort, 0);                   // PhotometricInterpretation: MinIsWhite
    CALSPutEntry(out, 273, kCALSTiffLong, 8);                    // StripOffsets
    CALSPutEntry(out, 274, kCALSTiffShort, 1);                   // Orientation
    CALSPutEntry(out, 277, kCALSTiffShort, 1);                   // SamplesPerPixel
    CALSPutSize(out, 278, size.height);                          // RowsPerStrip
    CALSPutEntry(out, 279, kCALSTiffLong, UInt32(data_length));  // StripByteCounts
    CALSPutEntry(out, 284, kCALSTiffShort, 1);                   // PlanarConfiguration
    CALSPut32(out, 0);
    return tiff;
}

std::unique_ptr<Image> CreateCALSImage(Filters::FilterPtr input, const ImportOptions& options) {
    std::vector<unsigned char> file;
    {
        Filters::FilterReader reader(input.get());
        ReadFilterToBuffer(reader, file, kCALSHeaderBytes);
    }
    input.reset();
    if (file.size() <= kCALSHeaderBytes)
        Common::Report(KZR_SITE("length > 2048", "CreateCALSImage"),
                       "CALS raster of %llu bytes has no image data after its 2048-byte header",
                       static_cast<unsigned long long>(file.size()));
    const CALSRasterSize size = ReadCALSRasterSize(file.data(), kCALSHeaderBytes);
    if (!size.found)
        Common::ReportText(KZR_SITE("rpelcnt found", "CreateCALSImage"), "CALS raster header has no rpelcnt record");
    const UInt64 data_length = file.size() - kCALSHeaderBytes;
    if (size.width <= 0 || size.height <= 0)
        Common::Report(KZR_SITE("width > 0 && height > 0", "CreateCALSImage"),
                       "CALS raster header gives no usable size (%lld x %lld pixels)",
                       static_cast<long long>(size.width), static_cast<long long>(size.height));
    if (UInt64(size.width) > kMaxImportSide ||
        UInt64(size.height) > kMaxImportSide ||
        (UInt64(size.width) + 7) / 8 * UInt64(size.height) > kMaxImportSampleBytes)
        Common::Report(KZR_SITE("width * height within the import limits", "CreateCALSImage"),
                       "CALS raster of %lld x %lld pixels is beyond the import limits",
                       static_cast<long long>(size.width), static_cast<long long>(size.height));
    // Group 4 codes every line with at least one mode code of at least one
    // bit, so a raster cannot hold more lines than its data has bits.
    if (UInt64(size.height) > data_length * 8)
        Common::Report(KZR_SITE("height <= data_length * 8", "CreateCALSImage"),
                       "CALS raster of %lld lines has only %llu bytes of data",
                       static_cast<long long>(size.height), static_cast<unsigned long long>(data_length));
    // The Group 4 decoder stops quietly at the end of cut data and leaves the
    // lines it did not reach blank: say so here.
    if (!CALSEndsWithEndOfBlock(file.data() + kCALSHeaderBytes, data_length))
        KZR_WARN("end of block", "CALS raster data has no end-of-block code: it may be cut short");
    const std::vector<unsigned char> tiff = CALS2TIFF(file.data(), file.size());
    std::vector<unsigned char>().swap(file);
    // The TIFF importer copies the file in its constructor.
    return std::make_unique<TIFFImage>(std::make_unique<Filters::ExtBufInputFilter>(tiff.data(), tiff.size()),
                                       options, 0);
}

}  // namespace kzr::Img
