#pragma once
// The body of the WmfConvertFuzzer target, shared with the unit test that
// replays its seeds: convert the bytes as a WMF, then walk the EMF produced
// and check that it is whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PDF/EMF/EmfRecord.h"
#include "PDF/EMF/WMF2EMF.h"

namespace kzr::fuzz {

// "" when every record is whole, EMR_HEADER comes first and EMR_EOF last
// (and only there), and the sizes and the count add up to the header's
// nBytes and nRecords; otherwise what is wrong.
inline std::string CheckConvertedEmf(const std::vector<std::uint8_t>& emf) {
    using PDF::EMF::EmfRecord;
    const EmfRecord header(emf.data(), emf.size());
    if (!header.IsWhole() || header.Type() != 1 || header.Size() < 88) return "no whole EMR_HEADER first";
    UInt32 n_bytes = 0, n_records = 0;
    UInt16 n_handles = 0;
    header.ReadU32(48, n_bytes);
    header.ReadU32(52, n_records);
    header.ReadU16(56, n_handles);
    if (n_bytes != emf.size()) return "nBytes is not the size";
    if (n_handles == 0) return "nHandles is 0";
    UInt64 offset = 0;
    UInt32 count = 0;
    UInt32 last_type = 0;
    while (offset < emf.size()) {
        const EmfRecord record(emf.data() + offset, emf.size() - offset);
        if (!record.IsWhole() || record.Size() < 8) return "record " + std::to_string(count) + " is not whole";
        if (last_type == 14) return "a record after EMR_EOF";
        if (count > 0 && record.Type() == 1) return "a second EMR_HEADER";
        last_type = record.Type();
        offset += record.Size();
        ++count;
    }
    if (last_type != 14) return "EMR_EOF is not last";
    if (count != n_records) return "nRecords is not the record count";
    return "";
}

inline std::string WmfConvertFuzzOne(const std::uint8_t* data, std::size_t size) {
    const PDF::EMF::WmfConversion result = PDF::EMF::ConvertWmfToEmf(data, size);
    return CheckConvertedEmf(result.emf);
}

}  // namespace kzr::fuzz
