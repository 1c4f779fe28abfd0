#pragma once
// The form's field values as the "fields" element of an XFDF export, the
// form our XFDF reader takes back (XFDFParser, PDFDoc::MergeXFDF).
//
// One "field" element per named node of the AcroForm's /Fields tree, named
// by its partial name (/T) and nested as the tree nests, so that the
// dotted path of the elements is the full name. A terminal field holds one
// "value" per value: a text string as its text, a name as its characters,
// each item of an array (a multi-select choice) as a "value" of its own, a
// stream value as its decoded text. A terminal field without a value (no
// /V, or one of a kind that holds no text) is left out, since the import
// empties the value of a field whose element holds none; an intermediate
// node carries only a value of its own. Values are the stored /V (own or inherited), not values queued
// from XFA data. Push buttons and signature fields hold no exportable value and
// are left out, and so is a node none of whose descendants is written.
// Widgets (kids without /T) are no fields; a node without /T that has
// kids is passed through, its kids taking its place.
//
// The form is untrusted: a node met again (a /Kids loop or a shared node)
// and nodes nested deeper than kMaxXFDFFieldNesting are left out and
// counted, /Parent chains are followed only by the bounded field lookups
// of PDF/Field.h, and texts are made well-formed XML as the annotation
// export makes them (characters XML cannot hold are dropped, the writer
// escapes the rest), and their bytes in all are bounded by
// kMaxXFDFFieldTextBytes. A node whose reading fails with a report is left
// out and counted; resource failures pass through.
#include <string>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class XmlWriter;
}  // namespace kzr

namespace kzr::FDF {

// Levels of nested "field" elements written; deeper nodes are left out.
// Far below what our XML reader accepts (kMaxXmlDepth), so that every
// export reads back, and far above what real forms nest.
constexpr UInt32 kMaxXFDFFieldNesting = 64;

// Bytes of names and value texts one export holds. Many fields may share
// one large value, and a stream may inflate far past its size in the file;
// nodes past the budget are left out.
constexpr UInt64 kMaxXFDFFieldTextBytes = UInt64(64) << 20;

// What one export of the field tree wrote and passed over.
struct XFDFFieldExportCounts {
    UInt64 m_fields = 0;    // "field" elements
    UInt64 m_values = 0;    // "value" elements
    UInt64 m_left_out = 0;  // nodes met again, nested too deep or failing
};

// Writes the "fields" element of the document's form through the writer;
// nothing when no field is written (no form, or nothing but push buttons
// and signatures). Counts are added to counts when it is not null.
void WriteXFDFFields(XmlWriter& writer, SDF::SDFDoc& doc, XFDFFieldExportCounts* counts = nullptr);

// The same as markup text without declaration; empty when nothing is
// written.
std::string XFDFFieldsElement(SDF::SDFDoc& doc, XFDFFieldExportCounts* counts = nullptr);

}  // namespace kzr::FDF
