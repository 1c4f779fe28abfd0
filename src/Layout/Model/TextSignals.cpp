/*
 * Cuts UTF-8 run text into the pieces a line builder handles and searches sorted glyph spans. The
 * functions share no state: a caller passes a view and moves on by the byte count it gets back.
 * GetTextSignal matches raw bytes and serves both SplitAtFirstSignal and LongestUnbreakablePrefix,
 * while DecodeAt, GetBreakClass and the direction class drive the two scanners. NextTextSegment
 * does not look for signals, so a tab that reaches it is classed as e_break_other like a letter.
 */
#include "Layout/Model/TextSignals.h"

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Common/UTF8Repair.h"
#include "Common/UnicodeUtils.h"
#include "Common/icu/BIDIwrap.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

namespace {

// The code point at `at` and its byte count; false for bytes that are not
// UTF-8 (nothing is read past the text).
bool DecodeAt(std::string_view text, std::size_t at, UInt32& code_point, std::size_t& used) {
    // The number of bytes left goes along, so a sequence cut off by the end of the text is judged
    // by what is really there.
    used = UTF8SequenceLength(reinterpret_cast<const unsigned char*>(text.data() + at), text.size() - at);
    if (used == 0) return false;
    std::size_t decoded = 0;
    Uni::CodePoint_from_UTF8(text.data() + at, used, code_point, decoded);
    // Both helpers have to agree on the length; a mismatch counts as undecodable, and the scanners
    // stop at it.
    return decoded == used;
}

}  // namespace

TextSignal GetTextSignal(std::string_view str) {
    if (!(str.size() > 0)) KZR_LAYOUT_ASSERT_FAIL("str.size() > 0");
    const char c = str[0];
    const char next = str.size() > 1 ? str[1] : '\0';
    switch (c) {
    case '\t': return {e_text_signal_tab, 1};
    // A pair in either order is one line break, so "\n\r" and "\r\n" cover two bytes, while "\n\n"
    // gives two separate signals. A lone "\r" has a kind of its own.
    case '\n': return {e_text_signal_new_line, next == '\r' ? 2u : 1u};
    case '\r':
        if (next == '\n') return {e_text_signal_new_line, 2};
        return {e_text_signal_carriage_return, 1};
    case '\f': return {e_text_signal_form_feed, 1};
    default: break;
    }
    if (str.size() >= 3 && str.compare(0, 3, "\xEF\xBB\xBF") == 0) return {e_text_signal_byte_order_mark, 3};
    return {};
}

TextSplit SplitAtFirstSignal(std::string_view text) {
    // Stepping by single bytes cannot match inside a character: UTF-8 continuation bytes are never
    // control characters or 0xEF. For "ab\tc" the loop stops at 2 and returns "ab", the tab and
    // "c".
    for (std::size_t at = 0; at < text.size(); ++at) {
        const TextSignal signal = GetTextSignal(text.substr(at));
        if (signal.kind != e_text_signal_none)
            return {text.substr(0, at), signal, text.substr(at + signal.bytes)};
    }
    return {text, {}, std::string_view()};
}

bool IsValidUtf8(std::string_view text) {
    return FirstInvalidUTF8(StringRef(text.data(), static_cast<UInt32>(text.size()))) == text.size();
}

// Spaces are tested first and ignore both flags. A hyphen or em dash that may not break falls
// through to e_break_other, and so does CJK punctuation when cjk_classes is off.
BreakClass GetBreakClass(UInt32 c, bool hyphens_breakable, bool cjk_classes) {
    if (c == 0x20 || c == 0x2002 || c == 0x2003 || c == 0xF020) return e_break_space;
    if ((c == 0x2D || c == 0x2014) && hyphens_breakable) return e_break_hyphen;
    if (!cjk_classes) return e_break_other;
    switch (c) {
    case 0x3001: case 0x3002: case 0x300B: case 0x300D: case 0x300F: case 0x3011:
    case 0x301F: case 0xFF09: case 0xFF0C: case 0xFF3D: case 0xFF5D:
        return e_break_closing;
    case 0x300A: case 0x300C: case 0x300E: case 0x3010: case 0x301D: case 0xFF08:
    case 0xFF3B: case 0xFF5B:
        return e_break_opening;
    case 0x30FB: case 0xFF1A: case 0xFF1B:
        return e_break_middle;
    default:
        return e_break_other;
    }
}

