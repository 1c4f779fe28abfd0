#pragma once
// The tagged flow output makes one structure element per table, row and
// cell; when a table runs over several pages, the element it made on an
// earlier page is found again here and reused instead of a second one.
#include "SDF/SDFFwd.h"

namespace kzr::Layout {
class StructElement;
}  // namespace kzr::Layout

namespace kzr::PDF {

class FlowToPDFStream;
class SElement;

// The element dictionary to reuse for the flow element, or null:
// - a "Table": the one the stream recorded for its exact position text;
// - a "TR" at position n: the current element's last kid when the row last
//   written into it was n; before any row was written, kid n while the
//   element has exactly n + 1 kids (the row is still the last one made);
// - a "TD" or "TH" at "[c,r]...": kid c of the current element (kid 0 when
//   the position does not start with "[" and a number).
// Rows and cells give a kid only when it is a structure element. The
// answer is borrowed from the current element's document.
SDF::Obj* FindReusableTableElement(const FlowToPDFStream& stream, const Layout::StructElement& flow_element,
                                   const SElement& current);

}  // namespace kzr::PDF
