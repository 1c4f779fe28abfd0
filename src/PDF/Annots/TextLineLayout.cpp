/*
 * Turns a field's text into lines and, given a writer, into placed text runs. PrepareTextTokens
 * normalises breaks, splits the text and restores reading order for right-to-left text;
 * LayoutTextTokens then measures each token, collects tokens in a TextLineFill and closes a line
 * at a line feed or when the next token no longer fits. Measuring and writing both go through
 * CreateFieldTextRun on the same builder, so the builder's font and size must be set beforehand
 * and stay unchanged during a pass. The caller's matrix moves down per line even when nothing is
 * written, so a counting pass needs its own copy.
 */
#include "PDF/Annots/TextLineLayout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <unordered_map>

#include "Common/icu/BIDIwrap.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Font/Font.h"
#include "PDF/Text/TextChars.h"

namespace kzr::PDF::Annots {

namespace {

constexpr Unicode kLineFeed = 0x0A;

// U+060C, the Arabic comma, counts as a space here, so at the start of a token it joins the
// following word instead of ending a token.
bool IsTokenSpace(Unicode u) noexcept { return IsWhitespace(u) || u == 0x060C; }

bool EndsTextToken(Unicode u) noexcept {
    return IsTokenSpace(u) || u == ',' || u == '.' || u == 0xFF0C || u == 0xFF0E;
}

// A token is read left to right inside right-to-left text when it has a
// strong left-to-right unit and no right-to-left one.
bool IsLeftToRightToken(const UString& token) {
    // The scan goes on after a strong unit is found, because a later right-to-left unit still
    // turns the answer to false. A token of plain spaces and commas has neither kind and answers
    // false.
    bool strong = false;
    for (int i = 0; i < token.GetLength(); ++i) {
        const Unicode u = token.GetAt(i);
        if (IsRightToLeftChar(u)) return false;
        if (!strong && GetCharDirectionClass(u) == 0) strong = true;
    }
    return strong;
}

// Advances of single units in the builder's current font and size; widths
// in text runs add up (no kerning), so a string's width is their sum.
class TextLineWidths {
public:
    TextLineWidths(ElementBuilder& builder, const Font& font) : m_builder(builder), m_font(font) {}

    double Unit(Unicode u) {
        auto it = m_cache.find(u);
        if (it != m_cache.end()) return it->second;
        double w = CreateFieldTextRun(m_builder, m_font, UString(u)).GetTextLength();
        // A NaN width would make every later comparison with the line width false, and the text
        // would no longer wrap; such a unit counts as zero wide.
        if (!std::isfinite(w)) w = 0;
        m_cache.emplace(u, w);
        return w;
    }
    double Of(const UString& text, int start, int count) {
        double w = 0;
        for (int i = start; i < start + count; ++i) w += Unit(text.GetAt(i));
        return w;
    }
    double Of(const UString& text) { return Of(text, 0, text.GetLength()); }

private:
    ElementBuilder& m_builder;
    const Font& m_font;
    // Keyed by unit alone, so an entry holds only for one font and size; LayoutTextTokens makes a
    // new cache on each call.
    std::unordered_map<Unicode, double> m_cache;
};

// The line being filled, as pieces joined when it is written: in
// right-to-left text tokens go in front, and a run of left-to-right tokens
// goes in front as one, keeping its own order.
class TextLineFill {
public:
    explicit TextLineFill(bool rtl) : m_rtl(rtl) {}

    // For right-to-left text, tokens arriving as A, b, c, D with b and c left-to-right give the
    // line D b c A: b and c wait in m_run until D flushes them in front of A. Units and width are
    // counted at once, waiting tokens included.
    void Add(const UString& token, double width, bool ltr_token) {
        if (!m_rtl) {
            m_pieces.push_back(token);
        } else if (ltr_token) {
            m_run.push_back(token);
        } else {
            FlushRun();
            m_pieces.push_front(token);
        }
        m_units += token.GetLength();
        m_width += width;
    }
    bool Empty() const noexcept { return m_units == 0; }
    double Width() const noexcept { return m_width; }
    // Flushes the waiting run first, since a line may end on left-to-right tokens. This changes
    // the state, so the line should be cleared before more tokens are added.
    UString Text() {
        FlushRun();
        std::vector<Unicode> units;
        units.reserve(m_units);
        for (const UString& piece : m_pieces) units.insert(units.end(), piece.CGetBuffer(), piece.CGetBuffer() + piece.GetLength());
        return UString(units.data(), static_cast<int>(units.size()));
    }
    void Clear() {
        m_pieces.clear();
        m_run.clear();
        m_units = 0;
        m_width = 0;
    }

private:
    void FlushRun() {
        for (auto it = m_run.rbegin(); it != m_run.rend(); ++it) m_pieces.push_front(*it);
        m_run.clear();
    }

