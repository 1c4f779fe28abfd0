/*
 * Describes JPEG and JPEG 2000 files from their headers and keeps the file bytes for later use.
 * Both constructors read the input into m_file first, since header parsing and the accessors work
 * on that buffer. For JPEG, ReadHeader runs libjpeg inside GuardedReadHeader, FindResolution
 * combines the result with a scan of the raw bytes, and Destroy must follow once the ICC profile
 * has been copied out. IsProgressiveJpeg takes the same path without the profile, while
 * SetJpegDensity edits the segments itself, without libjpeg.
 */
#include "Image/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "Common/Exception.h"
#include "Filters/DCTDecode.h"
#include "Filters/FilterReader.h"
#include "Filters/JPXDecode.h"
#include "Filters/MemoryFilter.h"

// libjpeg's fatal errors longjmp back to the setjmp of GuardedReadHeader,
// whose frame and callees hold no object with a destructor; the exception
// is thrown only afterwards, from ordinary C++ frames.

namespace kzr::Img {

namespace {

// Memory libjpeg may take while reading a header (markers kept for the ICC
// profile: at most 255 APP2 segments of 64 KiB).
constexpr long kMaxHeaderMemory = 64L << 20;

// Holds one header read: libjpeg's structures, the jump target and the input. `cinfo` stores
// pointers to `error`, `source` and the reader itself, so a reader must stay at one address from
// ReadHeader to Destroy. `jump` is a valid target only while GuardedReadHeader runs.
struct JpegHeaderReader {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    std::jmp_buf jump;
    const unsigned char* data = nullptr;
    size_t size = 0;
    JOCTET end_of_image[2] = {0xFF, JPEG_EOI};
    bool created = false;
    JOCTET* icc = nullptr;  // malloc'd by libjpeg's ICC reader
    unsigned int icc_size = 0;
};

JpegHeaderReader& Of(j_common_ptr cinfo) { return *static_cast<JpegHeaderReader*>(cinfo->client_data); }

extern "C" {
void JpegExit(j_common_ptr cinfo) { std::longjmp(Of(cinfo).jump, 1); }
void JpegNoMessage(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}
void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}
// Called only once the data is used up: a file cut short ends as if its
// end-of-image marker followed.
boolean JpegFillInput(j_decompress_ptr cinfo) {
    JpegHeaderReader& r = Of(reinterpret_cast<j_common_ptr>(cinfo));
    // The marker bytes live in the reader, so the pointer stays valid after the return, and each
    // further call hands out the same two bytes again.
    cinfo->src->next_input_byte = r.end_of_image;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}
void JpegSkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    // A skip that reaches or passes the end of the buffer continues at the end marker: with 10
    // bytes left, a skip of 9 leaves one byte, while 10 or more leaves FF D9.
    if (static_cast<size_t>(count) < cinfo->src->bytes_in_buffer) {
        cinfo->src->next_input_byte += count;
        cinfo->src->bytes_in_buffer -= static_cast<size_t>(count);
    } else {
        JpegFillInput(cinfo);
    }
}
}  // extern "C"

