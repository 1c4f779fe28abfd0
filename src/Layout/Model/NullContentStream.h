#pragma once
// Two small content handlers.
//
// NullContentStream does nothing with anything: output handlers that care
// about a few operations derive from it and override only those. The
// rectangle and the replay loops keep the interface's own form (a move,
// lines and a close; each element dispatched on the same handler), so a
// subclass that draws paths sees rectangles, and one fed recorded content
// sees the operations it overrides.
//
// PassThroughContentHandler forwards every operation, arguments and all, to
// the handler its Target answers (the one given at construction unless a
// subclass redirects it), and counts what it forwarded: every operation but
// MarkPosition, OnInternalData, AddAttachedElements, AddReference and Flush,
// which are markers of the engine rather than content. The replay loops are
// the interface's, so replayed elements arrive through the forwarding
// operations one by one. Content blocks, trackers and filters derive from
// it.
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

class NullContentStream : public iContentHandler {
public:
    NullContentStream() = default;
    ~NullContentStream() override = default;

    void MoveTo(Int32, Int32) override {}
    void LineTo(Int32, Int32) override {}
    void CurveTo(const CurveSegment&) override {}
    void QuadTo(const QuadSegment&) override {}
    void ArcTo(const ArcSegment&) override {}
    void ClosePath() override {}
    void SetLineWidth(Int32) override {}
    void SetStrokeGradient(const GradientFill&) override {}
    void SetStrokeColor(UInt32) override {}
    void SetFillColor(UInt32) override {}
    void SetFillGradient(const GradientFill&) override {}
    void SetLineStartCap(Int32) override {}
    void SetLineEndCap(Int32) override {}
    void SetLineJoin(Int32) override {}
    void SetMiterLimit(double) override {}
    void SetDash(const Int32*, UInt32) override {}
    void SetFillRule(Int32) override {}
    void SetBlendMode(Int32) override {}
    void Signal(const StringRef&) override {}
    void BeginTag(const StringRef&) override {}
    void EndTag(const StringRef&) override {}
    void SetTextState(const TextState&) override {}
    void SetFont(FontRequest&, const Int32*, FreeTypeFace*) override {}
    void AddGlyphs(const PositionedGlyphSpan&) override {}
    void OnBoundingBox(Int32, Int32, Int32, Int32, Int32) override {}
    void OnImage(const ImageDescription&) override {}
    void SetMarker(Int32) override {}
    void BeginPage(Int32, Int32) override {}
    void EndPage() override {}
    void BeginDocument() override {}
    void EndDocument() override {}
    void Link(const LinkDescription&) override {}
    void SetClip(ElementSpan) override {}
    void PushClip(const StringRef&, ElementSpan) override {}
    void PushRegionClip(const StringRef&, Int32, Int32, Int32, Int32) override {}
    void PopClip(const StringRef&) override {}
    void PushTransform(const StringRef&, const Common::Matrix2D&) override {}
    void PopTransform(const StringRef&) override {}
    void NamedSpan(const StringRef&, const StringRef&) override {}
    void Comment(const StringRef&) override {}
    void MarkPosition(Int32, const Int32*) override {}
    void OnInternalData(const InternalStreamData&) override {}
    void AddAttachedElements(iFloatingContentInserter*, ElementSpan) override {}
    void AddReference(iContentNode*, Int32) override {}
    void PushOffset(bool, double) override {}
    void PopOffset(bool, double) override {}
    void Flush() override {}
};

// The handler that takes what nobody else should see; shared, stateless.
NullContentStream& SharedNullContentStream() noexcept;

class PassThroughContentHandler : public iContentHandler {
public:
    // Without a target, the shared null handler.
    explicit PassThroughContentHandler(iContentHandler* target = nullptr) noexcept
        : mp_target(target ? target : &SharedNullContentStream()) {}
    ~PassThroughContentHandler() override = default;

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const CurveSegment& curve) override;
    void QuadTo(const QuadSegment& quad) override;
    void ArcTo(const ArcSegment& arc) override;
    // Forwarded as one rectangle.
    void Rect(Int32 x, Int32 y, Int32 width, Int32 height) override;
    void ClosePath() override;
    void SetLineWidth(Int32 width) override;
    void SetStrokeGradient(const GradientFill& gradient) override;
    void SetStrokeColor(UInt32 color) override;
    void SetFillColor(UInt32 color) override;
    void SetFillGradient(const GradientFill& gradient) override;
    void SetLineStartCap(Int32 cap) override;
    void SetLineEndCap(Int32 cap) override;
    void SetLineJoin(Int32 join) override;
    void SetMiterLimit(double limit) override;
    void SetDash(const Int32* lengths, UInt32 count) override;
    void SetFillRule(Int32 rule) override;
    void SetBlendMode(Int32 mode) override;
    void Signal(const StringRef& text) override;
    void BeginTag(const StringRef& tag) override;
    void EndTag(const StringRef& tag) override;
    void SetTextState(const TextState& state) override;
    void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) override;
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override;
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override;
    void OnImage(const ImageDescription& image) override;
    void SetMarker(Int32 marker) override;
    void BeginPage(Int32 width, Int32 height) override;
    void EndPage() override;
    void BeginDocument() override;
    void EndDocument() override;
    void Link(const LinkDescription& link) override;
    void SetClip(ElementSpan path) override;
    void PushClip(const StringRef& name, ElementSpan path) override;
    void PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) override;
    void PopClip(const StringRef& name) override;
    void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) override;
    void PopTransform(const StringRef& name) override;
    void NamedSpan(const StringRef& name, const StringRef& text) override;
    void Comment(const StringRef& text) override;
    void MarkPosition(Int32 kind, const Int32 rect[4]) override;
    void OnInternalData(const InternalStreamData& data) override;
    void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) override;
    void AddReference(iContentNode* object, Int32 value) override;
    void PushOffset(bool relative, double depth) override;
    void PopOffset(bool relative, double depth) override;
    void Flush() override;

    // Two hooks for subclasses; the forwarding does not call them.
    virtual void HookA() {}
    virtual void HookB() {}
    // Where the next operation goes.
    virtual iContentHandler* Target() { return mp_target; }

    // Operations forwarded so far.
    UInt32 ForwardedCount() const noexcept { return m_count; }

protected:
    iContentHandler* mp_target;
    UInt32 m_count = 0;
};

}  // namespace kzr::Layout
