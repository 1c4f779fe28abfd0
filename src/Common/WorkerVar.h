#pragma once
// kzr::WorkerVar: the toolkit's structured variant value. A small handle that
// is undefined, null, a boolean, a 32-bit integer, a double, a string, a
// dictionary or an array; strings, dictionaries and arrays live in a
// reference-counted inner object that copies of the handle share (nested
// values are handles too, so nothing is deep-copied).
//
// Operations of one kind applied to a value of another kind do nothing and
// answer undefined, false, 0 or an empty result. Growing an array past the
// growable array's limit throws kzr::StorageCapacityException; failed
// allocations throw.
//
// Threads: counts change atomically and ids come from an atomic counter, so
// handles may be copied and dropped on any thread; the contents of a shared
// dictionary or array are not locked.
//
// Releasing a deeply nested value does not recurse: inner containers dropped
// while another one is being destroyed wait on a per-thread list. Values that
// contain themselves (a dictionary put into itself) are never freed; callers
// that make such cycles break them.
#include <map>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/JsonDom.h"
#include "Common/RefCounted.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class iStringStream;
class WorkerVar;
class WorkerVarInner;

// Writes the text of an array-buffer value for WorkerVar::ToJson.
class WorkerVarArrayBufferWriter {
public:
    // Appends the value's text to the sink.
    virtual void WriteArrayBuffer(const WorkerVar& value, iStringStream& sink) = 0;

protected:
    ~WorkerVarArrayBufferWriter() = default;
};

// The order of dictionary keys (WorkerVar::Less).
struct WorkerVarLess {
    bool operator()(const WorkerVar& a, const WorkerVar& b) const noexcept;
};

using WorkerVarDictMap = std::map<WorkerVar, WorkerVar, WorkerVarLess>;
using WorkerVarItems = FlexVector<WorkerVar, 0>;

class WorkerVar {
public:
    enum Type : Int32 {
        e_undefined = 0,
        e_null = 1,
        e_bool = 2,
        e_int = 3,
        e_double = 4,
        e_string = 5,
        e_dict = 6,
        e_array = 7,
        e_array_buffer = 8,
    };
    struct NullMarker {};
    static constexpr NullMarker kNull{};

    // Construction and assignment -------------------------------------------------

    WorkerVar() noexcept { m_payload.d = 0; }
    explicit WorkerVar(NullMarker) noexcept : m_type(e_null) { m_payload.d = 0; }
    explicit WorkerVar(bool value) noexcept : m_type(e_bool) {
        m_payload.d = 0;
        m_payload.b = value;
    }
    explicit WorkerVar(Int32 value) noexcept : m_type(e_int) {
        m_payload.d = 0;
        m_payload.i = value;
    }
    explicit WorkerVar(double value) noexcept : m_type(e_double) { m_payload.d = value; }
    // A new string holding a copy of the bytes, with a fresh id.
    static WorkerVar FromString(StringRef bytes);
    static WorkerVar FromString(const std::string& bytes) { return FromString(StringRef(bytes)); }
    static WorkerVar FromString(const char* text) { return FromString(StringRef(text)); }
    // A new byte buffer (type 8) holding a copy of the bytes, with a fresh id;
    // handles share it and its bytes stay put while one of them lives.
    static WorkerVar FromBytes(const UInt8* bytes, UInt32 size);

    // A second handle to the same value.
    WorkerVar(const WorkerVar& other) noexcept;
    WorkerVar(WorkerVar&& other) noexcept;
    WorkerVar& operator=(const WorkerVar& other) noexcept { return Assign(other); }
    WorkerVar& operator=(WorkerVar&& other) noexcept;
    ~WorkerVar();

    // Takes the other's inner (a reference is added before the own one is
    // dropped, so assigning a handle to itself, or to a value it contains,
    // is safe), type and payload.
    WorkerVar& Assign(const WorkerVar& other) noexcept;
    WorkerVar Copy() const noexcept { return *this; }

    // Replace whatever the handle held by a new empty dictionary / array
    // with a fresh id.
    void MakeDict();
    void MakeArray();
    static WorkerVar NewDict();
    static WorkerVar NewArray();

    // Reading ----------------------------------------------------------------------

    Type GetType() const noexcept { return m_type; }
    bool IsUndefined() const noexcept { return m_type == e_undefined; }
    bool IsNull() const noexcept { return m_type == e_null; }
    bool IsNumber() const noexcept { return m_type == e_int || m_type == e_double; }
    bool IsString() const noexcept { return m_type == e_string; }
    bool IsDict() const noexcept { return m_type == e_dict; }
    bool IsArray() const noexcept { return m_type == e_array; }
    // The id of a string, dictionary or array; 0 for the other kinds.
    UInt32 GetId() const noexcept;

