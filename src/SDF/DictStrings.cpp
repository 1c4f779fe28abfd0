// The string-putting helpers of dictionaries.
#include "Common/Exception.h"
#include "SDF/BuiltinNameTable.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Str.h"

namespace kzr::SDF {

Obj* Dict::PutStringByKeyIndex(BuiltinName key, const UString& text) {
    const auto index = static_cast<Int32>(key);
    // An empty slot of the table would make an empty key.
    KZR_VERIFY(index >= 0 && static_cast<UInt32>(index) < BuiltinNameTable::kSlotCount &&
                   BuiltinNameTable::SlotText(&BuiltinNameTable::kSlots[index])[0] != '\0',
               "BuiltinName %d is not a key of the table", static_cast<int>(index));
    auto* value = new Str(text);
    Put(Name(key), value);
    return value;
}

Obj* Dict::PutEmptyString(const char* key) {
    auto* value = new Str();
    Put(Name(key), value);
    return value;
}

}  // namespace kzr::SDF
