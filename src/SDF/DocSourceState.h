#pragma once
// kzr::SDF::DocSourceState: what a COS document reads its objects from,
// held by value in kzr::SDF::SDFDocImpl (m_source): the input and its path,
// and what the header scan and the cross-reference readers found in it.
// Opening fills it; a save that attaches the document to its output
// replaces it.
#include <string>

#include "Common/Types.h"
#include "Common/UString.h"
#include "Filters/Filter.h"

namespace kzr::SDF {

struct DocSourceState {
    // The bytes of the file, or null for a document made in memory.
    Filters::FilterPtr m_input;
    UString m_file_path;
    // No backing file yet: a full save is required.
    bool m_no_file = true;
    // The input is not a linear download's (whose bytes may still be
    // arriving).
    bool m_complete = true;
    // The file's header marker ("%PDF-1.7") as found by the header scan.
    std::string m_header;
    // The first object number written after the header, or 0.
    UInt32 m_header_info = 0;
    // The last cross-reference section read or written is a stream.
    bool m_has_xref_stream = false;
};

// Why the cross-reference table was rebuilt while opening, held by value in
// kzr::SDF::SDFDocImpl (m_repair).
struct DocRepairState {
    // The table was rebuilt while opening.
    bool m_repaired = false;
    // Why it was rebuilt, and the damage that ended the rebuild's scan early
    // (empty when the scan read to the end).
    std::string m_repair_reason;
    std::string m_rebuild_stop;
};

}  // namespace kzr::SDF
