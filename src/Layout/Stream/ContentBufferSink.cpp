#include "Layout/Stream/ContentBufferSink.h"

#include <cstdint>
#include <cstring>

#include "Common/AppendingByteStream.h"
#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout {

namespace {

// The growable record array's limit.
constexpr UInt64 kMaxRecords = 0x1FFFFE00u;

[[noreturn]] void ThrowCapacity() {
    Common::ReportText<StorageCapacityException>(
        {"HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__, __FILE__, "GrowHeapArray"},
        "required buffer exceeds maximum size");
}

// A byte or item count stored in an element's int32.
Int32 CountAsInt(UInt64 count) {
    if (count > 0x7FFFFFFFu) ThrowCapacity();
    return static_cast<Int32>(count);
}

void WritePair(uStreamContent& record, Int32 lo, Int32 hi) noexcept {
    record.m_pair.lo = lo;
    record.m_pair.hi = hi;
}

void WriteUnsignedPair(uStreamContent& record, UInt32 lo, UInt32 hi) noexcept {
    record.m_upair.lo = lo;
    record.m_upair.hi = hi;
}

// Arguments may point into this sink's own records (content replayed into
// the buffer it came from); growth would free them before they are copied.
// A source inside the storage is copied aside first.
class SinkSource {
public:
    SinkSource(const ElementVector& records, const void* data, UInt64 bytes) : m_data(data) {
        const auto base = reinterpret_cast<std::uintptr_t>(records.data());
        const auto at = reinterpret_cast<std::uintptr_t>(data);
        const UInt64 extent = UInt64{records.capacity()} * sizeof(uStreamContent);
        if (bytes != 0 && base != 0 && at >= base && at - base < extent) {
            m_copy.Resize(static_cast<UInt32>(RecordsForBytes(bytes)));
            std::memcpy(m_copy.data(), data, static_cast<std::size_t>(bytes));
            m_data = m_copy.data();
        }
    }
    const void* Data() const noexcept { return m_data; }
    const char* Chars() const noexcept { return static_cast<const char*>(m_data); }

private:
    const void* m_data;
    FlexVector<uStreamContent, 8> m_copy;
};

}  // namespace

ContentBufferSink::ContentBufferSink() { m_records.Reserve(kInitialRecords); }

ContentBufferSink::ContentBufferSink(NoReserve) noexcept {}

ContentBufferSink::~ContentBufferSink() = default;

uStreamContent* ContentBufferSink::AppendElement(UInt32 type, Int32 value, UInt64 payload_records) {
    const UInt64 start = m_records.size();
    const UInt64 required = start + 1 + payload_records;
    if (required > kMaxRecords) ThrowCapacity();
    m_records.Resize(static_cast<UInt32>(required));
    uStreamContent* element = m_records.data() + start;
    element->m_op_and_int.m_element_type = type;
    element->m_op_and_int.m_int = value;
    return element;
}

void ContentBufferSink::AppendString(UInt32 type, const StringRef& text) {
    const UInt32 length = text.size();
    const SinkSource source(m_records, text.data(), length);
    uStreamContent* element = AppendElement(type, CountAsInt(length), RecordsForBytes(length));
    if (length) std::memcpy(element + 1, source.Data(), length);
}

// Paths ---------------------------------------------------------------------

void ContentBufferSink::MoveTo(Int32 dx, Int32 dy) { WritePair(AppendElement(eMoveRelative, 0, 1)[1], dx, dy); }

void ContentBufferSink::LineTo(Int32 dx, Int32 dy) { WritePair(AppendElement(eLineRelative, 0, 1)[1], dx, dy); }

void ContentBufferSink::CurveTo(const CurveSegment& curve) {
    uStreamContent* e = AppendElement(eCurveRelative, 0, 3);
    WritePair(e[1], curve.m_x1, curve.m_y1);
    WritePair(e[2], curve.m_x2, curve.m_y2);
    WritePair(e[3], curve.m_x3, curve.m_y3);
}

void ContentBufferSink::QuadTo(const QuadSegment& quad) {
    uStreamContent* e = AppendElement(eQuadRelative, 0, 2);
    WritePair(e[1], quad.m_x1, quad.m_y1);
    WritePair(e[2], quad.m_x2, quad.m_y2);
}

void ContentBufferSink::ArcTo(const ArcSegment& arc) {
    uStreamContent* e = AppendElement(eArcRelative, arc.m_flags, 3);
    WritePair(e[1], arc.m_rx, arc.m_ry);
    WritePair(e[2], arc.m_dx, arc.m_dy);
    e[3].m_double = arc.m_rotation;
}

void ContentBufferSink::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    uStreamContent* e = AppendElement(eRect, 0, 2);
    WritePair(e[1], x, y);
    WritePair(e[2], width, height);
}

