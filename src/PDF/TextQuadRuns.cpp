/*
 * Groups a page's characters into same-line runs, each with its text and one enclosing
 * quadrilateral. CollectQuadRuns walks positions through the inverse index, which GetInverseIndex
 * builds on first use and keeps in the context, and tests characters with QuadContinuesRun. An
 * accepted character has already widened the last run's quadrilateral, so only its unit is left to
 * append.
 */
#include "PDF/TextQuadRuns.h"

#include <algorithm>
#include <cmath>

namespace kzr::PDF {

const std::vector<Int32>& GetInverseIndex(PageTextContext& context) {
    if (context.m_inverse_built) return context.m_inverse;
    Int32 highest = -1;
    for (Int32 value : context.m_index) highest = std::max(highest, value);
    // In 64 bits: highest may be INT32_MAX.
    context.m_inverse.assign(static_cast<std::size_t>(static_cast<Int64>(highest) + 1), -1);
    // Ascending order lets the later of two characters with one position win: m_index {2, 0, 2}
    // gives m_inverse {1, -1, 2}.
    for (std::size_t i = 0; i < context.m_index.size(); ++i) {
        const Int32 value = context.m_index[i];
        if (value >= 0) context.m_inverse[static_cast<std::size_t>(value)] = static_cast<Int32>(i);
    }
    context.m_inverse_built = true;
    return context.m_inverse;
}

bool QuadContinuesRun(Quad& run, const Quad& quad, double tolerance) noexcept {
    Point u{run.p2.x - run.p1.x, run.p2.y - run.p1.y};
    if (!NormalizeVector(u)) return false;
    // Across the line: perpendicular to the base, on the side of p4.
    Point v{-u.y, u.x};
    // A negative projection of the edge p1 to p4 means v points away from p4, so it is flipped.
    if ((run.p4.x - run.p1.x) * v.x + (run.p4.y - run.p1.y) * v.y < 0) v = Point{u.y, -u.x};
    const double height = std::hypot(quad.p4.x - quad.p1.x, quad.p4.y - quad.p1.y);
    if (!Quad::IsOnSameLine(run, quad, u, v, tolerance, height / 2)) return false;
    Quad::OrientedBounds(run, &quad, 1, u, v);
    return true;
}

Int64 CollectQuadRuns(PageTextContext* context, Int32 key, Int64 start, Int64 count,
                      std::vector<TextQuadRun>& runs) {
    if (!context || context->m_units.empty()) return 0;
    const std::vector<Int32>& inverse = GetInverseIndex(*context);
    if (count <= 0) return start + count;
    const Int64 length = static_cast<Int64>(inverse.size());
    if (start >= length) return length;
    // A negative start is read from the first position (no position lies
    // before it).
    const Int64 first = std::max<Int64>(start, 0);
    // Comparing count with what is left keeps a huge count out of the sum. With length 10, start 8
    // and count 5 end is 10; with start -3 it is 2, so positions 0 and 1 are read.
    const Int64 end = count > length - start ? length : start + count;
    for (Int64 position = first; position < end; ++position) {
        const Int32 c = inverse[static_cast<std::size_t>(position)];
        // Characters the context has no unit or quadrilateral for are
        // skipped like positions without a character.
        if (c < 0 || static_cast<std::size_t>(c) >= context->m_units.size() ||
            static_cast<std::size_t>(c) >= context->m_quads.size()) {
            continue;
        }
        const Quad& quad = context->m_quads[static_cast<std::size_t>(c)];
        const char16_t unit = static_cast<char16_t>(context->m_units[static_cast<std::size_t>(c)]);
        const double tolerance = 2.5 * std::hypot(quad.p2.x - quad.p1.x, quad.p2.y - quad.p1.y);
        // The last run may stem from an earlier call, as runs is not cleared. The key is tested
        // first because QuadContinuesRun changes a run it accepts.
        if (!runs.empty() && runs.back().key == key && QuadContinuesRun(runs.back().quad, quad, tolerance)) {
            runs.back().text.push_back(unit);
        } else {
            runs.push_back(TextQuadRun{key, std::u16string(1, unit), quad});
        }
    }
    return end;
}

}  // namespace kzr::PDF
