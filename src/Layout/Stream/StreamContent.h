#pragma once
// The record form of recorded layout content: 8-byte records, the first of
// each element a header with the element type and one int32. Border drawing
// builds its clip paths in this form.
#include "Common/Types.h"

namespace kzr::Layout {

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
    eNumElementTypes = 41,
};

union uStreamContent {
    struct {
        UInt32 m_element_type;
        Int32 m_int;
    } m_op_and_int;
    struct {
        Int32 lo;
        Int32 hi;
    } m_pair;
    double m_double;
    const void* m_pointer;
    char m_text[8];
};
static_assert(sizeof(uStreamContent) == 8, "records are 8 bytes");

struct ElementSpan {
    const uStreamContent* m_data = nullptr;
    UInt32 m_count = 0;
};

// Arc flags: 1 large arc with sweep, 2 large without, 3 small with, 4 small
// without; the end point is relative to the pen.
struct ArcSegment {
    Int32 m_rx = 0;
    Int32 m_ry = 0;
    Int32 m_dx = 0;
    Int32 m_dy = 0;
    double m_rotation = 0.0;
    Int32 m_flags = 1;
};

}  // namespace kzr::Layout