void ContentBufferSink::ClosePath() { AppendElement(eClosePath, 0, 0); }

// Drawing state -------------------------------------------------------------------

namespace {

void WriteGradient(uStreamContent* e, const GradientFill& gradient, UInt32 inner) {
    const GradientStop* stops = gradient.Stops();
    const UInt32 count = gradient.StopCount();
    WritePair(e[1], gradient.m_start_x, gradient.m_start_y);
    WritePair(e[2], gradient.m_direction_x, gradient.m_direction_y);
    e[3].m_uint_int.lo = static_cast<UInt32>(gradient.m_kind);
    e[3].m_upair.hi = count ? stops[0].m_color : 0;
    e[4].m_upair.lo = count ? stops[count - 1].m_color : 0;
    e[4].m_uint_int.hi = static_cast<Int32>(inner);
    for (UInt32 i = 0; i < inner; ++i) {
        e[5 + 2 * i].m_double = stops[1 + i].m_location;
        e[6 + 2 * i].m_upair.lo = stops[1 + i].m_color;
    }
}

UInt32 InnerStops(const GradientFill& gradient) noexcept {
    return gradient.StopCount() > 2 ? gradient.StopCount() - 2 : 0;
}

}  // namespace

void ContentBufferSink::AppendGradient(UInt32 type, const GradientFill& gradient) {
    const UInt32 inner = InnerStops(gradient);
    const UInt64 payload = 4 + 2 * UInt64{inner};
    WriteGradient(AppendElement(type, CountAsInt(payload), payload), gradient, inner);
}

void ContentBufferSink::SetLineWidth(Int32 width) {
    AppendElement(eDrawingState, eStateLineWidth, 1)[1].m_pair.lo = width;
}

void ContentBufferSink::SetStrokeGradient(const GradientFill& gradient) { AppendGradient(eStrokeGradient, gradient); }

void ContentBufferSink::SetStrokeColor(UInt32 color) {
    AppendElement(eDrawingState, eStateStrokeColor, 1)[1].m_upair.lo = color;
}

void ContentBufferSink::SetFillColor(UInt32 color) {
    AppendElement(eDrawingState, eStateFillColor, 1)[1].m_upair.lo = color;
}

void ContentBufferSink::SetFillGradient(const GradientFill& gradient) { AppendGradient(eFillGradient, gradient); }

void ContentBufferSink::SetLineStartCap(Int32 cap) {
    AppendElement(eDrawingState, eStateLineStartCap, 1)[1].m_pair.lo = cap;
}

void ContentBufferSink::SetLineEndCap(Int32 cap) {
    AppendElement(eDrawingState, eStateLineEndCap, 1)[1].m_pair.lo = cap;
}

void ContentBufferSink::SetLineJoin(Int32 join) {
    AppendElement(eDrawingState, eStateLineJoin, 1)[1].m_pair.lo = join;
}

void ContentBufferSink::SetMiterLimit(double limit) {
    AppendElement(eDrawingState, eStateMiterLimit, 1)[1].m_double = limit;
}

