#pragma once
// kzr::Layout::FloatFilteringBuffer: the recorder a page's root boxes (or a
// table cell with floats of its own) write into while the page is laid out.
// It tracks the pen like any position-tracking handler and records what it
// hands on, and on top of that:
// - cuts the recording into depth layers (PushOffset/PopOffset), each of
//   which starts with the transform and the move that restore the enclosing
//   state, so that a layer can be replayed on its own, sorted by depth;
// - keeps the last box reported per position kind (MarkPosition), which
//   PushRegionClip turns into clip rectangles and the float manager answers
//   page-area queries from;
// - lets floating content insert itself (AddAttachedElements) and flags
//   content that lands on a float placed during this attempt at the page.
//
// The recording keeps the page's content until the page is final (a page
// placed again drops it); records naming pool buffers are resolved through
// the promise stream on replay.
//
// Position kinds and box references come from recorded content: kinds above
// 18 are dropped, references above 18 read an empty box, and a pop without
// its push changes nothing.
#include <deque>
#include <memory>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/PositionTrackingHandler.h"
#include "Layout/Stream/TransformStack.h"

namespace kzr::Layout {

class FloatManager;
class PaginationContextCore;
class PromiseStream;

// One depth layer of a recording: `m_length` records from `m_records`.
struct FloatLayerPiece {
    double m_depth = 0.0;
    UInt32 m_layer_index = 0;
    const uStreamContent* m_records = nullptr;
    UInt32 m_length = 0;
};

class FloatFilteringBuffer final : public PositionTrackingHandler {
public:
    // Position kinds 0..18.
    static constexpr UInt32 kTrackedKinds = 19;
    // The tracked box a table tag saves and restores.
    static constexpr UInt32 kTableBoxKind = 16;

    struct LayerEntry {
        double m_depth = 0.0;
        UInt32 m_layer_index = 0;
        Int32 m_saved_x = 0;
        Int32 m_saved_y = 0;
        // The enclosing layer's transforms; null when no layer was started.
        std::unique_ptr<TransformStack> m_saved_transforms;
    };
    struct LayerRecord {
        double m_depth = 0.0;
        UInt32 m_layer_index = 0;
        UInt32 m_start = 0;
    };

    explicit FloatFilteringBuffer(FloatManager& manager);
    FloatFilteringBuffer(FloatManager& manager, PaginationContextCore* context);
    ~FloatFilteringBuffer() override;
    FloatFilteringBuffer(const FloatFilteringBuffer&) = delete;
    FloatFilteringBuffer& operator=(const FloatFilteringBuffer&) = delete;

    iContentHandler* Target() override { return &m_recorder; }

    void Signal(const StringRef& text) override;
    void BeginTag(const StringRef& tag) override;
    void EndTag(const StringRef& tag) override;
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override;
    // Keeps the box for its kind and reports it to the float manager; never
    // recorded.
    void MarkPosition(Int32 kind, const Int32 rect[4]) override;
    void PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) override;
    void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) override;
    void PopTransform(const StringRef& name) override;
    // The inserter places its content now; never recorded.
    void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) override;
    void PushOffset(bool relative, double depth) override;
    void PopOffset(bool relative, double depth) override;

    // Empties the recording, the pen, the transforms, the layers and the
    // tracked boxes (not the saved table boxes); one base layer record.
    void Reset();
    // Reset that first gives the linked pool buffers back to `promise`.
    void Reset(PromiseStream* promise);
    // The open layer (the base layer {0.0, 0} when none is open).
    const LayerEntry& CurrentLayer() const noexcept;
    // Hands on a pending move, then appends one piece per layer record.
    // The pieces point into the recording until it changes.
    void CollectLayerPieces(std::vector<FloatLayerPiece>& pieces);

    // Replays the recording into `out`, each linked pool buffer through
    // `promise`. Returns the records replayed.
    UInt32 ReplayInto(iContentHandler& out, PromiseStream* promise) const;
    // Records that draw something (not tags, signals, markers or moves).
    UInt32 DrawingRecordCount() const;

    const NestableContentBufferSink& Recorder() const noexcept { return m_recorder; }
    // For linking pool buffers into the recording as they are.
    NestableContentBufferSink& Recorder() noexcept { return m_recorder; }
    // The box last reported for a kind; empty for kinds above 18.
    LayoutRect TrackedBox(UInt32 kind) const noexcept;
    const FlexVector<LayerRecord>& LayerRecords() const noexcept { return m_layer_records; }
    UInt32 LayerDepth() const noexcept { return m_layers.size(); }
    UInt32 SavedTableBoxCount() const noexcept { return static_cast<UInt32>(m_saved_table_boxes.size()); }
    const TransformStack& Transforms() const noexcept { return *m_transforms; }
    PaginationContextCore* Context() const noexcept { return m_context; }

private:
    void AppendLayerRecord();

    LayoutRect m_tracked[kTrackedKinds];
    std::deque<LayoutRect> m_saved_table_boxes;
    std::unique_ptr<TransformStack> m_transforms;
    FloatManager* m_manager;
    PaginationContextCore* m_context;
    NestableContentBufferSink m_recorder;
    FlexVector<LayerEntry> m_layers;
    FlexVector<LayerRecord> m_layer_records;
};

}  // namespace kzr::Layout
