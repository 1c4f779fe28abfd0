#pragma once
// The rows of the enum-name tables (generated data, see
// src/Common/gen/EnumNamesGen.py), in registration order. Read by
// StartupConstants.cpp, which registers them.
#include "Common/Types.h"

namespace kzr {

struct EnumNameRow {
    Int32 value;
    const char* name;
};

struct EnumNameRows {
    const EnumNameRow* rows;
    UInt32 count;
};

// Table index as EnumNameTable in StartupConstants.h; {null, 0} past the end.
EnumNameRows GetEnumNameRows(UInt32 table) noexcept;

}  // namespace kzr
