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

// ---- the line's bidirectional record --------------------------------------------------------------------

#include "Common/Exception.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

namespace {

constexpr size_t kBidiRecordMaxText = 0x7FFFF800u;
constexpr size_t kBidiRecordMaxRunTable = 0xFFFFF000u;

[[noreturn]] void BidiRecordBadAlloc() {
    ::kzr::Common::ReportText<::kzr::Common::BadAllocException>(KZR_SITE("false", KZR_FUNCTION), "Bad Allocation");
}

}  // namespace

LineBidiRecord::LineBidiRecord() : m_bidi(std::make_unique<BidiWrap>()) {}

LineBidiRecord::~LineBidiRecord() = default;

void LineBidiRecord::AddRun(Run run) { m_runs.push_back(std::move(run)); }

void LineBidiRecord::Reset() {
    m_runs.clear();
    m_text.clear();
    m_rtl_runs.clear();
    m_done = false;
    m_skip_until_target = false;
    m_skip_position = 0;
    m_skip_target = 0;
}

iMutableElement* LineBidiRecord::ReorderLine(PaginationContext& context, UInt8 paragraph_level,
                                             iRunSplitter& splitter) {
    if (m_done) return nullptr;
    size_t length = 0;
    for (const Run& run : m_runs) {
        length += size_t(std::max(0, run.m_text.GetLength()));
        if (length > kBidiRecordMaxText) BidiRecordBadAlloc();
    }
    m_text.clear();
    m_text.reserve(length);
    for (const Run& run : m_runs) {
        const Unicode* units = run.m_text.CGetBuffer();
        m_text.insert(m_text.end(), units, units + std::max(0, run.m_text.GetLength()));
    }

    std::vector<iMutableElement*> output;
    std::vector<iMutableElement*> pieces_made;
    bool split = false;
    const UBiDiLevel level = paragraph_level == 0 ? 0 : 1;
    for (const Run& run : m_runs) {
        if (size_t(run.m_index) + 1 > kBidiRecordMaxRunTable) BidiRecordBadAlloc();
        if (m_rtl_runs.size() < size_t(run.m_index) + 1) m_rtl_runs.resize(size_t(run.m_index) + 1, 0);
        if (!run.m_left_to_right) m_rtl_runs[run.m_index] = 1;
        bool reorder = false;
        if (run.m_has_text && run.m_text.GetLength() > 0) {
            FlexVector<BidiSegment, 8> segments;
            segments.PushBack(BidiSegment{level, 0});
            m_bidi->ComputeVisualRuns(run.m_text, segments, false);
            const UInt32 count = m_bidi->GetRunCount();
            reorder = count > 1 || (count == 1 && (m_bidi->GetRun(0).isRTL || level != 0));
        }
        if (reorder) {
            std::vector<iMutableElement*> pieces;
            splitter.SplitRun(context, run, *m_bidi, pieces);
            pieces_made.insert(pieces_made.end(), pieces.begin(), pieces.end());
            output.insert(output.end(), pieces.begin(), pieces.end());
            split = true;
        } else if (run.m_element) {
            output.push_back(run.m_element);
        }
    }
    m_done = !output.empty() && (paragraph_level != 0 || split);
    m_runs.clear();
    if (!m_done) {
        for (iMutableElement* piece : pieces_made) {
            if (piece && piece->IsValid()) piece->DestroySelf();
        }
        m_rtl_runs.clear();
        return nullptr;
    }
    const PaginationState& state = context.Core().m_pagination_state;
    m_skip_until_target = state.m_skip_until_target != 0;
    m_skip_position = state.m_skip_target_position;
    m_skip_target = state.m_skip_target;
    for (size_t i = 0; i + 1 < output.size(); ++i) {
        if (output[i]->NextElement() != output[i + 1]) {
            if (output[i + 1]->ConstPrev() != nullptr) DetachFromPrev(output[i + 1]);
            output[i]->SetSibling(output[i + 1]);
        }
    }
    return output.front();
}

std::vector<UInt32> Utf16UnitEnds(std::string_view utf8) {
    std::vector<UInt32> ends{0};
    ends.reserve(utf8.size() + 1);
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        if (b >= 0xC2 && b <= 0xDF) length = 2;
        else if (b >= 0xE0 && b <= 0xEF) length = 3;
        else if (b >= 0xF0 && b <= 0xF4) length = 4;
        bool well_formed = length > 1 && i + length <= utf8.size();
        for (size_t k = 1; well_formed && k < length; ++k)
            well_formed = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (!well_formed) length = 1;
        i += length;
        ends.push_back(UInt32(i));
        // Beyond the basic plane a code point takes two units; both end after it.
        if (length == 4) ends.push_back(UInt32(i));
    }
    return ends;
}

void TextRunVisualSplitter::SplitRun(PaginationContext& context, const LineBidiRecord::Run& run,
                                     const BidiWrap& bidi, std::vector<iMutableElement*>& pieces) {
    if (!run.m_element || run.m_element->GetTypeId() != TypeId::kMutableTextRun) {
        if (run.m_element) pieces.push_back(run.m_element);
        return;
    }
    auto* text_run = static_cast<MutableTextRun*>(run.m_element);
    const std::vector<UInt32> ends = Utf16UnitEnds(text_run->Text());
    const Int64 units = Int64(ends.size()) - 1;
    for (UInt32 r = 0; r < bidi.GetRunCount(); ++r) {
        const VisualRun visual = bidi.GetRun(r);
        // The wrapper's runs lie in the run's text; what does not is left out.
        if (visual.length <= 0 || visual.start < 0 || Int64(visual.start) + visual.length > units) continue;
        const UInt32 from = ends[size_t(visual.start)];
        const UInt32 to = ends[size_t(visual.start + visual.length)];
        MutableTextRun* piece = text_run->MakeSubRun(context, nullptr, from, to - from, visual.isRTL);
        if (piece) pieces.push_back(piece);
    }
}

}  // namespace kzr::Layout
