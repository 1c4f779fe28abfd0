#pragma once
// kzr::PDF::RecordStack: a growable array of short strings (16 bytes inline
// each), for option lists such as the string options of annotation export.
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::PDF {

class RecordStack {
public:
    using Record = FlexVector<char, 16>;
    // The element limit: the heap arrays' byte limit at 40 bytes an element.
    static constexpr UInt32 kMaxCapacity = 107374080u;

    // Appends a zero-terminated copy; answers the new element. A full array
    // grows to twice its capacity (at least 4); past kMaxCapacity it fails
    // with kzr::StorageCapacityException.
    Record& Push(StringRef text);

    UInt32 GetCount() const noexcept { return static_cast<UInt32>(m_records.size()); }
    UInt32 GetCapacity() const noexcept { return m_capacity; }
    const Record& operator[](UInt32 i) const { return m_records.at(i); }

private:
    std::vector<Record> m_records;
    UInt32 m_capacity = 0;
};

// Grows capacity for needed elements by the rule above (exposed for tests of
// the limit, which cannot allocate it).
UInt32 NextRecordCapacity(UInt32 capacity, UInt64 needed);

}  // namespace kzr::PDF
