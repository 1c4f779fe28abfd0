#pragma once
// The bytes of an EMF record that libuemf's setters wrote: copied out of
// its buffer, which is freed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF::EMF::testing {

inline std::vector<UInt8> TakeUemfRecord(char* record) {
    EXPECT_NE(record, nullptr);
    if (!record) return {};
    UInt32 size = 0;
    std::memcpy(&size, record + 4, 4);
    std::vector<UInt8> out(record, record + size);
    std::free(record);
    return out;
}

}  // namespace kzr::PDF::EMF::testing
