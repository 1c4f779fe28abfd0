#pragma once
// The value kinds of the XML binding: every attribute and every simple
// element content of a generated binding is typed by a SimpleTypeDescriptor,
// and its value lives in a member of the element object whose layout the
// kind fixes (the member types below). The runtime sets a member from text
// (reading), tests it for a value, writes it as text and copies it to an
// element of the same class, possibly in another tree.
//
// Bad text never throws: the member is left without a value (kinds e_uint8
// to e_uint32 and e_int8 to e_int32 keep a truncated number, as read), and a
// union keeps no selection when no alternative took the text. A Base64 error
// gives an invalid, empty value.
#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {
class iStringStream;
}
namespace kzr::Filters {
class FilterWriter;
}

namespace kzr::XML {

class ParserRootBase;

namespace ST {
// The tag of string leaves and text nodes.
struct StringBase {};
}  // namespace ST

enum class ValueKind : UInt8 {
    e_none = 0,
    e_union = 1,
    e_enumeration = 2,
    e_string = 3,
    e_boolean = 4,
    e_uint8 = 5,
    e_uint16 = 6,
    e_uint32 = 7,
    e_uint64 = 8,
    e_int8 = 9,
    e_int16 = 10,
    e_int32 = 11,
    e_int64 = 12,
    e_double = 13,
    e_hex1 = 14,
    e_hex2 = 15,
    e_hex3 = 16,
    e_hex4 = 17,
    e_hex_binary = 18,
    e_base64_binary = 19,
};
constexpr UInt8 kValueKindCount = 20;

struct SimpleTypeDescriptor;

// One alternative of a union: its type and where its member lies, in bytes
// from the start of the union's member (its selector).
struct UnionAlternative {
    const SimpleTypeDescriptor* type;
    UInt32 offset;
};

// An enumeration's text to value (0: no match).
using EnumLookup = UInt16 (*)(StringRef text);
// A string's normaliser: the text to keep, which may be written into scratch.
using StringNormaliser = StringRef (*)(StringRef text, iStringStream& scratch);

// Constant; generated schemas define their own, BuiltinType gives one per
// kind from e_string to e_base64_binary without extras.
struct SimpleTypeDescriptor {
    ValueKind kind = ValueKind::e_none;
    // e_union: the alternatives, in order of preference.
    const UnionAlternative* alternatives = nullptr;
    UInt8 alternative_count = 0;
    // e_enumeration: the lookup and the names indexed by value (entry 0 is
    // the no-value name and never written); values from value_name_count up
    // are never written either.
    EnumLookup lookup = nullptr;
    const char* const* value_names = nullptr;
    UInt16 value_name_count = 0;
    // e_string: optional.
    StringNormaliser normaliser = nullptr;
};

// The built-in descriptor of a kind from e_string to e_base64_binary (the
// e_none descriptor for any other kind).
const SimpleTypeDescriptor& BuiltinType(ValueKind kind) noexcept;

// Members by kind -------------------------------------------------------------
// e_union: a struct of the generated schema starting with `UInt8 selector`
//   (kNoSelection: none), followed by the alternatives' members.
// e_enumeration: UInt16, 0 = none.
// e_boolean: UInt8, 1 true, 0 false, kNoSelection none.
// e_string: StringValue.
// e_uint8 ... e_double, e_hex1, e_hex2: OptionalValue<T> of the kind's type;
//   e_hex3 and e_hex4 an OptionalValue<UInt64>.
// e_hex_binary, e_base64_binary: BinaryValue.

constexpr UInt8 kNoSelection = 255;

// A string member. The text views the root's string storage (or the caller's
// bytes when set without a root). A string set to the empty text has a value
// and differs from an unset one.
struct StringValue {
    StringRef text;
    UInt8 present = 0;
};

template <class T>
struct OptionalValue {
    T value{};
    UInt8 present = 0;
};

// A binary member; `base64` records the encoding it was read in, which is
// the one it is written in.
struct BinaryValue {
    FlexVector<unsigned char, 128> bytes;
    UInt8 valid = 0;
    UInt8 base64 = 0;
};

// The four operations, on a member of the descriptor's kind. A root given
// receives copies of strings (InternString); without one a string member
// views the given bytes.
void SetValueFromText(void* member, const SimpleTypeDescriptor& type, StringRef text, ParserRootBase* root);
bool HasValue(const void* member, const SimpleTypeDescriptor& type);
// Only for members that have a value; attribute mode escapes for an
// attribute value and writes booleans as "1"/"0", text mode for element text
// with "true"/"false".
void WriteValue(const void* member, const SimpleTypeDescriptor& type, Filters::FilterWriter& out, bool attributeMode);
void CopyValue(void* member, const SimpleTypeDescriptor& type, const void* source, ParserRootBase* root);

// Escapes text for an attribute value ("<", "&", '"', LF and tab) or for
// element text ("<", "&", ">"); other bytes are written unchanged.
void WriteEscaped(Filters::FilterWriter& out, StringRef text, bool attributeMode);

// Member helpers for generated code ------------------------------------------

inline void SetByte(UInt8& member, UInt8 value) noexcept { member = value; }
// Clears a boolean or a union selector.
inline void ClearByte(UInt8& member) noexcept { member = kNoSelection; }
inline void SetEnumeration(UInt16& member, UInt16 value) noexcept { member = value; }
inline void ClearEnumeration(UInt16& member) noexcept { member = 0; }
inline void ClearString(StringValue& member) noexcept {
    member.text = StringRef();
    member.present = 0;
}
// The view is kept as it is (copy it into the root's storage first).
inline void SetStringRef(StringValue& member, StringRef text) noexcept {
    member.text = text;
    member.present = 1;
}
inline StringRef GetStringRef(const StringValue& member) noexcept { return member.text; }
template <class T>
inline void SetOptional(OptionalValue<T>& member, T value) noexcept {
    member.value = value;
    member.present = 1;
}
template <class T>
inline void ClearOptional(OptionalValue<T>& member) noexcept {
    member.value = T{};
    member.present = 0;
}
inline void ClearBinary(BinaryValue& member) {
    member.bytes.Clear();
    member.valid = 0;
    member.base64 = 0;
}
constexpr SimpleTypeDescriptor MakeUnionType(const UnionAlternative* alternatives, UInt8 count) noexcept {
    SimpleTypeDescriptor type;
    type.kind = ValueKind::e_union;
    type.alternatives = alternatives;
    type.alternative_count = count;
    return type;
}
constexpr SimpleTypeDescriptor MakeEnumerationType(EnumLookup lookup, const char* const* names,
                                                   UInt16 nameCount) noexcept {
    SimpleTypeDescriptor type;
    type.kind = ValueKind::e_enumeration;
    type.lookup = lookup;
    type.value_names = names;
    type.value_name_count = nameCount;
    return type;
}
constexpr SimpleTypeDescriptor MakeStringType(StringNormaliser normaliser) noexcept {
    SimpleTypeDescriptor type;
    type.kind = ValueKind::e_string;
    type.normaliser = normaliser;
    return type;
}

}  // namespace kzr::XML
