/*
 * Wraps another colour space and passes its converted output through transfer functions. The
 * constructor checks the functions and samples each at the 256 byte levels, so the conversions
 * afterwards need only table lookups. Every conversion first lets the inner space fill the output
 * and then maps that output in place, with TableFor choosing the table for each channel. CMYK
 * values are complemented before and after the lookup. Value conversions also go through the byte
 * tables, so their results fall on one of 256 levels.
 */
#include "PDF/Color/ColorSpaceWithTransfer.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "PDF/Color/ColorLimits.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Color {

namespace {

// 1/255, the step between two byte levels.
constexpr double kByteToUnit = 0.00392156862745098;

// 255 x v to the nearest integer, ties to even, saturated into a byte.
UInt8 RoundToByte(double v) noexcept {
    // Rounds where ToByte truncates: 0.5 gives 127.5 and so 128, against 127 there.
    const double b = std::nearbyint(255.0 * v);
    if (!(b > 0)) return 0;  // also NaN
    if (b >= 255) return 255;
    return static_cast<UInt8>(b);
}

}  // namespace

// Ownership of inner passes only in the last statement. If anything before it throws, the caller
// still owns inner and must free it. The base class gets the inner space's COS object, while the
// registration key is kept apart in mp_key.
ColorSpaceWithTransfer::ColorSpaceWithTransfer(ColorSpaceImpl* inner, SDF::Obj* transfer, SDF::Obj* key)
    : ColorSpaceImpl(inner->GetSDFObj()), mp_key(key) {
    SDF::Obj* transfer_func = transfer ? transfer->Resolve(true) : nullptr;
    if (transfer_func == nullptr || transfer_func->IsNull()) {
        Common::ReportText(KZR_SITE("transfer_func != 0", "ColorSpaceWithTransfer"),
                           "Invalid transfer function object");
    }
    if (transfer_func->IsArray()) {
        const UInt32 array_size = transfer_func->Size();
        if (!(array_size == 1 || array_size == static_cast<UInt32>(kMaxTransferFunctions))) {
            Common::ReportText(KZR_SITE("array_size == 1 || array_size == 4", "ColorSpaceWithTransfer"),
                               "Transfer function array must have 4 members");
        }
        m_transfer_funcs.reserve(array_size);
        for (UInt32 i = 0; i < array_size; ++i) {
            m_transfer_funcs.emplace_back(transfer_func->GetAt(i));
            const Function& f = m_transfer_funcs.back();
            if (!(!f.IsEmpty() && f.GetInputCardinality() == 1 && f.GetOutputCardinality() == 1)) {
                Common::ReportText(KZR_SITE("m_transfer_funcs.back().GetInputCardinality() == 1 && "
                                            "m_transfer_funcs.back().GetOutputCardinality() == 1",
                                            "ColorSpaceWithTransfer"),
                                   "Transfer function must have cardinality of 1");
            }
        }
    } else {
        m_transfer_funcs.emplace_back(transfer);
    }
    // Evaluates the functions, which may fail, so it comes before inner is taken over.
    SampleTables();
    m_comp_num = inner->GetComponentNum();
    m_inner.reset(inner);
}

ColorSpaceWithTransfer::~ColorSpaceWithTransfer() {
    m_inner.reset();
    while (!m_transfer_funcs.empty()) m_transfer_funcs.pop_back();
}

// Function f fills the 256 bytes from 256 * f, so byte 10 of function 2 is at 522. For a function
// 1 - x, level 51 is evaluated at 0.2, gives 0.8 and is stored as 204.
void ColorSpaceWithTransfer::SampleTables() {
    // A lone function is not checked for one input and one output: it gets
    // room for what it reads and writes, and only its first output counts.
    for (std::size_t f = 0; f < m_transfer_funcs.size(); ++f) {
        const Function& func = m_transfer_funcs[f];
        const int n_in = std::max<int>(1, func.GetInputCardinality());
        const int n_out = std::max<int>(1, func.GetOutputCardinality());
        // Inputs after the first stay 0 for every sample.
        std::vector<double> in(static_cast<std::size_t>(n_in), 0.0);
        std::vector<double> out(static_cast<std::size_t>(n_out), 0.0);
        for (int j = 0; j < 256; ++j) {
            in[0] = j * kByteToUnit;
            func.Eval(in.data(), out.data());
            m_tables[256 * f + static_cast<std::size_t>(j)] = RoundToByte(out[0]);
        }
    }
}

// count is the number of output channels. A single function serves all of them; with four, RGB
// takes tables 0 to 2, CMYK takes 0 to 3, and gray takes the last, which CMYK uses for black.
const UInt8* ColorSpaceWithTransfer::TableFor(int c, int count) const noexcept {
    if (m_transfer_funcs.size() == 1) return m_tables;
    return GetTable(count == 1 ? 3 : c);
}

void ColorSpaceWithTransfer::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    m_inner->Convert2Gray(in, out);
    // Even an identity function quantises: 0.5 becomes level 128 and comes back as about 0.502.
    out[0] = TableFor(0, 1)[RoundToByte(out[0])] * kByteToUnit;
}

void ColorSpaceWithTransfer::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    m_inner->Convert2RGB(in, out);
    for (int c = 0; c < 3; ++c) out[c] = TableFor(c, 3)[RoundToByte(out[c])] * kByteToUnit;
}

void ColorSpaceWithTransfer::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    m_inner->Convert2CMYK(in, out);
    // Subtractive: the tables map light, so ink goes through complemented.
    for (int c = 0; c < 4; ++c) {
        const UInt8 b = RoundToByte(out[c]);
        // With a function x * x, ink 0.2 is byte 51 and light 204; the table gives 163, so the ink
        // becomes 92/255, about 0.36.
        out[c] = (255 - TableFor(c, 4)[255 - b]) * kByteToUnit;
    }
}

void ColorSpaceWithTransfer::Convert2Gray(const UInt8* in, int num_bytes, UInt8* out) const {
    m_inner->Convert2Gray(in, num_bytes, out);
    // A space without components, such as Pattern, would otherwise divide by zero below.
    if (m_comp_num <= 0 || num_bytes <= 0) return;
    // The pixel count comes from the inner space's component count, not from the output's. Ten
    // bytes of a four-component space are 2 whole pixels, so 2 gray bytes are mapped and the rest
    // of the output is not touched.
    const int pixels = num_bytes / m_comp_num;
    const UInt8* table = TableFor(0, 1);
    for (int i = 0; i < pixels; ++i) out[i] = table[out[i]];
}

void ColorSpaceWithTransfer::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    m_inner->Convert2RGB(in, num_bytes, out);
    if (m_comp_num <= 0 || num_bytes <= 0) return;
    const int pixels = num_bytes / m_comp_num;
    for (int i = 0; i < pixels; ++i, out += 3) {
        // The input of the lookup is the byte the inner conversion has just written, so each byte
        // must be mapped exactly once.
        for (int c = 0; c < 3; ++c) out[c] = TableFor(c, 3)[out[c]];
    }
}

void ColorSpaceWithTransfer::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    m_inner->Convert2CMYK(in, num_bytes, out);
    if (m_comp_num <= 0 || num_bytes <= 0) return;
    const int pixels = num_bytes / m_comp_num;
    for (int i = 0; i < pixels; ++i, out += 4) {
        // The same complement as in the value conversion, done directly on bytes: 255 - x stays
        // within 0 to 255, so the index and the cast lose nothing.
        for (int c = 0; c < 4; ++c) out[c] = static_cast<UInt8>(255 - TableFor(c, 4)[255 - out[c]]);
    }
}

}  // namespace kzr::PDF::Color
