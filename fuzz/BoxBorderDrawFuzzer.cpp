// Fuzz target for box borders read from untrusted values and drawn.
// Input: a stream of little-endian fields that set, in order, the area, each
// side and diagonal (thickness, offset, colour, style), the background, the
// arc size, a clip and a background image with tile counts; a short input
// leaves the rest at 0.
// Contract: returns, or throws kzr::Common::Exception; no sanitizer report.
// Every length saturates instead of overflowing, and when all values stay
// within +-2^20 both handlers' pens end where they started; anything else
// traps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/Exception.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

class BoxBorderFuzzReader {
public:
    BoxBorderFuzzReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
        return v;
    }
    Int32 I32() { return static_cast<Int32>(U32()); }
    double F64() {
        std::uint64_t bits = U32();
        bits |= std::uint64_t{U32()} << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    bool small = true;
    Int32 Length() {
        const Int32 v = I32();
        if (v > (1 << 20) || v < -(1 << 20)) small = false;
        return v;
    }

private:
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Follows the pen through every move and line, and the nesting of clips,
// transformations and layers.
class BoxBorderFuzzPen final : public NullContentStream {
public:
    long long x = 0, y = 0;
    int depth = 0;
    void MoveTo(Int32 dx, Int32 dy) override { x += dx, y += dy; }
    void LineTo(Int32 dx, Int32 dy) override { x += dx, y += dy; }
    void ArcTo(const ArcSegment& a) override { x += a.m_dx, y += a.m_dy; }
    void SetDash(const Int32* lengths, UInt32 count) override {
        if (count > iBorder::kMaxDashLengths || (count && !lengths)) __builtin_trap();
    }
    void PushClip(const StringRef&, ElementSpan) override { ++depth; }
    void PopClip(const StringRef&) override { --depth; }
    void PushTransform(const StringRef&, const Common::Matrix2D&) override { ++depth; }
    void PopTransform(const StringRef&) override { --depth; }
    void PushOffset(bool, double) override { ++depth; }
    void PopOffset(bool, double) override { --depth; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    BoxBorderFuzzReader in(data, size);
    try {
        PaddingX4 area;
        area.m_left = in.Length();
        area.m_up = in.Length();
        area.m_right = in.Length();
        area.m_down = in.Length();
        SimpleBoxBorder box;
        for (UInt8 edge = 0; edge < 6; ++edge) {
            iBorder& b = edge < 4 ? static_cast<iBorder&>(box.GetSideForWrite(edge))
                                  : static_cast<iBorder&>(box.GetDiagonalForWrite(static_cast<UInt8>(edge - 4)));
            b.SetThickness(in.Length());
            b.SetOffset(in.Length());
            b.SetColor(in.U32());
            b.SetStyle(in.I32() % 20);
        }
        box.SetBackground(in.U32());
        const double arc = in.F64();
        box.SetRelativeArcSize(arc);
        const std::uint32_t extras = in.U32();
        if (extras & 1) {
            PaddingX4 clip(in.Length(), in.Length(), in.Length(), in.Length());
            box.SetClipping(&clip);
        }
        if (extras & 2) {
            ImageDescription image;
            image.m_width = in.Length();
            image.m_height = in.Length();
            image.m_num_tiles_x = in.I32();
            box.SetBackgroundImage(&image);
        }
        if (extras & 4) box.GetOrCreateExtras().m_has_transformation = true;
        const bool exact_arc = arc == 0.0 || (arc > 0.0 && arc <= 0.5);
        BoxBorderFuzzPen over, under;
        box.Draw(area, over, under);
        if (over.depth + under.depth != 0) __builtin_trap();
        if (in.small && exact_arc && (over.x || over.y || under.x || under.y)) __builtin_trap();
    } catch (const Common::Exception&) {
    }
    return 0;
}
