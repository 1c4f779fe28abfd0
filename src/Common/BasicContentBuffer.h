#pragma once
// kzr::Layout::BasicContentBuffer: a recording of laid-out content as a flat
// run of 64-bit words, made to be compared word for word with another
// recording (two appearances of an annotation). Positions are integers in
// the recorder's units.
//
// Each item is a header word, kind in the high 32 bits and the number of
// words after it in the low 32 bits, then its words:
// - e_move_to (1), e_line_to (2): one word, x in the low and y in the high
//   32 bits (two's complement);
// - e_curve_to (3): three such words;
// - e_close_path (4): none;
// - integer items (e_path_paint, e_color, e_line_style, e_text_origin and
//   other kinds the caller chooses): one word per value, sign-extended;
// - e_string (21): the byte length, then the bytes packed eight to a word,
//   first byte lowest, the last word padded with zeros.
//
// The buffer grows without a limit of its own (FlexVector's: a size beyond
// its largest block throws kzr::StorageCapacityException); recorders bound
// what they put in.
#include <string>

#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr::Layout {

class BasicContentBuffer {
public:
    enum ItemKind : UInt32 {
        e_move_to = 1,
        e_line_to = 2,
        e_curve_to = 3,
        e_close_path = 4,
        e_path_paint = 5,
        e_color = 6,
        e_line_style = 7,
        e_text_origin = 8,
        e_string = 21
    };

    BasicContentBuffer() noexcept = default;

    void Clear() noexcept { m_words.Clear(); }
    bool IsEmpty() const noexcept { return m_words.empty(); }

    void MoveTo(Int32 x, Int32 y) { AddPoints(e_move_to, &x, &y, 1); }
    void LineTo(Int32 x, Int32 y) { AddPoints(e_line_to, &x, &y, 1); }
    void CurveTo(Int32 x1, Int32 y1, Int32 x2, Int32 y2, Int32 x3, Int32 y3);
    void ClosePath() { AddHeader(e_close_path, 0); }
    // An item of count values (values may be null when count is 0).
    void AddInts(UInt32 kind, const Int32* values, UInt32 count);
    // An e_string item of the bytes (may be null when length is 0).
    void AddString(const void* bytes, UInt32 length);

    const UInt64* GetData() const noexcept { return m_words.data(); }
    UInt32 GetWordCount() const noexcept { return m_words.size(); }
    UInt64 GetByteSize() const noexcept { return UInt64{m_words.size()} * 8; }

    // Same words in the same order.
    bool operator==(const BasicContentBuffer& other) const noexcept;
    bool operator!=(const BasicContentBuffer& other) const noexcept { return !(*this == other); }

    // One line per item, for diagnostics and tests: "M x y", "L x y",
    // "C x1 y1 x2 y2 x3 y3", "h", "S <bytes>" (bytes below 0x20 or above
    // 0x7e as \xNN), and "<kind>: v1 v2 ..." for integer items; a truncated
    // item ends the text with "?".
    std::string ToText() const;

private:
    void AddHeader(UInt32 kind, UInt32 count);
    void AddPoints(UInt32 kind, const Int32* xs, const Int32* ys, UInt32 count);

    FlexVector<UInt64> m_words;
};

}  // namespace kzr::Layout
