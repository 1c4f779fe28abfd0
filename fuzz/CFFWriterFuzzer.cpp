// Fuzz target for the charstring and CFF writers fed with outlines: the
// input is cut into glyphs at bytes 0xFF; in each glyph a byte gives an
// operator (its value mod 8: 1 move, 2 line, 3 cubic, 6 close, the others
// unknown codes) and is followed by the operator's points, each coordinate
// two bytes (a signed 16-bit value in 1/4 units) or, after the marker 0xFE,
// eight raw bytes of a double (NaN, infinities and huge values included).
// Byte 0 picks the operator budget (exact, the converter's, or tiny) and
// whether points are scaled. Each glyph goes through the OpenType creator,
// the CID-keyed generator and the refit; then both fonts are built.
// Contract: every call returns or throws kzr::Common::Exception; no
// sanitizer report; time and memory in proportion to the input (at most
// 64 KiB).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Font/TType/CFFGenerator.h"
#include "PDF/Font/TType/CIDCFFGenerator.h"
#include "PDF/Font/TType/OpenTypeCreator.h"

namespace {

using namespace kzr;

struct Glyph {
    std::vector<UInt8> ops;
    std::vector<double> points;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_at >= m_size; }
    int Peek() const { return AtEnd() ? -1 : m_data[m_at]; }
    int Byte() { return AtEnd() ? -1 : m_data[m_at++]; }
    double Coordinate() {
        if (Peek() == 0xFE && m_at + 9 <= m_size) {
            double v;
            std::memcpy(&v, m_data + m_at + 1, sizeof v);
            m_at += 9;
            return v;
        }
        const int hi = Byte(), lo = Byte();
        if (hi < 0 || lo < 0) return 0;
        return static_cast<std::int16_t>(hi << 8 | lo) / 4.0;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    const Int32 budgets[] = {CFF::CFFGenerator::kNoSimplification, 1050, 8, 0};
    const Int32 budget = budgets[data[0] & 3];
    const bool scaled = (data[0] & 4) != 0;
    Reader in(data + 1, size - 1);
    std::vector<Glyph> glyphs(1);
    while (!in.AtEnd()) {
        const int b = in.Byte();
        if (b == 0xFF) {
            glyphs.emplace_back();
            continue;
        }
        const UInt8 op = static_cast<UInt8>(b % 8);
        glyphs.back().ops.push_back(op);
        const int n = op == 1 || op == 2 ? 1 : op == 3 ? 3 : op == 4 ? 2 : 0;
        for (int k = 0; k < 2 * n && !in.AtEnd(); ++k) glyphs.back().points.push_back(in.Coordinate());
    }
    CFF::OpenTypeCreator creator;
    creator.SetOperatorBudget(budget);
    if (scaled) creator.SetTargetUnitsPerEm(2048);
    CFF::CIDCFFGenerator cid;
    std::vector<UInt16> cids;
    try {
        creator.AddGlyph(0xFFFD, {}, {}, 800);
        cid.AddGlyph({}, {}, 800);
    } catch (const Common::Exception&) {
        return 0;
    }
    Int32 code = 0x20;
    for (const Glyph& g : glyphs) {
        try {
            creator.AddGlyph(code++, g.ops, g.points, g.points.empty() ? 500 : g.points[0]);
        } catch (const Common::Exception&) {
        }
        try {
            cid.AddGlyph(g.ops, g.points, 500);
            cids.push_back(static_cast<UInt16>(cids.size() + 1));
        } catch (const Common::Exception&) {
        }
        try {
            std::vector<UInt8> ops = g.ops;
            std::vector<double> points = g.points;
            CFF::CFFGenerator::GenerateNewOperators(ops, points);
        } catch (const Common::Exception&) {
        }
    }
    UInt32 font_size = 0;
    const double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    try {
        creator.CreateFont(&font_size, "Fuzz-Regular", "Fuzz", matrix);
    } catch (const Common::Exception&) {
    }
    try {
        cid.BuildFont(&font_size, "Fuzz", "Fuzz", cids);
    } catch (const Common::Exception&) {
    }
    return 0;
}