// Holds no object with a destructor: libjpeg's error exit returns here.
bool GuardedReadHeader(JpegHeaderReader& r, bool want_icc) {
    // `r` belongs to a caller's frame, so fields set after setjmp, such as `created`, still hold
    // their values after a jump; a changed non-volatile local of this function might not.
    if (setjmp(r.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    r.cinfo.mem->max_memory_to_use = kMaxHeaderMemory;
    r.source.init_source = JpegInitSource;
    r.source.fill_input_buffer = JpegFillInput;
    r.source.skip_input_data = JpegSkipInput;
    r.source.resync_to_restart = jpeg_resync_to_restart;
    r.source.term_source = JpegTermSource;
    r.source.next_input_byte = r.data;
    r.source.bytes_in_buffer = r.size;
    r.cinfo.src = &r.source;
    // Must precede jpeg_read_header: markers are kept only if asked for before they are parsed,
    // and jpeg_read_icc_profile puts the profile together from the kept APP2 segments.
    if (want_icc) jpeg_save_markers(&r.cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&r.cinfo, TRUE);
    if (want_icc && (r.cinfo.jpeg_color_space == JCS_YCbCr || r.cinfo.jpeg_color_space == JCS_RGB))
        jpeg_read_icc_profile(&r.cinfo, &r.icc, &r.icc_size);
    return true;
}

// Reads the header of `data`; throws "Failed to process JPEG image
// header\n" on any libjpeg error. The caller destroys the reader.
void ReadHeader(JpegHeaderReader& r, const unsigned char* data, UInt64 size, bool want_icc) {
    std::memset(&r.cinfo, 0, sizeof r.cinfo);
    // The error handlers and client_data are in place before the guarded call, since
    // jpeg_create_decompress can already fail and JpegExit finds the jump buffer through
    // client_data.
    r.cinfo.err = jpeg_std_error(&r.error);
    r.error.error_exit = JpegExit;
    r.error.emit_message = JpegNoMessage;
    r.error.output_message = JpegNoOutput;
    r.cinfo.client_data = &r;
    r.data = data;
    r.size = static_cast<size_t>(size);
    // After the throw the caller does not reach its Destroy, so a failed read is cleaned up here
    // first.
    if (!GuardedReadHeader(r, want_icc)) {
        if (r.created) jpeg_destroy_decompress(&r.cinfo);
        r.created = false;
        std::free(r.icc);
        r.icc = nullptr;
        Common::ReportText(KZR_SITE("false", "jpeg_exit"), "Failed to process JPEG image header\n");
    }
}

void Destroy(JpegHeaderReader& r) {
    if (r.created) jpeg_destroy_decompress(&r.cinfo);
    r.created = false;
    std::free(r.icc);
    r.icc = nullptr;
}

UInt32 Be16(const unsigned char* p) { return (UInt32(p[0]) << 8) | p[1]; }

// The first marker FF `code` in the file, or -1.
Int64 FindMarker(const std::vector<unsigned char>& f, unsigned char code) {
    // Compares raw bytes rather than stepping by segment, so a match can lie inside other data;
    // FindResolution checks a signature before it uses one. The bound is written as i + 1 because
    // size() - 1 would wrap for an empty file.
    for (UInt64 i = 0; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == code) return Int64(i);
    return -1;
}

// The EXIF TIFF structure: orientation and resolution; false when it does
// not read well.
bool ReadExifTiff(const unsigned char* t, UInt64 length, double& xres, double& yres, int& unit,
                  UInt16& orientation) {
    if (length < 8) return false;
    bool little;
    if (t[0] == 'I' && t[1] == 'I' && t[2] == 0x2A && t[3] == 0) little = true;
    else if (t[0] == 'M' && t[1] == 'M' && t[2] == 0 && t[3] == 0x2A) little = false;
    else return false;
    auto u16 = [&](UInt64 o) -> UInt32 { return little ? (t[o] | (UInt32(t[o + 1]) << 8)) : Be16(t + o); };
    auto u32 = [&](UInt64 o) -> UInt32 {
        return little ? (u16(o) | (u16(o + 2) << 16)) : ((u16(o) << 16) | u16(o + 2));
    };
    const UInt64 ifd = u32(4) & 0xFFFF;
    if (ifd + 2 > length) return false;
    const UInt64 entries = u16(ifd);
    // With the directory at 8, entry 0 starts at 10 and entry 1 at 22: two bytes of count, then 12
    // per entry. Values set by earlier entries stay set when a later one does not fit and the
    // function returns false.
    for (UInt64 i = 0; i < entries; ++i) {
        const UInt64 e = ifd + 2 + 12 * i;
        if (e + 12 > length) return false;
        const UInt32 tag = u16(e);
        if (tag == 274) {
            orientation = static_cast<UInt16>(u16(e + 8));
        } else if (tag == 282 || tag == 283) {
            // A rational does not fit in the entry, so the field holds the offset of an eight-byte
            // numerator and denominator. 300/1 gives 300; a zero denominator gives 0, which
            // FindResolution takes as no resolution.
            const UInt64 at = u32(e + 8);
            if (length < 8 || at > length - 8) continue;
            const UInt32 num = u32(at), den = u32(at + 4);
            const double v = den ? double(num) / double(den) : 0;
            (tag == 282 ? xres : yres) = v;
        } else if (tag == 296) {
            unit = int(u16(e + 8) & 0xFF);
        }
    }
    return true;
}

// Tries EXIF, then the JFIF density, then the Photoshop segment, and settles on 96 when none gives
// two usable values. `orientation` comes from EXIF alone and is kept even if the resolution is
// then taken elsewhere.
void FindResolution(const std::vector<unsigned char>& f, const jpeg_decompress_struct& cinfo, double& xres,
                    double& yres, UInt16& orientation) {
    xres = yres = 0;
    orientation = 1;
    const Int64 exif = FindMarker(f, 0xE1);
    if (exif > 0 && UInt64(exif) + 10 <= f.size() && std::memcmp(&f[exif + 4], "Exif\0\0", 6) == 0) {
        const UInt64 len = Be16(&f[exif + 2]);
        if (UInt64(exif) + 2 + len <= f.size() && len >= 22) {
            double x = 0, y = 0;
            int unit = 2;
            if (ReadExifTiff(&f[exif + 10], len - 10, x, y, unit, orientation) && x > 0 && y > 0) {
                xres = unit == 3 ? x * 2.54 : x;
                yres = unit == 3 ? y * 2.54 : y;
                return;
            }
        }
    }
    const double scale = cinfo.density_unit == 2 ? 2.54 : 1.0;
    xres = cinfo.X_density * scale;
    yres = cinfo.Y_density * scale;
    // Density unit 0 gives only an aspect ratio, so those numbers are not taken as dpi.
    if (xres != 0 && yres != 0 && cinfo.density_unit != 0) return;
    static const unsigned char kPhotoshop[20] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ',
                                                 '3', '.', '0', 0,   '8', 'B', 'I', 'M', 0x03, 0xED};
    const Int64 ps = FindMarker(f, 0xED);
    if (ps > 0 && UInt64(ps) + 4 <= f.size()) {
        const UInt64 len = Be16(&f[ps + 2]);
        if (len > 43 && UInt64(ps) + 2 + len <= f.size() && std::memcmp(&f[ps + 4], kPhotoshop, 20) == 0) {
            // The resolutions are 16.16 fixed point; the two bytes read are the whole part, so 01
            // 2C gives 300.
            const double x = Be16(&f[ps + 30]), y = Be16(&f[ps + 38]);
            if (x > 0 && y > 0) {
                xres = x;
                yres = y;
                return;
            }
        }
    }
    xres = yres = 96;
}

void ReadWhole(Filters::FilterPtr& input, std::vector<unsigned char>& out) {
    Filters::FilterReader reader(input.get());
    ReadFilterToBuffer(reader, out, 2048);
}

}  // namespace

