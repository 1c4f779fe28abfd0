// Fuzz target for the float manager's page attempts: floats of any
// position, size, margins, flags, group and outline registered with
// tracking on and off, retries, commits, restarts keeping floats, header
// and footer shapes, stale areas, and the queries lines and boxes ask of the
// float area (free runs, intersections, tree hits), non-obstructing
// rectangles and page-spanning entries, then the page output.
// Contract: returns; no sanitizer report; time and memory linear in the
// input. Free runs lie inside their rectangle, left to right and apart; a
// page asks for no more than the capped number of retries; anything else
// traps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

class FloatManagerReader {
public:
    FloatManagerReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Lengths near a page mostly (units of 40), any 32-bit value sometimes.
    Int32 Int() {
        const std::uint8_t tag = Byte();
        if ((tag & 0xC0) != 0xC0) return (static_cast<Int32>(tag) - 16) * 40;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return static_cast<Int32>(v);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

void FloatManagerCheckRuns(const LayoutRect& rect, const std::vector<FloatRun>& runs) {
    Int64 last = Int64{rect.x} - 1;
    for (const FloatRun& run : runs) {
        if (run.length <= 0 || Int64{run.x} <= last || Int64{run.x} < rect.x ||
            Int64{run.x} + run.length > Int64{rect.x} + rect.width)
            __builtin_trap();
        last = Int64{run.x} + run.length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FloatManagerReader in(data, size);
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    PaginationContextCore header_core;
    FloatManager& header_floats = header_core.Floats();
    IntVec2 page{24480, 31680};
    floats.SetTracking(true);
    floats.StartPage(&page);
    header_floats.SetTracking(true);
    header_floats.StartPage(&page);
    UInt32 retries_in_a_row = 0;
    std::vector<FloatRun> runs;
    try {
        for (int op = 0; op < 2048 && !in.Empty(); ++op) {
            switch (in.Byte() % 16) {
            case 0: {
                page = IntVec2{in.Int(), in.Int()};
                floats.StartPage(&page);
                retries_in_a_row = 0;
                break;
            }
            case 1:
            case 2: {
                FloatRegistration reg;
                reg.id = in.Byte() % 9 == 8 ? OpenHashTable::kEmptyKey : in.Byte() % 24;
                reg.position = IntVec2{in.Int(), in.Int()};
                reg.placed_size = IntVec2{in.Int(), in.Int()};
                const std::uint8_t bits = in.Byte();
                if (bits & 1) reg.margins = FloatMargins{in.Int(), in.Int(), in.Int(), in.Int()};
                reg.follow_horizontal = (bits & 2) != 0;
                reg.follow_vertical = (bits & 4) != 0;
                reg.placement_key = UInt64{in.Byte() % 4u} << 32;
                reg.flags = (UInt32{in.Byte()} << 6) | (UInt32{in.Byte()} << 12);
                for (std::uint8_t n = (bits >> 4) % 6; n > 0; --n) reg.outline.push_back(IntVec2{in.Int(), in.Int()});
                floats.RegisterFloat(reg);
                // The same box kept as a float that does not push text.
                if (bits & 8)
                    floats.AddNonObstructingRect(reg.id, LayoutRect{reg.position.x, reg.position.y, reg.placed_size.x,
                                                                    reg.placed_size.y});
                break;
            }
            case 3:
                if (floats.NeedsPageRetry()) {
                    if (++retries_in_a_row > FloatManager::kMaxPageRetries + 1) __builtin_trap();
                    floats.RetryPage(page);
                }
                break;
            case 4:
                floats.RetryPage(page);
                break;
            case 5:
                floats.CommitPage();
                retries_in_a_row = 0;
                // A page-spanning float ends; its entry stays, inactive.
                if (!floats.PageSpanningFloats().empty())
                    floats.EndPageSpanningFloat(floats.PageSpanningFloats().front().id);
                if (floats.PageSpanningFloats().size() > FloatManager::kMaxPageSpanningFloats) __builtin_trap();
                break;
            case 6: {
                const LayoutRect rect{in.Int(), in.Int(), in.Int(), in.Int()};
                floats.FreeRunsOfRect(rect, runs);
                if (rect.width <= 0 ? !runs.empty() : false) __builtin_trap();
                if (rect.width > 0) FloatManagerCheckRuns(rect, runs);
                break;
            }
            case 7: {
                LayoutRect rect{in.Int(), in.Int(), in.Int(), in.Int()};
                if (rect.width < 0) rect.width = 0;
                floats.HasFloatRasterIntersection(rect);
                floats.OverlapsFloatArea(rect);
                floats.HitsStoredFloats(rect);
                floats.HitsNonObstructingRect(rect);
                break;
            }
            case 8:
                floats.CarryOverPlacedFloats();
                break;
            case 9: {
                std::vector<UInt32> ids;
                for (std::uint8_t n = in.Byte() % 5; n > 0; --n) ids.push_back(in.Byte());
                floats.RestartPageKeepingFloats(ids);
                break;
            }
            case 10:
                floats.SetTracking((in.Byte() & 1) != 0);
                break;
            case 11:
                floats.CreateFilterBuffer().OnBoundingBox(in.Int(), in.Int(), in.Int(), in.Int(), 0);
                break;
            case 12:
                floats.SetFlags(FloatManager::eRasterStale | (in.Byte() & 1 ? FloatManager::eRasteriseStored : 0));
                break;
            case 13: {
                // The header's floats are placed by a float manager of its own.
                FloatRegistration reg;
                reg.id = in.Byte();
                reg.position = IntVec2{in.Int(), in.Int()};
                reg.placed_size = IntVec2{in.Int(), in.Int()};
                header_floats.RegisterFloat(reg);
                FloatShapeRecord header;
                header_floats.CollectFloatShapes(header);
                const std::uint8_t which = in.Byte() % 3;
                floats.AddHeaderFooterAreas(which != 1 ? &header : nullptr, which != 0 ? &header : nullptr);
                floats.RebuildStoredShapes();
                break;
            }
            case 14: {
                floats.AddPendingPlaced(in.Byte());
                floats.CreateFilterBuffer().Rect(in.Int(), in.Int(), in.Int(), in.Int());
                floats.CloseFilterLevel();
                break;
            }
            case 15: {
                floats.SetVerticalAlignment(in.Byte() % 4);
                floats.SetContentAreaSize(in.Int(), in.Int());
                NullContentStream out;
                floats.WriteLayers(out);
                break;
            }
            }
        }
    } catch (const StorageCapacityException&) {
        // A float area past its row or span limits stops the page.
    }
    return 0;
}
