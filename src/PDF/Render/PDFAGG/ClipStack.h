#pragma once
// kzr::PDF::ClipStack: the clip of one rendering as a stack of levels that
// follows the graphics-state nesting. A level narrows the clip by up to three
// things at once: a clip rectangle in device pixels (the fast case: it becomes
// the clip box of the rasteriser), a coverage mask (an AggScanlineStorage
// holding the coverage of every path clip so far, the masks below included)
// and path clips recorded but not rasterised yet (deferred until somebody
// asks for the mask). Beside the clip rectangles the stack can record a
// second stack of bounds rectangles for the flattener's analysis.
//
// Ownership: the stack owns its mask nodes, deferred records and its own
// measuring rasteriser; rasterisers handed to an operation are borrowed for
// that call.
//
// Failures: growth beyond the array limits throws kzr::StorageCapacityException,
// a failed allocation kzr::Common::BadAllocException; either leaves the levels
// as they were before the failing operation (a rectangle may already have
// been narrowed). Pop and Reset never throw. Popping the bottom level is the
// warning report "bad pop" and changes nothing, so the stack always has at
// least one level and Reset always returns it to exactly one, with every mask
// node and deferred record freed: a page that failed or was cancelled half
// way leaves a stack that the next page can use after its Reset.
//
// Coordinates and sizes come from the page: NaN, infinite and huge
// coordinates are taken as the rasteriser takes them; path-data counts are
// checked in 64 bits against the array limits before anything is copied.
//
// One rendering on one thread uses a stack; nothing here locks.
#include <cstddef>
#include <list>
#include <memory>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "PDF/Rect.h"

namespace kzr { namespace PDF {

class AggRasterizer;
class AggScanlineStorage;

// An 8-bit coverage bitmap as a clip: rows of width covers one after
// another, the first at (x, y) in device pixels. The row to read next is
// kept by the clip stack's walk.
struct CoverageBitmap {
    const UInt8* data = nullptr;
    UInt32 current_row = 0;
    UInt32 width = 0;
    UInt32 rows = 0;
    Int32 x = 0;
    Int32 y = 0;
};

// A path clip recorded but not rasterised yet: a copy of its straight-segment
// path data (the operator bytes of AggRasterizer::AddPathData), the level it
// clips and its fill rule.
struct DeferredClipPath {
    FlexVector<double> points;  // x, y pairs
    FlexVector<UInt8> ops;
    Int32 level = 0;
    UInt8 nonzero = 1;  // 1: non-zero winding, 0: even-odd
};

// One node of the mask list: the coverage of a level's clip, the masks below
// it included.
struct ClipMask;

class ClipStack {
public:
    // Level flag bits.
    static constexpr UInt8 kOwnsMask = 0x01;     // the level owns the last mask node
    static constexpr UInt8 kHasRect = 0x02;      // the level's rectangle is set
    static constexpr UInt8 kHasDeferred = 0x04;  // the level has deferred path clips
    static constexpr UInt8 kHasBounds = 0x08;    // the level has a bounds entry

    // One level, rectangle zero, recording off.
    ClipStack();
    virtual ~ClipStack();
    ClipStack(const ClipStack&) = delete;
    ClipStack& operator=(const ClipStack&) = delete;

    // Frees every mask node and deferred record, empties the rectangle,
    // bounds and flag stacks and pushes one level. Recording is kept.
    virtual void Reset() noexcept;
    // Removes the top level: its own mask node, bounds entry, rectangle (the
    // rasteriser is armed with the new top rectangle) and every deferred
    // record at or above the new depth. On the bottom level: "bad pop", no
    // change.
    virtual void Pop(AggRasterizer& ras) noexcept;

    // A new level inheriting the top rectangle and only its rectangle bit.
    void Push();
    // Pops until the depth is at most depth (never below one level).
    void PopTo(AggRasterizer& ras, UInt32 depth) noexcept;
    // Exchanges the levels with other (a group's content is drawn under a
    // fresh stack): mask nodes, rectangles, flags, deferred records and
    // bounds. This stack takes other's bounds-recording switch, other keeps
    // its own; each keeps its measuring rasteriser and default rectangle.
    // Nothing is re-armed: the caller arms the rasteriser for the stack in use.
    void Swap(ClipStack& other) noexcept;

    // Narrows the rectangle of level (or sets it when its bit 0x02 is clear)
    // and sets the bit. With recording on and bounds given, the bounds stack
    // follows (PushBoundsRect) and the result is 1; otherwise whether the
    // level's rectangle is non-empty. level must be below Depth().
    int IntersectRectAt(const Rect& rect, const Rect* bounds, UInt32 level);
    // IntersectRectAt on the top level (bounds = rect while recording), then
    // arms ras with the top rectangle.
    bool IntersectTopRect(AggRasterizer& ras, const Rect& rect);
    // Narrows the top level's bounds entry, or appends one (intersected with
    // the entry below it) and sets bit 0x08.
    void PushBoundsRect(const Rect& rect);

