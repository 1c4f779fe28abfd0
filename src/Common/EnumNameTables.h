#pragma once
// The rows of the enum-name tables (generated data, see
// src/Common/gen/EnumNamesGen.py), in registration order. Read by
// StartupConstants.cpp and EnumIDRegistry.cpp, which register them.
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

// Hands every row of the table to the registry's Register, in table order.
template <class Registry>
void RegisterEnumNameRows(UInt32 table, Registry& registry) {
    const EnumNameRows rows = GetEnumNameRows(table);
    for (UInt32 i = 0; i < rows.count; ++i) registry.Register(rows.rows[i].value, rows.rows[i].name);
}

}  // namespace kzr