void ContentBufferSink::SetDash(const Int32* lengths, UInt32 count) {
    if (!lengths) count = 0;
    const UInt64 bytes = UInt64{count} * sizeof(Int32);
    const SinkSource source(m_records, lengths, bytes);
    uStreamContent* e = AppendElement(eDash, CountAsInt(count), (UInt64{count} + 1) / 2);
    if (bytes) std::memcpy(e + 1, source.Data(), static_cast<std::size_t>(bytes));
}

void ContentBufferSink::SetFillRule(Int32 rule) {
    AppendElement(eDrawingState, eStateFillRule, 1)[1].m_pair.lo = rule;
}

void ContentBufferSink::SetBlendMode(Int32 mode) {
    AppendElement(eDrawingState, eStateBlendMode, 1)[1].m_pair.lo = mode;
}

// Text and basic content -------------------------------------------------------------

void ContentBufferSink::Signal(const StringRef& text) { AppendString(eSignal, text); }
void ContentBufferSink::BeginTag(const StringRef& tag) { AppendString(eBeginTag, tag); }
void ContentBufferSink::EndTag(const StringRef& tag) { AppendString(eEndTag, tag); }

void ContentBufferSink::SetTextState(const TextState& state) {
    const UInt32 length = state.m_font_name.size();
    const SinkSource source(m_records, state.m_font_name.data(), length);
    const UInt64 records = 6 + RecordsForBytes(length);
    uStreamContent* e = AppendElement(eTextState, CountAsInt(records), records - 1);
    e[1].m_pair.lo = state.m_unused;
    e[1].m_uint_int.hi = static_cast<Int32>(state.m_flags);
    WritePair(e[2], state.m_font_size, state.m_char_spacing);
    e[3].m_double = state.m_horizontal_stretch;
    WriteUnsignedPair(e[4], state.m_fill_color, state.m_outline_color);
    WritePair(e[5], state.m_outline_width, static_cast<Int32>(length));
    if (length) std::memcpy(e + 6, source.Data(), length);
}

void ContentBufferSink::SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) {
    const UInt32 start = m_records.size();
    uStreamContent* e = AppendElement(eFont, 0, 3);
    if (metrics) {
        WritePair(e[1], metrics[0], metrics[1]);
        e[2].m_pair.lo = metrics[2];
    }
    e[3].m_pointer = face;
    try {
        AppendingByteStream<ElementVector> bytes(m_records);
        request.Serialize(bytes);
        m_records[start].m_op_and_int.m_int = CountAsInt(bytes.Written());
    } catch (...) {
        // Whole elements only: a failed request takes its header with it.
        m_records.Resize(start);
        throw;
    }
}

void ContentBufferSink::AddGlyphs(const PositionedGlyphSpan& glyphs) {
    const UInt32 count = glyphs.m_data ? glyphs.m_count : 0;
    const UInt64 bytes = UInt64{count} * sizeof(PositionedGlyph);
    const SinkSource source(m_records, glyphs.m_data, bytes);
    const UInt64 records = 3 + 3 * UInt64{count};
    uStreamContent* e = AppendElement(eGlyphs, CountAsInt(records), records - 1);
    // The pointer record stays null: nothing is read through it.
    e[2].m_upair.lo = count;
    if (bytes) std::memcpy(e + 3, source.Data(), static_cast<std::size_t>(bytes));
}

void ContentBufferSink::OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) {
    uStreamContent* e = AppendElement(eBoundingBox, kind, 2);
    WritePair(e[1], x, y);
    WritePair(e[2], width, height);
}

