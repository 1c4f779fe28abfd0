/*
 * Puts ICU's bidi analysis to two separate uses. One cuts a text at its line separators and sends
 * each line through reordering, Arabic shaping and a pass that restores marks, collecting
 * everything in one result. The other works by segment: it builds a slice with the still-open
 * embedding codes in front and spaces collapsed, lets ICU find the runs, then maps each run back
 * to the caller's units. The slice, its prefix length and its space records belong together, while
 * the embedding stack carries over from one segment and one call to the next.
 */
#include "Common/icu/BIDIwrap.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ushape.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>

#include "Common/Exception.h"
#include "Common/icu/ICUException.h"

namespace kzr {
namespace {

static_assert(sizeof(UChar) == sizeof(Unicode), "ICU units must be 16-bit");

const UChar* AsUChar(const Unicode* units) { return reinterpret_cast<const UChar*>(units); }
UChar* AsUChar(Unicode* units) { return reinterpret_cast<UChar*>(units); }

struct BidiCloser {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

bool IsLineSeparator(Unicode u) { return u == 0x000A || u == 0x000C || u == 0x000D; }
bool IsSpace(Unicode u) { return u == 0x0020 || u == 0xF020; }
// Isolate initiators (U+2066 to U+2068) are not included, so they are not carried over to later
// text.
bool IsEmbeddingOpener(Unicode u) {
    return u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E;
}

// The shaped tashkeel marks U+FE70 to U+FE7F (isolated and medial forms).
bool IsShapedMark(Unicode u) { return u >= 0xFE70 && u <= 0xFE7F; }

// Where a failed reordering step reports; the lines given are part of the
// report texts callers may show.
Common::ReportSite VisualSite(int line) {
    return {"U_FAILURE(error_code) == 0", line, __FILE__, "LogicalToVisual"};
}

// Reorders, mirrors and shapes one line and appends it (and its separator,
// when there is one) to result.
class LineReorderer {
public:
    LineReorderer(UBiDi* bidi, UBiDiLevel level, bool reverse)
        : m_bidi(bidi),
          m_level(level),
          m_options(static_cast<uint16_t>(UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS |
                                          (reverse ? UBIDI_OUTPUT_REVERSE : 0))) {}