JPEGImage::JPEGImage(Filters::FilterPtr input) {
    ReadWhole(input, m_file);
    JpegHeaderReader r;
    ReadHeader(r, m_file.data(), m_file.size(), true);
    FindResolution(m_file, r.cinfo, m_xres, m_yres, m_orientation);
    bool valid = true;
    switch (r.cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            m_color_kind = e_img_gray;
            m_components = 1;
            break;
        case JCS_RGB:
        case JCS_YCbCr:
            // PDF's default for three components is to convert from YCbCr, so RGB data without an
            // Adobe marker needs an explicit 0 to be left as it is.
            if (r.cinfo.jpeg_color_space == JCS_RGB && !r.cinfo.saw_Adobe_marker) m_color_transform = 0;
            // Only an RGB profile describes the decoded samples.
            if (r.icc && r.icc_size > 20) {
                // The first four bytes are the profile's big-endian size, and bytes 16 to 19 name
                // its colour space. A gray or CMYK profile leaves m_icc empty and the kind plain
                // RGB.
                const UInt32 declared = (Be16(r.icc) << 16) | Be16(r.icc + 2);
                if (declared > 20 && std::memcmp(r.icc + 16, "RGB ", 4) == 0) m_icc.assign(r.icc, r.icc + r.icc_size);
            }
            m_color_kind = m_icc.empty() ? e_img_rgb : e_img_iccbased;
            m_components = 3;
            break;
        case JCS_YCCK:
        case JCS_CMYK:
            if (r.cinfo.jpeg_color_space == JCS_YCCK && !r.cinfo.saw_Adobe_marker) m_color_transform = 1;
            m_color_kind = e_img_cmyk;
            m_components = 4;
            break;
        default:
            valid = false;
    }
    // An unsupported colour space does not throw; size and depth are simply not set from the
    // header.
    if (valid) {
        m_width = r.cinfo.image_width;
        m_height = r.cinfo.image_height;
        m_bpc = static_cast<UInt16>(r.cinfo.data_precision);
    }
    Destroy(r);
}

JPEGImage::~JPEGImage() = default;

Filters::FilterPtr JPEGImage::GetEncodedData() { return MakeMemoryFilter(m_file.data(), m_file.size()); }

Filters::FilterPtr JPEGImage::GetSampleData() {
    return std::make_unique<Filters::DCTDecode>(GetEncodedData(), m_color_transform);
}