    // Clips level by the cells of ras: its rectangle by their pixel extents;
    // then the record (taken over: the caller's is left empty) is deferred,
    // or without one the coverage of ras becomes the level's mask (combined
    // with the current mask). Gives the IntersectRectAt result.
    int RasterizeIntoLevel(AggRasterizer& ras, const Rect* bounds, DeferredClipPath* record, UInt32 level);
    // The same for a coverage bitmap (read from its first row; one whose
    // pixels would pass the 32-bit range covers nothing).
    int PushClip(CoverageBitmap& bitmap, const Rect* bounds, DeferredClipPath* record, UInt32 level);
    // The same for stored coverage, taken over (coverage is left empty):
    // the rectangle by its pixel box, or by the zero rectangle when it holds
    // no row.
    int ClipToCoverage(AggScanlineStorage& coverage, UInt32 level);
    // Clips the top level by straight-segment path data in device pixels
    // with the fill rule of ras: at once when the level owns the current
    // mask, else measured and deferred. point_count counts doubles; the
    // feed reads no further. Counts beyond the record's array limits throw
    // kzr::StorageCapacityException before anything changes. ras ends armed
    // with the top rectangle.
    void PushPathClip(const UInt8* ops, UInt64 op_count, const double* points, UInt64 point_count,
                      AggRasterizer& ras, const Rect* bounds);
    // Rasterises the trailing run of deferred records above the topmost
    // masked level into one mask, owned by the last record's level.
    void ResolveDeferredClips();
    // Clips the top level by what ras holds (resolving deferred clips first),
    // then arms ras with the top rectangle. Gives the IntersectRectAt result.
    int ClipToRasterizer(AggRasterizer& ras, const Rect* bounds);

    // Reset, clip box = the top rectangle normalised, clipping on.
    void ArmRasterizer(AggRasterizer& ras) const noexcept;

    // Bounds recording (the flattener's analysis).
    void SetBoundsRecording(bool on) noexcept { m_bounds_recording = on ? 1 : 0; }
    bool IsBoundsRecording() const noexcept { return m_bounds_recording != 0; }

    // Inspection.
    UInt32 Depth() const noexcept { return m_flags.size(); }
    UInt8 LevelFlags(UInt32 level) const noexcept { return m_flags[level]; }
    UInt32 RectCount() const noexcept { return m_rects.size(); }
    const Rect& LevelRect(UInt32 level) const noexcept { return m_rects[level]; }
    // The last rectangle entry, or the default zero rectangle.
    const Rect& TopRect() const noexcept;
    std::size_t MaskCount() const noexcept { return m_masks.size(); }
    // The coverage of the current clip, or null when no level has a mask
    // (deferred clips are not included: ResolveDeferredClips first).
    const AggScanlineStorage* CurrentMask() const noexcept;
    // The same for a reader that sweeps it (its read cursor moves).
    AggScanlineStorage* CurrentMask() noexcept;
    // Mask node i from the first (the bottom-most).
    const AggScanlineStorage& MaskAt(std::size_t i) const noexcept;
    UInt32 DeferredCount() const noexcept { return m_deferred.size(); }
    const DeferredClipPath& DeferredAt(UInt32 i) const noexcept { return m_deferred[i]; }
    UInt32 BoundsCount() const noexcept { return m_bounds.size(); }
    const Rect& BoundsAt(UInt32 i) const noexcept { return m_bounds[i]; }

private:
    void AppendMask(std::list<ClipMask>& node, UInt32 level);
    void Defer(DeferredClipPath& record, UInt32 level);

    std::list<ClipMask> m_masks;
    FlexVector<Rect> m_rects;
    FlexVector<UInt8> m_flags;
    FlexVector<DeferredClipPath> m_deferred;
    FlexVector<Rect> m_bounds;
    UInt8 m_bounds_recording = 0;
    std::unique_ptr<AggRasterizer> mp_measure;
    Rect m_default_rect;
};

// Pushes a level for a scope and pops back to the depth before it when the
// scope ends, also when it ends by an exception; levels pushed inside the
// scope and left unpopped go with it.
class ClipLevelScope {
public:
    ClipLevelScope(ClipStack& stack, AggRasterizer& ras) : m_stack(stack), m_ras(ras), m_depth(stack.Depth())
    {
        m_stack.Push();
    }
    ~ClipLevelScope() { m_stack.PopTo(m_ras, m_depth); }
    ClipLevelScope(const ClipLevelScope&) = delete;
    ClipLevelScope& operator=(const ClipLevelScope&) = delete;

private:
    ClipStack& m_stack;
    AggRasterizer& m_ras;
    UInt32 m_depth;
};

}}  // namespace kzr::PDF
