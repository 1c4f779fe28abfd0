#pragma once
// Packing objects into object streams on a full save: which objects go into
// which stream (CompressObjects with ObjStreamVisitor) and how one stream is
// built (MakeObjectStream, also used by the linearized save).
#include <set>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class SDFDoc;

// Decides the groups and creates the object streams before a full save
// writes its objects; the numbers of the packed objects and of the new
// streams go into `packed`. The system's own errors become warnings.
void CompressObjects(SDFDoc& doc, std::set<UInt32>& packed);

// A new object stream (Flate) holding the entries' objects in order; each
// entry becomes compressed (location = the stream's number, generation =
// its index). With requested_num not 0 the stream takes that number (the
// two table slots are exchanged). Null for a count of 0. Unchanged numbers
// keep the text they had in the file, looked up through the context when it
// has a lookup (a save that moved objects knows where they were read).
Indirect* MakeObjectStream(Indirect* const* entries, UInt32 count, UInt32 requested_num,
                           SaveContext* context = nullptr);

}  // namespace kzr::SDF