    // The boolean of type 2, else false.
    bool AsBool() const noexcept { return m_type == e_bool && m_payload.b; }
    // The integer; a double rounded to the nearest integer, halves to the
    // even neighbour, and held to the 32-bit range (NaN gives 0); else 0.
    Int32 AsInt() const noexcept;
    // The double; an integer as a double; else 0.0.
    double AsDouble() const noexcept;
    // A copy of the text of a string, else empty.
    std::string AsStdString() const;
    // A view of the text of a string (valid while a handle to it lives),
    // else empty.
    StringRef AsStringRef() const noexcept;
    // This value when it is a dictionary / array, else null.
    const WorkerVar* AsDict() const noexcept { return m_type == e_dict ? this : nullptr; }
    const WorkerVar* AsArray() const noexcept { return m_type == e_array ? this : nullptr; }
    UInt32 ArrayBufferSize() const noexcept;
    const UInt8* ArrayBufferData() const noexcept;

    // Arrays --------------------------------------------------------------------------

    // The element count of an array, else 0.
    UInt32 Size() const noexcept;
    // The element, or the shared undefined value for an index not below the
    // count (and for a value that is not an array).
    const WorkerVar& At(UInt32 index) const noexcept;
    // Grows the array to index + 1 elements when needed, then assigns.
    void SetAt(UInt32 index, const WorkerVar& value);
    void SetAt(UInt32 index, const std::string& text) { SetAt(index, FromString(text)); }
    // Grows with undefined elements, or releases elements from the end.
    void Resize(UInt32 count);
    // Appends at the end.
    void PushBack(const WorkerVar& value);

    // Dictionaries --------------------------------------------------------------------

    // The key becomes a new string value; an entry equal to the key is
    // overwritten and keeps its stored key.
    void Put(StringRef key, const WorkerVar& value);
    void Put(StringRef key, StringRef text) { Put(key, FromString(text)); }
    void Put(StringRef key, const char* text) { Put(key, FromString(text)); }
    void Put(StringRef key, Int32 value) { Put(key, WorkerVar(value)); }
    void Put(StringRef key, double value) { Put(key, WorkerVar(value)); }
    void Put(const WorkerVar& key, const WorkerVar& value);
    // A copy of the value under the key, else undefined.
    WorkerVar GetByKey(const std::string& key) const;
    WorkerVar GetByKey(StringRef key) const;
    WorkerVar LookupKey(const WorkerVar& key) const;
    bool HasKey(const std::string& key) const;
    bool HasKey(const WorkerVar& key) const;
    void Remove(const std::string& key);
    UInt32 DictSize() const noexcept;
    // The entries in key order; an empty map for a value that is not a
    // dictionary. Valid while a handle to the dictionary lives and it does
    // not change.
    const WorkerVarDictMap& DictRange() const noexcept;
    // A new array (fresh id) of the keys in key order; empty for a value
    // that is not a dictionary.
    WorkerVar KeysOf() const;
    // The same array of keys, under the name the object conversions use.
    WorkerVar ValuesOf() const { return KeysOf(); }
    // A new dictionary (fresh id) with every key and value of this one as
    // further handles.
    WorkerVar CopyDict() const;

    // The order of dictionary keys: different kinds by type code, except
    // that integers and doubles compare as numbers; strings by bytes (equal
    // ids are equal); dictionaries and arrays by id; false before true.
    static bool Less(const WorkerVar& a, const WorkerVar& b) noexcept;

    // JSON ----------------------------------------------------------------------------

    // Parses the text as JSON: an object gives a dictionary, an array an
    // array. Any other text, also text that does not parse, gives a string
    // value holding the whole text; a parse failure stores its byte offset
    // and message in the outputs that are given. Never throws for bad text
    // (only for memory). The text ends at its first zero byte; strings must
    // be well-formed UTF-8. Nesting is bounded by the input only: the parser
    // keeps its own stack.
    static WorkerVar FromJson(StringRef text, Int32* error_offset = nullptr,
                              const char** error_message = nullptr);

    // An object (a dictionary) or an array of a parsed document, converted
    // whole: members become string keys (cut at their first zero byte; of a
    // repeated name the first value is kept), numbers integers when they are
    // integral and fit 32 bits, else doubles; strings keep their bytes. A
    // value of the other kind, or null, gives an empty dictionary / array.
    // The walk keeps its own stack, so any nesting the document holds
    // converts.
    static WorkerVar FromJsonObject(const JsonValue* object);
    static WorkerVar FromJsonArray(const JsonValue* array);