    bool m_rtl;
    std::deque<UString> m_pieces;
    std::vector<UString> m_run;
    std::size_t m_units = 0;
    double m_width = 0;
};

}  // namespace

bool HasRightToLeftText(const UString& text) noexcept {
    const Unicode* units = text.CGetBuffer();
    for (int i = 0, n = text.GetLength(); i < n; ++i) {
        if (IsRightToLeftChar(units[i])) return true;
    }
    return false;
}

UString NormaliseLineBreaks(const UString& text) {
    UString out;
    const int n = text.GetLength();
    out.Reserve(n);
    for (int i = 0; i < n; ++i) {
        const Unicode u = text.GetAt(i);
        if (u != 0x0D && u != kLineFeed) {
            out.PushBack(u);
            continue;
        }
        // A pair of the two kinds in either order is one break.
        if (i + 1 < n) {
            const Unicode next = text.GetAt(i + 1);
            // Two equal units stay two breaks: CR CR gives two line feeds, while CR LF LF gives
            // one for the pair and one for the last unit.
            if ((next == 0x0D || next == kLineFeed) && next != u) ++i;
        }
        out.PushBack(kLineFeed);
    }
    return out;
}

// No unit is dropped, so the tokens joined give the input again. "ab,  cd" with two spaces becomes
// "ab, " and " cd": the comma takes one space, the other leads the next word. "3.14" becomes "3."
// and "14".
std::vector<UString> SplitTextTokens(const UString& text) {
    std::vector<UString> tokens;
    const int n = text.GetLength();
    int start = 0;
    bool word = false;  // the token has a unit other than leading spaces
    for (int i = 0; i < n; ++i) {
        const Unicode u = text.GetAt(i);
        if (u == kLineFeed) {
            if (i > start) tokens.push_back(text.SubStr(start, i - start));
            tokens.push_back(UString(kLineFeed));
            start = i + 1;
            word = false;
            continue;
        }
        if (!word) {
            if (IsTokenSpace(u)) continue;
            word = true;
        }
        if (!EndsTextToken(u)) continue;
        // A line feed is itself space-like, so it is excluded explicitly; swallowed here, it would
        // no longer force a line end.
        if (i + 1 < n && text.GetAt(i + 1) != kLineFeed && IsTokenSpace(text.GetAt(i + 1))) ++i;
        tokens.push_back(text.SubStr(start, i + 1 - start));
        start = i + 1;
        word = false;
    }
    if (start < n) tokens.push_back(text.SubStr(start));
    return tokens;
}

Element& CreateFieldTextRun(ElementBuilder& builder, const Font& font, const UString& text) {
    if (!font.IsEmpty() && font.IsSimple()) {
        std::string bytes(static_cast<std::size_t>(text.GetLength()), '\0');
        for (int i = 0; i < text.GetLength(); ++i) {
            const Unicode u = text.GetAt(i);
            UInt32 code = 0;
            // Each unit must yield exactly one byte. Without a code that fits a byte, U+00E9 is
            // written as byte 0xE9 and U+20AC as "?".
            if (!font.MapToCharcode(u, &code) || code > 255) code = u <= 255 ? u : '?';
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(code);
        }
        return builder.CreateTextRun(bytes.data(), static_cast<Int32>(bytes.size()));
    }
    return builder.CreateUnicodeTextRun(text.CGetBuffer(), text.GetLength());
}

void WriteTextLine(int quadding, const Common::Matrix2D& tm, ElementWriter* writer, double line_width,
                   Element& run) {
    if (!writer) return;
    double shift = 0;
    if (quadding == 1 || quadding == 2) {
        const double room = line_width - run.GetTextLength();
        // With a line width of 200 and a run of 150, the shift is 25 centred and 50 right-aligned.
        // A run of 230 gives -15 or -30 and so starts left of tm.
        shift = quadding == 1 ? room / 2 : room;
        if (!std::isfinite(shift)) shift = 0;
    }
    Common::Matrix2D at = tm;
    at.h += shift;
    run.SetTextMatrix(at);
    writer->WriteElement(run);
}

TextTokens PrepareTextTokens(const UString& text) {
    TextTokens out;
    out.tokens = SplitTextTokens(NormaliseLineBreaks(text));
    out.rtl = HasRightToLeftText(text);
    if (!out.rtl) return out;
    // Visual order back to reading order between line feeds: the tokens
    // reversed, each run of left-to-right tokens kept as it stands.
    std::vector<UString>& t = out.tokens;
    std::size_t begin = 0;
    while (begin < t.size()) {
        std::size_t end = begin;
        while (end < t.size() && !(t[end].GetLength() == 1 && t[end].GetAt(0) == kLineFeed)) ++end;
        // Visual C x y A, with x and y left-to-right, reverses to A y x C, and the second pass
        // turns the inner run back to A x y C. TextLineFill later rebuilds the visual order from
        // this. Line feeds keep their places.
        std::reverse(t.begin() + static_cast<std::ptrdiff_t>(begin), t.begin() + static_cast<std::ptrdiff_t>(end));
        std::size_t i = begin;
        while (i < end) {
            if (!IsLeftToRightToken(t[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < end && IsLeftToRightToken(t[j])) ++j;
            std::reverse(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
        begin = end + 1;
    }
    return out;
}

int LayoutTextTokens(const TextTokens& prepared, const Font& font, int quadding, Common::Matrix2D& tm,
                     ElementBuilder& builder, ElementWriter* writer, double line_width, double leading,
                     int max_lines, int stop_after) {
    TextLineWidths widths(builder, font);
    TextLineFill line(prepared.rtl);
    int lines = 0;
    // Closes the current line. An empty one, as between two line feeds, writes nothing but still
    // moves tm and is counted.
    auto finish = [&]() {
        if (writer && !line.Empty()) {
            WriteTextLine(quadding, tm, writer, line_width, CreateFieldTextRun(builder, font, line.Text()));
        }
        tm.v -= leading;
        ++lines;
        line.Clear();
    };
    // Only a counting pass may stop early; with a writer all lines are written. The count returned
    // can be one above stop_after, when the last token opens a further line.
    auto done = [&]() { return !writer && stop_after > 0 && lines >= stop_after; };

    std::vector<double> prefix;
    for (const UString& whole : prepared.tokens) {
        if (done()) return lines;
        if (whole.GetLength() == 1 && whole.GetAt(0) == kLineFeed) {
            finish();
            continue;
        }
        const bool ltr = prepared.rtl && IsLeftToRightToken(whole);
        double width = widths.Of(whole);
        // An exact fit stays on the line. Trailing spaces are part of a token's width, so "ab "
        // and "cd " at 10 a unit need 60. The check for an empty line avoids a blank line before
        // an overlong token.
        if (!line.Empty() && line.Width() + width > line_width) finish();
        // A token wider than a whole line is cut while lines may be made:
        // the units from `from` on are what is left of it.
        int from = 0;
        // With units 10 wide, a line width of 100, max_lines 1 and a token of 25 units, the first
        // 10 units fill line one; the other 15 then go uncut onto a second line, and the answer is
        // 2.
        if (width > line_width && lines < max_lines) {
            const int len = whole.GetLength();
            prefix.assign(static_cast<std::size_t>(len) + 1, 0);
            for (int i = 0; i < len; ++i) prefix[i + 1] = prefix[i] + widths.Unit(whole.GetAt(i));
            while (width > line_width && lines < max_lines && !done()) {
                // Holds back at least one unit, so the remainder added after the loop is never
                // empty.
                int n = len - from - 1;
                while (n > 0 && line.Width() + (prefix[from + n] - prefix[from]) > line_width) {
                    const double c = prefix[from + n] - prefix[from];
                    const double guess = c > 0 ? std::floor(n * line_width / c) : n;
                    // Jumps near the fitting length, then steps down. For 500 units of 10 and a
                    // line of 100, n is 499, the guess 10 and the next n 29, then 28 and so on to
                    // 10. The minimum with n, less one, makes n fall every time, so the loop ends.
                    n = static_cast<int>(std::min<double>(3 * (std::isfinite(guess) ? guess : 0), n)) - 1;
                }
                // Not even one unit fits, or only one is left: the rest is placed whole, as
                // cutting could make no progress.
                if (n <= 0) break;
                line.Add(whole.SubStr(from, n), prefix[from + n] - prefix[from], ltr);
                finish();
                from += n;
                width = prefix[len] - prefix[from];
            }
        }
        // The rest of a cut token leaves its line open, so following tokens may still join it.
        line.Add(from ? whole.SubStr(from) : whole, width, ltr);
    }
    // Closes a last line that has no line feed after it. Text ending in a line feed gains no extra
    // line, and empty text answers 0 with tm unmoved.
    if (!line.Empty()) finish();
    return lines;
}

int LayoutTextLines(const UString& text, const Font& font, int quadding, Common::Matrix2D& tm,
                    ElementBuilder& builder, ElementWriter* writer, double line_width, double leading,
                    int max_lines) {
    return LayoutTextTokens(PrepareTextTokens(text), font, quadding, tm, builder, writer, line_width, leading,
                            max_lines);
}

}  // namespace kzr::PDF::Annots
