/*
 * Maps a record code to the bytes a reader steps over to reach the next record, adding up the code
 * byte and its fixed fields. Codes are grouped by operand layout, not by meaning. A code whose
 * length depends on its contents gives -1, so the result must be tested before it is added to a
 * position.
 */
#include "PDF/DispCache/DispListRecord.h"

namespace kzr::PDF {

std::ptrdiff_t DispRecordFixedSize(UInt8 code) noexcept {
    using R = DispRecord;
    constexpr std::ptrdiff_t f = kDispFloatSize;
    constexpr std::ptrdiff_t r = kDispRefSize;
    constexpr std::ptrdiff_t m = kDispMatrixSize;
    // Without this test 191 would reach the default and move one byte, and the byte after it would
    // be taken for a code.
    if (code >= kDispRecordCodeCount) {
        return code == kDispRecordSkipTwo ? 2 : 1;
    }
    switch (static_cast<R>(code)) {
    case R::kBeginMarkedContentProps:
    case R::kMarkedPointProps:
        return 1 + 3 * r;
    case R::kBeginMarkedContent:
    case R::kMarkedPoint:
    case R::kFormXObject:
    case R::kShading:
    case R::kShowText:
    case R::kShowTextArray:
    case R::kNextLineShow:
    case R::kFillColorSpace:
    case R::kStrokeColorSpace:
    case R::kExtGState:
    case R::kImageXObject:
        return 1 + r;
    case R::kNextLineShowSpacing:
        // One ref and two floats: 1 + 8 + 2 * 4 = 17 bytes.
        return 1 + r + 2 * f;
    case R::kTextMove:
    case R::kTextMoveLeading:
    case R::kGlyphWidth:
    case R::kLineTo:
    case R::kMoveTo:
        return 1 + 2 * f;
    case R::kCurveTo:
    case R::kGlyphWidthBBox:
        return 1 + 6 * f;
    case R::kConcatMatrix:
    case R::kTextMatrix:
        return 1 + m;
    case R::kFillGray:
    case R::kStrokeGray:
    case R::kFlatness:
    case R::kLineJoin:
    case R::kLineCap:
    case R::kMiterLimit:
    case R::kRenderingIntent:
    case R::kFillColor1:
    case R::kStrokeColor1:
    case R::kCharSpacing:
    case R::kLeading:
    case R::kTextRenderMode:
    case R::kTextRise:
    case R::kWordSpacing:
    case R::kHorizontalScale:
    case R::kLineWidth:
        return 1 + f;
    case R::kFillCMYK:
    case R::kStrokeCMYK:
    case R::kRect:
    case R::kFillColor4:
    case R::kStrokeColor4:
    case R::kCurveToV:
    case R::kCurveToY:
        return 1 + 4 * f;
    case R::kFillRGB:
    case R::kStrokeRGB:
    case R::kFillColor3:
    case R::kStrokeColor3:
        return 1 + 3 * f;
    case R::kFont:
        return 1 + r + f;
    case R::kDash:
    case R::kFillPattern:
    case R::kStrokePattern:
    case R::kFillColorN:
    case R::kStrokeColorN:
    case R::kInlineImage:
        // A dash with three lengths, for example, takes 1 + 4 + 3 * 4 + 4 = 21 bytes.
        return -1;
    // Codes without operands, such as q or BT. A new code with operands needs its own case, or its
    // operands would be read as codes.
    default:
        return 1;
    }
}

}  // namespace kzr::PDF
