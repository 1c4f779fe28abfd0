#pragma once
// The built-in name table: read-only texts of the well-known PDF names in the
// slots of a perfect hash (generated into BuiltinNameTable.cpp; the slot
// constants are BuiltinName in BuiltinNames.h). Slots without a name hold
// the empty text. A slot holds the offset of its text in kSlotTexts rather
// than a pointer, so the table needs no relocation at load time.
#include "Common/Types.h"

namespace kzr::SDF::BuiltinNameTable {

constexpr UInt32 kSlotCount = 1809;
// Association values, indexed by a byte, or by the first byte plus 11.
constexpr UInt32 kAssoCount = 256 + 11;
constexpr UInt32 kFirstByteIncrement = 11;
constexpr UInt32 kMinLength = 1;
constexpr UInt32 kMaxLength = 25;

extern const UInt16 kAssoValues[kAssoCount];
extern const char kSlotTexts[];
extern const UInt16 kSlots[kSlotCount];

// The text of a slot of kSlots.
inline const char* SlotText(const UInt16* slot) noexcept { return kSlotTexts + *slot; }

}  // namespace kzr::SDF::BuiltinNameTable
