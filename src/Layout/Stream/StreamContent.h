#pragma once
// The record form of recorded layout content. An element stream is a flat
// array of 8-byte records; each element starts with a header {element type,
// int32 m_int} and its payload follows, the record count given by the type
// and m_int (ElementSize). Streams live in memory only: pointers are stored
// as they are and stay owned by whoever recorded them.
//
// Lengths are int32 layout units (1/40 pt), relative to the current point,
// y growing downward; colours are 0xAARRGGBB; strings are byte strings
// without a terminator, zero-padded to a whole record.
//
// Recorded streams are trusted no further than their record counts: every
// decoder here checks the lengths stored inside an element against the
// element's own record count, and refuses (LayoutAssertException) an
// element whose inner lengths reach past it. Callers make sure that the
// element's ElementSize records are present before decoding it.
#include "Common/AppendingByteStream.h"
#include "Common/FlexVector.h"
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/StringStream.h"
#include "Common/Types.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr {
class FontRequest;
namespace FT {
class FreeTypeFace;
}
// The face of the layout's font library that font elements carry.
using FT::FreeTypeFace;
}  // namespace kzr

namespace kzr::Layout {

class iFloatingContentInserter;
class iContentNode;

enum ElementType : UInt32 {
    eInvalidElement = 0,
    eMoveRelative = 1,
    eLineRelative = 2,
    eCurveRelative = 3,
    eQuadRelative = 4,
    eArcRelative = 5,
    eClosePath = 6,
    eRect = 7,
    eDrawingState = 8,
    eFillGradient = 9,
    eStrokeGradient = 10,
    eDash = 11,
    eTextState = 12,
    eFont = 13,
    eGlyphs = 14,
    eBeginPage = 15,
    eEndPage = 16,
    eBoundingBox = 17,
    eLink = 18,
    eBeginDocument = 19,
    eEndDocument = 20,
    eSignal = 21,
    eComment = 22,
    eMarker = 23,
    eImage = 24,
    ePosition = 25,
    eAttachedElements = 26,
    eInternalData = 27,
    eBeginTag = 28,
    eEndTag = 29,
    eNamedSpan = 30,
    eSetClip = 31,
    ePushClip = 32,
    ePopClip = 33,
    ePushTransform = 34,
    ePopTransform = 35,
    ePushOffset = 36,
    ePopOffset = 37,
    ePushRegionClip = 38,
    eNestedBuffer = 39,
    eReference = 40,
    eNumElementTypes = 41,
};

// The sub-kinds of eDrawingState (6 is never written).
enum DrawingStateKind : Int32 {
    eStateLineWidth = 1,
    eStateStrokeColor = 2,
    eStateFillColor = 3,
    eStateLineStartCap = 4,
    eStateLineEndCap = 5,
    eStateLineJoin = 7,
    eStateMiterLimit = 8,
    eStateFillRule = 9,
    eStateBlendMode = 10,
};

// Caps: 0 not set, 1 round, 2 butt, 3 square. Joins: 0 not set, 1 round,
// 2 miter, 3 bevel. Fill rules: 1 non-zero, 2 even-odd.
enum LineCap : Int32 { eCapNotSet = 0, eCapRound = 1, eCapButt = 2, eCapSquare = 3 };
enum LineJoin : Int32 { eJoinNotSet = 0, eJoinRound = 1, eJoinMiter = 2, eJoinBevel = 3 };
enum FillRule : Int32 { eFillNonZero = 1, eFillEvenOdd = 2 };

union uStreamContent {
    struct {
        UInt32 m_element_type;
        Int32 m_int;
    } m_op_and_int;
    struct {
        Int32 lo;
        Int32 hi;
    } m_pair;
    struct {
        UInt32 lo;
        Int32 hi;
    } m_uint_int;
    struct {
        UInt32 lo;
        UInt32 hi;
    } m_upair;
    double m_double;
    const void* m_pointer;
    char m_text[8];
};
static_assert(sizeof(uStreamContent) == 8, "records are 8 bytes");

using ElementVector = FlexVector<uStreamContent, 0u>;

struct ElementSpan {
    const uStreamContent* m_data = nullptr;
    UInt32 m_count = 0;

