#pragma once
// Small document-layer routines other modules call: a form's matrix read
// from its array, the marked-content identifier dictionaries of generated
// content, the metafile sniffing of embedded pictures, and the per-font
// scale kept with a replacement font.
#include <utility>

#include "Common/FlexVector.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The object with references followed (null stays null).
SDF::Obj* ResolvedObj(SDF::Obj* obj);
// The value of key in the dictionary dict (resolved), or null when dict is
// not a dictionary or lacks the key.
SDF::Obj* ResolvedEntry(SDF::Obj* dict, const char* key);
// Items 0 to 3 of array as a normalised rectangle; false (rect untouched)
// unless they are four finite numbers.
bool ReadFiniteRect(SDF::Obj* array, Rect& rect);

// A matrix and the array it was last read from (null: never read).
struct FormMatrix {
    Common::Matrix2D m_matrix;
    SDF::Obj* mp_array = nullptr;
};

// With an array, its items 0 to 5 become a, b, c, d, h, v and the array is
// remembered; with null nothing changes. An array of fewer than six items
// fails ("Matrix array needs six numbers.") and leaves the record as it was.
void MatrixFromArrayInto(FormMatrix& record, SDF::Obj* array);

// The "MCID"s handed out by one producer of tagged content.
using MCIDList = FlexVector<Int32, 2>;

// A new direct dictionary {"MCID": n} (the caller owns it); n joins ids.
SDF::Obj* CreateMCIDProperties(MCIDList& ids, Int32 n);

// Whether the bytes start a Windows metafile (placeable or plain); false for
// short or other data, never a failure.
bool IsWMFData(const UInt8* bytes, UInt64 length);

// The (sx, sy) kept for drawing text of the requested font with the
// replacement: the replacement descriptor's "__kzrScaling" entry under the
// requested "BaseFont" when it is a pair of numbers, else (1, 1).
std::pair<double, double> GetFontScalingOverride(SDF::Obj* requested_font, SDF::Obj* replacement_font);

}  // namespace kzr::PDF