Filters::FilterPtr JPEGImage::GetICCProfile() {
    if (m_icc.empty())
        Common::ReportText(KZR_SITE("m_icc_buf.size()", "GetICCProfile"),
                           "GetICCProfile() cannot be called on this image.");
    return MakeMemoryFilter(m_icc.data(), m_icc.size());
}

JPEG2000Image::JPEG2000Image(Filters::FilterPtr input) {
    ReadWhole(input, m_file);
    Filters::JPXImageProperties props;
    const bool ok = Filters::JPXDecode::GetImagePropertiesWithOffset(MakeMemoryFilter(m_file.data(), m_file.size()),
                                                                     0, props);
    if (!ok)
        Common::ReportText(KZR_SITE("ok", "GetImageParameters"), "JPEG2000: failed to get image parameters");
    switch (props.color_code) {
        case Filters::e_jpx_srgb: m_color_kind = e_img_rgb; break;
        case Filters::e_jpx_gray: m_color_kind = e_img_gray; break;
        case Filters::e_jpx_cmyk: m_color_kind = e_img_cmyk; break;
        default: m_color_kind = e_img_no_color;
    }
    m_has_alpha = false;
    m_xres = m_yres = 96;
    // A negative size would turn into a huge unsigned one, so it becomes 0.
    m_width = props.width > 0 ? UInt32(props.width) : 0;
    m_height = props.height > 0 ? UInt32(props.height) : 0;
    m_bpc = static_cast<UInt16>(props.bits_per_component > 0 ? props.bits_per_component : 0);
}

JPEG2000Image::~JPEG2000Image() = default;

Filters::FilterPtr JPEG2000Image::GetEncodedData() { return MakeMemoryFilter(m_file.data(), m_file.size()); }

Filters::FilterPtr JPEG2000Image::GetSampleData() {
    return std::make_unique<Filters::JPXDecode>(GetEncodedData(), m_components, m_has_alpha, 8, false);
}

bool IsProgressiveJpeg(const unsigned char* data, UInt64 size) {
    JpegHeaderReader r;
    ReadHeader(r, data, size, false);
    const bool progressive = r.cinfo.progressive_mode != 0;
    Destroy(r);
    return progressive;
}

void SetJpegDensity(unsigned char*& data, UInt64& size, double dpi) {
    if (size <= 1 || data[0] != 0xFF || data[1] != 0xD8) return;
    UInt64 pos = 2;
    // `pos` stays at or below `size`, because the checks below keep each segment inside the data,
    // so the subtraction cannot wrap.
    while (size - pos >= 3) {
        const UInt64 start = pos;  // the segment's first fill or FF byte
        while (pos < size && data[pos] == 0xFF) ++pos;
        if (pos + 2 >= size) break;
        const unsigned char marker = data[pos];
        // Compressed data follows a start-of-scan marker and cannot be walked as segments.
        if (marker == 0xD9 || marker == 0xDA) break;
        const UInt64 len = Be16(data + pos + 1);
        if (len < 2 || pos + 1 + len >= size) break;
        const UInt64 body = pos + 3;
        if (marker == 0xE0 && len >= 14 && std::memcmp(data + body, "JFIF\0", 5) == 0) {
            const double rounded = dpi + 0.5;
            // Rounds to nearest and limits to 16 bits: 299.6 gives 300, stored as 01 2C, and 70000
            // gives 65535.
            const UInt32 d = rounded <= 0 ? 0 : rounded >= 65535 ? 65535 : UInt32(rounded);
            data[body + 7] = 1;
            data[body + 8] = static_cast<unsigned char>(d >> 8);
            data[body + 9] = static_cast<unsigned char>(d);
            data[body + 10] = static_cast<unsigned char>(d >> 8);
            data[body + 11] = static_cast<unsigned char>(d);
        } else if (marker == 0xE1 || marker == 0xED) {
            // Drops the segment by moving the bytes before it forward over it. For one at offset 2
            // with length 10, `removed` is 12: the two start bytes go to offset 12 and `data`
            // advances by 12. A caller that must free the buffer has to keep its original pointer.
            const UInt64 removed = pos + 1 + len - start;
            std::memmove(data + removed, data, start);
            data += removed;
            size -= removed;
            pos = start;  // the next segment now starts where this one did
            continue;
        }
        pos = pos + 1 + len;
    }
}

}  // namespace kzr::Img
