// Stacking runs and lines into paragraphs.
#include "PDF/Text/ParaStack.h"

#include <cmath>

#include "PDF/Text/Block.h"
#include "PDF/Text/BlockGeometry.h"
#include "PDF/Text/RunJoin.h"

namespace kzr::PDF {

namespace {

// Processing flag: blocks may stack whatever their order in the content.
constexpr UInt32 kStackIgnoresContentOrder = 0x100;

bool CanStackWithoutTouching(const Block& a, const Block& b, const std::list<Block*>& blocks, UInt32 flags) {
    return CanStackBlocks(a, b, flags) && !UnionTouchesOtherBlock(a, b, blocks);
}

// The lines and the paragraph made for one stacking. Until Finish, the
// destructor gives the caller's runs and lines back (it takes them out of
// the made blocks) and deletes only what was made, so a failed allocation
// leaves the caller owning what it owned.
class ParaStackDraft {
public:
    ParaStackDraft() = default;
    ParaStackDraft(const ParaStackDraft&) = delete;
    ParaStackDraft& operator=(const ParaStackDraft&) = delete;
    ~ParaStackDraft() {
        if (m_finished) return;
        for (TLine* line : m_made_lines) {
            if (line) line->m_runs.clear();
        }
        if (m_para) {
            m_para->m_lines.clear();
            delete m_para;
        }
        for (TLine* line : m_made_lines) delete line;
    }

    TPara& Para() {
        if (!m_para) m_para = new TPara();
        return *m_para;
    }

    // A new line holding the caller's run.
    TLine* LineHolding(TRun* run) {
        TLine*& slot = m_made_lines[m_made_lines[0] ? 1 : 0];
        slot = new TLine();
        TLine::AddRun(*slot, run);
        return slot;
    }

    // Everything made now belongs to the result.
    void Finish() noexcept { m_finished = true; }

private:
    TPara* m_para = nullptr;
    TLine* m_made_lines[2] = {nullptr, nullptr};
    bool m_finished = false;
};

}  // namespace

bool CanStackBlocks(const Block& a, const Block& b, UInt32 flags) noexcept {
    if (dynamic_cast<const Table*>(&a) || dynamic_cast<const Table*>(&b)) return false;
    if (!(flags & kStackIgnoresContentOrder) && !Block::AreConsecutive(a, b)) return false;

    const Block* reference = &a;
    const auto* para = dynamic_cast<const TPara*>(&a);
    if (para) {
        if (para->m_lines.empty()) return false;
        if (a.m_rect.y1 > b.m_rect.y2) {
            reference = para->m_lines.back();
        } else if (b.m_rect.y1 > a.m_rect.y2) {
            reference = para->m_lines.front();
        } else {
            return false;  // b overlaps the paragraph vertically
        }
    }
    const Rect& r = reference->m_rect;
    const double size = reference->m_size;
    if (std::fabs(a.m_size - b.m_size) > 0.6 * size) return false;

    const double c = IntervalGap(r.x1, r.x2, b.m_rect.x1, b.m_rect.x2);
    if (c >= 0.0 || 0.85 * std::fabs(b.m_rect.x2 - b.m_rect.x1) > -c) return false;

    const double e = std::fabs(r.y1 - b.m_rect.y1);
    if (e > 4.0 * size || e < 0.5 * size) return false;
    if (para && para->m_line_spacing != 0.0) {
        const double f = std::fabs(para->m_line_spacing);
        if (e < 0.9 * f || e > 1.1 * f) return false;
    }
    return true;
}

Block* TRun::JoinPara(Block* other, const std::list<Block*>& blocks, UInt32 flags) {
    if (!other || other == this) return nullptr;
    if (auto* run = dynamic_cast<TRun*>(other)) {
        if (!CanStackWithoutTouching(*this, *run, blocks, flags)) return nullptr;
        ParaStackDraft draft;
        TLine* first = draft.LineHolding(this);
        TLine* second = draft.LineHolding(run);
        TPara& para = draft.Para();
        para.AddLine(first);
        para.AddLine(second);
        draft.Finish();
        return &para;
    }
    if (auto* line = dynamic_cast<TLine*>(other)) {
        if (!CanStackWithoutTouching(*this, *line, blocks, flags)) return nullptr;
        ParaStackDraft draft;
        TLine* first = draft.LineHolding(this);
        TPara& para = draft.Para();
        para.AddLine(first);
        para.AddLine(line);
        draft.Finish();
        return &para;
    }
    return nullptr;
}

Block* TLine::JoinPara(Block* other, const std::list<Block*>& blocks, UInt32 flags) {
    if (!other || other == this) return nullptr;
    if (auto* run = dynamic_cast<TRun*>(other)) {
        if (!CanStackWithoutTouching(*this, *run, blocks, flags)) return nullptr;
        ParaStackDraft draft;
        TPara& para = draft.Para();
        para.AddLine(this);
        para.AddLine(draft.LineHolding(run));
        draft.Finish();
        return &para;
    }
    if (auto* line = dynamic_cast<TLine*>(other)) {
        if (!CanStackWithoutTouching(*this, *line, blocks, flags)) return nullptr;
        ParaStackDraft draft;
        TPara& para = draft.Para();
        para.AddLine(this);
        para.AddLine(line);
        draft.Finish();
        return &para;
    }
    return nullptr;
}

// The new line goes after the existing ones even when it lies above them.
Block* TPara::JoinPara(Block* other, const std::list<Block*>& blocks, UInt32 flags) {
    if (!other || other == this) return nullptr;
    if (auto* run = dynamic_cast<TRun*>(other)) {
        if (!CanStackWithoutTouching(*this, *run, blocks, flags)) return nullptr;
        ParaStackDraft draft;
        AddLine(draft.LineHolding(run));
        draft.Finish();
        return this;
    }
    if (auto* line = dynamic_cast<TLine*>(other)) {
        if (!CanStackWithoutTouching(*this, *line, blocks, flags)) return nullptr;
        AddLine(line);
        return this;
    }
    return nullptr;
}

}  // namespace kzr::PDF
