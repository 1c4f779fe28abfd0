#pragma once
// kzr::SDF::IncrementalSaveData: the bytes of one undo increment, shared
// (a counted kzr::RefCountedLargeBuffer, also read in place by the
// document's input), and where they start in the document's input view.
// Copies share the bytes. Failures are kzr::Common::Exception reports from
// "SDF/IncrementalSaveData".
#include <utility>

#include "Common/Types.h"
#include "Filters/Filter.h"
#include "Filters/LargeBufferRef.h"

namespace kzr::SDF {

class IncrementalSaveData {
public:
    IncrementalSaveData() = default;
    IncrementalSaveData(Filters::LargeBufferRef buffer, UInt64 start) noexcept
        : m_data(std::move(buffer)), m_start(start) {}

    // Reads exactly `count` bytes from the filter's current position into a
    // new buffer; fewer fail with "Unable to read sufficient data from
    // filter". More than 0xFFFFFFFF bytes fail before anything is allocated.
    static IncrementalSaveData FromFilter(Filters::Filter& input, UInt64 start, UInt64 count);
    // Copies `count` bytes into a new buffer.
    static IncrementalSaveData FromBytes(const UInt8* bytes, UInt64 count, UInt64 start);

    // The bytes and their 32-bit count; "Incremental save is too large"
    // above 0xFFFFFFFF bytes.
    std::pair<const UInt8*, UInt32> Data() const;

    bool Empty() const noexcept { return !m_data; }
    UInt64 Size() const noexcept { return m_data.GetSize(); }
    UInt64 Start() const noexcept { return m_start; }
    const Filters::LargeBufferRef& Buffer() const noexcept { return m_data; }
    void Reset() noexcept { m_data.Reset(); }

private:
    Filters::LargeBufferRef m_data;
    UInt64 m_start = 0;
};

}  // namespace kzr::SDF
