#pragma once
// kzr::Layout::PositionTrackingHandler: a pass-through handler that knows the
// pen while content goes by. Path offsets are relative, so the pen is the
// running sum of the moves and segment ends handed on.
//
// Moves are coalesced: MoveTo only adds to a pending offset, and the sum goes
// on as one MoveTo when an operation arrives that places or bounds something
// at the pen (segments, rectangles, glyphs, images, markers, clips, links,
// position marks, internal data, the end of a page). State setters that do
// not depend on the pen overtake a pending move.
//
// Offsets come from recorded content and are untrusted: sums saturate at the
// int32 range instead of wrapping.
#include <memory>

#include "Common/Types.h"
#include "Layout/Model/NullContentStream.h"

namespace kzr::Layout {

class PositionTrackingHandler : public PassThroughContentHandler {
public:
    // Something a creator hangs on the handler; it dies with the handler.
    class Attachment {
    public:
        virtual ~Attachment() = default;
    };

    explicit PositionTrackingHandler(iContentHandler* target = nullptr) noexcept : PassThroughContentHandler(target) {}
    ~PositionTrackingHandler() override = default;

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const CurveSegment& curve) override;
    void QuadTo(const QuadSegment& quad) override;
    void ArcTo(const ArcSegment& arc) override;
    void Rect(Int32 x, Int32 y, Int32 width, Int32 height) override;
    void ClosePath() override;
    void SetStrokeGradient(const GradientFill& gradient) override;
    void SetFillGradient(const GradientFill& gradient) override;
    void Signal(const StringRef& text) override;
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override;
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override;
    void OnImage(const ImageDescription& image) override;
    void SetMarker(Int32 marker) override;
    void EndPage() override;
    void Link(const LinkDescription& link) override;
    void SetClip(ElementSpan path) override;
    void PushClip(const StringRef& name, ElementSpan path) override;
    void PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) override;
    void PopClip(const StringRef& name) override;
    void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) override;
    // Element by element through this handler, then the pending move.
    void AddElements(ElementSpan els) override;
    void Comment(const StringRef& text) override;
    void MarkPosition(Int32 kind, const Int32 rect[4]) override;
    void OnInternalData(const InternalStreamData& data) override;

    // Hands a pending move on (also a zero one that was asked for).
    void FlushPending();
    // Publishes a floating box (x, y from the pen) to every position kind a
    // float stands for, and clears the kinds that describe text beside it.
    void MarkFloatBox(Int32 x, Int32 y, Int32 width, Int32 height);

    Int32 CurrentX() const noexcept { return m_cur_x; }
    Int32 CurrentY() const noexcept { return m_cur_y; }
    // The origin a replay is measured from (a collector starts at minus the
    // block's origin).
    void SetCurrentPoint(Int32 x, Int32 y) noexcept {
        m_cur_x = x;
        m_cur_y = y;
    }
    Int32 PendingDx() const noexcept { return m_pending_dx; }
    Int32 PendingDy() const noexcept { return m_pending_dy; }
    Int32 PendingMoveCount() const noexcept { return m_pending_moves; }

    Attachment* GetAttachment() const noexcept { return m_attachment.get(); }
    void SetAttachment(std::unique_ptr<Attachment> attachment) noexcept { m_attachment = std::move(attachment); }

protected:
    // The pen after a segment handed on.
    void Advance(Int32 dx, Int32 dy) noexcept;
    // Drops the pen and the pending move without handing anything on; the
    // move count stays.
    void ClearPosition() noexcept;

    Int32 m_cur_x = 0;
    Int32 m_cur_y = 0;
    Int32 m_pending_dx = 0;
    Int32 m_pending_dy = 0;
    Int32 m_pending_moves = 0;

private:
    std::unique_ptr<Attachment> m_attachment;
};

}  // namespace kzr::Layout
