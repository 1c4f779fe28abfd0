/*
 * Measures and decodes the packed records of the content stream, where an element is a header
 * record with a type and m_int, followed by payload records of 8 bytes. ElementSize gives an
 * element's full length from its header, and FindNextReplacement uses it to step from one element
 * to the next. The decoders assert that inline parts fit the element, then fill structs whose
 * strings, glyphs and paths are mostly views into the records, so the records must outlive the
 * results. RecordAppender is the writing side for bytes: it grows a record array and keeps unused
 * bytes of the last record zero.
 */
#include "Layout/Stream/StreamContent.h"

#include <algorithm>
#include <cstring>

#include "FontSupport/FontRequest.h"
#include "Layout/Model/LayoutAssert.h"

namespace kzr::Layout {

namespace {

enum SizeRule : UInt32 { kFixed = 0, kRecords = 1, kBytes = 2, kInt32s = 3 };

// The top byte holds the rule, the low 24 bits the base count, which includes the header where it
// is not 0. With kRecords and base 0, m_int itself counts the whole element, header included.
constexpr UInt32 Entry(SizeRule rule, UInt32 base) { return (UInt32{rule} << 24) | base; }

// Indexed by element type, so the rows must stay in the order of the enum; an entry left out at
// the end would be 0 and give size 0.
constexpr UInt32 kSizeTable[eNumElementTypes] = {
    Entry(kFixed, 0),    // eInvalidElement
    Entry(kFixed, 2),    // eMoveRelative
    Entry(kFixed, 2),    // eLineRelative
    Entry(kFixed, 4),    // eCurveRelative
    Entry(kFixed, 3),    // eQuadRelative
    Entry(kFixed, 4),    // eArcRelative
    Entry(kFixed, 1),    // eClosePath
    Entry(kFixed, 3),    // eRect
    Entry(kFixed, 2),    // eDrawingState
    Entry(kRecords, 1),  // eFillGradient
    Entry(kRecords, 1),  // eStrokeGradient
    Entry(kInt32s, 1),   // eDash
    Entry(kRecords, 0),  // eTextState
    Entry(kBytes, 4),    // eFont
    Entry(kRecords, 0),  // eGlyphs
    Entry(kFixed, 2),    // eBeginPage
    Entry(kFixed, 1),    // eEndPage
    Entry(kFixed, 3),    // eBoundingBox
    Entry(kRecords, 0),  // eLink
    Entry(kFixed, 1),    // eBeginDocument
    Entry(kFixed, 1),    // eEndDocument
    Entry(kBytes, 1),    // eSignal
    Entry(kBytes, 1),    // eComment
    Entry(kFixed, 1),    // eMarker
    Entry(kRecords, 0),  // eImage
    Entry(kFixed, 3),    // ePosition
    Entry(kRecords, 2),  // eAttachedElements
    Entry(kFixed, 3),    // eInternalData
    Entry(kBytes, 1),    // eBeginTag
    Entry(kBytes, 1),    // eEndTag
    Entry(kBytes, 2),    // eNamedSpan
    Entry(kRecords, 1),  // eSetClip
    Entry(kRecords, 2),  // ePushClip
    Entry(kBytes, 1),    // ePopClip
    Entry(kRecords, 7),  // ePushTransform
    Entry(kBytes, 1),    // ePopTransform
    Entry(kFixed, 2),    // ePushOffset
    Entry(kFixed, 2),    // ePopOffset
    Entry(kRecords, 2),  // ePushRegionClip
    Entry(kFixed, 1),    // eNestedBuffer
    Entry(kFixed, 2),    // eReference
};

const char* RecordBytes(const uStreamContent* record) noexcept { return record->m_text; }

// The element's records, trusted present by the caller.
UInt32 CountOf(const uStreamContent* element) { return ElementSize(*element); }

}  // namespace

UInt32 ElementSize(const uStreamContent& header) noexcept {
    const UInt32 type = header.m_op_and_int.m_element_type;
    if (type >= eNumElementTypes) return 0;
    const UInt32 entry = kSizeTable[type];
    const Int64 base = entry & 0xFFFFFF;
    const Int64 m = header.m_op_and_int.m_int;
    // The sums run in 64 bits, so a huge m_int cannot overflow. eFont with m_int 10 gives 4 + 17 /
    // 8 = 6 records; eDash with m_int 3 gives 1 + 4 / 2 = 3.
    Int64 count = base;
    switch (entry >> 24) {
        case kRecords: count = base + m; break;
        case kBytes: count = base + (m + 7) / 8; break;
        case kInt32s: count = base + (m + 1) / 2; break;
        default: break;
    }
    // A negative m_int can bring a count to zero or below: no element.
    return count > 0 ? static_cast<UInt32>(count) : 0;
}

UInt32 NumStreamElementsRequired(UInt32 target_length) noexcept {
    if (target_length == 0) return 3;
    // Three records hold the header, the position and the size; a 4-byte length and the text
    // follow without a gap. A target of 5 bytes needs 9, so 2 more records, 5 in all.
    return static_cast<UInt32>(3 + RecordsForBytes(UInt64{4} + target_length));
}

StringRef ElementString(const uStreamContent* element) {
    const Int32 length = element->m_op_and_int.m_int;
    KZR_LAYOUT_ASSERT(length >= 0);
    return StringRef(RecordBytes(element + 1), static_cast<UInt32>(length));
}

LinkDescription::LinkDescription(const uStreamContent* el) {
    KZR_LAYOUT_ASSERT(el->m_op_and_int.m_element_type == eLink);
    KZR_LAYOUT_ASSERT(el->m_op_and_int.m_int >= 3);
    m_x = el[1].m_pair.lo;
    m_y = el[1].m_pair.hi;
    m_width = el[2].m_pair.lo;
    m_height = el[2].m_pair.hi;
    const UInt32 records = static_cast<UInt32>(el->m_op_and_int.m_int);
    // Three records are a link without a target; m_target stays as constructed.
    if (records == 3) return;
    const UInt64 target_length = el[3].m_upair.lo;
    // The target starts at byte 4 of the third payload record.
    const UInt64 room = UInt64{records - 3} * 8 - 4;
    // With 5 records the room is 2 * 8 - 4 = 12 bytes. The length is read from the stream, so it
    // is compared before the view is made.
    KZR_LAYOUT_ASSERT(target_length <= room);
    m_target = StringRef(RecordBytes(el + 3) + 4, static_cast<UInt32>(target_length));
}

InternalStreamData MakeInternalData(Int32 data_type, const uStreamContent& first, const uStreamContent& second) {
    KZR_LAYOUT_ASSERT(data_type < InternalStreamData::kNumTypes && data_type >= 0);
    InternalStreamData data;
    data.m_first = first;
    data.m_second = second;
    data.m_data_type = data_type;
    return data;
}

TextState DecodeTextState(const uStreamContent* el) {
    const Int32 records = el->m_op_and_int.m_int;
    KZR_LAYOUT_ASSERT(records >= 6);
    TextState state;
    state.m_unused = el[1].m_pair.lo;
    state.m_flags = el[1].m_upair.hi;
    state.m_font_size = el[2].m_pair.lo;
    state.m_char_spacing = el[2].m_pair.hi;
    state.m_horizontal_stretch = el[3].m_double;
    state.m_fill_color = el[4].m_upair.lo;
    state.m_outline_color = el[4].m_upair.hi;
    state.m_outline_width = el[5].m_pair.lo;
    const UInt64 name_length = el[5].m_upair.hi;
    // The name fills whole records from el[6]: 9 bytes take 2 records, so m_int must be at least
    // 8.
    KZR_LAYOUT_ASSERT(RecordsForBytes(name_length) <= UInt64(records - 6));
    if (name_length > 0) state.m_font_name = StringRef(RecordBytes(el + 6), static_cast<UInt32>(name_length));
    return state;
}

void DecodeGradient(const uStreamContent* el, Gradient& gradient) {
    const Int32 payload = el->m_op_and_int.m_int;
    KZR_LAYOUT_ASSERT(payload >= 4);
    const uStreamContent* r = el + 1;
    const Int64 inner = r[3].m_pair.hi;
    // Here m_int counts only the records after the header: 4 fixed ones and 2 per inner stop, so 2
    // inner stops need at least 8. The 64-bit product cannot wrap.
    KZR_LAYOUT_ASSERT(inner >= 0 && 4 + 2 * inner <= payload);
    gradient.ClearStops();
    gradient.m_start_x = r[0].m_pair.lo;
    gradient.m_start_y = r[0].m_pair.hi;
    gradient.m_direction_x = r[1].m_pair.lo;
    gradient.m_direction_y = r[1].m_pair.hi;
    gradient.m_kind = r[2].m_pair.lo;
    // The first and last stops have no stored offset: they are placed at 0 and 1, with the inner
    // stops added between them.
    gradient.AddStop(0.0, r[2].m_upair.hi);
    bool sorted = true;
    double last = 0.0;
    for (Int64 i = 0; i < inner; ++i) {
        const double offset = r[4 + 2 * i].m_double;
        // A NaN offset has no place in the order; it sorts as 0.
        const double at = offset == offset ? offset : 0.0;
        if (at < last) sorted = false;
        last = at;
        gradient.AddStop(at, r[5 + 2 * i].m_upair.lo);
    }
    // The closing stop at 1 follows, so a last inner offset of 1.2 breaks the order too.
    if (last > 1.0) sorted = false;
    gradient.AddStop(1.0, r[3].m_upair.lo);
    if (!sorted) {
        GradientStop* stops = gradient.Stops();
        // Stable, so stops at the same location keep the order they were added in. Replacing NaN
        // above is what makes this comparison a valid ordering.
        std::stable_sort(stops, stops + gradient.StopCount(),
                         [](const GradientStop& a, const GradientStop& b) { return a.m_location < b.m_location; });
    }
}

void DecodeImageDescription(const uStreamContent* el, ImageDescription& image) {
    const Int32 records = el->m_op_and_int.m_int;
    KZR_LAYOUT_ASSERT(records >= 4);
    const UInt64 count = static_cast<UInt64>(records);
    image = ImageDescription();
    image.m_data = static_cast<const unsigned char*>(el[1].m_pointer);
    image.m_data_size = el[2].m_upair.lo;
    const UInt32 flags = el[2].m_upair.hi;
    image.m_content_flags = flags;
    image.m_width = el[3].m_pair.lo;
    image.m_height = el[3].m_pair.hi;
    image.m_opacity = 1.0;
    image.m_num_tiles_x = 1;
    image.m_num_tiles_y = 1;

    UInt64 at = 4;
    // Each optional part must fit before the element ends.
    auto take = [&](UInt64 need) -> const uStreamContent* {
        // The position never exceeds count, so the subtraction cannot wrap. The parts carry no
        // tags of their own: the order of the flag tests below is the record layout and must not
        // change.
        KZR_LAYOUT_ASSERT(need <= count - at);
        const uStreamContent* part = el + at;
        at += need;
        return part;
    };
    if (flags & eImageCrop) {
        const uStreamContent* part = take(2);
        float crops[4];
        std::memcpy(crops, part, sizeof crops);
        image.m_left_crop = crops[0];
        image.m_top_crop = crops[1];
        image.m_right_crop = crops[2];
        image.m_bottom_crop = crops[3];
    }
    if (flags & eImageProvider) {
        image.m_package = reinterpret_cast<UInt64>(take(1)->m_pointer);
    }
    if (flags & eImageTilt) {
        const uStreamContent* part = take(3);
        image.m_rotation_lat = part[0].m_double;
        image.m_rotation_lon = part[1].m_double;
        image.m_rotation_rev = part[2].m_double;
    }
    if (flags & eImageOpacity) image.m_opacity = take(1)->m_double;
    if (flags & eImageSourceAngle) image.m_embedded_rotation = take(1)->m_double;
    if (flags & eImagePath) {
        // The length is read before take can check the record, so its presence is tested here. A
        // 12-byte path takes 4 + 12 = 16 bytes, 2 records.
        KZR_LAYOUT_ASSERT(at < count);
        const UInt64 length = el[at].m_upair.lo;
        const uStreamContent* part = take(RecordsForBytes(4 + length));
        image.m_path.assign(RecordBytes(part) + 4, static_cast<std::size_t>(length));
    }
    if (flags & eImageInline) {
        // Replaces the pointer read from el[1]: inline bytes lie in the element itself and are
        // m_data_size long.
        image.m_data = reinterpret_cast<const unsigned char*>(take(RecordsForBytes(image.m_data_size)));
    }
    if (flags & eImageRepeat) {
        const uStreamContent* part = take(1);
        image.m_num_tiles_x = part->m_pair.lo;
        image.m_num_tiles_y = part->m_pair.hi;
    }
    if (flags & eImageAngle) image.m_rotation = take(1)->m_double;
}

PositionedGlyphSpan DecodeGlyphs(const uStreamContent* el) {
    const Int32 records = el->m_op_and_int.m_int;
    KZR_LAYOUT_ASSERT(records >= 3);
    PositionedGlyphSpan span;
    span.m_count = el[2].m_upair.lo;
    // Exactly 3 records means the glyphs lie elsewhere, behind the pointer in el[1]; more means
    // they follow inline from el[3].
    if (records == 3) {
        span.m_data = static_cast<const PositionedGlyph*>(el[1].m_pointer);
        return span;
    }
    // Each glyph takes 3 records: 2 glyphs need an m_int of at least 9.
    KZR_LAYOUT_ASSERT(UInt64{span.m_count} * 3 <= UInt64(records - 3));
    span.m_data = reinterpret_cast<const PositionedGlyph*>(el + 3);
    return span;
}

void DecodeFont(const uStreamContent* el, FontRequest& request, Int32 metrics[3], FreeTypeFace*& face) {
    const Int32 length = el->m_op_and_int.m_int;
    KZR_LAYOUT_ASSERT(length >= 0);
    metrics[0] = el[1].m_pair.lo;
    metrics[1] = el[1].m_pair.hi;
    metrics[2] = el[2].m_pair.lo;
    face = static_cast<FreeTypeFace*>(const_cast<void*>(el[3].m_pointer));
    StringRef bytes(RecordBytes(el + 4), static_cast<UInt32>(length));
    // With no serialized bytes the caller's request is left unchanged.
    if (length > 0) {
        const bool request_read = request.Deserialize(bytes);
        KZR_LAYOUT_ASSERT(request_read);
    }
}

NamedSpanArgs DecodeNamedSpan(const uStreamContent* el) {
    const UInt64 records = CountOf(el);
    // ElementSize rounds a byte length from -14 to -1 to zero records, so the size alone would not
    // reveal a negative m_int.
    KZR_LAYOUT_ASSERT(el->m_op_and_int.m_int >= 0 && records >= 2);
    const UInt64 name_length = el[1].m_upair.lo;
    const UInt64 text_length = el[1].m_upair.hi;
    const UInt64 name_records = RecordsForBytes(name_length);
    // Name and text each start on a record of their own: 5 and 9 bytes take 1 + 2 records, so the
    // element needs at least 5.
    KZR_LAYOUT_ASSERT(name_records + RecordsForBytes(text_length) <= records - 2);
    NamedSpanArgs args;
    args.m_name = StringRef(RecordBytes(el + 2), static_cast<UInt32>(name_length));
    args.m_text = StringRef(RecordBytes(el + 2 + name_records), static_cast<UInt32>(text_length));
    return args;
}

PushClipArgs DecodePushClip(const uStreamContent* el) {
    const UInt64 records = CountOf(el);
    KZR_LAYOUT_ASSERT(el->m_op_and_int.m_int >= 0 && records >= 2);
    const UInt64 name_length = el[1].m_upair.lo;
    const UInt64 path_records = el[1].m_upair.hi;
    KZR_LAYOUT_ASSERT(RecordsForBytes(name_length) + path_records <= records - 2);
    PushClipArgs args;
    args.m_name = StringRef(RecordBytes(el + 2), static_cast<UInt32>(name_length));
    // The path is counted back from the end, the name forward from el[2]: with 7 records and a
    // 4-record path, the path starts at el[3].
    args.m_path.m_data = el + (records - path_records);
    args.m_path.m_count = static_cast<UInt32>(path_records);
    return args;
}

PushRegionClipArgs DecodePushRegionClip(const uStreamContent* el) {
    const UInt64 records = CountOf(el);
    KZR_LAYOUT_ASSERT(el->m_op_and_int.m_int >= 2 && records >= 4);
    const UInt64 name_length = el[1].m_upair.lo;
    KZR_LAYOUT_ASSERT(RecordsForBytes(name_length) + 2 <= records - 2);
    PushRegionClipArgs args;
    args.m_name = StringRef(RecordBytes(el + 2), static_cast<UInt32>(name_length));
    // The kinds sit in the last 2 records: an element of 5 records has them at el[3] and el[4],
    // leaving el[2] for the name.
    const uStreamContent* kinds = el + (records - 2);
    args.m_kinds[0] = kinds[0].m_pair.lo;
    args.m_kinds[1] = kinds[0].m_pair.hi;
    args.m_kinds[2] = kinds[1].m_pair.lo;
    args.m_kinds[3] = kinds[1].m_pair.hi;
    return args;
}

PushTransformArgs DecodePushTransform(const uStreamContent* el) {
    const Int32 name_records = el->m_op_and_int.m_int;
    KZR_LAYOUT_ASSERT(name_records >= 0);
    PushTransformArgs args;
    args.m_matrix = Common::Matrix2D(el[1].m_double, el[2].m_double, el[3].m_double, el[4].m_double,
                                     el[5].m_double, el[6].m_double);
    const char* name = RecordBytes(el + 7);
    // No name length is stored, so zero padding is trimmed: one record holding "page" and 4 zero
    // bytes gives length 4. An all-zero name comes out empty.
    UInt64 length = UInt64(name_records) * 8;
    while (length > 0 && name[length - 1] == 0) --length;
    args.m_name = StringRef(name, static_cast<UInt32>(length));
    return args;
}

ReplacementSplit FindNextReplacement(ElementSpan els) {
    ReplacementSplit result;
    // Without a marker the result keeps this: everything in m_rest, m_before as constructed.
    result.m_rest = els;
    const UInt32 size = els.m_count;
    UInt32 index = 0;
    while (index < size) {
        const uStreamContent& header = els.m_data[index];
        const UInt32 num_els = ElementSize(header);
        // A size of 0 would leave index where it is, and the loop would never end.
        KZR_LAYOUT_ASSERT(num_els > 0);
        // Nothing is read past the span: a marker cut off by its end included.
        if (num_els > size - index) KZR_LAYOUT_ASSERT_FAIL("index == els.size()");
        if (header.m_op_and_int.m_element_type == eInternalData &&
            header.m_op_and_int.m_int == InternalStreamData::kReplacementMarker) {
            const UInt32 rest_start = index + num_els - 1;
            result.m_before = ElementSpan{els.m_data, index};
            result.m_rest = ElementSpan{els.m_data + rest_start, size - rest_start};
            return result;
        }
        index += num_els;
    }
    return result;
}

}  // namespace kzr::Layout

