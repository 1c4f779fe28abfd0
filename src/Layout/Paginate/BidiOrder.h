#pragma once
// Visual order of one line's text: the logical positions of its UTF-16
// units from left to right, as the line's runs are split into visual
// pieces. Paragraph level as the bidi wrapper takes it (0, 1, or 0xFE /
// 0xFF for the first strong character).
#include <memory>
#include <string_view>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "Common/icu/BIDIwrap.h"

namespace kzr::Layout {

std::vector<Int32> VisualOrder(BidiWrap& bidi, const UString& text, UBiDiLevel level);

// True when the order is not the logical one: the line needs reordering.
bool NeedsReordering(const std::vector<Int32>& order);

class BidiLineCollector;
class iMutableElement;
class PaginationContext;

// Puts a filled line into visual order once: the line's text collector does the reordering with the
// record's wrapper; the record keeps whether the line was reordered and the skip state of the
// pagination state at that moment.
class LineBidiRecord {
public:
    LineBidiRecord();
    ~LineBidiRecord();
    LineBidiRecord(const LineBidiRecord&) = delete;
    LineBidiRecord& operator=(const LineBidiRecord&) = delete;

    // 1 for each range of the last reordering whose text had a right-to-left run, by the order the
    // ranges were emitted.
    const std::vector<UInt8>& RightToLeftRuns() const { return m_rtl_runs; }
    bool IsDone() const { return m_done; }
    bool SkipUntilTarget() const { return m_skip_until_target; }
    Int32 SkipPosition() const { return m_skip_position; }
    void Reset();
    // The record's bidi wrapper, lent to the line's text collector.
    BidiWrap& Wrap() { return *m_bidi; }

    // The line's elements in visual order, linked, or null when nothing needed reordering (left-to-right
    // paragraph, left-to-right text) or the line was reordered already. Paragraph level 0 is left to right.
    iMutableElement* ReorderLine(PaginationContext& context, UInt8 paragraph_level, BidiLineCollector& line);

private:
    std::vector<UInt8> m_rtl_runs;
    std::unique_ptr<BidiWrap> m_bidi;
    bool m_done = false;
    // The skip state of the pagination state when the line was reordered.
    bool m_skip_until_target = false;
    Int32 m_skip_position = 0;
    UInt64 m_skip_target = 0;
};

// The byte offset in `utf8` after each UTF-16 unit of its text (one more entry than units, 0 first); a
// byte that does not start a well-formed sequence counts as one unit.
std::vector<UInt32> Utf16UnitEnds(std::string_view utf8);

}  // namespace kzr::Layout
