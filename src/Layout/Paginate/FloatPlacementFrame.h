#pragma once
// kzr::Layout::FloatPlacementFrame: the working record of one placement of
// content with a float manager (a page's content, its header and footer, a
// table cell with floats): the frame's structure tag, the two records a
// placement starts again from (the page's start, for a placement repeated
// from scratch, and the attempt's start, for a retry), and the working
// values of the frame's attempts. Built on the stack per placement.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

class FloatManager;

// What one attempt of the frame works with.
struct FloatFrameAttempt {
    Int32 m_limit = 0x7FFFFFF0;  // unbounded
    UInt8 m_code = 255;
    Int32 m_low = Int32(0x80000001u);
    Int32 m_high = 0x7FFFFFFF;
    Int32 m_values[4] = {0, 0, 0, 0};
    std::vector<Int32> m_list;
};

// An empty box: minima at the largest value, maxima at the smallest.
struct FloatFrameBounds {
    Int32 m_min_x = 0x7FFFFFFF;
    Int32 m_min_y = 0x7FFFFFFF;
    Int32 m_max_x = Int32(0x80000001u);
    Int32 m_max_y = Int32(0x80000001u);
    bool IsEmpty() const noexcept { return m_min_x > m_max_x || m_min_y > m_max_y; }
};

class FloatPlacementFrame {
public:
    // A table cell's frame: no box, value 0 and no tag.
    explicit FloatPlacementFrame(FloatManager& floats);
    FloatPlacementFrame(FloatManager& floats, const PaddingX4& box, UInt64 value, std::string tag);
    FloatPlacementFrame(const FloatPlacementFrame&) = delete;
    FloatPlacementFrame& operator=(const FloatPlacementFrame&) = delete;
    ~FloatPlacementFrame();

    // Records the tag on the float manager's filtering buffer; nothing for
    // an empty tag.
    void BeginFrameTag();

    FloatManager& Floats() const noexcept { return *m_floats; }
    const std::string& Tag() const noexcept { return m_tag; }
    const PaddingX4& Box() const noexcept { return m_box; }
    UInt64 Value() const noexcept { return m_value; }
    // The records hold copies of the core's roots of their own, so that a
    // restore of one never meets roots another restore destroyed.
    PlacementSnapshot& PageStart() noexcept { return m_records[0]; }
    PlacementSnapshot& AttemptStart() noexcept { return m_records[1]; }
    FloatFrameAttempt& Attempt(UInt32 i) { return m_attempts[i % 3]; }
    const FloatFrameBounds& Bounds() const noexcept { return m_bounds; }
    Int32 RetryCount() const noexcept { return m_retry_count; }
    // A repeated placement.
    void CountRetry() noexcept { ++m_retry_count; }

private:
    FloatManager* m_floats;
    UInt64 m_value = 0;
    PaddingX4 m_box;
    std::string m_tag;
    std::vector<UInt8> m_bytes;
    PlacementSnapshot m_records[2];
    std::vector<Int32> m_lists[5];
    FloatFrameAttempt m_attempts[3];
    std::vector<UInt8> m_bytes2;
    Int32 m_values[5] = {0, 0, 0, 0, 0};
    FloatFrameBounds m_bounds;
    Int32 m_value6 = 0;
    PaddingX4 m_boxes[2];
    Int32 m_retry_count = 0;
    Int32 m_last = 0;
};

}  // namespace kzr::Layout
