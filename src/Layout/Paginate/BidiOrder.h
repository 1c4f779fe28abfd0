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

class iMutableElement;
class PaginationContext;

// The text runs of one line, put into visual order once the line is filled.
class LineBidiRecord {
public:
    struct Run {
        UInt32 m_index = 0;  // position of the run in the line
        bool m_left_to_right = true;
        UString m_text;
        bool m_has_text = false;
        iMutableElement* m_element = nullptr;
    };
    // Cuts a run into its visual pieces; the pieces are working elements that the record destroys
    // when the line needs no reordering after all.
    class iRunSplitter {
    public:
        virtual ~iRunSplitter() = default;
        virtual void SplitRun(PaginationContext& context, const Run& run, const BidiWrap& bidi,
                              std::vector<iMutableElement*>& pieces) = 0;
    };

    LineBidiRecord();
    ~LineBidiRecord();
    LineBidiRecord(const LineBidiRecord&) = delete;
    LineBidiRecord& operator=(const LineBidiRecord&) = delete;

    void AddRun(Run run);
    size_t RunCount() const { return m_runs.size(); }
    // 1 for each right-to-left run index seen by the last reordering.
    const std::vector<UInt8>& RightToLeftRuns() const { return m_rtl_runs; }
    bool IsDone() const { return m_done; }
    void Reset();
    // The record's bidi wrapper, lent to the line's text collector.
    BidiWrap& Wrap() { return *m_bidi; }

    // The line's elements in visual order, linked, or null when no run needed reordering (left-to-right
    // paragraph, left-to-right runs) or the line was reordered already. Paragraph level 0 is left to right.
    iMutableElement* ReorderLine(PaginationContext& context, UInt8 paragraph_level, iRunSplitter& splitter);

private:
    std::vector<Run> m_runs;
    std::vector<Unicode> m_text;
    std::vector<UInt8> m_rtl_runs;
    std::unique_ptr<BidiWrap> m_bidi;
    bool m_done = false;
    // The skip state of the pagination state when the line was reordered.
    bool m_skip_until_target = false;
    Int32 m_skip_position = 0;
    UInt64 m_skip_target = 0;
};

// Cuts a text run into one working run per visual run of its text, each over the bytes of its UTF-8 text
// that the visual run covers and reversed when it is right to left. Other elements pass unchanged.
class TextRunVisualSplitter : public LineBidiRecord::iRunSplitter {
public:
    void SplitRun(PaginationContext& context, const LineBidiRecord::Run& run, const BidiWrap& bidi,
                  std::vector<iMutableElement*>& pieces) override;
};

// The byte offset in `utf8` after each UTF-16 unit of its text (one more entry than units, 0 first); a
// byte that does not start a well-formed sequence counts as one unit.
std::vector<UInt32> Utf16UnitEnds(std::string_view utf8);

}  // namespace kzr::Layout
