#pragma once
// The structure element dictionaries of the tagged flow output: one per
// element of the layout's tag tree, with its type, alternate text, table
// cell spans, the user properties of non-structural content and the IDs of
// link elements.
//
// Only table cells carry attributes: a paragraph's or heading's trailer is
// the text the user typed, and must never be read as spans, whatever it
// looks like.
#include "Common/StringRef.h"
#include "PDF/Struct/SElement.h"
#include "SDF/SDFFwd.h"

namespace kzr::Layout {
class StructElement;
}  // namespace kzr::Layout

namespace kzr::PDF {

class FlowToPDFStream;

// What the element dictionary is made of; views into the tag element.
struct FlowTagRecord {
    StringRef tag;         // the structure type: P, H1, Figure, TD, Link, NonStruct, ...
    StringRef text;        // alternate text; for NonStruct the property id
    StringRef attributes;  // "{key:value, ...}" of a cell; for NonStruct the alias
    const void* owner = nullptr;  // the tag element, for the link records
};

// The record of a tag element: a paragraph or heading gives its trailer
// (its own text) as text and no attributes, a cell its trailer as
// attributes, a figure, link or non-structural tag its second part as text
// (and the last its trailer as alias).
FlowTagRecord MakeFlowTagRecord(const Layout::StructElement& element);

// A new indirect element of the stream's document, with /S the tag, put as
// the last kid of parent. /Alt for a Figure and for a P with a text of at
// least 4 bytes; /A with /O /Table and /RowSpan, /ColSpan for a TD or TH
// (other keys ignored, values that are no whole 32-bit number ignored);
// /A /UserProperties for NonStruct; a Link gets the ID "Link" + text (the
// ID tree's first entry stays when taken) and is handed to the stream's
// link records of the same owner.
SElement AddFlowStructElement(FlowToPDFStream& stream, const FlowTagRecord& record, SDF::Obj& parent);

}  // namespace kzr::PDF
