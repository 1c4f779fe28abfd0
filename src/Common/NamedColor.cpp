/*
 * Looks names up in a map filled from a static table on first use, and splits a packed colour into
 * its four channels for a serializer.
 */
#include "Common/NamedColor.h"

#include <map>

#include "Common/AsciiCase.h"
#include "Common/FlexVector.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/NamedColorTables.h"

namespace kzr {
namespace {

using ColorMap = std::map<StringRef, UInt32>;

ColorMap BuildColorMap() {
    ColorMap map;
    for (const NamedColorEntry& e : kNamedColors) map.emplace(e.Name(), e.color);
    return map;
}

}  // namespace

UInt32 LookupNamedColor(StringRef name) {
    // Built once, thread-safely; a build that throws is retried by the next call.
    static const ColorMap map = BuildColorMap();
    // Only the query is folded, so a table name must be in lower case to match.
    FlexVector<unsigned char, 16> folded(name);
    AsciiToLowerInPlace(folded.data(), folded.size());
    const auto it = map.find(folded.AsStringRef());
    return it == map.end() ? kOpaqueBlack : it->second;
}

KeyValueSerializerBase& SerializeColor(UInt32 color, KeyValueSerializerBase& serializer) {
    // For example, 0xFF336699 writes Red 51, Green 102, Blue 153 and Alpha 255.
    serializer.PutUInt32("Red", (color >> 16) & 0xFFu);
    serializer.PutUInt32("Green", (color >> 8) & 0xFFu);
    serializer.PutUInt32("Blue", color & 0xFFu);
    return serializer.PutUInt32("Alpha", color >> 24);
}

}  // namespace kzr
