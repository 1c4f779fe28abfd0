#pragma once
// Reading PropertyValue payloads the way style properties take them: a value
// of another kind than expected reads as 0, false or the empty string; an
// integer property takes the number truncated toward zero (saturated in 64
// bits, NaN 0) and cut to its own width.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"

#include <type_traits>

namespace kzr::Layout::StyleValues {

inline bool IsNone(const PropertyValue& value) { return value.GetKind() == PropertyValue::eEmpty; }
inline double Number(const PropertyValue& value) { return value.AsNumber(); }
inline bool Boolean(const PropertyValue& value) { return value.AsBool(); }
inline StringRef String(const PropertyValue& value) { return value.AsString(); }

template <class T>
T IntegerOfWidth(const PropertyValue& value) {
    static_assert(std::is_integral_v<T>, "integer properties only");
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<UInt64>(value.AsInt64())));
}

}  // namespace kzr::Layout::StyleValues
