// Serializer output of objects: scalars become keyed values, arrays and
// dictionaries nested arrays and objects whose members go to the serializer
// that StartArray/StartObject returns. Null keeps the interface default.
#include <climits>
#include <cmath>
#include <string>

#include "Common/KeyValueSerializerBase.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjText.h"
#include "SDF/Str.h"
#include "SDF/WalkGuard.h"

namespace kzr::SDF {

void Bool::WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key, SerializeContext*) const {
    serializer.PutBool(key, m_value);
}

void Number::WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                               SerializeContext*) const {
    // An integral value in the 32-bit range goes out as an integer. The range
    // is checked first: converting a double outside it is undefined.
    const double rounded = std::floor(m_value + 0.5);
    if (rounded >= static_cast<double>(INT_MIN) && rounded <= static_cast<double>(INT_MAX)) {
        const Int32 integer = static_cast<Int32>(rounded);
        if (static_cast<double>(integer) == m_value) {
            serializer.PutInt32(key, integer);
            return;
        }
    }
    serializer.PutDouble(key, m_value);
}

void Name::WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key, SerializeContext*) const {
    serializer.PutCString(key, GetNameText());
}

void Str::WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key, SerializeContext*) const {
    const std::string text = StrTextUtf8(*this);
    serializer.PutString(key, StringRef(text));
}

void Array::WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                              SerializeContext* context) const {
    WalkGuard guard("WriteToSerializer");
    KeyValueSerializerBase& members = serializer.StartArray(key);
    for (const Obj* item : m_items) {
        if (item) item->WriteToSerializer(members, StringRef(), context);
    }
    serializer.EndArray();
}

void Dict::WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                             SerializeContext* context) const {
    WalkGuard guard("WriteToSerializer");
    KeyValueSerializerBase& members = serializer.StartObject(key);
    for (const auto& entry : m_map) {
        if (entry.second) entry.second->WriteToSerializer(members, StringRef(entry.first->GetNameText()), context);
    }
    serializer.EndObject();
}

}  // namespace kzr::SDF