TextSegment NextTextSegment(std::string_view text, bool hyphens_breakable, bool cjk_classes) {
    TextSegment segment;
    UInt32 c = 0;
    std::size_t used = 0;
    if (text.empty() || !DecodeAt(text, 0, c, used)) return segment;
    segment.bytes = static_cast<UInt32>(used);
    segment.direction = static_cast<UInt8>(GetCharDirectionClass(static_cast<Int32>(c)));
    segment.break_class = GetBreakClass(c, hyphens_breakable, cjk_classes);
    // Opening and middle punctuation stands alone as a segment of one character.
    if (segment.break_class == e_break_opening || segment.break_class == e_break_middle) return segment;

    std::size_t at = used;
    // Size of the character joined last, needed to take a trailing space off again at the end.
    std::size_t last_used = used;
    bool ended = false;
    while (at < text.size()) {
        if (!DecodeAt(text, at, c, used)) {
            ended = true;  // a byte that does not decode ends the segment before it
            break;
        }
        const BreakClass m = GetBreakClass(c, hyphens_breakable, cjk_classes);
        const UInt8 o = static_cast<UInt8>(GetCharDirectionClass(static_cast<Int32>(c)));
        bool joins = false;
        // Closing punctuation is pulled into whatever precedes it and finishes the segment, so it
        // never starts the next one here.
        if (m == e_break_closing) {
            segment.bytes += static_cast<UInt32>(used);
            segment.break_class = e_break_closing;
            return segment;
        }
        // A word takes one space only: its class is then e_break_word_space, which GetBreakClass
        // never returns, so the next character ends the segment or closes it. "ab cd" gives 3
        // bytes. Right-to-left words leave the space out.
        if (segment.direction != 1 && segment.break_class == e_break_other && m == e_break_space) {
            joins = true;
            segment.break_class = e_break_word_space;
        } else if (m != segment.break_class) {
            // A hyphen still belongs to the word before it.
            if (c == 0x2D && segment.break_class == e_break_other) segment.bytes += static_cast<UInt32>(used);
            // The class stays that of the word: with breakable hyphens "ab-cd" yields the 3 bytes
            // "ab-" as e_break_other. An em dash is not taken in.
            ended = true;
        } else if (o != segment.direction && segment.direction != 2) {
            // Within one class a neutral character joins a directed segment, and the opposite
            // direction ends it.
            joins = o == 2;
            ended = !joins;
        } else {
            joins = true;
        }
        if (ended) break;
        if (joins) {
            segment.bytes += static_cast<UInt32>(used);
            last_used = used;
            // A neutral segment takes on the direction of the characters that join it until one of
            // them is directed.
            if (segment.direction == 2) segment.direction = o;
        }
        at += used;
    }
    // At the end of the text a word keeps no trailing space.
    if (!ended && segment.break_class == e_break_word_space) {
        // In this state the last character joined was the space, so last_used is its size: "ab "
        // shrinks from 3 bytes to 2, and the space is left for the next call.
        segment.break_class = e_break_other;
        segment.bytes -= static_cast<UInt32>(last_used);
    }
    return segment;
}

// Covers kana, Hangul syllables and most fullwidth forms too, but leaves out fullwidth digits and
// Latin letters (0xFF10-0xFF19, 0xFF20-0xFF3A, 0xFF41-0xFF5A).
bool IsIdeographic(UInt32 c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF1F) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF60) ||
           (c >= 0xFF61 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2CEAF) ||
           (c >= 0x2F800 && c <= 0x2FA1F);
}

