#pragma once
// Bidirectional text over ICU: the visual form of a logical text, the visual
// runs of one line of a flow-layout paragraph, and the strong direction of a
// character. ICU stays inside BIDIwrap.cpp; its failures are reported as
// kzr::Common::Exception (LogicalToVisual) or kzr::ICU::ICUException (runs).
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "Common/UStringRef.h"

struct UBiDi;

namespace kzr {

// A paragraph level as ICU takes it: 0 left-to-right, 1 right-to-left, and
// 0xFE / 0xFF for "from the first strong character, else 0 / 1".
using UBiDiLevel = UInt8;

struct VisualRun {
    bool isRTL;
    Int32 start;   // first unit in the caller's text
    Int32 length;  // units covered; 0 for a run of re-inserted codes only
};

// Consecutive spaces collapsed to one unit before analysis.
struct SpaceRun {
    Int32 position;  // index within the slice of the first space
    Int32 count;
};

// A segment runs from start to the next segment's start (the last one to the
// end of the text).
struct BidiSegment {
    UBiDiLevel level;
    Int32 start;
};

// The text as seen from left to right: every line (split at U+000A, U+000C
// and U+000D, which keep their places) reordered on its own at level, brackets
// mirrored, directional controls removed, Arabic letters in their contextual
// forms. reverse writes each line from right to left instead.
UString LogicalToVisual(const UString& text, UBiDiLevel level, bool reverse);

// 0 for left-to-right (European digits included), 1 for right-to-left,
// 2 for weak and neutral characters.
int GetCharDirectionClass(Int32 codePoint);

// Visual runs of one line at a time. Embedding and override codes still open
// at the end of a line are put in front of the next one; the owner may save
// and restore them. One ICU object serves every line. Not thread-safe.
class BidiWrap {
public:
    BidiWrap();
    ~BidiWrap();
    BidiWrap(const BidiWrap&) = delete;
    BidiWrap& operator=(const BidiWrap&) = delete;

    // Replaces the runs by those of text split into segments (visited from the
    // last to the first when reverse is set). Segments must lie within the text
    // in increasing order. On failure the runs found so far stay.
    void ComputeVisualRuns(const UString& text, const FlexVector<BidiSegment, 8>& segments,
                           bool reverse);

    UInt32 GetRunCount() const { return m_runs.size(); }
    // index below GetRunCount().
    VisualRun GetRun(UInt32 index) const { return m_runs[index]; }

    // The open codes (LRE, RLE, LRO, RLO), oldest first; a null view when none.
    UStringRef GetEmbeddingStack() const;
    void SetEmbeddingStack(UStringRef codes);

private:
    void LoadSegmentText(const UString& text, Int32 start, Int32 count);
    void CalculateAndAppendVisualRuns(Int32 offset, UBiDiLevel level);
    VisualRun GetAdjustedRun(Int32 runIndex) const;

    UBiDi* m_bidi = nullptr;
    UString m_sliceText;
    FlexVector<SpaceRun, 16> m_spaceRuns;
    FlexVector<VisualRun, 16> m_runs;
    Int32 m_prefixLength = 0;
    FlexVector<Unicode, 4> m_embeddingStack;
};

}  // namespace kzr