    // Clears the sink, writes the value as JSON (compact, or pretty: tab
    // indents and line feeds) and answers the sink's text (valid while the
    // sink is unchanged). Dictionaries are written in key order with every
    // key quoted (integer and double keys as their numbers, other kinds as
    // the empty text); doubles with a fraction by "%g" (six significant
    // digits), integral doubles as integers (outside the 64-bit range as
    // the shortest text that reads back the same double); NaN and the
    // infinities as null. NUL bytes of strings are dropped; bytes that are not UTF-8 become U+FFFD. Array buffers go to the writer given, else {"type":"arraybuf"}.
    // The walk does not recurse: nesting costs heap memory only. A value
    // that contains itself never ends.
    static StringRef ToJson(const WorkerVar& value, iStringStream& sink,
                            WorkerVarArrayBufferWriter* buffer_writer = nullptr, bool pretty = false);

private:
    WorkerVarDictMap* MutableDict() noexcept;
    const WorkerVarDictMap* ConstDict() const noexcept;
    WorkerVarItems* MutableItems() noexcept;
    const WorkerVarItems* ConstItems() const noexcept;
    void Reset(WorkerVarInner* inner, Type type, UInt32 id) noexcept;
    static void ReleaseInner(WorkerVarInner* inner) noexcept;

    WorkerVarInner* mp_inner = nullptr;
    Type m_type = e_undefined;
    union {
        bool b;
        Int32 i;
        double d;
        UInt32 id;
    } m_payload;
};

// The reference-counted body of strings, dictionaries and arrays. The base
// answers null (or an empty block) for every kind it is not.
class WorkerVarInner : public RefCountedObject {
public:
    // "WorkerVarInner", for every subclass.
    const char* RefCountedClassName() const final;

    virtual const WorkerVarDictMap* GetDict() const noexcept;
    virtual WorkerVarDictMap* GetMutableDict() noexcept;
    virtual const WorkerVarItems* GetItems() const noexcept;
    virtual WorkerVarItems* GetMutableItems() noexcept;
    // The bytes of an array buffer: pointer and size (null and 0 here).
    virtual const UInt8* GetArrayBufferBytes(UInt32& size) const noexcept;
    // The data pointer of an array buffer; valid reports whether there is one.
    virtual const UInt8* GetArrayBufferData(bool& valid) const noexcept;
    virtual const std::string* GetString() const noexcept;

protected:
    // holds_values: the inner keeps handles (dictionaries and arrays).
    explicit WorkerVarInner(bool holds_values = false) noexcept : m_holds_values(holds_values) {}
    ~WorkerVarInner() override;

private:
    friend class WorkerVar;
    // Link of the per-thread list of containers waiting to be released.
    WorkerVarInner* mp_next_pending = nullptr;
    const bool m_holds_values;
};

class WorkerVarInnerDict final : public WorkerVarInner {
public:
    WorkerVarInnerDict();
    const WorkerVarDictMap* GetDict() const noexcept override { return &m_map; }
    WorkerVarDictMap* GetMutableDict() noexcept override { return &m_map; }

private:
    ~WorkerVarInnerDict() override;
    WorkerVarDictMap m_map;
};

class WorkerVarInnerArray final : public WorkerVarInner {
public:
    WorkerVarInnerArray();
    const WorkerVarItems* GetItems() const noexcept override { return &m_items; }
    WorkerVarItems* GetMutableItems() noexcept override { return &m_items; }

private:
    ~WorkerVarInnerArray() override;
    WorkerVarItems m_items;
};

class WorkerVarInnerBytes final : public WorkerVarInner {
public:
    WorkerVarInnerBytes(const UInt8* bytes, UInt32 size) : m_bytes(bytes, bytes + size) {}
    const UInt8* GetArrayBufferBytes(UInt32& size) const noexcept override {
        size = static_cast<UInt32>(m_bytes.size());
        return m_bytes.data();
    }
    const UInt8* GetArrayBufferData(bool& valid) const noexcept override {
        valid = true;
        return m_bytes.data();
    }

private:
    ~WorkerVarInnerBytes() override;
    const std::vector<UInt8> m_bytes;
};

class WorkerVarInnerString final : public WorkerVarInner {
public:
    explicit WorkerVarInnerString(StringRef bytes) : m_text(bytes.ToString()) {}
    const std::string* GetString() const noexcept override { return &m_text; }

private:
    ~WorkerVarInnerString() override;
    const std::string m_text;
};

}  // namespace kzr
