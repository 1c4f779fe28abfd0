#pragma once
// ZipPackage: a package read from a ZIP archive held in memory, for reading
// parts (also parts stored as pieces, through PartsMergerFilter). Part names
// are matched without their leading "/" and without regard to ASCII case, as
// package part names are; of two entries whose names match, the first in the
// central directory wins.
//
// The archive is untrusted and checked when the package is made: the end
// record (or the ZIP64 record it points to), the central directory and every
// local header and entry's data must lie inside the buffer, the entry count
// must fit in the directory's bytes; a failed check throws
// kzr::Common::Exception. Entries are stored or deflated; OpenPart refuses
// other methods and encrypted entries. The caller's buffer must outlive the
// package and every filter opened on it.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "ZIP/PartsMergerFilter.h"

namespace kzr::opc {

class ZipPackage final : public iPackage {
public:
    struct Entry final : iPackagePart {
        std::string name;  // as stored
        UInt16 flags = 0;
        UInt16 method = 0;
        UInt32 crc = 0;
        UInt64 compressed_size = 0;
        UInt64 uncompressed_size = 0;
        UInt64 data_offset = 0;
    };

    ZipPackage(const unsigned char* data, UInt64 size);
    ~ZipPackage() override;

    UInt32 GetEntryCount() const { return static_cast<UInt32>(m_entries.size()); }
    const Entry& GetEntry(UInt32 index) const { return m_entries.at(index); }

    const iPackagePart* FindPart(StringRef full_name) const override;
    // Stored data in place, deflated data through a raw Flate decoder.
    Filters::FilterPtr OpenPart(const iPackagePart& part) const override;

private:
    void ReadDirectory();

    const unsigned char* m_data;
    UInt64 m_size;
    std::vector<Entry> m_entries;
    std::vector<std::pair<std::string, UInt32>> m_lookup;  // (folded name, entry), sorted
};

}  // namespace kzr::opc
