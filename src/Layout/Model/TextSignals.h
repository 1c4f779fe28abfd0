#pragma once
// Control characters inside run text (tab, line breaks, form feed, the
// byte-order mark) act as signals, not glyphs; and the small text helpers of
// the line builder: break classes, the segmenter, line-break opportunities
// between ideographic characters. Text is UTF-8 and untrusted: a byte that
// does not decode ends a segment or the scan, it is never read past.
#include <cstddef>
#include <string_view>

#include "Common/Types.h"

namespace kzr::Layout {

class iPathContentHandler;

enum TextSignalKind : UInt8 {
    e_text_signal_none = 1,
    e_text_signal_tab = 2,
    e_text_signal_new_line = 3,
    e_text_signal_form_feed = 4,
    e_text_signal_carriage_return = 5,
    e_text_signal_byte_order_mark = 7,
};

struct TextSignal {
    UInt8 kind = e_text_signal_none;
    UInt32 bytes = 0;  // how many bytes of the text it covers
};

// The signal at the start of a text, which must not be empty
// ("str.size() > 0").
TextSignal GetTextSignal(std::string_view text);

struct TextSplit {
    std::string_view run_text;   // before the signal
    TextSignal signal;           // e_text_signal_none when there was none
    std::string_view remaining;  // after the signal's bytes
};

// Splits at the first signal of the text.
TextSplit SplitAtFirstSignal(std::string_view text);

// Decodes the whole text; false at a decoding error.
bool IsValidUtf8(std::string_view text);

// Break classes of the segmenter.
enum BreakClass : UInt8 {
    e_break_space = 0,
    e_break_word_space = 1,  // a word with its trailing space
    e_break_other = 2,
    e_break_hyphen = 4,
    e_break_opening = 5,
    e_break_middle = 6,
    e_break_closing = 7,
};

BreakClass GetBreakClass(UInt32 code_point, bool hyphens_breakable, bool cjk_classes);

struct TextSegment {
    UInt32 bytes = 0;
    UInt8 direction = 2;  // 0 left-to-right, 1 right-to-left, 2 neutral
    UInt8 break_class = e_break_other;
};

// Next segment of a text for the line builder (nothing for an empty text or
// one that starts with a byte that does not decode).
TextSegment NextTextSegment(std::string_view text, bool hyphens_breakable, bool cjk_classes);

// In the ideographic ranges or the extra ideographic class.
bool IsIdeographic(UInt32 code_point);
// Whether a line may break between two characters of which at least one is
// ideographic (closing punctuation and small kana may not start a line,
// opening punctuation may not end one).
bool IsIdeographicBreak(UInt32 previous, UInt32 current);

// The longest piece of text, from the start, that no line may break inside:
// it ends at a signal, at a break opportunity between ideographic
// characters (break_found), before a character of another break class than
// 2, 5 or 6, or before a right-to-left character.
struct UnbreakablePrefix {
    UInt32 bytes = 0;
    UInt32 last = 0;  // the last character taken (the given one when none)
    bool break_found = false;
};
UnbreakablePrefix LongestUnbreakablePrefix(std::string_view text, UInt32 last_char, bool hyphens_breakable,
                                           bool cjk_classes);

// A piece of a line's text covered by one glyph record; records are sorted
// by start and do not overlap.
struct GlyphSpan {
    UInt32 start = 0;
    UInt32 length = 0;
};
// The first record whose end lies beyond the position (size() when none).
std::size_t FindSpanAfter(const GlyphSpan* spans, std::size_t count, UInt32 position);
// The first record at or after `from` whose end reaches `end`.
std::size_t FindSpanReaching(const GlyphSpan* spans, std::size_t count, std::size_t from, UInt32 end);

// The mark of a tab drawn as flexible space: a closed arrow pointing along
// the line, centred in a space `width` wide, in steps of `unit` (both in
// layout units); the pen ends where it started.
void DrawTabArrow(iPathContentHandler& out, Int32 width, Int32 unit);

}  // namespace kzr::Layout
