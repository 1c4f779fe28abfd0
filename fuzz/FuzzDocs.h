#pragma once
// Shared helpers of the document fuzz targets: a reader of script bytes, and
// loading the objects of a document, each failure swallowed, so that every
// entry's parse runs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// A file whose object 2 has the given body (1 is the catalog), with a
// correct table.
inline std::string FileWithObject2(const std::string& body) {
    std::string out = "%PDF-1.7\n";
    const std::size_t one = out.size();
    out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t two = out.size();
    out += "2 0 obj\n" + body + "\nendobj\n";
    const std::size_t xref = out.size();
    char row[64];
    out += "xref\n0 3\n0000000000 65535 f\r\n";
    std::snprintf(row, sizeof row, "%010zu 00000 n\r\n%010zu 00000 n\r\n", one, two);
    out += row;
    out += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A file of the given objects numbered from 1 (the first is the catalog),
// with a correct table.
inline std::string FileOfObjects(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.7\n";
    std::string table = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    int number = 1;
    for (const std::string& body : objects) {
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", out.size());
        table += row;
        out += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += table + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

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
