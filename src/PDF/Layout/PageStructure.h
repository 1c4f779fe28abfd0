#pragma once
// The end of a laid-out page's structure: what is still open is closed, the
// rectangle of every recorded element goes to the flow output's serializer
// (when it has one), elements marked for debugging get a square annotation
// around them (tables green, cells red), and the record is emptied for the
// next page.
#include "PDF/Rect.h"

namespace kzr::PDF {

class FlowToPDFStream;
class Page;
struct StructRect;

// The rectangle in page space (points, y up) of a record entry on a page
// page_height points high; normalised.
Rect StructRectOnPage(const StructRect& rect, double page_height) noexcept;

// Reports and boxes need a valid page of a document and a record that is
// not empty; the open elements are closed and the record is emptied in any
// case, so nothing of this page leaks into the next one.
void FinishPageStructure(FlowToPDFStream& stream, const Page& page);

}  // namespace kzr::PDF