void ContentBufferSink::OnImage(const ImageDescription& image) {
    // The data stays the producer's: never inline. The producer's flags
    // say which parts are present.
    const UInt32 flags = image.m_content_flags &
                         (eImageCrop | eImageProvider | eImageMirrorVertical | eImageMirrorHorizontal |
                          eImageOpacity | eImageSourceAngle | eImagePath | eImageTilt | eImageRepeat | eImageAngle);
    if (image.m_path.size() > 0xFFFFFFFFull - 4) ThrowCapacity();
    const UInt32 path_length = static_cast<UInt32>(image.m_path.size());
    UInt64 records = 4;
    if (flags & eImageCrop) records += 2;
    if (flags & eImageProvider) records += 1;
    if (flags & eImageTilt) records += 3;
    if (flags & eImageOpacity) records += 1;
    if (flags & eImageSourceAngle) records += 1;
    if (flags & eImagePath) records += RecordsForBytes(4 + UInt64{path_length});
    if (flags & eImageRepeat) records += 1;
    if (flags & eImageAngle) records += 1;

    uStreamContent* e = AppendElement(eImage, CountAsInt(records), records - 1);
    e[1].m_pointer = image.m_data;
    WriteUnsignedPair(e[2], image.m_data_size, flags);
    WritePair(e[3], image.m_width, image.m_height);
    uStreamContent* at = e + 4;
    if (flags & eImageCrop) {
        std::memcpy(&at[0].m_pair.lo, &image.m_left_crop, 4);
        std::memcpy(&at[0].m_pair.hi, &image.m_top_crop, 4);
        std::memcpy(&at[1].m_pair.lo, &image.m_right_crop, 4);
        std::memcpy(&at[1].m_pair.hi, &image.m_bottom_crop, 4);
        at += 2;
    }
    if (flags & eImageProvider) {
        std::memcpy(at, &image.m_package, sizeof(UInt64));
        at += 1;
    }
    if (flags & eImageTilt) {
        at[0].m_double = image.m_rotation_lat;
        at[1].m_double = image.m_rotation_lon;
        at[2].m_double = image.m_rotation_rev;
        at += 3;
    }
    if (flags & eImageOpacity) (at++)->m_double = image.m_opacity;
    if (flags & eImageSourceAngle) (at++)->m_double = image.m_embedded_rotation;
    if (flags & eImagePath) {
        at->m_upair.lo = path_length;
        if (path_length) std::memcpy(reinterpret_cast<char*>(at) + 4, image.m_path.data(), path_length);
        at += RecordsForBytes(4 + UInt64{path_length});
    }
    if (flags & eImageRepeat) WritePair(*at++, image.m_num_tiles_x, image.m_num_tiles_y);
    if (flags & eImageAngle) (at++)->m_double = image.m_rotation;
}

void ContentBufferSink::SetMarker(Int32 marker) { AppendElement(eMarker, marker, 0); }

// Pages, clips, transforms and markers -------------------------------------------------

void ContentBufferSink::BeginPage(Int32 width, Int32 height) {
    WritePair(AppendElement(eBeginPage, 0, 1)[1], width, height);
}

void ContentBufferSink::EndPage() { AppendElement(eEndPage, 0, 0); }
void ContentBufferSink::BeginDocument() { AppendElement(eBeginDocument, 0, 0); }
void ContentBufferSink::EndDocument() { AppendElement(eEndDocument, 0, 0); }

void ContentBufferSink::Link(const LinkDescription& link) {
    const UInt32 length = link.m_target.size();
    if (length > 0x7FFFFFF0u) ThrowCapacity();
    const SinkSource source(m_records, link.m_target.data(), length);
    const UInt32 records = NumStreamElementsRequired(length);
    const UInt32 start = m_records.size();
    uStreamContent* e = AppendElement(eLink, static_cast<Int32>(records), records - 1);
    WritePair(e[1], link.m_x, link.m_y);
    WritePair(e[2], link.m_width, link.m_height);
    if (length) {
        e[3].m_upair.lo = length;
        std::memcpy(reinterpret_cast<char*>(e + 3) + 4, source.Data(), length);
    }
    if (m_records.size() - start != records) KZR_LAYOUT_ASSERT_FAIL("out_stream.size() == NumStreamElementsRequired()");
}

