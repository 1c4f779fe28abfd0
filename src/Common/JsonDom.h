#pragma once
// JsonDom: a thin wrapper over a parsed JSON document. It either owns a
// document parsed from text (ParseText) or views one value inside another
// document, and answers typed questions about that value (the document's root
// when a document exists, else the viewed value).
//
// Ownership: a wrapper owns its document only after ParseText, and frees it
// only through Free; destroying or copying a wrapper frees nothing (a copy is
// one more handle on the same document). Member names, string payloads and the
// object or array pointers of typed results point into the document and die
// with it.
//
// Bad JSON never throws: the failure is recorded in the wrapper (offset and
// message) and the root is null. Thrown are only allocation failures and the
// capacity errors of the text copy and of GetMemberNames.
//
// The parse is iterative (nesting costs heap memory bounded by the text's
// length, never call depth), validates the UTF-8 of strings (a lone
// surrogate escape included) and rounds numbers to the nearest double.
#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

// The document types of the JSON library, declared as the library declares
// them; only JsonDom.cpp includes its headers.
namespace rapidjson {
class CrtAllocator;
template <typename BaseAllocator>
class MemoryPoolAllocator;
template <typename CharType>
struct UTF8;
template <typename Encoding, typename Allocator>
class GenericValue;
template <typename Encoding, typename Allocator, typename StackAllocator>
class GenericDocument;
}  // namespace rapidjson

namespace kzr {

using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<char>,
                                          rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>>;
using JsonDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<char>,
                               rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>,
                               rapidjson::CrtAllocator>;

// Type codes of an element or member lookup. 0 stands for a JSON null and for
// a missing member; 2 is never produced.
enum JsonType : Int32 {
    kJsonNull = 0,
    kJsonBool = 1,
    kJsonObject = 3,
    kJsonArray = 4,
    kJsonString = 5,
    kJsonNumber = 6,
};

// The payload of a typed lookup. Only the fields of the returned type are
// written: m_bool for kJsonBool, m_number for kJsonNumber, m_chars and
// m_string_length for kJsonString, m_value for kJsonObject and kJsonArray;
// nothing for kJsonNull.
struct JsonTypedValue {
    union {
        bool m_bool;
        double m_number;
        const char* m_chars;
        const JsonValue* m_value;
    };
    UInt32 m_string_length;
};

// The nearest double to the text of a JSON number (its grammar already
// checked); false when it is too big for a double. Too small reads as zero.
// Shared by the document layer and the worker-value reader.
bool JsonNumberToDouble(StringRef text, double& out) noexcept;

// The message of a JSON parse error code (1 to 17); "Unknown error." for
// any other code. The worker-value reader shares the texts.
const char* JsonDomMessage(int code) noexcept;

class JsonDom {
public:
    // No document, no viewed value, no error.
    JsonDom() noexcept = default;
    // A view of a value inside another document; owns nothing.
    explicit JsonDom(const JsonValue* value) noexcept : m_value(value) {}

    // A new wrapper into which ParseText has parsed the text.
    static JsonDom Parse(StringRef text);
    // Parses into this wrapper's document, creating it when there is none.
    // The outcome of this parse replaces any earlier failure record.
    void ParseText(StringRef text);
    // Frees the owned document (a viewed value is not touched).
    void Free() noexcept;

    // The value looked at (the document's root, else the viewed value), for
    // the conversions that take a document value; null when there is none.
    const JsonValue* GetValue() const noexcept { return Value(); }

    bool IsObject() const noexcept;
    bool IsArray() const noexcept;
    // The member count of an object, the element count of an array, else 0.
    UInt32 Size() const noexcept;

    // The array element at index (below Size()) into result; the type code.
    // kJsonNull, with the result untouched, for a value that is no array or an
    // index past its end.
    Int32 GetElement(UInt32 index, JsonTypedValue& result) const noexcept;
    // The first member with exactly that name (same length, same bytes) into
    // result; its type code, kJsonNull with the result untouched when there is
    // none or the value is no object.
    Int32 GetMember(StringRef name, JsonTypedValue& result) const noexcept;
    bool FindMember(StringRef name) const noexcept;
    // The member at index (below Size()) in document order: its whole name
    // (0 bytes included) into name and its value into result; the type code.
    // kJsonNull, both untouched, for a value that is no object or an index
    // past its end. Unlike GetMember it reaches every member of a repeated name.
    Int32 GetMemberAt(UInt32 index, StringRef& name, JsonTypedValue& result) const noexcept;
    // One entry per member in document order, each a view of the name inside
    // the document up to its first 0 byte; empty when the value is no object.
    FlexVector<StringRef> GetMemberNames() const;

    // Typed member lookups: true, with the out-parameter filled, only when the
    // member exists and has the stated form; otherwise false and the
    // out-parameter is left alone.
    bool GetBoolMember(StringRef name, bool& out) const noexcept;
    // An integer in the signed 32-bit range.
    bool GetIntMember(StringRef name, Int32& out) const noexcept;
    // An integer in the signed 64-bit range.
    bool GetInt64Member(StringRef name, Int64& out) const noexcept;
    // A number stored as a double: written with a fraction or an exponent, or
    // an integer beyond the 64-bit ranges. A plain integer such as 5 is refused.
    bool GetDoubleMember(StringRef name, double& out) const noexcept;
    bool GetStringMember(StringRef name, StringRef& out) const noexcept;

    // True when a parse of this wrapper failed (also at offset 0).
    bool HasParseError() const noexcept { return m_error_message != nullptr; }
    // The byte offset of the failure in the parsed text, 0 when none.
    Int32 GetErrorOffset() const noexcept { return m_error_offset; }
    // The failure's message, null when none.
    const char* GetErrorMessage() const noexcept { return m_error_message; }

private:
    const JsonValue* Value() const noexcept;
    // The member's value, or the shared null value when there is none.
    const JsonValue& MemberOrNull(StringRef name) const noexcept;

    JsonDocument* m_document = nullptr;
    const JsonValue* m_value = nullptr;
    Int32 m_error_offset = 0;
    const char* m_error_message = nullptr;
};

}  // namespace kzr
