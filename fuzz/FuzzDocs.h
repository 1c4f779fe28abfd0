#pragma once
// Shared helper of the document fuzz targets: loading the objects of a
// document, each failure swallowed, so that every entry's parse runs.
#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::fuzz {

// Loads entries 1 .. min(table size, max_entries) - 1 that are not free.
inline void LoadAllEntries(SDF::SDFDoc& doc, UInt32 max_entries) {
    const UInt32 entries = doc.XRefSize() < max_entries ? doc.XRefSize() : max_entries;
    for (UInt32 n = 1; n < entries; ++n) {
        SDF::Indirect* entry = doc.FindEntry(n);
        if (!entry || entry->IsFree()) continue;
        try {
            entry->Resolve(true);
        } catch (const Common::Exception&) {
        }
    }
}

}  // namespace kzr::fuzz
