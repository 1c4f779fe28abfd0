/*
 * Converts the samples of a PDF image, one buffer at a time, into 8-bit RGB, gray, BGR or CMYK
 * pixels, into such pixels with an alpha byte, or into the image's own components. Construction
 * does the set-up: sizes and colour space are checked, a route is chosen, its tables are built and
 * the source is attached, unpacked to bytes where needed. Process then pulls samples through
 * m_reader, maps them by table or colour space into the output buffer, and counts m_remaining
 * down. Data that ends early raises one warning and is made up with zero bytes, so the output
 * keeps its announced length.
 */
#include "PDF/Image/ImageConverters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageLimits.h"
#include "PDF/Image/ImageSampleFilters.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Block sizes are rounded down from this to whole pixels, so a 3-byte pixel uses 4095 of the 4096
// bytes.
constexpr UInt64 kConverterBufferSize = 4096;

// Text for the error report alone. PaletteMapping makes the actual test, so the two have to be
// changed together.
const char kDecodeCondition[] =
    "m_decode_low[0]>=0 && m_decode_low[0]<256 && m_decode_low[0] + m_decode_range[0] >=0 && "
    "m_decode_low[0] + m_decode_range[0] < 256";

// 255 x v truncated, kept to a byte.
UInt8 ToByte(double v) {
    // A value of 0.5 gives 127.5 and so 127. The test is written as "not greater than zero" so
    // that NaN, which fails the comparison, also becomes 0. Without the two limits the cast would
    // be undefined for values outside a byte.
    const double b = 255.0 * v;
    if (!(b > 0.0)) return 0;
    if (b >= 255.0) return 255;
    return static_cast<UInt8>(b);
}

// A level already in byte units, kept to a byte.
UInt8 ClampByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<UInt8>(v);
}

// Limits a decoded level but keeps it a double, so fractions survive: 0.4 stays 0.4, -2 becomes 0,
// 300 becomes 255 and NaN becomes 0.
double ClampLevel(double v) {
    if (!(v > 0.0)) return 0.0;
    return v > 255.0 ? 255.0 : v;
}

// Checks the sizes a converter is asked for; answers the output length.
UInt64 CheckSizes(int width, int height, int bits_per_component, int components, int pixel_bytes) {
    // Called for its check of the input size alone; the result is dropped. The length that counts
    // is that of the 8-bit output below.
    CheckedImageDataSize(width, height, bits_per_component, components);
    return CheckedImageDataSize(width, height, 8, pixel_bytes);
}

// A stencil mask is read as device gray whatever space was passed in, so an empty space is an
// error only for ordinary images.
ColorSpace SpaceFor(bool image_mask, const ColorSpace& cs) {
    ColorSpace out = image_mask ? ColorSpace::CreateDeviceGray() : cs;
    if (out.IsEmpty()) Common::ReportText(KZR_SITE("m_cs.IsNotNull()", "Init"), "Bad cs");
    return out;
}

// The samples' components must be the space's: the block conversions read
// pixels of the space's size from buffers sized for the image's.
void CheckComponents(const ColorSpace& cs, int components) {
    // An Indexed pixel is a single sample, the palette index, however many components its base
    // space has.
    const int expected = cs.GetType() == ColorSpace::e_indexed ? 1 : cs.GetComponentNum();
    if (components != expected) {
        Common::Report(KZR_SITE("components == colour space components", "Init"),
                       "Image has %d components, its colour space %d", components, expected);
    }
}

// The decode low values and ranges. A Decode array gives pairs: with
// `strict`, every component's pair is read (a short array fails in the
// accessor); otherwise components past the array take 0 and 255.
void ReadDecode(SDF::Obj* decode, const ColorSpace& cs, int components, bool strict, std::vector<double>& low,
                std::vector<double>& range) {
    // Without a Decode array the space supplies its natural ranges. The resize guarantees an entry
    // for each component, since later code indexes both vectors up to components without checking.
    if (decode == nullptr) {
        cs.InitComponentRanges(low, range);
        low.resize(static_cast<std::size_t>(components), 0.0);
        range.resize(static_cast<std::size_t>(components), 1.0);
        return;
    }
    low.assign(static_cast<std::size_t>(components), 0.0);
    range.assign(static_cast<std::size_t>(components), 255.0);
    // The halving drops an odd last entry: an array of 5 numbers gives 2 pairs.
    const int pairs = strict ? components : std::min<int>(components, static_cast<int>(decode->Size() / 2));
    for (int i = 0; i < pairs; ++i) {
        const double lo = decode->GetAt(static_cast<UInt32>(2 * i))->GetNumber();
        const double hi = decode->GetAt(static_cast<UInt32>(2 * i + 1))->GetNumber();
        low[static_cast<std::size_t>(i)] = lo;
        // The range is signed. A Decode pair of [1 0] gives low 1 and range -1, which is how
        // inverted images run backwards through the same formulas.
        range[static_cast<std::size_t>(i)] = hi - lo;
    }
}

// The palette index mapping of an Indexed image's Decode pair: false for
// none (no Decode array, or [0 255]); a pair outside 0-255 fails.
bool PaletteMapping(SDF::Obj* decode, double low, double range) {
    if (decode == nullptr) return false;
    // At 8 bits [0 255] is the identity. At lower depths it would spread the indices, 4-bit index
    // 1 becoming 17, so treating it as no mapping keeps the raw index.
    if (low == 0.0 && range == 255.0) return false;
    // Both ends of the pair must lie in 0-255. The sum low + range is the high end, and NaN fails
    // the comparisons and is reported too.
    const bool ok = low >= 0 && low < 256 && low + range >= 0 && low + range < 256;
    if (!ok) Common::ReportText(KZR_SITE(kDecodeCondition, "Init"), "Invalid image decode array");
    return true;
}

