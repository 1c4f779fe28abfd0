// Hashes of objects: every kind feeds its kind code as a 32-bit integer and
// then its content into the running XXH32 of a HashState. References feed
// only their object number (IndirectHash.cpp), so hashing never follows them.
#include <cstring>

#include "Filters/NumberText.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/HashState.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "SDF/WalkGuard.h"

namespace kzr::SDF {

UInt32 Obj::GetHash() const {
    HashState state;
    AddToHash(state);
    return state.Digest();
}

UInt32 Obj::GetShallowHash() const {
    HashState state;
    AddShallowToHash(state);
    return state.Digest();
}

void Obj::AddShallowToHash(HashState& state) const { AddToHash(state); }

void Null::AddToHash(HashState& state) const { state.UpdateInt32(e_null); }

void Bool::AddToHash(HashState& state) const {
    state.UpdateInt32(e_bool);
    state.UpdateInt32(m_value ? 1 : 0);
}

void Number::AddToHash(HashState& state) const {
    state.UpdateInt32(e_number);
    // The text PDF output would carry; -0 hashes as 0.
    char buffer[Filters::kRealTextCapacity];
    const double value = m_value == 0 ? 0.0 : m_value;
    if (const char* text = Filters::FormatReal(buffer, sizeof buffer, value)) {
        state.Update(text, std::strlen(text));
    }
}

void Name::AddToHash(HashState& state) const {
    state.UpdateInt32(e_name);
    const char* text = GetNameText();
    state.Update(text, std::strlen(text));
}

void Str::AddToHash(HashState& state) const {
    state.UpdateInt32(e_string);
    state.Update(m_bytes.data(), m_bytes.size());
}

void Array::AddToHash(HashState& state) const {
    WalkGuard guard("AddToHash");
    state.UpdateInt32(e_array);
    for (const Obj* item : m_items) {
        if (item) item->AddToHash(state);
    }
}

void Dict::AddToHash(HashState& state) const {
    WalkGuard guard("AddToHash");
    state.UpdateInt32(e_dict);
    for (const auto& entry : m_map) {
        entry.first->AddToHash(state);
        if (entry.second) entry.second->AddToHash(state);
    }
}

void Array::AddShallowToHash(HashState& state) const { state.UpdateInt32(e_array); }
void Dict::AddShallowToHash(HashState& state) const { state.UpdateInt32(e_dict); }

}  // namespace kzr::SDF
