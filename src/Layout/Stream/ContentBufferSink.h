#pragma once
// The recorders of the layout engine: content handlers that append, for
// every operation, the element the record form defines for it to an element
// buffer in memory, to be replayed into another handler later, copied,
// measured or patched in place.
//
// ContentBufferSink is the plain recorder. NestableContentBufferSink is the
// recorder of a promise stream's buffer pool: its stream may hold
// eNestedBuffer records naming other buffers of the same pool, and it keeps
// the list of the pool buffers it owns that way.
//
// The buffer always holds whole elements, every byte an element does not set
// zero. What records point to stays the producer's (image data, the font
// face, the inserter of attached elements, referenced objects), with one
// exception: glyph runs are copied into the element. Producers reuse their
// glyph arrays as soon as a line is placed, while recorded content may be
// replayed much later (a page laid out again), so a recorded run never
// points back into the producer's memory.
#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Stream/StreamContent.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

// An index into a promise stream's block store or buffer pool.
struct ContentHandle {
    static constexpr UInt32 kInvalid = 0xFFFFFFFFu;

    constexpr ContentHandle() noexcept = default;
    constexpr explicit ContentHandle(UInt32 value) noexcept : m_val(value) {}

    constexpr bool IsValid() const noexcept { return m_val != kInvalid; }
    constexpr bool operator==(ContentHandle o) const noexcept { return m_val == o.m_val; }
    constexpr bool operator!=(ContentHandle o) const noexcept { return m_val != o.m_val; }

    UInt32 m_val = kInvalid;
};

// Growable handle lists: the first block holds 32 handles.
using ContentHandleList = FlexVector<ContentHandle>;

class ContentBufferSink : public iContentHandler {
public:
    // Records a new sink reserves.
    static constexpr UInt32 kInitialRecords = 64;

    ContentBufferSink();
    ContentBufferSink(const ContentBufferSink&) = delete;
    ContentBufferSink& operator=(const ContentBufferSink&) = delete;
    ~ContentBufferSink() override;

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const CurveSegment& curve) override;
    void QuadTo(const QuadSegment& quad) override;
    void ArcTo(const ArcSegment& arc) override;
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
    // Copied in: the inline form of eGlyphs.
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
    // The records verbatim, in one block copy: the caller hands in whole
    // elements.
    void AddElements(ElementSpan els) override;
    void Comment(const StringRef& text) override;
    void MarkPosition(Int32 kind, const Int32 rect[4]) override;
    void OnInternalData(const InternalStreamData& data) override;
    void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) override;
    void AddReference(iContentNode* object, Int32 value) override;
    void PushOffset(bool relative, double depth) override;
    void PopOffset(bool relative, double depth) override;
    void Flush() override;

    // The record at index (unchecked); valid until the next append.
    virtual uStreamContent* RecordAt(UInt32 index) noexcept;
    virtual const uStreamContent* RecordAt(UInt32 index) const noexcept;
    // Records, not elements.
    virtual UInt32 GetElementCount() const noexcept;
    // The element buffer itself. A nestable sink refuses a reader that
    // cannot resolve nested buffers (the flag false).
    virtual ElementVector& SavedStream(bool allow_nested_buffers);
    // A view: null when empty.
    virtual ElementSpan SavedStream(bool allow_nested_buffers) const;
    virtual bool AllowsNestedBuffers() const noexcept;
    virtual bool IsValueTypesOnly() const noexcept;

    // Exchanges the element buffers (not the nested lists). A plain and a
    // nestable sink refuse to swap.
    void swap(ContentBufferSink& other);
    // Grows with zero records or drops records from the end.
    void Resize(UInt32 count);

protected:
    struct NoReserve {};
    // A sink without reserved storage: the empty side of a move.
    explicit ContentBufferSink(NoReserve) noexcept;

    // Appends n zero records and returns the first; the header gets the
    // element type and m_int.
    uStreamContent* AppendElement(UInt32 type, Int32 value, UInt64 payload_records);

    ElementVector m_records;

private:
    void AppendString(UInt32 type, const StringRef& text);
    void AppendGradient(UInt32 type, const GradientFill& gradient);
};

class NestableContentBufferSink : public ContentBufferSink {
public:
    NestableContentBufferSink() = default;
    // Takes other's records, nested list and pool flag; other is left empty.
    NestableContentBufferSink(NestableContentBufferSink&& other) noexcept;
    ~NestableContentBufferSink() override;

    ElementVector& SavedStream(bool allow_nested_buffers) override;
    ElementSpan SavedStream(bool allow_nested_buffers) const override;
    bool AllowsNestedBuffers() const noexcept override;

    // The pool buffers this one owns; releasing it releases them.
    ContentHandleList& NestedBuffers() noexcept { return m_nested_buffers; }
    const ContentHandleList& NestedBuffers() const noexcept { return m_nested_buffers; }

    // Whether the pool has handed this buffer out (kept by the pool).
    bool IsInUse() const noexcept { return m_in_use; }
    void SetInUse(bool in_use) noexcept { m_in_use = in_use; }

private:
    ContentHandleList m_nested_buffers;
    bool m_in_use = false;
};

}  // namespace kzr::Layout