// The palette entry of raw index p (mapped and clamped to last).
int PaletteIndex(int p, int largest, bool mapping, double low, double range, int last) {
    int index = p;
    if (mapping) {
        // Interpolates between the ends of the pair and adds 0.5 so that the cast rounds to
        // nearest. For 4-bit samples with Decode [15 0], low is 15 and range -15, so p = 3 gives 3
        // * -15 / 15 + 15 + 0.5 = 12.5, hence entry 12.
        const double v = p * range / largest + low + 0.5;
        index = v < 0 ? 0 : static_cast<int>(std::min(v, 255.0));
    }
    // Applies with or without a mapping. A raw index beyond the palette takes its last entry, so
    // the caller's read of the palette bytes stays within the entries it declares.
    return std::min(index, last);
}

// The largest raw index a lookup covers: 16-bit samples reach the lookup
// as their high byte, so no table needs more than 256 entries.
int LookupLargest(int bits_per_component) {
    const int bits = std::min(bits_per_component, 8);
    return (1 << bits) - 1;
}

// One-component lookups (gray-like and Separation at 8 bits or less).
bool IsGrayLookup(const ColorSpace& cs, int bits_per_component) {
    // Deeper samples go through the general route, as a table of their values would need 65536
    // entries at 16 bits.
    if (bits_per_component > 8) return false;
    const int kind = cs.GetType();
    if (kind == ColorSpace::e_device_gray || kind == ColorSpace::e_separation) return true;
    // ICC and DeviceN spaces qualify only with one component, because the table is indexed by a
    // single sample.
    return (kind == ColorSpace::e_icc || kind == ColorSpace::e_device_n) && cs.GetComponentNum() == 1;
}

// The source as the converter reads it: at 8 bits the samples themselves,
// else widened to one byte each (scaled to 0-255 unless raw).
Filters::FilterPtr AttachSamples(Filters::FilterPtr source, int width, int components, int bits_per_component,
                                 bool scale) {
    // With scaling, a 4-bit sample 3 becomes 51; without it, it stays 3. Lookup tables need the
    // unscaled form because they have one entry per raw value.
    if (bits_per_component == 8) return source;
    return std::make_unique<ImageByteNormalizer>(std::move(source), width, components, bits_per_component,
                                                 scale ? 1 : 0);
}

void WarnShortData(const char* converter) {
    Common::Warn(KZR_SITE("input != EOF", converter), "Image data ends early; the rest of the image is blank");
}

// Fills the rest of an image whose data ended: whole pixels of zero bytes.
UInt64 FillBlank(unsigned char* buffer, UInt64 buffer_size, int pixel_bytes, UInt64 remaining) {
    // Rounding the buffer down to whole pixels keeps the next call aligned on a pixel: 4096 bytes
    // hold 4095 bytes of 3-byte pixels. The buffer must hold at least one pixel, or this gives 0
    // while output is still owed.
    const UInt64 n = std::min(remaining, buffer_size - buffer_size % static_cast<UInt64>(pixel_bytes));
    std::memset(buffer, 0, n);
    return n;
}

// Colour-key ranges from a /Mask array whose half size is the component count.
bool ReadColorKey(SDF::Obj* mask, int components, std::vector<Int32>& key) {
    if (mask == nullptr || !mask->IsArray()) return false;
    const UInt32 n = mask->Size();
    // An array of any other length is not taken as a colour key and leaves key untouched. On
    // success key holds exactly two entries per component, which the masking tests rely on when
    // they index it.
    if (n % 2 != 0 || static_cast<int>(n / 2) != components) return false;
    key.resize(n);
    for (UInt32 i = 0; i < n; ++i) {
        const double v = mask->GetAt(i)->GetNumber();
        // Limits are cut to the Int32 range and NaN becomes 0 before the cast, which would
        // otherwise be undefined. Fractions are truncated, so 12.7 becomes 12.
        key[i] = v != v ? 0 : static_cast<Int32>(std::max(-2147483648.0, std::min(v, 2147483647.0)));
    }
    return true;
}

// Raw samples for the keyed converters: the colour key compares values at
// the image's own depth, so samples are read unscaled (16-bit samples
// whole) and widened to a byte here.
class RawSamples {
public:
    void Init(int bits_per_component) {
        m_bpc = bits_per_component;
        // The largest sample value, 15 at 4 bits. Taking at least one bit keeps it from being 0,
        // which Widen would divide by.
        m_max = bits_per_component >= 16 ? 0xFFFF : (1 << std::max(bits_per_component, 1)) - 1;
    }
    // The next raw sample, -1 at the end.
    static int Next(Filters::FilterReader& reader, int bpc) {
        const int hi = reader.Get();
        // A 16-bit sample arrives high byte first, so 0x12 then 0x34 make 0x1234. If the data
        // stops between the two bytes, the half sample counts as the end.
        if (bpc != 16 || hi < 0) return hi;
        const int lo = reader.Get();
        return lo < 0 ? -1 : (hi << 8) | lo;
    }
    int Next(Filters::FilterReader& reader) const { return Next(reader, m_bpc); }
    // The sample as a byte 0-255.
    UInt8 Widen(int raw) const {
        // Eight bits pass through, 16 bits keep the high byte (0x1234 gives 0x12), and smaller
        // depths stretch to the full range: 4-bit 7 gives 7 * 255 / 15 = 119.
        if (m_bpc == 8) return static_cast<UInt8>(raw);
        if (m_bpc == 16) return static_cast<UInt8>(raw >> 8);
        return static_cast<UInt8>(raw * 255 / m_max);
    }
    // Attaches the samples raw: the normaliser unscaled below 8 bits.
    Filters::FilterPtr Attach(Filters::FilterPtr source, int width, int components) const {
        // At 16 bits the source stays as it is because Next joins the byte pairs itself;
        // normalising here would leave it joining two separate samples.
        if (m_bpc == 8 || m_bpc == 16) return source;
        return AttachSamples(std::move(source), width, components, m_bpc, false);
    }

private:
    int m_bpc = 8;
    int m_max = 255;
};

}  // namespace