void ContentBufferSink::SetClip(ElementSpan path) {
    const UInt32 count = path.m_data ? path.m_count : 0;
    const SinkSource source(m_records, path.m_data, UInt64{count} * sizeof(uStreamContent));
    uStreamContent* e = AppendElement(eSetClip, CountAsInt(count), count);
    if (count) std::memcpy(e + 1, source.Data(), std::size_t{count} * sizeof(uStreamContent));
}

void ContentBufferSink::PushClip(const StringRef& name, ElementSpan path) {
    const UInt32 length = name.size();
    const UInt32 count = path.m_data ? path.m_count : 0;
    const UInt64 name_records = RecordsForBytes(length);
    const SinkSource name_source(m_records, name.data(), length);
    const SinkSource path_source(m_records, path.m_data, UInt64{count} * sizeof(uStreamContent));
    uStreamContent* e = AppendElement(ePushClip, CountAsInt(name_records + count), 1 + name_records + count);
    WritePair(e[1], static_cast<Int32>(length), static_cast<Int32>(count));
    if (length) std::memcpy(e + 2, name_source.Data(), length);
    if (count) std::memcpy(e + 2 + name_records, path_source.Data(), std::size_t{count} * sizeof(uStreamContent));
}

void ContentBufferSink::PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) {
    const UInt32 length = name.size();
    const UInt64 name_records = RecordsForBytes(length);
    const SinkSource source(m_records, name.data(), length);
    uStreamContent* e = AppendElement(ePushRegionClip, CountAsInt(name_records + 2), 1 + name_records + 2);
    WritePair(e[1], static_cast<Int32>(length), 2);
    if (length) std::memcpy(e + 2, source.Data(), length);
    WritePair(e[2 + name_records], a, b);
    WritePair(e[3 + name_records], c, d);
}

void ContentBufferSink::PopClip(const StringRef& name) { AppendString(ePopClip, name); }

void ContentBufferSink::PushTransform(const StringRef& name, const Common::Matrix2D& matrix) {
    const UInt32 length = name.size();
    const UInt64 name_records = RecordsForBytes(length);
    const SinkSource source(m_records, name.data(), length);
    uStreamContent* e = AppendElement(ePushTransform, CountAsInt(name_records), 6 + name_records);
    e[1].m_double = matrix.a;
    e[2].m_double = matrix.b;
    e[3].m_double = matrix.c;
    e[4].m_double = matrix.d;
    e[5].m_double = matrix.h;
    e[6].m_double = matrix.v;
    if (length) std::memcpy(e + 7, source.Data(), length);
}

void ContentBufferSink::PopTransform(const StringRef& name) { AppendString(ePopTransform, name); }

void ContentBufferSink::NamedSpan(const StringRef& name, const StringRef& text) {
    const UInt32 name_length = name.size();
    const UInt32 text_length = text.size();
    const UInt64 name_records = RecordsForBytes(name_length);
    const UInt64 text_records = RecordsForBytes(text_length);
    const SinkSource name_source(m_records, name.data(), name_length);
    const SinkSource text_source(m_records, text.data(), text_length);
    uStreamContent* e =
        AppendElement(eNamedSpan, CountAsInt(8 * (name_records + text_records)), 1 + name_records + text_records);
    WritePair(e[1], static_cast<Int32>(name_length), static_cast<Int32>(text_length));
    if (name_length) std::memcpy(e + 2, name_source.Data(), name_length);
    if (text_length) std::memcpy(e + 2 + name_records, text_source.Data(), text_length);
}

void ContentBufferSink::AddElements(ElementSpan els) {
    if (els.m_count == 0 || !els.m_data) return;
    m_records.AppendRange(els.m_data, els.m_data + els.m_count);
}

void ContentBufferSink::Comment(const StringRef& text) { AppendString(eComment, text); }

