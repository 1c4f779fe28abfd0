#pragma once
// Writing cross-reference data and indirect objects: the 20-byte classic
// row, the cross-reference stream (plain and linearized forms) and the
// "n g obj ... endobj" frame every saver writes objects in.
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::Filters {
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::SDF {

class XRefTable;

// The 20-byte row of an entry: location (10 digits), space, generation (5
// digits), space, "n" (in use or compressed) or "f", CR, LF. `shift` is
// taken off the location of an in-use entry (the header offset of an update
// section, or a linearized shift). An in-use location below the shift or
// above 9,999,999,999 after it fails (kzr::Common::Exception) rather than
// being cut; a free entry's location beyond ten digits is written as 0.
void WriteXRefRow(Filters::FilterWriter& writer, const Indirect& entry, UInt64 shift = 0);

// "n g obj", CR, the entry's current object as it is in memory (nothing is
// loaded; "null" without one), CR, "endobj", CR.
void WriteIndirectObject(Filters::FilterWriter& writer, const Indirect& entry, SaveContext* context);

// Fills the cross-reference stream `stream` (an indirect stream of the
// document) with rows for entries first..last and its dictionary, and writes
// it as an indirect object. In an update section only dirty entries are
// listed. largest_value sizes the location field, highest_gen the third.
void WriteCompressedXRefImpl(XRefTable& table, Filters::FilterWriter& writer, bool update_section,
                             UInt32 first, UInt32 last, UInt64 largest_value, UInt32 highest_gen,
                             UInt64 xref_offset, UInt64 prev_offset, Indirect& stream);

// The linearized form: every entry of first..last, a one-byte third field,
// the location field sized by width_value; own_position is where the
// stream object is written; prev_offset 0 means no "Prev".
void WriteCompressedXRefLinearized(XRefTable& table, Filters::FilterWriter& writer, UInt32 first,
                                   UInt32 last, UInt64 width_value, UInt64 own_position, UInt64 prev_offset,
                                   Indirect& stream);

}  // namespace kzr::SDF
