/*
 * Turns palette indices into colours by way of a base space. The constructor checks the array and
 * copies the palette into m_lookup, together with the base's component ranges. Each value
 * conversion then zeroes a base value, lets GetBaseColor fill it from the palette and hands it to
 * the base space; RGB and CMYK buffers take the same path through ConvertBytes. The zeroing must
 * come first, because GetBaseColor leaves the value untouched for an index above m_highval.
 */
#include "PDF/Color/Indexed.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorLimits.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Color {

// The steps depend on each other: the base gives the bytes per entry, hival the number of entries,
// and only then is the table size known against which the lookup is checked.
Indexed::Indexed(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    SDF::Obj* cs = obj->Resolve(true);
    m_base_space = ColorSpace(cs->GetAt(1));
    const int base_type = m_base_space.GetType();
    // An Indexed base would need a palette of palette indices, a Pattern base
    // has no components to fill a palette with.
    if (base_type == ColorSpace::e_indexed || base_type == ColorSpace::e_pattern) {
        Common::ReportText(KZR_SITE("base is neither Indexed nor Pattern", "Init"),
                           "The base of an Indexed ColorSpace can not be Indexed or Pattern");
    }

    // Range checks on the double: a huge or NaN /HiVal must not reach an int.
    const double hival = std::trunc(cs->GetAt(2)->GetNumber());
    // Written as a negated comparison because every comparison with NaN is false: NaN fails here,
    // where hival > limit would let it through.
    if (!(hival <= kMaxIndexedHighVal)) {
        Common::ReportText(KZR_SITE("m_highval<256", "Init"), "Indexed hival can be no greater than 255");
    }
    if (!(hival >= 0)) {
        Common::ReportText(KZR_SITE("m_highval>=0", "Init"), "Indexed hival can not be negative");
    }
    m_highval = static_cast<int>(hival);

    // With hival 3 over a three-component base the table takes 3 * 4 = 12 bytes.
    m_base_comp_num = m_base_space.GetComponentNum();
    // At most 256 entries of a base's components: small, no overflow.
    const std::size_t lookup_sz =
        static_cast<std::size_t>(m_base_comp_num) * static_cast<std::size_t>(m_highval + 1);
    m_lookup.assign(lookup_sz, 0);

    SDF::Obj* table = cs->GetAt(3)->Resolve(true);
    if (table->IsStream()) {
        // The reader gets only a raw pointer, so data is declared first and outlives it.
        Filters::FilterPtr data = table->GetDecodedStream();
        Filters::FilterReader reader(data.get());
        // A short stream leaves the rest of the palette black; extra bytes
        // are not read.
        if (lookup_sz > 0) reader.Read(m_lookup.data(), lookup_sz);
    } else {
        const std::size_t have = table->Size();
        const UInt8* bytes = table->GetBuffer();
        // Unlike a stream, a string must hold the whole table. The copy below relies on this check
        // to stay inside the buffer; surplus bytes are ignored.
        if (have < lookup_sz) {
            Common::ReportText(KZR_SITE("(int)lookup->Size()>=lookup_sz", "Init"),
                               "Lookup table string too short for Indexed ColorSpace");
        }
        if (lookup_sz > 0) std::copy(bytes, bytes + lookup_sz, m_lookup.begin());
    }

    // Taken once from the original base. GetBaseColor uses them to scale the stored bytes, so they
    // belong to m_lookup and not to a base set later.
    m_base_space.InitComponentRanges(m_low, m_range);
}

Indexed::~Indexed() = default;

void Indexed::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    low.assign(1, 0.0);
    range.assign(1, static_cast<double>(m_highval));
}

void Indexed::GetBaseColor(UInt8 index, Common::ColorComponents& out) const {
    if (index > m_highval) return;
    out.SetCount(m_base_comp_num);
    const UInt8* entry = m_lookup.data() + static_cast<std::size_t>(index) * m_base_comp_num;
    // low and range come from the base the table was built for.
    const int n = std::min<int>(m_base_comp_num, static_cast<int>(m_low.size()));
    // Maps a byte onto the component's own range: with low -100 and range 200, byte 0 gives -100,
    // byte 255 gives 100 and byte 128 about 0.39.
    for (int i = 0; i < n; ++i) out[i] = entry[i] / 255.0 * m_range[i] + m_low[i];
}

// 2.6 selects entry 3, 257 wraps to 1, and -3 becomes trunc(-2.5) = -2 and so 254. A wrapped index
// can still lie above m_highval; GetBaseColor deals with that. An infinite value turns into NaN in
// fmod and selects 0.
UInt8 Indexed::IndexOf(const Common::ColorComponents& in) noexcept {
    // The integer part of value + 0.5, reduced to its low 8 bits.
    double t = std::fmod(std::trunc(in[0] + 0.5), 256.0);
    if (std::isnan(t)) return 0;
    if (t < 0) t += 256.0;
    return static_cast<UInt8>(t);
}

void Indexed::PrepareBaseValue(Common::ColorComponents& value) const {
    const int n = std::max(m_base_comp_num, m_base_space.GetComponentNum());
    value.SetCount(n);
    // Clears at least four slots even for a smaller count, so a conversion that looks at four
    // components finds zeros.
    for (int i = 0; i < std::max(n, 4); ++i) value[i] = 0;
}

void Indexed::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Common::ColorComponents base;
    PrepareBaseValue(base);
    GetBaseColor(IndexOf(in), base);
    m_base_space.Convert2Gray(base, out);
}

// Gray buffers do not go through ConvertBytes, whose Target knows only RGB and CMYK.
void Indexed::Convert2Gray(const UInt8* in, int num_bytes, UInt8* out) const {
    GrayBufferByValue(in, num_bytes, out, true);
}

void Indexed::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Common::ColorComponents base;
    PrepareBaseValue(base);
    GetBaseColor(IndexOf(in), base);
    m_base_space.Convert2RGB(base, out);
}

void Indexed::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Common::ColorComponents base;
    PrepareBaseValue(base);
    GetBaseColor(IndexOf(in), base);
    m_base_space.Convert2CMYK(base, out);
}

void Indexed::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    ConvertBytes(in, num_bytes, out, Target::e_rgb);
}

void Indexed::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    ConvertBytes(in, num_bytes, out, Target::e_cmyk);
}

// One input byte is one pixel, so out needs 3 or 4 times num_bytes: 10 indices give 30 RGB or 40
// CMYK bytes.
void Indexed::ConvertBytes(const UInt8* in, int num_bytes, UInt8* out, Target target) const {
    const int out_n = target == Target::e_rgb ? 3 : 4;
    Common::ColorComponents base;
    PrepareBaseValue(base);
    // An index above hival keeps the previous pixel's colour.
    Common::ColorComponents color;
    for (int i = 0; i < num_bytes; ++i, out += out_n) {
        // Skipping the conversion leaves color as it was, which is what repeats the previous pixel
        // in the write below.
        if (in[i] <= m_highval) {
            GetBaseColor(in[i], base);
            if (target == Target::e_rgb) {
                m_base_space.Convert2RGB(base, color);
            } else {
                m_base_space.Convert2CMYK(base, color);
            }
        }
        for (int k = 0; k < out_n; ++k) out[k] = ToByte(color[k]);
    }
}

}  // namespace kzr::PDF::Color