void ContentBufferSink::MarkPosition(Int32 kind, const Int32 rect[4]) {
    uStreamContent* e = AppendElement(ePosition, kind, 2);
    if (rect) {
        WritePair(e[1], rect[0], rect[1]);
        WritePair(e[2], rect[2], rect[3]);
    }
}

void ContentBufferSink::OnInternalData(const InternalStreamData& data) {
    uStreamContent* e = AppendElement(eInternalData, data.m_data_type, 2);
    e[1] = data.m_first;
    e[2] = data.m_second;
}

void ContentBufferSink::AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) {
    const UInt32 count = els.m_data ? els.m_count : 0;
    const SinkSource source(m_records, els.m_data, UInt64{count} * sizeof(uStreamContent));
    uStreamContent* e = AppendElement(eAttachedElements, CountAsInt(count), 1 + UInt64{count});
    e[1].m_pointer = inserter;
    if (count) std::memcpy(e + 2, source.Data(), std::size_t{count} * sizeof(uStreamContent));
}

void ContentBufferSink::AddReference(iContentNode* object, Int32 value) {
    AppendElement(eReference, value, 1)[1].m_pointer = object;
}

void ContentBufferSink::PushOffset(bool relative, double depth) {
    AppendElement(ePushOffset, relative ? 1 : 0, 1)[1].m_double = depth;
}

void ContentBufferSink::PopOffset(bool relative, double depth) {
    AppendElement(ePopOffset, relative ? 1 : 0, 1)[1].m_double = depth;
}

void ContentBufferSink::Flush() {}

// The sink's own --------------------------------------------------------------------

uStreamContent* ContentBufferSink::RecordAt(UInt32 index) noexcept { return m_records.data() + index; }

const uStreamContent* ContentBufferSink::RecordAt(UInt32 index) const noexcept { return m_records.data() + index; }

UInt32 ContentBufferSink::GetElementCount() const noexcept { return m_records.size(); }

ElementVector& ContentBufferSink::SavedStream(bool) { return m_records; }

ElementSpan ContentBufferSink::SavedStream(bool) const {
    return m_records.empty() ? ElementSpan{} : ElementSpan{m_records.data(), m_records.size()};
}

bool ContentBufferSink::AllowsNestedBuffers() const noexcept { return false; }

bool ContentBufferSink::IsValueTypesOnly() const noexcept { return false; }

void ContentBufferSink::swap(ContentBufferSink& other) {
    KZR_LAYOUT_ASSERT(IsValueTypesOnly() == other.IsValueTypesOnly());
    const bool allow = AllowsNestedBuffers() && other.AllowsNestedBuffers();
    ElementVector& theirs = other.SavedStream(allow);
    ElementVector& ours = SavedStream(allow);
    ours.Swap(theirs);
}

void ContentBufferSink::Resize(UInt32 count) { m_records.Resize(count); }

// Nestable ------------------------------------------------------------------------------

NestableContentBufferSink::NestableContentBufferSink(NestableContentBufferSink&& other) noexcept
    : ContentBufferSink(NoReserve{}), m_in_use(other.m_in_use) {
    m_records.Swap(other.m_records);
    m_nested_buffers.Swap(other.m_nested_buffers);
    other.m_in_use = false;
}

NestableContentBufferSink::~NestableContentBufferSink() = default;

ElementVector& NestableContentBufferSink::SavedStream(bool allow_nested_buffers) {
    KZR_LAYOUT_ASSERT(allow_nested_buffers);
    return m_records;
}

ElementSpan NestableContentBufferSink::SavedStream(bool allow_nested_buffers) const {
    KZR_LAYOUT_ASSERT(allow_nested_buffers);
    return ContentBufferSink::SavedStream(allow_nested_buffers);
}

bool NestableContentBufferSink::AllowsNestedBuffers() const noexcept { return true; }

}  // namespace kzr::Layout