    bool empty() const noexcept { return m_count == 0; }
    UInt32 size() const noexcept { return m_count; }
    const uStreamContent* begin() const noexcept { return m_data; }
    const uStreamContent* end() const noexcept { return m_data + m_count; }
};

// Arc flags: 1 large arc with sweep, 2 large without, 3 small with, 4 small
// without; readers take any other value as 1.
enum ArcFlags : Int32 { eArcLargeSweep = 1, eArcLargeNoSweep = 2, eArcSmallSweep = 3, eArcSmallNoSweep = 4 };

// The end point is relative to the pen; the rotation of the ellipse's x
// axis is in radians, in the y-down frame.
struct ArcSegment {
    Int32 m_rx = 0;
    Int32 m_ry = 0;
    Int32 m_dx = 0;
    Int32 m_dy = 0;
    double m_rotation = 0.0;
    Int32 m_flags = 1;
};

// Every point is relative to where the segment starts (not to the previous
// control point); the segment moves the pen by the end point.
struct CurveSegment {
    Int32 m_x1 = 0;
    Int32 m_y1 = 0;
    Int32 m_x2 = 0;
    Int32 m_y2 = 0;
    Int32 m_x3 = 0;
    Int32 m_y3 = 0;
};

struct QuadSegment {
    Int32 m_x1 = 0;
    Int32 m_y1 = 0;
    Int32 m_x2 = 0;
    Int32 m_y2 = 0;
};

// The gradient of the gradient operations is the one borders keep.
using Gradient = GradientFill;

struct TextState {
    enum : UInt32 {
        kBold = 0x1,
        kItalic = 0x2,
        kDirectionDown = 0x4000,
        kDirectionUp = 0x8000,
        kDirectionLeft = 0x10000,
    };
    // The writing direction of the flags: 1 up, 3 down, 0 left, 2 right.
    Int32 Direction() const noexcept {
        if (m_flags & kDirectionUp) return 1;
        if (m_flags & kDirectionDown) return 3;
        if (m_flags & kDirectionLeft) return 0;
        return 2;
    }

    Int32 m_unused = 0;  // recorded, read by no handler
    UInt32 m_flags = 0;
    Int32 m_font_size = 0;
    Int32 m_char_spacing = 0;
    double m_horizontal_stretch = 0.0;
    UInt32 m_fill_color = 0;
    UInt32 m_outline_color = 0;
    Int32 m_outline_width = 0;
    StringRef m_font_name;
};

// One glyph of a run: position relative to the pen, glyph index (-1 none),
// advance, the code point, and the bytes of text its cluster covers (0 for
// the later glyphs of a cluster).
struct PositionedGlyph {
    Int32 m_x = 0;
    Int32 m_y = 0;
    Int32 m_glyph = -1;
    Int32 m_advance = 0;
    Int32 m_character = 0;
    Int32 m_byte_count = 0;
};
static_assert(sizeof(PositionedGlyph) == 24, "a glyph is three records");

// A run of glyphs as AddGlyphs takes it (the name GlyphSpan is the text
// pieces' record in Model/TextSignals.h).
struct PositionedGlyphSpan {
    const PositionedGlyph* m_data = nullptr;
    UInt32 m_count = 0;
};

struct LinkDescription {
    LinkDescription() = default;
    // Decodes an eLink element; refuses a target that reaches past it.
    explicit LinkDescription(const uStreamContent* element);

    Int32 m_x = 0;
    Int32 m_y = 0;
    Int32 m_width = 0;
    Int32 m_height = 0;
    StringRef m_target;  // empty: no target
};

struct InternalStreamData {
    static constexpr Int32 kNumTypes = 3;
    // Where placed content of another result box goes; the high half of
    // the second value is that box's index.
    static constexpr Int32 kReplacementMarker = 2;

