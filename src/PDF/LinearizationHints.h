#pragma once
// The primary hint stream of a linearized file: the page offset, shared
// object, thumbnail, outline and named-destination hint tables, packed bit
// by bit, Flate-compressed and stored in LinInfo::hint_stream.
//
// Locations in the tables are file offsets as if the hint stream were
// absent. They come from the offsets recorded on the entries when the
// tables are built: real ones for what the writer has already written,
// provisional ones (running totals of the written lengths) for the rest.
// Filter and serialisation failures pass to the caller; a value wider than
// its field keeps its low bits.
#include "Common/Types.h"

namespace kzr::SDF {
class SDFDoc;
struct SaveContext;
}  // namespace kzr::SDF

namespace kzr::PDF {

struct LinInfo;

// Bits needed to write v: 0 for 0, 1 for 1, 2 for 2 and 3, ...
int HintBitWidth(UInt64 v);

// File bytes taken by `count` consecutive objects from `first`: the
// difference of the recorded offsets, or, when the object after the range
// is packed in an object stream, lies at or past the end of the table or
// at or past `section_end` (where offsets of another part of the file
// begin), the last object's offset plus its written length. 0 for a count
// of 0. Lengths count numbers as the save's context writes them.
UInt64 GetObjRunLength(SDF::SDFDoc& doc, UInt32 first, UInt32 count, UInt32 section_end = ~UInt32{0},
                       SDF::SaveContext* context = nullptr);

// Builds the tables, fills the hint stream (data and /S, /T, /O, /E) and
// sets the free-list head of entry 0 to 0. hint_offset is where the writer
// is about to write the hint stream object. Lengths count numbers as the
// save's context writes them.
void WriteHintStreams(SDF::SDFDoc& doc, LinInfo& info, UInt64 hint_offset, SDF::SaveContext* context = nullptr);

}  // namespace kzr::PDF