    void Process(const Unicode* units, Int32 count, Unicode separator, bool hasSeparator,
                 FlexVector<Unicode, 256>& result) {
        ubidi_setReorderingMode(m_bidi, UBIDI_REORDER_DEFAULT);
        UErrorCode code = U_ZERO_ERROR;
        // ICU keeps a pointer to the units instead of copying them, so they must stay unchanged
        // until the line has been written out below.
        ubidi_setPara(m_bidi, AsUChar(units), count, m_level, nullptr, &code);
        if (U_FAILURE(code)) Common::ReportText(VisualSite(357), u_errorName(code));

        // Removing controls only shortens, and mirroring keeps the length.
        m_reordered.Resize(static_cast<UInt32>(count));
        code = U_ZERO_ERROR;
        const int32_t n = ubidi_writeReordered(m_bidi, AsUChar(m_reordered.data()), count,
                                               m_options, &code);
        if (U_FAILURE(code)) Common::ReportText(VisualSite(361), u_errorName(code));

        // Shaping only shrinks (lam-alef ligatures); one more unit for the separator.
        m_shaped.Resize(static_cast<UInt32>(n) + 1);
        code = U_ZERO_ERROR;
        // The units are already in visual order; the direction flag tells ICU so, because the
        // letter forms depend on which neighbour comes first.
        int32_t m = u_shapeArabic(AsUChar(m_reordered.data()), n, AsUChar(m_shaped.data()), n,
                                  U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_VISUAL_LTR,
                                  &code);
        if (U_FAILURE(code)) Common::ReportText(VisualSite(365), u_errorName(code));
        // Added after reordering and shaping so that it stays at the line's end. It counts in m,
        // so a mark right before it has a unit after it and is kept.
        if (hasSeparator) m_shaped[static_cast<UInt32>(m++)] = separator;

        // Marks go back to their nominal codes; a mark with nothing after it,
        // or before an isolated fatha, is dropped.
        for (int32_t k = 0; k < m; ++k) {
            const Unicode u = m_shaped[static_cast<UInt32>(k)];
            if (!IsShapedMark(u)) {
                result.PushBack(u);
            } else if (k + 1 < m && m_shaped[static_cast<UInt32>(k + 1)] != 0xFE76) {
                // Two shaped codes share each nominal mark, hence the halving: U+FE76 and U+FE77
                // both give 0x064B + 3 = U+064E.
                result.PushBack(static_cast<Unicode>(0x064B + (u - 0xFE70) / 2));
            }
        }
    }

private:
    UBiDi* m_bidi;
    UBiDiLevel m_level;
    uint16_t m_options;
    FlexVector<Unicode, 256> m_reordered;
    FlexVector<Unicode, 256> m_shaped;
};

}  // namespace

UString LogicalToVisual(const UString& text, UBiDiLevel level, bool reverse) {
    const Int32 length = text.GetLength();
    if (length == 0) return UString();
    const std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_open());
    if (!bidi) {
        Common::Report<Common::Exception>({"bidi != NULL", 311, __FILE__, "LogicalToVisual"},
                                               "ubidi_open failed");
    }
    const Unicode* units = text.CGetBuffer();
    LineReorderer reorderer(bidi.get(), level, reverse);
    FlexVector<Unicode, 256> result;
    Int32 start = 0;
    for (Int32 i = 0; i < length; ++i) {
        const Unicode u = units[i];
        // For "ab", a line feed and "cd", the separator at 2 sends units 0 and 1, start becomes 3,
        // and the last index 4 sends the remaining two. In a CR LF pair the line feed finds an
        // empty line and is copied without calling ICU.
        if (IsLineSeparator(u)) {
            if (i == start) result.PushBack(u);
            else reorderer.Process(units + start, i - start, u, true, result);
            start = i + 1;
        } else if (i == length - 1) {
            reorderer.Process(units + start, length - start, 0, false, result);
        }
    }
    return UString(result.data(), static_cast<int>(result.size()));
}

int GetCharDirectionClass(Int32 codePoint) {
    switch (u_charDirection(codePoint)) {
        case U_LEFT_TO_RIGHT:
        case U_EUROPEAN_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_LEFT_TO_RIGHT_ISOLATE:
            return 0;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_RIGHT_TO_LEFT_ISOLATE:
            return 1;
        // Arabic numbers come here too, while European numbers count as left-to-right.
        default:
            return 2;
    }
}

BidiWrap::BidiWrap() = default;

BidiWrap::~BidiWrap() {
    if (m_bidi != nullptr) ubidi_close(m_bidi);
}

void BidiWrap::ComputeVisualRuns(const UString& text, const FlexVector<BidiSegment, 8>& segments,
                                 bool reverse) {
    // ICU reports a null object at the first call that uses it.
    if (m_bidi == nullptr) m_bidi = ubidi_open();
    m_runs.Clear();

    const Int32 textLength = text.GetLength();
    const UInt32 n = segments.size();
    // A segment outside the text would make the slice read past its units.
    for (UInt32 k = 0; k < n; ++k) {
        const Int32 a = segments[k].start;
        const Int32 b = k + 1 < n ? segments[k + 1].start : textLength;
        // Equal starts are allowed and make an empty segment. All segments are checked before the
        // first is loaded, because loading already changes the embedding stack.
        KZR_VERIFY(0 <= a && a <= b && b <= textLength,
                   "bidi segment %u (units %d to %d) does not lie in the text of %d units", k, a,
                   b, textLength);
    }
    for (UInt32 j = 0; j < n; ++j) {
        // Starts 0 and 5 in a text of 9 units give slices of 5 and 4 units, the second visited
        // first when reverse is set. The visiting order also decides which open codes a segment
        // inherits.
        const UInt32 k = reverse ? n - 1 - j : j;
        const Int32 a = segments[k].start;
        const Int32 b = k + 1 < n ? segments[k + 1].start : textLength;
        LoadSegmentText(text, a, b - a);
        CalculateAndAppendVisualRuns(a, segments[k].level);
    }
}

UStringRef BidiWrap::GetEmbeddingStack() const {
    if (m_embeddingStack.empty()) return UStringRef();
    // The view points into the stack itself, so computing runs or setting the stack can invalidate
    // it.
    return UStringRef(m_embeddingStack.data(), m_embeddingStack.size());
}

void BidiWrap::SetEmbeddingStack(UStringRef codes) {
    // Copied first: codes may view this stack itself.
    FlexVector<Unicode, 4> copy;
    copy.AppendRange(codes.data(), codes.data() + codes.size());
    m_embeddingStack = std::move(copy);
}

void BidiWrap::LoadSegmentText(const UString& text, Int32 start, Int32 count) {
    // Taken before the scan, which pushes and pops: the prefix is what was open when the slice
    // began.
    const UInt32 prefix = m_embeddingStack.size();
    const UInt64 needed = UInt64{prefix} + static_cast<UInt64>(count);
    KZR_VERIFY(needed <= INT32_MAX, "bidi slice of %llu units is too long",
               static_cast<unsigned long long>(needed));
    m_sliceText.Resize(0, 0);
    m_sliceText.Reserve(static_cast<int>(needed));
    for (const Unicode code : m_embeddingStack) m_sliceText.PushBack(code);
    m_prefixLength = static_cast<Int32>(prefix);

    m_spaceRuns.Clear();
    const Unicode* units = text.CGetBuffer() + start;
    bool afterSpace = false;
    for (Int32 i = 0; i < count; ++i) {
        const Unicode u = units[i];
        if (IsEmbeddingOpener(u)) {
            m_embeddingStack.PushBack(u);
        } else if (u == 0x202C && !m_embeddingStack.empty()) {
            // A pop code closes the latest opener. With nothing open it leaves the stack alone but
            // still goes into the slice.
            m_embeddingStack.PopBack();
        }
        // The first space of a group is kept and the rest only counted: "a   b" becomes "a b" with
        // position 1 and count 3. Positions count units of the uncollapsed slice without the
        // prefix.
        if (IsSpace(u)) {
            if (afterSpace) {
                ++m_spaceRuns.back().count;
                continue;
            }
            m_spaceRuns.PushBack(SpaceRun{i, 1});
            afterSpace = true;
        } else {
            afterSpace = false;
        }
        m_sliceText.PushBack(u);
    }
}

void BidiWrap::CalculateAndAppendVisualRuns(Int32 offset, UBiDiLevel level) {
    UErrorCode code = U_ZERO_ERROR;
    ubidi_setPara(m_bidi, AsUChar(m_sliceText.CGetBuffer()), m_sliceText.GetLength(), level,
                  nullptr, &code);
    if (U_FAILURE(code)) {
        // The report line is part of the report text callers may show.
        Common::ReportText<ICU::ICUException>(
            {"U_FAILURE(error_code) == 0", 779, __FILE__, "CalculateAndAppendVisualRuns"}, u_errorName(code));
    }
    // A failure here counts as no runs (ICU answers -1).
    UErrorCode countCode = U_ZERO_ERROR;
    const int32_t count = ubidi_countRuns(m_bidi, &countCode);
    for (int32_t r = 0; r < count; ++r) {
        VisualRun run = GetAdjustedRun(r);
        run.start += offset;
        if (!m_runs.empty()) {
            VisualRun& last = m_runs.back();
            // Left-to-right runs that touch become one, also across segments, since earlier runs
            // are still in the list: start 0 length 3 and start 3 length 4 give start 0 length 7.
            // Right-to-left runs stay apart.
            if (!last.isRTL && !run.isRTL && run.start == last.start + last.length) {
                last.length += run.length;
                continue;
            }
        }
        m_runs.PushBack(run);
    }
}

VisualRun BidiWrap::GetAdjustedRun(Int32 runIndex) const {
    int32_t start = 0;
    int32_t length = 0;
    const UBiDiDirection direction = ubidi_getVisualRun(m_bidi, runIndex, &start, &length);

    // Out of the re-inserted codes ...
    const Int32 p = m_prefixLength;
    // With a prefix of 2, a run at 5 moves to 3; a run at 0 of length 6 keeps start 0 with length
    // 4; a run at 0 of length 2 becomes empty.
    if (start >= p) {
        start -= p;
    } else if (p - start < length) {
        length -= p - start;
        start = 0;
    } else {
        start = 0;
        length = 0;
    }
    // ... and back to the uncollapsed spaces.
    for (const SpaceRun& spaces : m_spaceRuns) {
        // Spaces before the run shift it, spaces inside lengthen it. The records ascend and start
        // already includes the earlier ones, which makes the comparison valid: in "a  b  c" the
        // run for c begins at 4 in the slice, the record at 1 moves it to 5, then the record at 4
        // moves it to 6.
        if (spaces.position < start) {
            start += spaces.count - 1;
        } else if (spaces.position >= start + length) {
            break;
        } else {
            length += spaces.count - 1;
        }
    }
    return VisualRun{direction == UBIDI_RTL, start, length};
}

}  // namespace kzr
