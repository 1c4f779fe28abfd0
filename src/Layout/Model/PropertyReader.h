#pragma once
// Reading property streams. A property stream is what layout objects write
// through a tree serializer: objects whose keys are property ids in decimal,
// holding values, nested objects and arrays. ReplayJsonProperties turns the
// JSON form of such a stream back into serializer calls, so that any
// KeyValueSerializerBase can take it: a binary serializer to keep it, a JSON
// serializer to rewrite it, or a PropertyReader to rebuild the objects.
//
// The text is untrusted: nesting is capped at 2 * Limits::kMaxNesting
// levels, values at Limits::kMaxElements, and every malformed byte stops the
// reading with kzr::Common::Exception ("malformed JSON at byte N: ..."),
// after the calls for what came before it.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::Layout {

// The text must hold one JSON object (white space around it allowed). Its
// members are replayed into `out` without a surrounding StartObject/EndObject,
// as a serializer that opens its own root object writes them: numbers by
// PutDouble, strings by PutString, true/false by PutBool, null by PutNull,
// objects and arrays by StartObject/StartArray ... EndObject/EndArray.
// Members of objects carry their names as keys; array elements, no key.
void ReplayJsonProperties(StringRef text, KeyValueSerializerBase& out);

}  // namespace kzr::Layout
