#pragma once
// Two small content handlers.
//
// NullContentStream does nothing with anything: output handlers that care
// about a few operations derive from it and override only those. The
// rectangle keeps the interface's own form (a move, lines and a close on
// the same handler), so a subclass that draws paths sees rectangles too.
//
// PassThroughContentHandler forwards every operation, arguments and all, to
// the handler its Target answers (the one given at construction unless a
// subclass redirects it), and counts what it forwarded. Content blocks,
// trackers and filters derive from it.
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

class NullContentStream : public iContentHandler {
public:
    NullContentStream() = default;
    ~NullContentStream() override = default;

    void MoveTo(Int32, Int32) override {}
    void LineTo(Int32, Int32) override {}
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
    void SetDash(const Int32*, UInt32) override {}

    void OnBoundingBox(Int32, Int32, Int32, Int32, Int32) override {}
    void OnImage(const ImageDescription&) override {}

    void PushClip(const StringRef&, ElementSpan) override {}
    void PopClip(const StringRef&) override {}
    void PushTransform(const StringRef&, const Common::Matrix2D&) override {}
    void PopTransform(const StringRef&) override {}
    void PushOffset(bool, double) override {}
    void PopOffset(bool, double) override {}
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
    void SetDash(const Int32* lengths, UInt32 count) override;

    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override;
    void OnImage(const ImageDescription& image) override;

    void PushClip(const StringRef& name, ElementSpan path) override;
    void PopClip(const StringRef& name) override;
    void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) override;
    void PopTransform(const StringRef& name) override;
    void PushOffset(bool relative, double depth) override;
    void PopOffset(bool relative, double depth) override;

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
