// Fuzz target for the geometry stages of a stroke: curves flattened, the
// path cut into dashes and outlined by the stroke generator, with any
// width, miter limit, cap, join, approximation scale, dash values and phase
// (NaN, infinities, negatives, zeros and 1e300 included) and any
// coordinates.
// Contract: returns normally, no sanitizer report, time bounded by the
// input's size. Asserted: a dash generator hands out at most its per-path
// limit of pieces (plus one move-to per sub-path); every outline command is
// stop, a vertex or an end-poly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PDF/Render/PDFAGG/AggPathSources.h"
#include "PDF/Render/PDFAGG/AggStroke.h"

namespace {

using namespace kzr::PDF;

void Check(bool ok)
{
    if (!ok) std::abort();
}

class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Small values mostly, any double sometimes.
    double Value(double unit)
    {
        const uint8_t kind = Byte();
        if (kind < 0xE0) return (int(kind) - 0x40) * unit + Byte() * unit / 256;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    AggStroke params;
    params.SetWidth(in.Value(0.25));
    params.m_miter_limit = in.Value(0.125);
    params.m_approx_scale = in.Value(0.125);
    const uint8_t codes = in.Byte();
    params.m_line_cap = codes & 7;
    params.m_line_join = (codes >> 3) & 7;
    params.m_inner_join = codes >> 6;
    AggStrokeGenerator stroke;
    stroke.SetParams(params);

    AggDashGenerator dashes;
    const unsigned dash_count = in.Byte() % 40;
    for (unsigned i = 0; i + 1 < dash_count; i += 2) {
        const double on = in.Value(0.0625);
        dashes.AddDash(on, in.Value(0.0625));
    }
    dashes.DashStart(in.Value(1));

    // Path data: operators 1 move, 2 line, 3 cubic, 4 quadratic, 5 rectangle, 6 close.
    std::vector<uint8_t> ops;
    std::vector<double> pts;
    while (!in.Done() && ops.size() < 64) {
        const uint8_t op = uint8_t(in.Byte() % 6 + 1);
        ops.push_back(op);
        const int n = op == 3 ? 6 : op == 4 || op == 5 ? 4 : op == 6 ? 0 : 2;
        for (int i = 0; i < n; ++i) pts.push_back(in.Value(1));
    }
    PathDataIterator path;
    path.Attach(ops.data(), uint32_t(ops.size()), pts.data(), uint32_t(pts.size()));
    AggConvCurve curves(path);
    curves.SetApproximationScale(params.m_approx_scale);

    // The dash stage alone, counting its pieces.
    {
        AggConvDash dash_source(curves, dashes);
        dash_source.Rewind(0);
        uint64_t points = 0, moves = 0;
        double x, y;
        for (unsigned cmd; (cmd = dash_source.Vertex(&x, &y)) != AggCmd::kStop;) {
            ++points;
            if (cmd == AggCmd::kMoveTo) ++moves;
            Check(points <= AggDashGenerator::kMaxPiecesPerPath + moves + 1);
        }
    }
    // Dashed (when the values dash) and outlined, drained within a budget.
    dashes.DashStart(in.Value(1));
    AggConvDash dash_source(curves, dashes);
    AggStrokeSource plain(curves, stroke), dashed(dash_source, stroke);
    AggStrokeSource& outline = dashes.IsUsable() ? dashed : plain;
    outline.Rewind(0);
    double x, y;
    for (uint64_t n = 0; n < (uint64_t(1) << 22); ++n) {
        const unsigned cmd = outline.Vertex(&x, &y);
        if (cmd == AggCmd::kStop) break;
        Check(AggCmd::IsVertex(cmd) || AggCmd::IsEndPoly(cmd));
    }
    return 0;
}
