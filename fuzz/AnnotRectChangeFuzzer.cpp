// Fuzz target for moving and resizing annotations: the input is a PDF file;
// every annotation of its first pages is changed through the kind object of
// its subtype (ChangeRectImpl) to rectangles derived from its own: scaled,
// moved, unnormalised, without width, and far off the page.
// Contract: every change returns or throws kzr::Common::Exception (caught
// here); a change to a finite rectangle that returns leaves a finite /Rect
// that holds the requested rectangle (a polyline without vertices keeps its rectangle);
// no sanitizer report; time and memory in proportion to the input (capped
// at 64 KiB, at most 16 pages of 256 annotations).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/Line.h"
#include "PDF/PDFDoc.h"

namespace {

using namespace kzr;
using PDF::Rect;

void AnnotRectChangeFuzzOne(PDF::Annot& made, const Rect& to) {
    try {
        auto* poly = dynamic_cast<PDF::Annots::PolyLine*>(&made);
        const bool keeps_rect = poly && poly->GetType() != PDF::Annot::e_Line && poly->GetVertexCount() == 0;
        made.ChangeRectImpl(to);
        // A NaN request is refused by the kinds; the plain handle's SetRect
        // is not checked here.
        if (keeps_rect || !made.IsValid() || !to.IsFinite()) return;
        const Rect got = made.GetUnnormalizedRect();
        Rect want(to.x1, to.y1, to.x2, to.y2);
        want.Normalize();
        if (!got.IsFinite() || !Rect::ContainsRect(got, want)) std::abort();
    } catch (const Common::Exception&) {
    }
}

void AnnotRectChangeFuzzAnnot(SDF::Obj* obj) {
    try {
        const PDF::Annot annot(obj);
        const int type = annot.GetType();
        const PDF::Annots::AnnotObjectPtr made = PDF::Annots::CreateAnnotObject(type, obj);
        Rect r = made->GetRect();
        const double w = r.Width(), h = r.Height();
        AnnotRectChangeFuzzOne(*made, Rect(r.x1, r.y1, r.x1 + 2 * w, r.y1 + 3 * h));
        AnnotRectChangeFuzzOne(*made, Rect(r.x2 + 10, r.y2 + 10, r.x1 + 10, r.y1 + 10));
        AnnotRectChangeFuzzOne(*made, Rect(r.x1, r.y1, r.x1, r.y1 + h));
        AnnotRectChangeFuzzOne(*made, Rect(0, 0, 1, 1));
        AnnotRectChangeFuzzOne(*made, Rect(-1e300, -1e300, 1e300, 1e300));
        AnnotRectChangeFuzzOne(*made, Rect(0, 0, std::nan(""), 5));
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ForEachAnnotOfInput(data, size, AnnotRectChangeFuzzAnnot);
    return 0;
}
