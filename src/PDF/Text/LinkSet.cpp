/*
 * Finds the addresses on a document's pages and records the quads and URI of each. The constructor
 * walks the pages; where a page's search buffer can be built, matches in the search text are
 * mapped back to raw characters, then to glyph offsets, which are joined into runs that Highlights
 * turns into quads. One m_search serves all pages, so a page's matches are handled before the next
 * buffer is built.
 */
#include "PDF/Text/LinkSet.h"

#include <algorithm>

#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Text/ExtractedText.h"

namespace kzr::PDF {

// A glyph k marks entry k + 1, and the running sum turns marks into counts. Offsets 0, 2, -1, 2
// give the marks 0 1 0 1 and the result 0 1 1 2. Without a non-negative offset the result is the
// single entry 0.
std::vector<UInt32> CountUsedGlyphs(const std::vector<Int32>& offsets) {
    Int32 highest = -1;
    for (Int32 k : offsets) highest = std::max(highest, k);
    std::vector<UInt32> used_before(static_cast<std::size_t>(highest) + 2, 0);
    for (Int32 k : offsets) {
        if (k >= 0) used_before[static_cast<std::size_t>(k) + 1] = 1;
    }
    for (std::size_t g = 1; g < used_before.size(); ++g) used_before[g] += used_before[g - 1];
    return used_before;
}

std::vector<LinkGlyphRun> FindLinkGlyphRuns(const std::vector<Int32>& offsets, std::size_t first, std::size_t last,
                                            const std::vector<UInt32>& used_before) {
    std::vector<LinkGlyphRun> runs;
    last = std::min(last, offsets.size());
    // Glyphs strictly between a and b (a < b) that some character has.
    const auto used_between = [&](Int32 a, Int32 b) {
        // Needs a non-empty used_before, or size() - 1 wraps around; CountUsedGlyphs returns at
        // least one entry.
        const std::size_t hi = std::min(static_cast<std::size_t>(b), used_before.size() - 1);
        const std::size_t lo = std::min(static_cast<std::size_t>(a) + 1, hi);
        return used_before[hi] - used_before[lo];
    };
    Int32 start = -1;
    Int32 previous = -1;
    const auto close = [&] {
        if (start >= 0) runs.push_back({start, previous - start + 1});
        start = -1;
    };
    for (std::size_t i = first; i < last; ++i) {
        const Int32 k = offsets[i];
        if (k == kLineSeparatorOffset) {
            close();
            continue;
        }
        if (k < 0) continue;
        // Offsets 4, 5, 7 give one run {4, 4} if no character has glyph 6, otherwise {4, 2} and
        // {7, 1}. A repeated offset, as when two characters share a glyph, stays in the run.
        if (start >= 0 && (k < previous || (k > previous + 1 && used_between(previous, k) != 0))) close();
        if (start < 0) start = k;
        previous = k;
    }
    close();
    return runs;
}

LinkSet::LinkSet(PDFDoc& document) {
    Reset();
    // The search's own matching is not used: it keeps the buffer, the
    // glyph offsets and the quads of each page.
    if (m_search.Begin(document, m_finder.m_expression, TextSearch::e_reg_expression | TextSearch::e_highlight)) {
        Int32 number = 0;
        const PageIterator end = document.GetPageEnd();
        for (PageIterator it = document.GetPageIterator(); it != end; it.Next()) {
            // Counted before a page can be skipped, so the number stays the page's 1-based
            // position.
            ++number;
            const Page& page = it.Current();
            if (!m_search.ConstructPageBuf(page)) continue;
            FindOnPage(document, number, page.GetSDFObj());
        }
    }
    mp_document = &document;
}

LinkSet::~LinkSet() = default;

void LinkSet::Reset() { m_finder.Reset(); }

void LinkSet::FindOnPage(PDFDoc& document, Int32 page_number, const SDF::Obj* page_key) {
    const std::vector<UInt16>& text = m_search.GetSearchText();
    const std::vector<UInt16>& raw = m_search.GetRawText();
    const std::vector<Int32>& raw_index = m_search.GetRawIndex();
    const std::vector<Int32>& offsets = m_search.GetCharOffsets();
    if (text.empty() || raw_index.size() != text.size()) return;
    const std::vector<LinkMatch> matches = FindLinkMatches(text.data(), text.size(), true);
    if (matches.empty()) return;
    const std::vector<UInt32> used_before = CountUsedGlyphs(offsets);
    Highlights highlights(&document);
    highlights.SetText(&m_search.GetText());
    for (const LinkMatch& m : matches) {
        if (m.m_end <= m.m_begin) continue;
        const std::size_t first = static_cast<std::size_t>(raw_index[m.m_begin]);
        // Taken from the last matched character, because raw_index[m_end] would lie past the end
        // for a match that closes the text.
        const std::size_t last = static_cast<std::size_t>(raw_index[m.m_end - 1]) + 1;
        if (first >= last || last > raw.size()) continue;
        // The address as the page shows it decides the URI.
        const std::string target = LinkTargetOf(raw.data() + first, last - first, m.m_kind);
        if (target.empty()) continue;
        // The object is reused for each match; without clearing, quads of earlier addresses would
        // be recorded again with this target.
        highlights.Clear();
        for (const LinkGlyphRun& run : FindLinkGlyphRuns(offsets, first, last, used_before)) {
            highlights.Add(page_number, run.m_start, run.m_length);
        }
        for (highlights.Begin(); highlights.HasNext(); highlights.Next()) {
            const double* points = nullptr;
            const Int32 count = highlights.GetCurrentQuads(points);
            for (Int32 q = 0; q < count && points; ++q) {
                double quad[8];
                std::copy(points + 8 * q, points + 8 * q + 8, quad);
                m_finder.AddLink(page_key, quad, target);
            }
        }
    }
}

}  // namespace kzr::PDF
