/*
 * Builds the shared buffer of one increment, by reading a filter or copying memory, and hands it
 * out with a 32-bit count. Both builders check the size before they allocate and wrap the buffer
 * only once it is filled, so a failure yields no half-filled object. Data checks the size again
 * because the public constructor takes a buffer of whatever size.
 */
#include "SDF/IncrementalSaveData.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Filters/FilterReader.h"

namespace kzr::SDF {

namespace {

// The limit itself is accepted: 4,294,967,295 bytes pass and one more fails.
constexpr UInt64 kMaxIncrement = std::numeric_limits<UInt32>::max();

[[noreturn]] void TooLarge(int line, const char* function) {
    Common::ReportText({"m_data->size() <= static_cast<size_t>(UInt32_Max)", line, __FILE__, function},
                       "Incremental save is too large");
}

Filters::LargeBufferRef NewBuffer(UInt64 count) {
    RefCountedLargeBuffer* block = RefCountedLargeBuffer::Create(count);
    if (!block) {
        // The reported size is clamped to what an int holds: 3,000,000,000 is reported as
        // 2,147,483,647.
        Common::ReportText<Common::BadAllocException>(
            KZR_SITE("block != nullptr", "NewBuffer"), "Bad Allocation",
            static_cast<int>(std::min<UInt64>(count, std::numeric_limits<int>::max())));
    }
    return Filters::LargeBufferRef::Adopt(block);
}

}  // namespace

IncrementalSaveData IncrementalSaveData::FromFilter(Filters::Filter& input, UInt64 start, UInt64 count) {
    if (count > kMaxIncrement) TooLarge(__LINE__, "IncrementalSaveData");
    Filters::LargeBufferRef buffer = NewBuffer(count);
    Filters::FilterReader reader(&input);
    const UInt64 actually_read = count ? reader.Read(buffer.GetData(), count) : 0;
    // The filter stands behind the bytes read, for the next reader.
    reader.Commit();
    // Commit has already run, so a short read throws with the filter moved on. A zero count passes
    // as 0 == 0.
    if (actually_read != count) {
        Common::ReportText(KZR_SITE("actually_read == num_bytes_to_read", "IncrementalSaveData"),
                           "Unable to read sufficient data from filter");
    }
    return IncrementalSaveData(std::move(buffer), start);
}

IncrementalSaveData IncrementalSaveData::FromBytes(const UInt8* bytes, UInt64 count, UInt64 start) {
    if (count > kMaxIncrement) TooLarge(__LINE__, "IncrementalSaveData");
    Filters::LargeBufferRef buffer = NewBuffer(count);
    // With a zero count bytes may be null, which memcpy must not be given.
    if (count) std::memcpy(buffer.GetData(), bytes, count);
    return IncrementalSaveData(std::move(buffer), start);
}

std::pair<const UInt8*, UInt32> IncrementalSaveData::Data() const {
    if (m_data.GetSize() > kMaxIncrement) TooLarge(__LINE__, "Data");
    return {m_data.GetData(), static_cast<UInt32>(m_data.GetSize())};
}

}  // namespace kzr::SDF
