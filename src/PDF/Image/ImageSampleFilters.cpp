/*
 * Puts up to two pull filters on an image's sample stream: one widens samples to bytes, the other
 * applies the Decode array. Each Process call refills the filter's own buffer and returns the
 * number of bytes, with 0 for the end. AddImageDecodeFilters builds the chain, with the normalizer
 * beneath the decoder, and keeps the chain's depth and row size in step so that the decoder is
 * built for the samples it will receive. Both filters own their source through the base class
 * while their readers hold a plain pointer to it, so the two must be changed together.
 */
#include "PDF/Image/ImageSampleFilters.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Common/Exception.h"
#include "PDF/Image/ImageBase.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr UInt64 kNormalizerBufferSize = 1024;

// The row size of a PDFImageDecode buffer, checked before allocation.
UInt64 DecodeRowBytes(int width, int components, int bits_per_component) {
    // A zero depth packs nothing: a one-byte row keeps the buffer valid.
    if (bits_per_component <= 0) return 1;
    return CheckedImageDataSize(width, 1, bits_per_component, components);
}

}  // namespace

// ImageByteNormalizer ---------------------------------------------------------------

ImageByteNormalizer::ImageByteNormalizer(Filters::FilterPtr source, int width, int components, int bits_per_component,
                                         int scale)
    : Filters::BufFilter(std::move(source), kNormalizerBufferSize, true),
      m_bpc(bits_per_component),
      m_samples_per_row(static_cast<UInt32>(width < 0 ? 0 : width) * static_cast<UInt32>(components < 0 ? 0 : components)),
      m_scale(scale != 0),
      m_reader(m_attached_filter.get()) {
    // Five 2-bit samples per row fill one byte and one sample of the next, giving 5 % 4 = 1. 0
    // means that rows end on a byte boundary and no row position is tracked.
    if (m_bpc == 1 || m_bpc == 2 || m_bpc == 4) {
        const UInt32 per_byte = 8u / static_cast<UInt32>(m_bpc);
        m_last_byte_samples = m_samples_per_row % per_byte;
    }
}