    uStreamContent m_first{};
    uStreamContent m_second{};
    Int32 m_data_type = 0;
};

// Image element flags (records in the order of the flag list below).
enum ImageFlags : UInt32 {
    eImageCrop = 0x01,            // 2 records: four float32 fractions
    eImageProvider = 0x02,        // 1 record: the data provider of the path
    eImageMirrorVertical = 0x04,  // no record
    eImageMirrorHorizontal = 0x08,
    eImageOpacity = 0x10,      // 1 record: double
    eImageSourceAngle = 0x20,  // 1 record: double, degrees
    eImagePath = 0x40,         // uint32 length, then the bytes
    eImageInline = 0x80,       // the data, ceil(length / 8) records
    eImageTilt = 0x100,        // 3 records: doubles
    eImageRepeat = 0x200,      // 1 record: tile counts across and down
    eImageAngle = 0x400,       // 1 record: double, degrees
};

// The record count of the element that starts at this header, by its type
// and m_int; reads only the header. 0 for the invalid type, a type above
// the table, and a count that m_int makes zero or negative, so that walkers
// refuse them.
UInt32 ElementSize(const uStreamContent& header) noexcept;
inline UInt32 ElementSize(const uStreamContent* header) noexcept { return ElementSize(*header); }

// Records a byte string of n bytes takes, zero for n = 0.
constexpr UInt64 RecordsForBytes(UInt64 n) noexcept { return (n + 7) / 8; }
// The record count of an eLink element with a target of that many bytes.
UInt32 NumStreamElementsRequired(UInt32 target_length) noexcept;

// The string of the string elements (eSignal, eComment, eBeginTag, eEndTag,
// ePopClip, ePopTransform): m_int bytes from the first payload record; a
// negative length is refused.
StringRef ElementString(const uStreamContent* element);

// Refuses a kind outside 0 .. kNumTypes - 1.
InternalStreamData MakeInternalData(Int32 data_type, const uStreamContent& first, const uStreamContent& second);

// The decoders of the elements whose arguments are more than the records.
// Each checks the lengths inside the element against its record count.
TextState DecodeTextState(const uStreamContent* element);
// The stops sorted by offset (stable), the first at 0 and the last at 1.
void DecodeGradient(const uStreamContent* element, Gradient& gradient);
// Fills image from a cleared state; an absent opacity reads 1, absent
// tile counts 1 and 1.
void DecodeImageDescription(const uStreamContent* element, ImageDescription& image);
// The glyphs of an eGlyphs element, by reference (m_int 3) or inline.
PositionedGlyphSpan DecodeGlyphs(const uStreamContent* element);
// Fills a defaulted request from the bytes of an eFont element; the
// metrics are the three int32 of the element, face its face pointer.
void DecodeFont(const uStreamContent* element, FontRequest& request, Int32 metrics[3], FreeTypeFace*& face);

struct NamedSpanArgs {
    StringRef m_name;
    StringRef m_text;
};
NamedSpanArgs DecodeNamedSpan(const uStreamContent* element);

struct PushClipArgs {
    StringRef m_name;
    ElementSpan m_path;
};
PushClipArgs DecodePushClip(const uStreamContent* element);

struct PushRegionClipArgs {
    StringRef m_name;
    Int32 m_kinds[4] = {0, 0, 0, 0};
};
PushRegionClipArgs DecodePushRegionClip(const uStreamContent* element);

// The name with its trailing zero bytes trimmed, and the matrix.
struct PushTransformArgs {
    StringRef m_name;
    Common::Matrix2D m_matrix;
};
PushTransformArgs DecodePushTransform(const uStreamContent* element);

// Splits a span at its first replacement marker (eInternalData of kind 2):
// before it, and the rest from the marker's last record (its second value)
// on. Without a marker: before empty, rest the whole span. A marker at
// index 0 also gives an empty before; callers tell the two apart by where
// rest starts. A zero-sized element or one running past the span is
// refused.
struct ReplacementSplit {
    ElementSpan m_before;
    ElementSpan m_rest;
};
ReplacementSplit FindNextReplacement(ElementSpan els);

}  // namespace kzr::Layout

namespace kzr {

// Writes a byte payload straight behind an element being recorded: the
// vector is kept exactly ceil((8 x start + written) / 8) records long, new
// records zero-filled. Growth failures follow the vector's (the vector
// keeps what it had).
template <>
class AppendingByteStream<FlexVector<Layout::uStreamContent, 0u>> final : public iStringStream {
public:
    using Vector = FlexVector<Layout::uStreamContent, 0u>;

    // The payload starts at the vector's current end.
    explicit AppendingByteStream(Vector& records) : m_records(records), m_start(records.size()) {}
    AppendingByteStream(const AppendingByteStream&) = delete;
    AppendingByteStream& operator=(const AppendingByteStream&) = delete;
    ~AppendingByteStream() = default;

    // n new zero bytes behind what was written; n = 0 gives null and
    // changes nothing.
    char* Grow(UInt32 n) override;
    char* Extend(UInt32 n) override { return Grow(n); }
    // Takes back the last n bytes (all when n is larger).
    void Shrink(UInt32 n) override;
    StringRef GetStringRef() const override;
    void Clear() override;

    UInt32 Written() const noexcept { return m_written; }
    UInt32 StartIndex() const noexcept { return m_start; }

private:
    Vector& m_records;
    UInt32 m_start;
    UInt32 m_written = 0;
};

}  // namespace kzr
