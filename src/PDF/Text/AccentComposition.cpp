#include "PDF/Text/AccentComposition.h"

#include <vector>

#include "Common/icu/CanonicalCompose.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/BlockGeometry.h"

namespace kzr::PDF {

namespace {

struct GlyphAt {
    TRun* run;
    WordFrag* frag;
    std::size_t index;
    GlyphRecord& Glyph() const { return frag->m_glyphs[index]; }
};

bool IsBelowMark(UInt16 mark) noexcept { return mark == 0x0327 || mark == 0x0328; }

// The precomposed letter, 0 when there is none or it needs two units.
UInt16 Composed(UInt16 letter, UInt16 mark) {
    // TeX puts accents on a dotless i or j.
    if (letter == 0x0131) letter = 'i';
    if (letter == 0x0237) letter = 'j';
    const UInt32 c = ComposeCanonicalPair(letter, mark);
    return c > 0xFFFF ? 0 : static_cast<UInt16>(c);
}

}  // namespace

UInt16 CombiningMarkOfAccent(UInt16 unit) noexcept {
    switch (unit) {
        case 0x0060: return 0x0300;  // grave
        case 0x00B4: return 0x0301;  // acute
        case 0x02C6: return 0x0302;  // circumflex
        case 0x02DC: return 0x0303;  // tilde
        case 0x00AF:
        case 0x02C9: return 0x0304;  // macron
        case 0x02D8: return 0x0306;  // breve
        case 0x02D9: return 0x0307;  // dot above
        case 0x00A8: return 0x0308;  // diaeresis
        case 0x02DA: return 0x030A;  // ring
        case 0x02DD: return 0x030B;  // double acute
        case 0x02C7: return 0x030C;  // caron
        case 0x00B8: return 0x0327;  // cedilla
        case 0x02DB: return 0x0328;  // ogonek
        default: return 0;
    }
}

bool AccentSitsOnLetter(const GlyphRecord& accent, const GlyphRecord& letter, UInt16 mark) noexcept {
    const Rect& a = accent.m_rect;
    const Rect& l = letter.m_rect;
    if (!(a.x2 > a.x1 && a.y2 > a.y1 && l.x2 > l.x1 && l.y2 > l.y1)) return false;
    const double middle_x = (a.x1 + a.x2) / 2;
    if (middle_x < l.x1 || middle_x > l.x2) return false;
    const double letter_middle = (l.y1 + l.y2) / 2;
    // An accent must not be taller than the letter it marks.
    if (a.y2 - a.y1 > l.y2 - l.y1) return false;
    return IsBelowMark(mark) ? a.y2 < letter_middle : a.y1 > letter_middle;
}

namespace {

// Gives the letter the precomposed character and the accent's box when the
// accent sits on it.
bool JoinAccent(const GlyphRecord& accent, UInt16 mark, GlyphRecord& letter) {
    if (!AccentSitsOnLetter(accent, letter, mark)) return false;
    const UInt16 composed = Composed(letter.m_char, mark);
    if (!composed) return false;
    letter.m_char = composed;
    letter.m_rect.Union(accent.m_rect);
    UniteQuads(letter.m_quad, &accent.m_quad, 1, false, 0.0);
    return true;
}

// The run's box and its fragments' after a glyph left: their glyphs' boxes
// joined, as the intake made them. A run left without glyphs keeps its box.
void FitBoxes(TRun& run) {
    bool first_glyph = true;
    for (WordFrag& frag : run.m_frags) {
        for (std::size_t i = 0; i < frag.m_glyphs.size(); ++i) {
            const Rect& box = frag.m_glyphs[i].m_rect;
            if (i == 0) frag.m_rect = box;
            else frag.m_rect.Union(box);
            if (first_glyph) run.m_rect = box;
            else run.m_rect.Union(box);
            first_glyph = false;
        }
    }
}

bool Composable(const TRun* run) noexcept {
    return run && !run->m_frags.empty() && !(run->m_frags.front().m_flags & WordFrag::e_run_writes_nothing);
}

template <class Runs>
void Compose(const Runs& runs) {
    // Most lines hold no accent: nothing is gathered for them.
    bool has_accent = false;
    for (const TRun* run : runs) {
        if (!Composable(run)) continue;
        for (const WordFrag& frag : run->m_frags) {
            for (const GlyphRecord& glyph : frag.m_glyphs)
                has_accent = has_accent || CombiningMarkOfAccent(glyph.m_char) != 0;
        }
    }
    if (!has_accent) return;
    std::vector<GlyphAt> glyphs;
    for (TRun* run : runs) {
        if (!Composable(run)) continue;
        for (WordFrag& frag : run->m_frags) {
            for (std::size_t i = 0; i < frag.m_glyphs.size(); ++i) glyphs.push_back(GlyphAt{run, &frag, i});
        }
    }
    std::vector<bool> removed(glyphs.size(), false);
    bool any = false;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const GlyphRecord& accent = glyphs[k].Glyph();
        const UInt16 mark = CombiningMarkOfAccent(accent.m_char);
        if (!mark) continue;
        // The letter after the accent first (TeX draws the accent first),
        // then the one before it.
        for (const std::size_t n : {k + 1, k - 1}) {
            if (n >= glyphs.size() || removed[n]) continue;
            if (!JoinAccent(accent, mark, glyphs[n].Glyph())) continue;
            removed[k] = true;
            any = true;
            break;
        }
    }
    if (!any) return;
    // Erased back to front, so that the indices still to visit hold.
    for (std::size_t k = glyphs.size(); k-- > 0;) {
        if (!removed[k]) continue;
        std::deque<GlyphRecord>& queue = glyphs[k].frag->m_glyphs;
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(glyphs[k].index));
        --glyphs[k].run->m_glyph_count;
    }
}

}  // namespace

