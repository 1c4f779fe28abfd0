#include "PDF/Text/DuplicateFinder.h"

#include <algorithm>
#include <cmath>

namespace kzr::PDF {

namespace {

// Below this many runs in the second list a plain scan is cheaper than the
// sorted look-up.
constexpr std::size_t kDuplicateScanLimit = 8;

// Closed intervals: an edge shared counts as touching.
bool DupTouchesRect(const Rect& r, const Rect& search) noexcept {
    return !(r.x2 < search.x1 || r.x1 > search.x2 || r.y2 < search.y1 || r.y1 > search.y2);
}

// The rectangles agree within a tenth of t's size across and a fifth of it
// up and down; NaN agrees with nothing.
bool DupRectsAgree(const TRun& t, const TRun& w) noexcept {
    const double across = 0.1 * t.m_size;
    const double up = 0.2 * t.m_size;
    return std::fabs(t.m_rect.x1 - w.m_rect.x1) < across && std::fabs(t.m_rect.x2 - w.m_rect.x2) < across &&
           std::fabs(t.m_rect.y1 - w.m_rect.y1) < up && std::fabs(t.m_rect.y2 - w.m_rect.y2) < up;
}

bool DupSameText(const TRun& t, const TRun& w) noexcept {
    if (t.m_frags.size() != w.m_frags.size()) return false;
    auto wf = w.m_frags.begin();
    for (const WordFrag& tf : t.m_frags) {
        if (tf.m_glyphs.size() != wf->m_glyphs.size()) return false;
        auto wg = wf->m_glyphs.begin();
        for (const GlyphRecord& tg : tf.m_glyphs) {
            if (tg.m_char != wg->m_char) return false;
            ++wg;
        }
        ++wf;
    }
    return true;
}

bool DupIsRepeat(const TRun& t, const TRun& w) noexcept {
    return t.m_frags.size() == w.m_frags.size() && DupRectsAgree(t, w) && DupSameText(t, w);
}

// The kept copy takes the later of each pair of content offsets.
void DupRaiseOffsets(TRun& t, const TRun& w) noexcept {
    auto wf = w.m_frags.begin();
    for (WordFrag& tf : t.m_frags) {
        auto wg = wf->m_glyphs.begin();
        for (GlyphRecord& tg : tf.m_glyphs) {
            tg.m_offset = std::max(tg.m_offset, wg->m_offset);
            ++wg;
        }
        ++wf;
    }
}

}  // namespace

void DuplicateFinder::Reset() noexcept {
    m_first_runs.clear();
    m_second_runs.clear();
    m_second_by_x.clear();
    m_search = Rect();
    m_duplicates.clear();
    m_work = 0;
}

void DuplicateFinder::CollectRuns(Block& block, std::vector<TRun*>& out) const {
    if (auto* run = dynamic_cast<TRun*>(&block)) {
        out.push_back(run);
        return;
    }
    auto collect_line = [&](TLine& line) {
        m_work += line.m_runs.size();
        for (TRun* run : line.m_runs)
            if (DupTouchesRect(run->m_rect, m_search)) out.push_back(run);
    };
    if (auto* line = dynamic_cast<TLine*>(&block)) {
        collect_line(*line);
    } else if (auto* para = dynamic_cast<TPara*>(&block)) {
        for (TLine* line : para->m_lines) collect_line(*line);
    }
}

TRun* DuplicateFinder::FindRepeat(const TRun& t) const {
    if (m_second_runs.size() <= kDuplicateScanLimit) {
        m_work += m_second_runs.size();
        for (TRun* w : m_second_runs)
            if (DupIsRepeat(t, *w)) return w;
        return nullptr;
    }
    // A repeat has its x1 strictly within a tenth of t's size of t's x1:
    // look only there, and keep the earliest in list order.
    const double across = 0.1 * t.m_size;
    if (!(across > 0.0)) return nullptr;
    const double low = t.m_rect.x1 - across;
    const double high = t.m_rect.x1 + across;
    auto it = std::lower_bound(m_second_by_x.begin(), m_second_by_x.end(), low,
                               [](const std::pair<double, std::size_t>& e, double x) { return e.first < x; });
    std::size_t best = m_second_runs.size();
    for (; it != m_second_by_x.end() && it->first < high; ++it) {
        ++m_work;
        if (it->second < best && DupIsRepeat(t, *m_second_runs[it->second])) best = it->second;
    }
    return best < m_second_runs.size() ? m_second_runs[best] : nullptr;
}

bool DuplicateFinder::SetSearchArea(const Rect& a, const Rect& b) {
    Rect search;
    if (!Rect::IntersectRect(search, a, b)) return false;
    m_search = search;
    m_search.Normalize();
    m_first_runs.clear();
    m_second_runs.clear();
    return true;
}

// Cost: collecting is linear in the runs of both blocks; matching is
// |first| x |second| for short second lists and |first| log |second| plus
// the candidates within a tenth of a size for long ones.
bool DuplicateFinder::FindDuplicates(Block& first, Block& second) {
    m_work = 1;
    if (!SetSearchArea(first.m_rect, second.m_rect)) return false;
    CollectRuns(first, m_first_runs);
    CollectRuns(second, m_second_runs);
    if (m_first_runs.empty() || m_second_runs.empty()) return false;
    return MatchLists();
}

bool DuplicateFinder::FindRunRepeats(Block& first, const std::vector<TRun*>& candidates, TRun& second) {
    m_work = 1 + candidates.size();
    if (!SetSearchArea(first.m_rect, second.m_rect)) return false;
    for (TRun* run : candidates)
        if (DupTouchesRect(run->m_rect, m_search)) m_first_runs.push_back(run);
    m_second_runs.push_back(&second);
    if (m_first_runs.empty()) return false;
    return MatchLists();
}

bool DuplicateFinder::MatchLists() {
    m_duplicates.clear();
    m_second_by_x.clear();
    if (m_second_runs.size() > kDuplicateScanLimit) {
        m_second_by_x.reserve(m_second_runs.size());
        for (std::size_t i = 0; i < m_second_runs.size(); ++i) {
            const double x1 = m_second_runs[i]->m_rect.x1;
            // A NaN position matches nothing and would break the ordering.
            if (!std::isnan(x1)) m_second_by_x.emplace_back(x1, i);
        }
        std::sort(m_second_by_x.begin(), m_second_by_x.end());
        m_work += m_second_by_x.size();
    }

    for (TRun* t : m_first_runs) {
        TRun* w = FindRepeat(*t);
        if (!w) continue;
        DupRaiseOffsets(*t, *w);
        m_duplicates.insert(w);
    }
    return !m_duplicates.empty();
}

namespace {

// FNV-1a over the fragment count, each fragment's glyph count and its
// characters: runs with the same text get the same digest.
UInt64 DupTextDigest(const TRun& run) noexcept {
    UInt64 h = 0xcbf29ce484222325ull;
    auto mix = [&h](UInt64 v) {
        h ^= v;
        h *= 0x100000001b3ull;
    };
    mix(run.m_frags.size());
    for (const WordFrag& frag : run.m_frags) {
        mix(frag.m_glyphs.size() | (UInt64{1} << 40));
        for (const GlyphRecord& g : frag.m_glyphs) mix(g.m_char);
    }
    return h;
}

}  // namespace

void RunRepeatIndex::Clear() noexcept {
    m_runs.clear();
    m_unordered.clear();
    m_max_size = 0.0;
    m_count = 0;
}

void RunRepeatIndex::Add(TRun* run) {
    const double x1 = run->m_rect.x1;
    const double size = run->m_size;
    if (std::isfinite(x1) && std::isfinite(size)) {
        m_runs.emplace(Key{DupTextDigest(*run), x1}, run);
        m_max_size = std::max(m_max_size, size);
    } else {
        m_unordered.push_back(run);
    }
    ++m_count;
}

void RunRepeatIndex::Candidates(const TRun& w, std::vector<TRun*>& out) const {
    out.clear();
    out.insert(out.end(), m_unordered.begin(), m_unordered.end());
    const double x1 = w.m_rect.x1;
    if (!std::isfinite(x1)) {
        // Nothing finite lies within a finite distance of it.
        return;
    }
    const UInt64 digest = DupTextDigest(w);
    const double reach = 0.1 * m_max_size;
    auto it = m_runs.lower_bound(Key{digest, x1 - reach});
    const auto end = m_runs.upper_bound(Key{digest, x1 + reach});
    for (; it != end; ++it) out.push_back(it->second);
}

}  // namespace kzr::PDF
