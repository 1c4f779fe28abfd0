#pragma once
// Hand-made runs for the grouping and regrouping tests: a run's text is
// given as fragments separated by '|', one glyph per character, with its
// rectangle, size and baseline.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Text/Block.h"

namespace kzr::PDF::layout_fixtures {

struct RunSpec {
    UInt64 sequence = 0;
    Rect rect;
    double size = 10.0;
    std::string text = "abcde";
    // The baseline; NaN puts it at rect.y1 + 0.2 size.
    double baseline = std::numeric_limits<double>::quiet_NaN();
    Int8 orientation = 0;
    // Content offset of the first glyph; the others follow one by one.
    Int32 first_offset = 0;
};

inline Quad QuadOf(const Rect& r) {
    Quad q;
    q.Set(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2);
    return q;
}

inline std::unique_ptr<TRun> NewRun(const RunSpec& spec) {
    auto run = std::make_unique<TRun>(spec.sequence);
    run->m_rect = spec.rect;
    run->m_quad = QuadOf(spec.rect);
    run->m_size = spec.size;
    run->m_baseline = spec.baseline == spec.baseline ? spec.baseline : spec.rect.y1 + 0.2 * spec.size;
    run->m_orientation = spec.orientation;
    Int32 offset = spec.first_offset;
    run->m_frags.emplace_back();
    for (char c : spec.text) {
        if (c == '|') {
            run->m_frags.emplace_back();
            continue;
        }
        GlyphRecord glyph;
        glyph.m_char = static_cast<UInt16>(static_cast<unsigned char>(c));
        glyph.m_offset = offset++;
        run->m_frags.back().m_glyphs.push_back(glyph);
        ++run->m_glyph_count;
    }
    for (WordFrag& frag : run->m_frags) {
        frag.m_rect = spec.rect;
        frag.m_quad = run->m_quad;
        frag.m_baseline = run->m_baseline;
    }
    return run;
}

inline BlockPtr RunBlock(const RunSpec& spec) { return BlockPtr(NewRun(spec).release()); }

// The characters of a run, fragments separated by '|'.
inline std::string TextOf(const TRun& run) {
    std::string text;
    for (const WordFrag& frag : run.m_frags) {
        if (!text.empty()) text += '|';
        for (const GlyphRecord& g : frag.m_glyphs) text += static_cast<char>(g.m_char);
    }
    return text;
}

inline std::vector<Int32> OffsetsOf(const TRun& run) {
    std::vector<Int32> offsets;
    for (const WordFrag& frag : run.m_frags)
        for (const GlyphRecord& g : frag.m_glyphs) offsets.push_back(g.m_offset);
    return offsets;
}

// A line holding the runs as given (left to right), with its rectangle the
// union of theirs; made by hand so that no joining code runs.
inline std::unique_ptr<TLine> HandLine(std::vector<std::unique_ptr<TRun>> runs) {
    auto line = std::make_unique<TLine>();
    bool first = true;
    for (auto& run : runs) {
        if (first) {
            line->m_rect = run->m_rect;
            line->m_size = run->m_size;
            line->m_first_index = run->m_first_index;
            line->m_last_index = run->m_last_index;
            first = false;
        } else {
            line->m_rect.Union(run->m_rect);
            line->m_first_index = std::min(line->m_first_index, run->m_first_index);
            line->m_last_index = std::max(line->m_last_index, run->m_last_index);
        }
        line->m_runs.push_back(run.release());
    }
    line->m_quad = QuadOf(line->m_rect);
    return line;
}

}  // namespace kzr::PDF::layout_fixtures
