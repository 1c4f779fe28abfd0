#pragma once
// Shared helpers of the document fuzz targets: a reader of script bytes, and
// loading the objects of a document, each failure swallowed, so that every
// entry's parse runs.
#include <cstdint>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::fuzz {

// The input read as a script: bytes, and 16-bit numbers (low byte first);
// past the end both read as 0.
struct Script {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool Done() const { return p == end; }
    unsigned Byte() { return p < end ? *p++ : 0; }
    UInt32 Number() { return Byte() | (Byte() << 8); }
};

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