namespace {

// Closing punctuation and small kana may not start a line.
bool IsLineStartForbidden(UInt32 c) {
    // Wider than e_break_closing; the two lists are separate, so a character added to one is not
    // picked up by the other.
    switch (c) {
    case 0x3001: case 0x3002: case 0x300B: case 0x300D: case 0x300F: case 0x3011: case 0x3015:
    case 0x301F: case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063:
    case 0x3083: case 0x3085: case 0x3087: case 0x308E: case 0x309D: case 0x309E: case 0x30A1:
    case 0x30A3: case 0x30A5: case 0x30A7: case 0x30A9: case 0x30C3: case 0x30E3: case 0x30E5:
    case 0x30E7: case 0x30EE: case 0x30F5: case 0x30F6: case 0x30FB: case 0x30FC: case 0x30FD:
    case 0x30FE: case 0xFF01: case 0xFF09: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B:
    case 0xFF1F: case 0xFF3D: case 0xFF5D: case 0xFF61: case 0xFF63: case 0xFF64:
        return true;
    default:
        return false;
    }
}

// Opening punctuation may not end a line.
bool IsLineEndForbidden(UInt32 c) {
    switch (c) {
    case 0x300A: case 0x300C: case 0x300E: case 0x3010: case 0x3014: case 0x301D: case 0xFF08:
    case 0xFF3B: case 0xFF5B: case 0xFF62:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool IsIdeographicBreak(UInt32 previous, UInt32 current) {
    // One ideographic side is enough: a break is allowed between "a" and 0x4E00, but not between
    // 0x4E00 and the full stop 0x3002.
    if (!IsIdeographic(previous) && !IsIdeographic(current)) return false;
    return !IsLineStartForbidden(current) && !IsLineEndForbidden(previous);
}

UnbreakablePrefix LongestUnbreakablePrefix(std::string_view text, UInt32 last_char, bool hyphens_breakable,
                                           bool cjk_classes) {
    UnbreakablePrefix prefix;
    // The character before the text takes part, so a break may be found ahead of the first one;
    // the prefix then has 0 bytes and break_found set.
    prefix.last = last_char;
    std::size_t at = 0;
    while (at < text.size()) {
        // Must precede decoding, since a tab or line break decodes well and would be taken as part
        // of a word.
        if (GetTextSignal(text.substr(at)).kind != e_text_signal_none) break;
        UInt32 c = 0;
        std::size_t used = 0;
        if (!DecodeAt(text, at, c, used)) break;
        if (IsIdeographicBreak(prefix.last, c)) {
            prefix.break_found = true;
            break;
        }
        const BreakClass bc = GetBreakClass(c, hyphens_breakable, cjk_classes);
        // Stopping here leaves break_found false: "ab cd" gives 2 bytes with last set to "b".
        if ((bc != e_break_other && bc != e_break_opening && bc != e_break_middle) ||
            GetCharDirectionClass(static_cast<Int32>(c)) == 1)
            break;
        at += used;
        prefix.bytes = static_cast<UInt32>(at);
        prefix.last = c;
    }
    return prefix;
}

std::size_t FindSpanAfter(const GlyphSpan* spans, std::size_t count, UInt32 position) {
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // Ends grow along sorted spans, which the binary search depends on; the sum is taken in 64
        // bits so that it cannot wrap. With spans 0-3 and 3-5, position 3 gives index 1.
        if (UInt64(spans[mid].start) + spans[mid].length > position)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

std::size_t FindSpanReaching(const GlyphSpan* spans, std::size_t count, std::size_t from, UInt32 end) {
    std::size_t lo = from < count ? from : count, hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // Reaching the end exactly is enough here: with spans 0-3 and 3-5, end 3 gives index 0.
        if (UInt64(spans[mid].start) + spans[mid].length >= end)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void DrawTabArrow(iPathContentHandler& out, Int32 width, Int32 unit) {
    // The space and the unit come from the text style: the steps are taken
    // in 64 bits and saturated.
    const Int64 u = unit;
    // The arrow is 15 units long, an 11-unit shaft and a 4-unit head. Width 200 with unit 10
    // leaves a lead of 25; a space narrower than the arrow makes the lead negative.
    const Int32 lead = SaturateToInt32((Int64(width) - 15 * u) / 2);
    auto step = [&](Int64 k) { return SaturateToInt32(k * u); };
    out.MoveTo(lead, step(-5));
    out.LineTo(step(11), 0);
    out.LineTo(0, step(3));
    out.LineTo(step(4), step(-4));
    out.LineTo(step(-4), step(-4));
    out.LineTo(0, step(3));
    out.LineTo(step(-11), 0);
    out.LineTo(0, step(2));
    out.ClosePath();
    // The offsets are relative and the closed outline ends at (lead, -5 units), so this move
    // undoes the first one.
    out.MoveTo(SaturateToInt32(-Int64(lead)), step(5));
}

}  // namespace kzr::Layout
