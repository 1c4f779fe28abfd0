/*
 * Reads and writes quadrilaterals in an annotation's /QuadPoints, with a missing entry and one of
 * another kind both counting as no array. Reading checks size and index before it fetches a
 * number. Writing takes two steps: QuadArrayFor makes the array long enough, then WriteQuad fills
 * in the corners and relies on that length, as it checks no range itself.
 */
#include "PDF/Annots/QuadPoints.h"

#include "Common/Exception.h"
#include "PDF/PDFLimits.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr UInt64 kNumbersPerQuad = 8;

SDF::Obj* QuadArray(SDF::Obj* annot) {
    SDF::Obj* array = annot->FindObj(SDF::Name(SDF::BuiltinName::kQuadPoints));
    return array && array->IsArray() ? array : nullptr;
}

}  // namespace

void SetArrayNumber(SDF::Obj& array, UInt32 i, double value) {
    SDF::Obj* item = array.GetAt(i);
    if (item && !item->IsIndirect() && item->IsNumber()) {
        item->SetNumber(value);
        return;
    }
    // Erasing and inserting at the same position keeps the later entries where they are.
    array.EraseAt(i);
    SDF::InsertNumber(array, i, value);
}

int QuadPointCount(SDF::Obj* annot) {
    SDF::Obj* array = QuadArray(annot);
    return array ? int(array->Size() / kNumbersPerQuad) : 1;
}

bool ReadStoredQuad(SDF::Obj* annot, int index, Quad& quad, const char* file, const char* function) {
    SDF::Obj* array = QuadArray(annot);
    if (!array) return false;
    const UInt64 size = array->Size();
    // Tested before the index, so a short array answers false for any index, even a negative one.
    if (size < kNumbersPerQuad) return false;
    // Widened before multiplying so that a large index cannot overflow: with 20 numbers, index 1
    // needs 16 and passes, index 2 needs 24 and fails.
    if (index < 0 || UInt64(index) * kNumbersPerQuad + kNumbersPerQuad > size) {
        Common::ReportText({"false", __LINE__, file, function}, "index out of bounds.");
    }
    const UInt32 first = UInt32(UInt64(index) * kNumbersPerQuad);
    double v[kNumbersPerQuad];
    for (UInt32 k = 0; k < kNumbersPerQuad; ++k) v[k] = array->GetAt(first + k)->GetNumber();
    quad.Set(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    return true;
}

SDF::Obj* QuadArrayFor(SDF::Obj* annot, int index, const char* file, const char* function) {
    // Must precede the cast below, which would turn -1 into a huge unsigned value.
    if (index < 0) Common::ReportText({"index >= 0", __LINE__, file, function}, "index out of bounds.");
    if (UInt64(index) >= kMaxQuadPoints) {
        Common::Report({"index < kMaxQuadPoints", __LINE__, file, function},
                       "quadrilateral index %d is beyond the limit of %llu quadrilaterals", index,
                       static_cast<unsigned long long>(kMaxQuadPoints));
    }
    SDF::Obj* array = QuadArray(annot);
    if (!array) array = SDF::PutArray(*annot, SDF::BuiltinName::kQuadPoints);
    // Index 2 needs 24 numbers, so an array of 10 gains 14 zeros and keeps its first 10.
    const UInt64 needed = UInt64(index) * kNumbersPerQuad + kNumbersPerQuad;
    while (array->Size() < needed) SDF::PushBackNumber(*array, 0.0);
    return array;
}

void WriteQuad(SDF::Obj& array, int index, const Quad& quad, const CornerOrder& order) {
    const UInt32 first = UInt32(UInt64(index) * kNumbersPerQuad);
    for (int k = 0; k < 4; ++k) {
        // For index 1 and k = 2, first is 8 and the point lands in entries 12 and 13.
        const Point& p = quad[order[k]];
        SetArrayNumber(array, first + 2 * k, p.x);
        SetArrayNumber(array, first + 2 * k + 1, p.y);
    }
}

Quad QuadOfRect(const Rect& r) { return Quad(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2); }

}  // namespace kzr::PDF::Annots