void ImageByteNormalizer::AttachFilter(Filters::FilterPtr filter) {
    // The reader takes the pointer first, because the move on the next line empties filter.
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void ImageByteNormalizer::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

// Once m_end is set each later call returns 0. The call that meets the end may still return the
// samples gathered before it.
UInt64 ImageByteNormalizer::Process() {
    if (m_end || m_bpc > 16) return 0;
    unsigned char* out = mp_buf_begin;
    // Bytes need no scaling and have no row padding, so they pass straight through.
    if (m_bpc == 8) {
        const UInt64 n = m_reader.Read(out, m_buf_size);
        if (n == 0) m_end = true;
        return n;
    }
    // The high byte is kept and the low byte is read and dropped: 0xABCD becomes 0xAB.
    if (m_bpc == 16) {
        while (out != mp_buf_end) {
            const int hi = m_reader.Get();
            if (hi < 0 || m_reader.Get() < 0) {
                // A sample cut in half still shows its high byte.
                if (hi >= 0) *out++ = static_cast<unsigned char>(hi);
                m_end = true;
                break;
            }
            *out++ = static_cast<unsigned char>(hi);
        }
        return static_cast<UInt64>(out - mp_buf_begin);
    }
    if (m_bpc != 1 && m_bpc != 2 && m_bpc != 4) return 0;

    const int per_byte = 8 / m_bpc;
    const unsigned mask = (1u << m_bpc) - 1;
    // The division is exact: 255, 85 and 17 for 1, 2 and 4 bits. The 2-bit sample 2 becomes 170,
    // and the highest sample becomes 255.
    const unsigned factor = m_scale ? 255u / mask : 1u;
    // With padding at the row ends a byte may write fewer samples; stop
    // where a whole byte's samples still fit.
    unsigned char* const limit = mp_buf_end - per_byte;
    while (out <= limit) {
        const int byte = m_reader.Get();
        if (byte < 0) {
            m_end = true;
            break;
        }
        int take = per_byte;
        if (m_last_byte_samples != 0) {
            // With five 2-bit samples per row the first byte moves the position to 4 and gives 4
            // samples; the second moves it to 8, gives 1 sample and starts a new row.
            m_row_pos += static_cast<UInt32>(per_byte);
            if (m_row_pos >= m_samples_per_row) {
                take = static_cast<int>(m_last_byte_samples);
                m_row_pos = 0;
            }
        }
        for (int i = 0; i < take; ++i) {
            // The first sample sits in the highest bits: for 2 bits and i = 1 the shift is 4.
            const unsigned v = (static_cast<unsigned>(byte) >> (8 - m_bpc * (i + 1))) & mask;
            *out++ = static_cast<unsigned char>(v * factor);
        }
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

// PDFImageDecode ---------------------------------------------------------------------

PDFImageDecode::PDFImageDecode(Filters::FilterPtr source, int width, int components, int bits_per_component,
                               SDF::Obj* decode)
    : Filters::BufFilter(std::move(source), DecodeRowBytes(width, components, bits_per_component), true),
      m_bpc(bits_per_component),
      m_width(static_cast<UInt32>(width)),
      m_components(components),
      m_max_value(bits_per_component >= 32 ? 0xFFFFFFFFu : (1u << bits_per_component) - 1),
      m_end(decode == nullptr),
      m_bits(m_attached_filter.get(), bits_per_component) {
    // The array holds a low and a high value per component; the range may be negative, as for [1
    // 0] with low 1 and range -1. Without an array m_end is already true and Process does not
    // touch these vectors.
    if (decode != nullptr) {
        m_low.resize(static_cast<std::size_t>(components));
        m_range.resize(static_cast<std::size_t>(components));
        for (int i = 0; i < components; ++i) {
            const double lo = decode->GetAt(static_cast<UInt32>(2 * i))->GetNumber();
            const double hi = decode->GetAt(static_cast<UInt32>(2 * i + 1))->GetNumber();
            m_low[static_cast<std::size_t>(i)] = lo;
            m_range[static_cast<std::size_t>(i)] = hi - lo;
        }
    }
}

void PDFImageDecode::AttachFilter(Filters::FilterPtr filter) {
    m_bits.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

UInt64 PDFImageDecode::Process() {
    if (m_end) return 0;
    unsigned char* const row = mp_buf_begin;
    // One-bit single-component rows are handled as whole bytes. A low value other than 0, as in [1
    // 0], inverts them, padding bits included.
    if (m_components == 1 && m_bpc == 1) {
        const UInt64 n = m_bits.Read(row, m_buf_size);
        if (n == 0) {
            m_end = true;
            return 0;
        }
        if (m_low[0] != 0.0) {
            for (UInt64 i = 0; i < n; ++i) row[i] = static_cast<unsigned char>(~row[i]);
        }
        return n;
    }

    // Rows start on a byte boundary, so padding bits left from the previous row are dropped.
    m_bits.ClearPendingBits();
    unsigned char* out = row;
    UInt64 acc = 0;  // pending bits, right-aligned
    int acc_bits = 0;
    // Limits a result to m_bpc bits, so that it cannot spill into the samples already gathered in
    // acc.
    const UInt64 keep_mask = m_bpc >= 32 ? 0xFFFFFFFFull : ((UInt64(1) << (m_bpc > 0 ? m_bpc : 0)) - 1);
    for (UInt32 x = 0; x < m_width; ++x) {
        for (int c = 0; c < m_components; ++c) {
            // Only a sample that needs a new byte can meet the end, so the
            // last byte of the data is decoded whole.
            if (m_bpc > 0 && m_bits.GetPendingBitCount() < m_bpc && m_bits.Peek() < 0) {
                if (acc_bits > 0) *out++ = static_cast<unsigned char>(acc << (8 - acc_bits));
                m_end = true;
                // Only complete pixels are counted. If 8-bit RGB data ends after two pixels and
                // one sample, 7 bytes were written but 6 are returned.
                const UInt64 done = (static_cast<UInt64>(x) * m_components * m_bpc + 7) / 8;
                m_bits.Commit();
                return done;
            }
            const UInt32 s = m_bits.GetSample();
            // Works in sample units, not in 0 to 1. At 8 bits with [1 0], sample 200 gives 255 * 1
            // + 200 * -1 = 55.
            const double value = static_cast<double>(m_max_value) * m_low[static_cast<std::size_t>(c)] +
                                 static_cast<double>(s) * m_range[static_cast<std::size_t>(c)];
            Int64 v = 0;
            // Converting NaN or a double beyond the Int64 range is undefined, so such values
            // become 0. Others lose their fraction.
            if (value == value && std::fabs(value) < 9.2e18) v = static_cast<Int64>(value);
            acc = (acc << m_bpc) | (static_cast<UInt64>(v) & keep_mask);
            acc_bits += m_bpc;
            // Full bytes leave from the top of acc, so fewer than 8 bits stay pending. Two 4-bit
            // results, 0xA and 0x5, leave as 0xA5.
            while (acc_bits >= 8) {
                acc_bits -= 8;
                *out++ = static_cast<unsigned char>(acc >> acc_bits);
            }
            acc &= (UInt64(1) << acc_bits) - 1;
        }
    }
    // The last byte of a row is filled up with zero bits on the right: three 2-bit samples are
    // shifted left by 2.
    if (acc_bits > 0) *out++ = static_cast<unsigned char>(acc << (8 - acc_bits));
    m_bits.Commit();
    return static_cast<UInt64>(out - row);
}

// AddImageDecodeFilters --------------------------------------------------------------

namespace {

// For both targets the scale is 1, so the tolerance is the double epsilon itself. NaN matches
// neither.
bool IsZeroOrOne(double v) {
    for (const double target : {0.0, 1.0}) {
        const double scale = std::fabs(target) > 1.0 ? std::fabs(target) : 1.0;
        if (std::fabs(v - target) <= std::numeric_limits<double>::epsilon() * scale) return true;
    }
    return false;
}

}  // namespace

// Fractional limits need the wider depth. With [0 0.5] a one-bit sample 1 would give 0.5 and be
// cut to 0, while as a byte it gives 127.
void AddImageDecodeFilters(ImageSampleChain& chain, SDF::Obj* decode, bool& normalise) {
    // A null, non-array or odd-length Decode adds no decoder, but the normalizer is still added
    // when the caller set normalise.
    const bool usable = decode != nullptr && decode->IsArray() && decode->Size() % 2 == 0;
    bool add_normalizer = normalise;
    if (usable && !normalise) {
        const UInt32 n = decode->Size();
        for (UInt32 i = 0; i < n; ++i) {
            SDF::Obj* e = decode->GetAt(i);
            if (SDF::Obj::IsNumber(e) && !IsZeroOrOne(e->GetNumber())) {
                normalise = true;
                add_normalizer = true;
                break;
            }
        }
    }
    if (add_normalizer) {
        chain.filter = std::make_unique<ImageByteNormalizer>(std::move(chain.filter), chain.width, chain.components,
                                                             chain.bits_per_component, 1);
        // The decoder below reads these sizes, so they must be updated before it is built.
        chain.bits_per_component = 8;
        chain.row_bytes = chain.width * chain.components;
    }
    // The decoder keeps depth and row size, so the chain's numbers stay as they are.
    if (usable) {
        chain.filter = std::make_unique<PDFImageDecode>(std::move(chain.filter), chain.width, chain.components,
                                                        chain.bits_per_component, decode);
    }
}

}  // namespace kzr::PDF
