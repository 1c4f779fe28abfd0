#include "SDF/ObjEntryValues.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

void ForEachValue(Obj& dict, const Name& key, const EntryValueCallback& callback) {
    Obj* value = dict.FindObj(key);
    if (!value) return;
    if (!value->IsArray()) {
        callback(value, 0);
        return;
    }
    // The size is read on every step: a callback may shorten the array.
    for (UInt32 i = 0; i < value->Size(); ++i) callback(value->GetAt(i), i);
}

void ForEachValueInto(Obj& dict, const Name& key, const std::function<void(Obj* value)>& callback) {
    ForEachValue(dict, key, [&callback](Obj* value, UInt32) { callback(value); });
}

}  // namespace kzr::SDF