// ImageDeviceConverter ---------------------------------------------------------------

void ImageDeviceConverter::AttachFilter(Filters::FilterPtr filter) {
    // The reader keeps a plain pointer while BufFilter takes over the filter itself. The pointer
    // has to be fetched first, since the move hands the filter on.
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void ImageDeviceConverter::Flush() {
    // The reader commits before the flush is passed on, while the attached filter is still as the
    // reader left it.
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

// Sets up one of four routes for Process: a table lookup per sample, Lab levels, a block
// conversion after a byte decode table, or a plain block conversion. It calls ConvertColor and
// PixelBytes of the derived class, so it has to run from that class's constructor, not from the
// base's.
void ImageDeviceConverter::Init(int width, int height, int bits_per_component, int components, bool image_mask,
                                const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source) {
    const int pb = PixelBytes();
    SetStreamLength(CheckSizes(width, height, bits_per_component, components, pb));
    m_lookup = m_decode_table = m_lab = false;
    m_in_block = m_out_block = 0;
    m_width = width;
    m_bpc = bits_per_component;
    m_components = components;
    m_cs = SpaceFor(image_mask, cs);
    CheckComponents(m_cs, components);
    // Image2CMYK reads every pair; Image2RGB gives short arrays defaults.
    ReadDecode(decode, m_cs, components, pb == 4, m_decode_low, m_decode_range);
    m_max_index = 255;

    const int kind = m_cs.GetType();
    Common::ColorComponents value;
    Common::ColorComponents out;
    // Indexed images are resolved once per possible index here, so that Process merely copies
    // finished pixels.
    if (kind == ColorSpace::e_indexed) {
        m_lookup = true;
        const int largest = LookupLargest(m_bpc);
        const int last = std::min(largest, m_cs.GetHighVal());
        const bool mapping = PaletteMapping(decode, m_decode_low[0], m_decode_range[0]);
        const ColorSpace base = m_cs.GetBaseColorSpace();
        const int base_n = m_cs.GetBaseCompNum();
        std::vector<double> base_low;
        std::vector<double> base_range;
        base.InitComponentRanges(base_low, base_range);
        // The base ranges must cover base_n components, as the loop below reads them for each
        // palette byte.
        base_low.resize(static_cast<std::size_t>(base_n), 0.0);
        base_range.resize(static_cast<std::size_t>(base_n), 1.0);
        const UInt8* palette = m_cs.GetLookupTable();
        value.SetCount(std::max(base_n, 4));
        m_table.assign(static_cast<std::size_t>(largest + 1) * pb, 0);
        for (int p = 0; p <= largest; ++p) {
            const int index = PaletteIndex(p, largest, mapping, m_decode_low[0], m_decode_range[0], last);
            for (int j = 0; j < base_n; ++j) {
                // Palette bytes span the base component's range: with low -100 and range 200, byte
                // 255 gives 100 and byte 0 gives -100. The palette has to hold base_n bytes for
                // each entry up to the high value.
                value[j] = palette[index * base_n + j] / 255.0 * base_range[static_cast<std::size_t>(j)] +
                           base_low[static_cast<std::size_t>(j)];
            }
            ConvertColor(base, value, &m_table[static_cast<std::size_t>(p) * pb]);
        }
        m_max_index = largest;
    } else if (IsGrayLookup(m_cs, m_bpc)) {
        m_lookup = true;
        const int largest = (1 << m_bpc) - 1;
        m_table.assign(static_cast<std::size_t>(largest + 1) * pb, 0);
        for (int i = 0; i <= largest; ++i) {
            // Decodes the raw sample before conversion. A 2-bit sample 2 with Decode [1 0] gives 2
            // * -1 / 3 + 1, about 0.33.
            double v = i * m_decode_range[0] / largest + m_decode_low[0];
            v = ClampLevel(v);
            value.Init4(v, 0, 0, 0);
            ConvertColor(m_cs, value, &m_table[static_cast<std::size_t>(i) * pb]);
        }
        // Held for ProcessLookup, which limits each index to it before touching the table.
        m_max_index = largest;
    } else if (decode != nullptr) {
        m_decode_table = true;
        if (kind == ColorSpace::e_lab) {
            // Lab gets doubles because decoded a and b values can be negative and cannot be
            // carried in a byte. With the pair [-128 127], sample 0 gives -128 and sample 255
            // gives 127.
            m_lab = true;
            m_levels.resize(static_cast<std::size_t>(256) * components);
            for (int i = 0; i < 256; ++i) {
                for (int j = 0; j < components; ++j) {
                    m_levels[static_cast<std::size_t>(i) * components + j] =
                        m_decode_low[static_cast<std::size_t>(j)] + m_decode_range[static_cast<std::size_t>(j)] * i / 255.0;
                }
            }
        } else {
            m_table.resize(static_cast<std::size_t>(256) * components);
            for (int i = 0; i < 256; ++i) {
                for (int j = 0; j < components; ++j) {
                    // Decodes a byte to a byte, so that the block conversion can follow. With
                    // Decode [1 0] sample i becomes 255 - i. The table is interleaved by component
                    // because the pairs may differ.
                    m_table[static_cast<std::size_t>(i) * components + j] = ClampByte(
                        255.0 * m_decode_low[static_cast<std::size_t>(j)] + m_decode_range[static_cast<std::size_t>(j)] * i);
                }
            }
        }
    }
    if (!m_lookup) {
        const int buf = static_cast<int>(kConverterBufferSize);
        // Sizes the input and output blocks for the same number of whole pixels, rounding down on
        // the wider side so that neither passes the buffer size. CMYK to RGB reads 4096 bytes and
        // writes 3072; one component to RGB reads 1365 and writes 4095.
        if (components >= pb) {
            m_in_block = buf - buf % components;
            m_out_block = m_in_block / components * pb;
        } else {
            m_out_block = buf - buf % pb;
            m_in_block = m_out_block / pb * components;
        }
    }
    m_in_buffer.assign(static_cast<std::size_t>(m_lookup ? kConverterBufferSize : m_in_block), 0);
    // Scaling is tied to the route chosen above: lookups index by the raw value, while the other
    // routes expect 0-255. This must therefore come after m_lookup is settled.
    AttachFilter(AttachSamples(std::move(source), width, components, bits_per_component, !m_lookup));
}

// Returns 0 once the image is complete. Otherwise it converts one block, or supplies blank pixels
// when no more can be had from the source.
UInt64 ImageDeviceConverter::Process() {
    if (m_remaining == 0) return 0;
    // A short read sets m_source_ended but still returns the pixels it obtained. The next call
    // then skips the source and goes on with blank ones.
    UInt64 n = m_source_ended ? 0 : ProcessMode();
    if (n == 0) {
        if (!m_warned) {
            m_warned = true;
            WarnShortData("Process");
        }
        n = FillBlank(mp_buf_begin, m_buf_size, PixelBytes(), m_remaining);
    }
    // Cuts off data beyond the image's size. It also keeps the unsigned m_remaining from wrapping
    // below zero.
    n = std::min(n, m_remaining);
    m_remaining -= n;
    return n;
}

UInt64 ImageDeviceConverter::ProcessMode() {
    // Lab has to be tested before the block route: a Lab image also sets m_decode_table, but fills
    // m_levels and not m_table, which ProcessBlock would index.
    if (m_lookup) return ProcessLookup();
    if (m_lab) return ProcessLab();
    return ProcessBlock();
}

UInt64 ImageDeviceConverter::ProcessLookup() {
    const int pb = PixelBytes();
    // One input byte makes one pixel here, so the output buffer alone sets how many to read. A
    // 4096-byte buffer takes 1365 RGB pixels.
    const UInt64 pixels = m_buf_size / static_cast<UInt64>(pb);
    const UInt64 got = m_reader.Read(m_in_buffer.data(), pixels);
    if (got < pixels) m_source_ended = true;
    unsigned char* out = mp_buf_begin;
    for (UInt64 i = 0; i < got; ++i) {
        const int index = std::min<int>(m_in_buffer[i], m_max_index);
        std::memcpy(out, &m_table[static_cast<std::size_t>(index) * pb], static_cast<std::size_t>(pb));
        out += pb;
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

UInt64 ImageDeviceConverter::ProcessLab() {
    const int pb = PixelBytes();
    const UInt64 got = m_reader.Read(m_in_buffer.data(), static_cast<UInt64>(m_in_block));
    if (got < static_cast<UInt64>(m_in_block)) m_source_ended = true;
    // The division drops a trailing incomplete pixel, which can only occur at the end of the data.
    const UInt64 pixels = got / static_cast<UInt64>(m_components);
    Common::ColorComponents value;
    value.SetCount(std::max(m_components, 4));
    unsigned char* out = mp_buf_begin;
    for (UInt64 p = 0; p < pixels; ++p) {
        for (int j = 0; j < m_components; ++j) {
            const UInt8 s = m_in_buffer[p * m_components + j];
            // The sample byte picks the row and the component the column, matching the interleaved
            // layout built in Init.
            value[j] = m_levels[static_cast<std::size_t>(s) * m_components + j];
        }
        ConvertColor(m_cs, value, out);
        out += pb;
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

UInt64 ImageDeviceConverter::ProcessBlock() {
    const int pb = PixelBytes();
    const UInt64 got = m_reader.Read(m_in_buffer.data(), static_cast<UInt64>(m_in_block));
    if (got < static_cast<UInt64>(m_in_block)) m_source_ended = true;
    const UInt64 pixels = got / static_cast<UInt64>(m_components);
    if (pixels == 0) return 0;
    if (m_decode_table) {
        for (UInt64 i = 0; i < pixels * m_components; ++i) {
            // Decodes in place before the conversion reads the buffer. The samples are
            // interleaved, so i % m_components tells which component's column applies.
            m_in_buffer[i] = m_table[static_cast<std::size_t>(m_in_buffer[i]) * m_components + i % m_components];
        }
    }
    ConvertBlock(m_in_buffer.data(), static_cast<int>(pixels * m_components), mp_buf_begin);
    return pixels * static_cast<UInt64>(pb);
}

// Image2RGB, Image2Gray, Image2BGR, Image2CMYK --------------------------------------

Image2RGB::Image2RGB(const ImageBase& image) {
    // While a constructor runs, virtual calls stop at its own class. Init therefore uses
    // Image2RGB's conversion even when the object is an Image2Gray or Image2BGR, and their tables
    // hold RGB.
    Init(image.GetImageWidth(), image.GetImageHeight(), image.GetBitsPerComponent(), image.GetComponentNum(),
         image.IsImageMask(), image.GetImageColorSpace(), image.GetDecodeArray(), image.GetImageData());
}

Image2RGB::Image2RGB(SDF::Obj* image_stream) {
    const Image image(image_stream);
    Init(image.GetImageWidth(), image.GetImageHeight(), image.BitsPerComponent(), image.ComponentNum(),
         image.IsImageMask(), image.GetImageColorSpace(), image.GetDecodeArray(), image.GetImageData());
}

Image2RGB::Image2RGB(int width, int height, int bits_per_component, int components, bool image_mask,
                     const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source) {
    Init(width, height, bits_per_component, components, image_mask, cs, decode, std::move(source));
}

void Image2RGB::ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const {
    Common::ColorComponents rgb;
    cs.Convert2RGB(in, rgb);
    for (int i = 0; i < 3; ++i) out[i] = ToByte(rgb[i]);
}

void Image2RGB::ConvertBlock(const UInt8* in, int num_bytes, UInt8* out) const { m_cs.Convert2RGB(in, num_bytes, out); }

UInt64 Image2Gray::Process() {
    const UInt64 n = Image2RGB::Process();
    // The base hands out RGB bytes, and m_remaining counts those rather than gray bytes. A length
    // that is not whole pixels ends the output.
    if (n % 3 != 0) return 0;
    // Keeps the first byte of each RGB triple as the gray value. Compacting in place works going
    // forward, as the write position i is never ahead of the read position 3 * i.
    for (UInt64 i = 0; i < n / 3; ++i) mp_buf_begin[i] = mp_buf_begin[3 * i];
    return n / 3;
}

UInt64 Image2BGR::Process() {
    const UInt64 n = Image2RGB::Process();
    // Written as i + 2 < n because n - 2 would wrap for an unsigned n of 0.
    for (UInt64 i = 0; i + 2 < n; i += 3) std::swap(mp_buf_begin[i], mp_buf_begin[i + 2]);
    return n;
}

Image2CMYK::Image2CMYK(int width, int height, int bits_per_component, int components, bool image_mask,
                       const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source) {
    Init(width, height, bits_per_component, components, image_mask, cs, decode, std::move(source));
}

void Image2CMYK::ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const {
    Common::ColorComponents cmyk;
    cs.Convert2CMYK(in, cmyk);
    for (int i = 0; i < 4; ++i) out[i] = ToByte(cmyk[i]);
}

void Image2CMYK::ConvertBlock(const UInt8* in, int num_bytes, UInt8* out) const {
    m_cs.Convert2CMYK(in, num_bytes, out);
}

// ImageKeyedConverter, Image2RGBA, Image2BGRA, Image2CMYKA ---------------------------

void ImageKeyedConverter::AttachFilter(Filters::FilterPtr filter) {
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void ImageKeyedConverter::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

// Shared set-up for the converters that add an alpha byte. colour_bytes is 3 or 4 and excludes
// alpha, hence the + 1 in the length. copy_space names the device space whose samples already are
// the output colour and need no conversion.
void ImageKeyedConverter::InitKeyed(int width, int height, int bits_per_component, int components, bool image_mask,
                                    const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source, SDF::Obj* mask,
                                    bool zero_color, int colour_bytes, int copy_space) {
    m_colour_bytes = colour_bytes;
    SetStreamLength(CheckSizes(width, height, bits_per_component, components, colour_bytes + 1));
    m_width = width;
    m_bpc = bits_per_component;
    m_components = components;
    m_zero_color = zero_color;
    m_cs = SpaceFor(image_mask, cs);
    CheckComponents(m_cs, components);
    // Has to follow CheckComponents in effect: with the count agreed, the key of a one-component
    // lookup has two entries, the ones ProcessPixels reads.
    m_color_key = ReadColorKey(mask, components, m_key);
    ReadDecode(decode, m_cs, components, colour_bytes == 4, m_decode_low, m_decode_range);
    m_lookup = m_convert = false;

    const int kind = m_cs.GetType();
    Common::ColorComponents value;
    if (kind == ColorSpace::e_indexed) {
        m_lookup = true;
        const int largest = LookupLargest(m_bpc);
        const int last = std::min(largest, m_cs.GetHighVal());
        const bool mapping = PaletteMapping(decode, m_decode_low[0], m_decode_range[0]);
        const ColorSpace base = m_cs.GetBaseColorSpace();
        const int base_n = m_cs.GetBaseCompNum();
        std::vector<double> base_low;
        std::vector<double> base_range;
        base.InitComponentRanges(base_low, base_range);
        base_low.resize(static_cast<std::size_t>(base_n), 0.0);
        base_range.resize(static_cast<std::size_t>(base_n), 1.0);
        const UInt8* palette = m_cs.GetLookupTable();
        value.SetCount(std::max(base_n, 4));
        // One entry per raw index up to the largest, each the colour of its
        // mapped (and clamped) palette entry.
        m_table.assign(static_cast<std::size_t>(largest + 1) * colour_bytes, 0);
        for (int p = 0; p <= largest; ++p) {
            const int index = PaletteIndex(p, largest, mapping, m_decode_low[0], m_decode_range[0], last);
            for (int j = 0; j < base_n; ++j) {
                value[j] = palette[index * base_n + j] / 255.0 * base_range[static_cast<std::size_t>(j)] +
                           base_low[static_cast<std::size_t>(j)];
            }
            ConvertColor(base, value, &m_table[static_cast<std::size_t>(p) * colour_bytes]);
        }
        m_max_index = largest;
    } else if (IsGrayLookup(m_cs, m_bpc)) {
        m_lookup = true;
        const int largest = (1 << m_bpc) - 1;
        m_table.assign(static_cast<std::size_t>(largest + 1) * colour_bytes, 0);
        for (int i = 0; i <= largest; ++i) {
            value.Init4(ClampLevel(i * m_decode_range[0] / largest + m_decode_low[0]), 0, 0, 0);
            ConvertColor(m_cs, value, &m_table[static_cast<std::size_t>(i) * colour_bytes]);
        }
        m_max_index = largest;
    } else {
        bool copy = false;
        // Copying is possible only with no Decode array and as many components as output colours.
        // An ICC space whose alternate is the target device space is copied too, without applying
        // its profile.
        if (decode == nullptr && components == colour_bytes) {
            if (kind == copy_space) {
                copy = true;
            } else if (kind == ColorSpace::e_icc && components > 1) {
                const ColorSpace alt = m_cs.GetAlternateColorSpace();
                copy = !alt.IsEmpty() && alt.GetType() == copy_space;
            }
        }
        m_convert = !copy;
        if (m_convert) {
            // Decoded levels are tabulated for the 256 widened sample values, so the per-pixel
            // loop does no decoding arithmetic even for 16-bit images.
            m_levels.resize(static_cast<std::size_t>(256) * components);
            for (int i = 0; i < 256; ++i) {
                for (int j = 0; j < components; ++j) {
                    m_levels[static_cast<std::size_t>(i) * components + j] = ClampLevel(
                        m_decode_range[static_cast<std::size_t>(j)] * i / 255.0 + m_decode_low[static_cast<std::size_t>(j)]);
                }
            }
        }
    }
    // Swapping the finished table once spares the lookup route a swap per pixel. The other routes
    // have no colour table and swap as they write.
    if (m_bgr && m_lookup && colour_bytes == 3) {
        for (std::size_t i = 0; i + 2 < m_table.size(); i += 3) std::swap(m_table[i], m_table[i + 2]);
    }
    // Lookup samples are single bytes fetched straight from the reader. The other route needs
    // RawSamples, so that the key is compared at the image's own depth before anything is widened.
    if (m_lookup) {
        AttachFilter(AttachSamples(std::move(source), width, components, bits_per_component, false));
    } else {
        RawSamples raw;
        raw.Init(m_bpc);
        AttachFilter(raw.Attach(std::move(source), width, components));
    }
}

// A pixel is masked only if each component lies within its pair, both ends included. With the key
// [250 255 250 255 250 255], the pixel 252, 255, 249 is kept, since 249 is below 250.
bool ImageKeyedConverter::Masked(const int* samples) const {
    if (!m_color_key) return false;
    for (int j = 0; j < m_components; ++j) {
        if (samples[j] < m_key[static_cast<std::size_t>(2 * j)] || samples[j] > m_key[static_cast<std::size_t>(2 * j + 1)]) {
            return false;
        }
    }
    return true;
}

UInt64 ImageKeyedConverter::Process() {
    if (m_remaining == 0) return 0;
    UInt64 n = m_source_ended ? 0 : ProcessPixels();
    if (n == 0) {
        if (!m_warned) {
            m_warned = true;
            WarnShortData("Process");
        }
        // The fill covers the alpha byte as well, so the absent part of the image comes out fully
        // transparent.
        n = FillBlank(mp_buf_begin, m_buf_size, m_colour_bytes + 1, m_remaining);
    }
    n = std::min(n, m_remaining);
    m_remaining -= n;
    return n;
}

UInt64 ImageKeyedConverter::ProcessPixels() {
    const int pixel = m_colour_bytes + 1;
    unsigned char* out = mp_buf_begin;
    unsigned char* const end = mp_buf_end;
    // Holds one pixel, so m_components must not exceed this bound or the loop below would write
    // past it.
    int samples[ImageLimits::kMaxImageComponents];
    RawSamples raw;
    raw.Init(m_bpc);
    Common::ColorComponents value;
    value.SetCount(std::max(m_components, 4));
    // Stop before the pixel that no longer fits, and before the end of a
    // short image: the cap drops what runs past it.
    while (out + pixel <= end) {
        if (m_lookup) {
            const int index = m_reader.Get();
            if (index < 0) {
                m_source_ended = true;
                break;
            }
            samples[0] = index;
            // Tests the index as read, before it is limited to the table, because the key refers
            // to raw sample values. A lookup has one component, so the first pair is the whole
            // key.
            const bool masked = m_color_key && index >= m_key[0] && index <= m_key[1];
            const int entry = std::min(index, m_max_index);
            // With m_zero_color a masked pixel's colour is replaced by a fill value; otherwise its
            // true colour stays beneath the zero alpha.
            if (masked && m_zero_color) {
                std::memset(out, MaskedFill(false), static_cast<std::size_t>(m_colour_bytes));
            } else {
                std::memcpy(out, &m_table[static_cast<std::size_t>(entry) * m_colour_bytes],
                            static_cast<std::size_t>(m_colour_bytes));
            }
            out[m_colour_bytes] = masked ? 0 : 255;
            out += pixel;
            continue;
        }
        bool ended = false;
        for (int j = 0; j < m_components; ++j) {
            samples[j] = raw.Next(m_reader);
            if (samples[j] < 0) {
                ended = true;
                break;
            }
        }
        // Data that stops inside a pixel discards the components already read. Nothing has been
        // written for that pixel yet, so out still ends on a whole one.
        if (ended) {
            m_source_ended = true;
            break;
        }
        // Decided on the raw samples, before Widen: at 16 bits, widening would merge 256
        // neighbouring values and blur the key.
        const bool masked = Masked(samples);
        if (m_convert) {
            if (masked && m_zero_color) {
                std::memset(out, MaskedFill(false), static_cast<std::size_t>(m_colour_bytes));
            } else {
                for (int j = 0; j < m_components; ++j) {
                    value[j] = m_levels[static_cast<std::size_t>(raw.Widen(samples[j])) * m_components + j];
                }
                ConvertColor(m_cs, value, out);
                if (m_bgr && m_colour_bytes == 3) std::swap(out[0], out[2]);
            }
        } else {
            // The components are already the output colours here, so widening to a byte is all
            // they need.
            for (int j = 0; j < m_colour_bytes; ++j) out[j] = raw.Widen(samples[j]);
            if (masked && m_zero_color) {
                std::memset(out, MaskedFill(true), static_cast<std::size_t>(m_colour_bytes));
            } else if (m_bgr && m_colour_bytes == 3) {
                std::swap(out[0], out[2]);
            }
        }
        out[m_colour_bytes] = masked ? 0 : 255;
        out += pixel;
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

Image2RGBA::Image2RGBA(const ImageBase& image, bool zero_color, bool bgr) {
    // Must be set before InitKeyed, which reads it when deciding whether to swap the lookup table.
    m_bgr = bgr;
    InitKeyed(image.GetImageWidth(), image.GetImageHeight(), image.GetBitsPerComponent(), image.GetComponentNum(),
              image.IsImageMask(), image.GetImageColorSpace(), image.GetDecodeArray(), image.GetImageData(),
              image.GetMask(), zero_color, 3, ColorSpace::e_device_rgb);
}

Image2RGBA::Image2RGBA(SDF::Obj* image_stream, bool zero_color, bool bgr) {
    m_bgr = bgr;
    const Image image(image_stream);
    InitKeyed(image.GetImageWidth(), image.GetImageHeight(), image.BitsPerComponent(), image.ComponentNum(),
              image.IsImageMask(), image.GetImageColorSpace(), image.GetDecodeArray(), image.GetImageData(),
              image.GetMask(), zero_color, 3, ColorSpace::e_device_rgb);
}

Image2RGBA::Image2RGBA(int width, int height, int bits_per_component, int components, bool image_mask,
                       const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source, SDF::Obj* mask,
                       bool zero_color, bool bgr) {
    m_bgr = bgr;
    InitKeyed(width, height, bits_per_component, components, image_mask, cs, decode, std::move(source), mask,
              zero_color, 3, ColorSpace::e_device_rgb);
}

void Image2RGBA::ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const {
    Common::ColorComponents rgb;
    cs.Convert2RGB(in, rgb);
    for (int i = 0; i < 3; ++i) out[i] = ToByte(rgb[i]);
}

UInt64 Image2BGRA::Process() {
    const UInt64 n = Image2RGBA::Process();
    // Exchanges the first and third bytes and leaves alpha in place. The base has to deliver RGB
    // order: with m_bgr set as well, the two swaps would cancel out.
    for (UInt64 i = 0; i + 3 < n; i += 4) std::swap(mp_buf_begin[i], mp_buf_begin[i + 2]);
    return n;
}

Image2CMYKA::Image2CMYKA(int width, int height, int bits_per_component, int components, bool image_mask,
                         const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source, SDF::Obj* mask,
                         bool zero_color) {
    // Four colour bytes plus alpha make 5-byte pixels, and the value 4 also makes ReadDecode
    // insist on a full Decode array.
    InitKeyed(width, height, bits_per_component, components, image_mask, cs, decode, std::move(source), mask,
              zero_color, 4, ColorSpace::e_device_cmyk);
}

void Image2CMYKA::ConvertColor(const ColorSpace& cs, const Common::ColorComponents& in, UInt8* out) const {
    Common::ColorComponents cmyk;
    cs.Convert2CMYK(in, cmyk);
    for (int i = 0; i < 4; ++i) out[i] = ToByte(cmyk[i]);
}

// Image2DeviceN ------------------------------------------------------------------------

Image2DeviceN::Image2DeviceN(int width, int height, int bits_per_component, int components, bool image_mask,
                             const ColorSpace& cs, SDF::Obj* decode, Filters::FilterPtr source, SDF::Obj* mask)
    : Filters::BufFilter(nullptr, kConverterBufferSize) {
    m_width = width;
    m_bpc = bits_per_component;
    m_components = components;
    // Read ahead of the size calculation, because the presence of a key decides whether a pixel
    // has m_n or m_n + 1 bytes.
    m_color_key = ReadColorKey(mask, components, m_key);
    m_cs = SpaceFor(image_mask, cs);
    CheckComponents(m_cs, components);
    const bool indexed = m_cs.GetType() == ColorSpace::e_indexed;
    m_n = indexed ? m_cs.GetBaseCompNum() : m_cs.GetComponentNum();
    const int pixel = m_n + (m_color_key ? 1 : 0);
    SetStreamLength(CheckSizes(width, height, bits_per_component, components, pixel));
    ReadDecode(decode, m_cs, components, true, m_decode_low, m_decode_range);
    m_max_index = 255;

    if (indexed) {
        m_palette = true;
        const int largest = LookupLargest(m_bpc);
        const int last = std::min(m_cs.GetHighVal(), largest);
        const bool mapping = PaletteMapping(decode, m_decode_low[0], m_decode_range[0]);
        std::vector<double> base_low;
        std::vector<double> base_range;
        m_cs.GetBaseColorSpace().InitComponentRanges(base_low, base_range);
        base_low.resize(static_cast<std::size_t>(m_n), 0.0);
        base_range.resize(static_cast<std::size_t>(m_n), 1.0);
        const UInt8* palette = m_cs.GetLookupTable();
        // An entry per raw index, so no index reads past the table.
        m_table.assign(static_cast<std::size_t>(largest + 1) * m_n, 0);
        for (int i = 0; i <= largest; ++i) {
            const int p = PaletteIndex(i, largest, mapping, m_decode_low[0], m_decode_range[0], last);
            for (int j = 0; j < m_n; ++j) {
                const double v = palette[p * m_n + j] / 255.0 * base_range[static_cast<std::size_t>(j)] +
                                 base_low[static_cast<std::size_t>(j)];
                // Rounds to nearest where the other converters truncate. With a base range of 0 to
                // 1, palette byte 127 comes back as 127 even if the floating-point product lands
                // slightly below it.
                m_table[static_cast<std::size_t>(i) * m_n + j] = ClampByte(std::floor(255.0 * v + 0.5));
            }
        }
        m_max_index = largest;
        AttachFilter(AttachSamples(std::move(source), width, components, bits_per_component, false));
    } else {
        if (decode != nullptr) {
            m_decode_table = true;
            m_table.resize(static_cast<std::size_t>(256) * components);
            for (int i = 0; i < 256; ++i) {
                for (int j = 0; j < components; ++j) {
                    // The index is the sample already widened to 0-255, whichever attachment is
                    // chosen below, so 256 rows serve images of any depth. A pair of [1 0] turns 0
                    // into 255.
                    m_table[static_cast<std::size_t>(i) * components + j] = ClampByte(
                        255.0 * m_decode_low[static_cast<std::size_t>(j)] + m_decode_range[static_cast<std::size_t>(j)] * i);
                }
            }
        }
        // A key must see the samples at their own depth, so scaling waits until ProcessHelper has
        // tested them. Without a key the normaliser can scale at once.
        if (m_color_key) {
            RawSamples raw;
            raw.Init(m_bpc);
            AttachFilter(raw.Attach(std::move(source), width, components));
        } else {
            AttachFilter(AttachSamples(std::move(source), width, components, bits_per_component, true));
        }
    }
    // Limits a request to whole pixels: 5-byte pixels allow 4095 bytes, so no pixel is split
    // between two calls.
    m_block_limit = kConverterBufferSize - kConverterBufferSize % static_cast<UInt64>(pixel);
}

void Image2DeviceN::AttachFilter(Filters::FilterPtr filter) {
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void Image2DeviceN::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

UInt64 Image2DeviceN::Process() {
    if (m_remaining == 0) return 0;
    const int pixel = m_n + (m_color_key ? 1 : 0);
    // The request is bounded by what the image still owes, so unlike the other converters this one
    // does not read past its end before the cap below.
    UInt64 n = m_source_ended ? 0 : ProcessHelper(std::min(m_remaining, m_block_limit));
    if (n == 0) {
        if (!m_warned) {
            m_warned = true;
            WarnShortData("ProcessHelper");
        }
        n = FillBlank(mp_buf_begin, m_buf_size, pixel, m_remaining);
    }
    n = std::min(n, m_remaining);
    m_remaining -= n;
    return n;
}

// Produces up to wanted bytes and returns the number written, setting m_source_ended if the data
// runs out first.
UInt64 Image2DeviceN::ProcessHelper(UInt64 wanted) {
    unsigned char* out = mp_buf_begin;
    // With no palette, key or Decode table the attached filter already yields the finished bytes,
    // so they are read straight into the output buffer.
    if (!m_palette && m_n == m_components && !m_color_key && !m_decode_table) {
        const UInt64 got = m_reader.Read(out, wanted);
        if (got < wanted) m_source_ended = true;
        return got;
    }
    const int pixel = m_n + (m_color_key ? 1 : 0);
    const UInt64 pixels = wanted / static_cast<UInt64>(pixel);
    int samples[ImageLimits::kMaxImageComponents];
    RawSamples raw;
    // Only keyed samples outside a palette arrive at the image's depth. The rest have been
    // normalised to single bytes, and reading those as 16-bit pairs would join neighbouring
    // samples.
    raw.Init(m_color_key && !m_palette ? m_bpc : 8);
    for (UInt64 p = 0; p < pixels; ++p) {
        bool masked = false;
        if (m_palette) {
            const int index = m_reader.Get();
            if (index < 0) {
                m_source_ended = true;
                break;
            }
            const int entry = std::min(index, m_max_index);
            std::memcpy(out, &m_table[static_cast<std::size_t>(entry) * m_n], static_cast<std::size_t>(m_n));
            // Uses the raw index rather than the limited entry, as the key is stated in sample
            // values.
            masked = m_color_key && index >= m_key[0] && index <= m_key[1];
        } else {
            bool ended = false;
            for (int j = 0; j < m_components; ++j) {
                samples[j] = raw.Next(m_reader);
                if (samples[j] < 0) {
                    ended = true;
                    break;
                }
            }
            if (ended) {
                m_source_ended = true;
                break;
            }
            if (m_color_key) {
                // Starts as masked and is cleared by the first component outside its inclusive
                // range, so all of them must match.
                masked = true;
                for (int j = 0; j < m_components; ++j) {
                    if (samples[j] < m_key[static_cast<std::size_t>(2 * j)] ||
                        samples[j] > m_key[static_cast<std::size_t>(2 * j + 1)]) {
                        masked = false;
                    }
                }
            }
            for (int j = 0; j < m_components; ++j) {
                const UInt8 s = raw.Widen(samples[j]);
                // Widening comes after the key test and before the table, which has a row for each
                // byte value and not for each raw sample.
                out[j] = m_decode_table ? m_table[static_cast<std::size_t>(s) * m_components + j] : s;
            }
        }
        if (m_color_key) {
            // Masked pixels lose their colour unconditionally here; this converter has no option
            // to keep it.
            if (masked) std::memset(out, 0, static_cast<std::size_t>(m_n));
            out[m_n] = masked ? 0 : 255;
        }
        // Advances by the full pixel, alpha included when there is a key. Leaving the loop early
        // thus makes the returned length a whole number of pixels.
        out += pixel;
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace kzr::PDF
