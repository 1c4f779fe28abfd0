#pragma once
// The text of a group of runs that look alike: one buffer shared by every
// working run cut from the group, so the group is segmented once and each
// run only holds a view into it.
#include <memory>
#include <string_view>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr::Layout {

// Break kinds of a span.
enum SpanKind : UInt32 {
    e_span_spaces = 0,
    e_span_word_and_space = 1,
    e_span_word = 2,
    e_span_split_part = 3,
    e_span_dash = 4,
    e_span_opening = 5,
    e_span_middle = 6,
    e_span_closing = 7,
};

// A break segment of a run's text; direction 0 left-to-right, 1
// right-to-left, 2 neutral.
struct TextSpan {
    UInt32 start = 0;
    UInt32 length = 0;
    UInt32 kind = e_span_word;
    UInt32 direction = 2;
    friend bool operator==(const TextSpan& a, const TextSpan& b) {
        return a.start == b.start && a.length == b.length && a.kind == b.kind && a.direction == b.direction;
    }
};

class RunTextBuffer {
public:
    static constexpr UInt32 kInlineBytes = 512;

    static std::shared_ptr<RunTextBuffer> Make(std::string_view text = {});

    std::string_view Text() const noexcept { return {m_bytes.data(), m_bytes.size()}; }
    UInt32 Size() const noexcept { return m_bytes.size(); }
    // What merging may fill without moving the bytes: 511 while inline,
    // else the heap block less one.
    UInt32 Room() const noexcept;
    // Appends; beyond the storage limits the vector's exceptions go out.
    void Append(std::string_view text);

    bool IsSegmented() const noexcept { return m_segmented; }
    const std::vector<TextSpan>& Segments() const noexcept { return m_segments; }
    void SetSegments(std::vector<TextSpan> segments) {
        m_segments = std::move(segments);
        m_segmented = true;
    }

private:
    FlexVector<char, kInlineBytes> m_bytes;
    std::vector<TextSpan> m_segments;
    bool m_segmented = false;
};

using RunTextBufferRef = std::shared_ptr<RunTextBuffer>;

// A piece of text with its fallback kind: 0 the style's own face, 1 the box
// font library's face covers it, 2 a symbol that library lacks.
struct FallbackPiece {
    UInt32 start = 0;
    UInt32 length = 0;
    UInt8 kind = 0;
};

// Coverage of a fallback face, as a test per code point; empty means there
// is no face (or it covers nothing).
class iCoverage {
public:
    virtual ~iCoverage() = default;
    virtual bool IsEmpty() const = 0;
    virtual bool Contains(UInt32 code_point) const = 0;
};

// Cuts the text by fallback kind. Bytes that do not decode count as one
// U+FFFD each, so every step advances.
FlexVector<FallbackPiece, 8> SplitByCoverage(std::string_view text, const iCoverage* coverage);

// The code point at `at` (below the text's size) and its byte count; a
// byte that does not decode is one U+FFFD of one byte.
UInt32 DecodeOrReplace(std::string_view text, std::size_t at, std::size_t& used);

// Symbols the box font library is asked for when the face lacks them.
bool IsFallbackSymbol(UInt32 code_point);

}  // namespace kzr::Layout