namespace kzr {

using RecordAppender = AppendingByteStream<FlexVector<Layout::uStreamContent, 0u>>;

char* RecordAppender::Grow(UInt32 n) {
    if (n == 0) return nullptr;
    // Records before m_start count too: with m_start 2, 5 bytes written and n 6, the total is 27
    // bytes, so 4 records, and the new bytes begin at byte 21.
    const UInt64 bytes = UInt64{m_start} * 8 + m_written + n;
    const UInt64 records = Layout::RecordsForBytes(bytes);
    if (records > 0xFFFFFFFFull || UInt64{m_written} + n > 0xFFFFFFFFull) {
        Common::ReportText<Common::BadAllocException>(
            Common::ReportSite{"records <= 0xFFFFFFFF", __LINE__, __FILE__, "Grow"}, "Bad Allocation");
    }
    m_records.Resize(static_cast<UInt32>(records));
    char* at = reinterpret_cast<char*>(m_records.data() + m_start) + m_written;
    // Bytes given back by Shrink may still sit in the last record.
    std::memset(at, 0, n);
    m_written += n;
    return at;
}

void RecordAppender::Shrink(UInt32 n) {
    // Clamped, so records ahead of m_start are never cut.
    m_written -= n < m_written ? n : m_written;
    const UInt64 bytes = UInt64{m_start} * 8 + m_written;
    // With m_start 0, 11 bytes less 6 leaves 5: one record, whose bytes 5 to 7 are then zeroed.
    m_records.Resize(static_cast<UInt32>(Layout::RecordsForBytes(bytes)));
    // Unused bytes of a record stay zero.
    const UInt32 used = static_cast<UInt32>(bytes % 8);
    if (used != 0) {
        char* last = reinterpret_cast<char*>(m_records.data() + m_records.size() - 1);
        std::memset(last + used, 0, 8 - used);
    }
}

StringRef RecordAppender::GetStringRef() const {
    // With nothing written, m_start may be the end of the array, so no pointer is formed.
    if (m_written == 0) return StringRef();
    return StringRef(reinterpret_cast<const char*>(m_records.data() + m_start), m_written);
}

void RecordAppender::Clear() {
    m_records.Resize(m_start);
    m_written = 0;
}

}  // namespace kzr