bool ComposeWordEnd(WordFrag& word) {
    const std::size_t n = word.m_glyphs.size();
    if (n < 2) return false;
    GlyphRecord& before = word.m_glyphs[n - 2];
    GlyphRecord& last = word.m_glyphs[n - 1];
    if (const UInt16 mark = CombiningMarkOfAccent(last.m_char)) {
        if (!JoinAccent(last, mark, before)) return false;
        word.m_glyphs.pop_back();
        return true;
    }
    if (const UInt16 mark = CombiningMarkOfAccent(before.m_char)) {
        if (!JoinAccent(before, mark, last)) return false;
        word.m_glyphs.erase(word.m_glyphs.end() - 2);
        return true;
    }
    return false;
}

bool ComposeAcrossRuns(TRun& previous, TRun& next) {
    if (!Composable(&previous) || !Composable(&next)) return false;
    WordFrag& tail = previous.m_frags.back();
    WordFrag& head = next.m_frags.front();
    if (tail.m_glyphs.empty() || head.m_glyphs.empty()) return false;
    GlyphRecord& last = tail.m_glyphs.back();
    GlyphRecord& first = head.m_glyphs.front();
    if (const UInt16 mark = CombiningMarkOfAccent(last.m_char)) {
        if (!JoinAccent(last, mark, first)) return false;
        tail.m_glyphs.pop_back();
        --previous.m_glyph_count;
        FitBoxes(previous);
        FitBoxes(next);
        return true;
    }
    if (const UInt16 mark = CombiningMarkOfAccent(first.m_char)) {
        if (!JoinAccent(first, mark, last)) return false;
        head.m_glyphs.pop_front();
        --next.m_glyph_count;
        FitBoxes(previous);
        FitBoxes(next);
        return true;
    }
    return false;
}

void ComposeSpacingAccents(const std::list<TRun*>& runs) { Compose(runs); }

void ComposeSpacingAccents(TRun& run) {
    TRun* const one[] = {&run};
    Compose(one);
}

}  // namespace kzr::PDF
