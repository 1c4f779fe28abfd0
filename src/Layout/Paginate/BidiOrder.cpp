#include "Layout/Paginate/BidiOrder.h"

namespace kzr::Layout {

std::vector<Int32> VisualOrder(BidiWrap& bidi, const UString& text, UBiDiLevel level) {
    std::vector<Int32> order;
    const Int32 length = text.GetLength();
    if (length <= 0) return order;
    FlexVector<BidiSegment, 8> segments;
    segments.PushBack(BidiSegment{level, 0});
    bidi.ComputeVisualRuns(text, segments, false);
    order.reserve(size_t(length));
    for (UInt32 r = 0; r < bidi.GetRunCount(); ++r) {
        const VisualRun run = bidi.GetRun(r);
        // The wrapper's runs lie in the text; anything else is dropped, not read.
        if (run.start < 0 || run.length <= 0 || run.start > length - run.length) continue;
        if (run.isRTL) {
            for (Int32 i = run.start + run.length - 1; i >= run.start; --i) order.push_back(i);
        } else {
            for (Int32 i = run.start; i < run.start + run.length; ++i) order.push_back(i);
        }
    }
    return order;
}

bool NeedsReordering(const std::vector<Int32>& order) {
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] != Int32(i)) return true;
    }
    return false;
}

}  // namespace kzr::Layout
