#pragma once
// The record codes of a display list. A list is a plain run of records in
// native byte order, each a code byte followed by its fields with no
// padding: floats (4 bytes) for every numeric operand, refs (8 bytes, the
// address of a live COS object, 0 for none), matrices (six doubles, 48
// bytes) and, in the inline-image record only, 4-byte ints. A list never
// leaves the process that built it, so it has no header or version.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::PDF {

enum class DispRecord : UInt8 {
    kCloseFillStroke = 0,         // b
    kCloseEOFillStroke = 1,       // b*
    kFillStroke = 2,              // B
    kEOFillStroke = 3,            // B*
    kBeginMarkedContentProps = 4, // BDC: ref tag, ref operand, ref resolved properties
    kBeginMarkedContent = 5,      // BMC: ref tag
    kBeginText = 6,               // BT
    kFormXObject = 7,             // Do of a form: ref stream (its content is a sub-list)
    kMarkedPointProps = 8,        // DP: as BDC
    kEndMarkedContent = 9,        // EMC
    kEndText = 10,                // ET
    kFill = 11,                   // f, F
    kEOFill = 12,                 // f*
    kMarkedPoint = 13,            // MP: ref tag
    kEndPath = 14,                // n
    kSave = 15,                   // q
    kRestore = 16,                // Q
    kCloseStroke = 17,            // s
    kStroke = 18,                 // S
    kShading = 19,                // sh: ref shading
    kTextMove = 20,               // Td: float tx, ty
    kTextMoveLeading = 21,        // TD: float tx, ty
    kShowText = 22,               // Tj: ref string
    kShowTextArray = 23,          // TJ: ref array
    kNextLine = 24,               // T*
    kNextLineShow = 25,           // ': ref string
    kNextLineShowSpacing = 26,    // ": ref string, float aw, ac
    kInlineImage = 27,            // ID: see kInlineImage* below
    kCurveTo = 28,                // c: float x1 y1 x2 y2 x3 y3
    kConcatMatrix = 29,           // cm: matrix
    kFillColorSpace = 30,         // cs: ref colour space (0: skipped)
    kStrokeColorSpace = 31,       // CS: as cs
    kDash = 32,                   // d: float n, n floats, float phase
    kGlyphWidth = 33,             // d0: float wx wy
    kGlyphWidthBBox = 34,         // d1: float wx wy llx lly urx ury
    kFillGray = 35,               // g: float
    kExtGState = 36,              // gs: ref dictionary (a soft-mask group form is a sub-list)
    kStrokeGray = 37,             // G: float
    kClosePath = 38,              // h
    kFlatness = 39,               // i: float
    kLineJoin = 40,               // j: float, truncated
    kLineCap = 41,                // J: float, truncated
    kFillCMYK = 42,               // k: float c m y k
    kStrokeCMYK = 43,             // K: float c m y k
    kLineTo = 44,                 // l: float x y
    kMoveTo = 45,                 // m: float x y
    kMiterLimit = 46,             // M: float
    kRect = 47,                   // re: float x y w h
    kFillRGB = 48,                // rg: float r g b
    kRenderingIntent = 49,        // ri: float intent code (see DispIntentCode)
    kStrokeRGB = 50,              // RG: float r g b
    kFillColor1 = 51,             // sc, 1 operand
    kFillColor3 = 52,             // sc, 3 operands
    kFillColor4 = 53,             // sc, 4 operands
    kFillPattern = 54,            // scn with a name: ref pattern, ref name, float n, n floats
    kFillColorN = 55,             // scn without a name: float n, n floats
    kStrokeColor1 = 56,           // SC, 1 operand
    kStrokeColor3 = 57,           // SC, 3 operands
    kStrokeColor4 = 58,           // SC, 4 operands
    kStrokeColorN = 59,           // SCN without a name: float n, n floats
    kStrokePattern = 60,          // SCN with a name: as kFillPattern
    kCharSpacing = 61,            // Tc: float
    kFont = 62,                   // Tf: ref font dictionary, float size (Type 3 procedures are sub-lists)
    kLeading = 63,                // TL: float
    kTextMatrix = 64,             // Tm: matrix
    kTextRenderMode = 65,         // Tr: float, truncated
    kTextRise = 66,               // Ts: float
    kWordSpacing = 67,            // Tw: float
    kHorizontalScale = 68,        // Tz: float
    kCurveToV = 69,               // v: float x2 y2 x3 y3
    kLineWidth = 70,              // w: float
    kClip = 71,                   // W
    kEOClip = 72,                 // W*
    kCurveToY = 73,               // y: float x1 y1 x3 y3
    kImageXObject = 74,           // Do of an image: ref stream
};

// One past the last code ever written; the reader skips any other code as a
// single byte, and 191 with the byte after it.
constexpr UInt8 kDispRecordCodeCount = 75;
constexpr UInt8 kDispRecordSkipTwo = 191;

// Field sizes.
constexpr std::size_t kDispFloatSize = 4;
constexpr std::size_t kDispIntSize = 4;
constexpr std::size_t kDispRefSize = 8;
constexpr std::size_t kDispMatrixSize = 48;

// Rendering intent codes of ri and of the inline-image record.
enum class DispIntentCode : UInt8 {
    kAbsoluteColorimetric = 0,
    kRelativeColorimetric = 1,
    kSaturation = 2,
    kPerceptual = 3,
    kOther = 4,
};

// Byte offsets in the inline-image record, counted from its code byte; the
// samples (already decoded through the image's filters) follow the header.
constexpr std::size_t kInlineImageWidth = 1;
constexpr std::size_t kInlineImageHeight = 5;
constexpr std::size_t kInlineImageBpc = 9;
constexpr std::size_t kInlineImageComponents = 13;
constexpr std::size_t kInlineImageDataLength = 17;
constexpr std::size_t kInlineImageResolvedColorSpace = 21;
constexpr std::size_t kInlineImageColorSpaceOperand = 29;
constexpr std::size_t kInlineImageDecode = 37;
constexpr std::size_t kInlineImageMaskFlag = 45;
constexpr std::size_t kInlineImageInterpolate = 46;
constexpr std::size_t kInlineImageIntent = 47;
constexpr std::size_t kInlineImageHeaderSize = 48;

// The whole size of a record with this code, code byte included, when it
// depends on the code alone; -1 for the records that carry a count or a
// length (d, the n-component colours and patterns, the inline image). An
// unknown code answers the bytes the reader skips for it.
std::ptrdiff_t DispRecordFixedSize(UInt8 code) noexcept;

}  // namespace kzr::PDF
