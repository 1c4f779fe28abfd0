#pragma once
// Option sets: the named, typed settings a caller hands to a toolkit
// operation. The caller fills a set with puts and nested starts and ends; the
// operation reads the values back by key or index as OptionValue records.
//
// OptionsBase is the abstract set; JSONOptionsBase (Common/Options/
// JSONOptionsBase.h) is the implementation. Reads never throw on what a set
// holds: a missing key, a JSON null and an unreadable text all read as
// kJsonNull. GetString and GetBool report a value of the wrong kind.
#include <cstdint>
#include <utility>

#include "Common/FlexVector.h"
#include "Common/JsonDom.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

// One typed value read from an option set. The key text (set by the
// one-argument GetValue calls only) is the set's own copy and lives until the
// next such call on that set; string payloads and the object or array
// pointers live as long as the document that holds them.
struct OptionValue {
    StringRef m_key;
    Int32 m_val_type = kJsonNull;
    // kJsonBool: m_bool; kJsonNumber: m_number; kJsonString: m_chars and
    // m_string_length; kJsonObject and kJsonArray: m_value.
    JsonTypedValue m_value{};
};

// The text of a kJsonString value (a null pointer gives length 0, length 0 a
// null pointer); another kind is reported ("value must be a string").
StringRef GetString(const OptionValue& value);
// The value of a kJsonBool; another kind is reported ("value must be a bool").
bool GetBool(const OptionValue& value);

// A pointer that may own what it points at; the lowest bit of the stored word
// marks ownership. An owning handle deletes through T's virtual destructor.
template <class T>
class OwnedOrBorrowedPointer {
public:
    OwnedOrBorrowedPointer() noexcept = default;
    static OwnedOrBorrowedPointer Owned(T* p) noexcept { return OwnedOrBorrowedPointer(p, true); }
    static OwnedOrBorrowedPointer Borrowed(T* p) noexcept { return OwnedOrBorrowedPointer(p, false); }

    OwnedOrBorrowedPointer(OwnedOrBorrowedPointer&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    OwnedOrBorrowedPointer& operator=(OwnedOrBorrowedPointer&& other) noexcept {
        if (this != &other) {
            Reset();
            m_bits = std::exchange(other.m_bits, 0);
        }
        return *this;
    }
    OwnedOrBorrowedPointer(const OwnedOrBorrowedPointer&) = delete;
    OwnedOrBorrowedPointer& operator=(const OwnedOrBorrowedPointer&) = delete;
    ~OwnedOrBorrowedPointer() { Reset(); }

    T* Get() const noexcept { return reinterpret_cast<T*>(m_bits & ~kOwnedBit); }
    T* operator->() const noexcept { return Get(); }
    T& operator*() const noexcept { return *Get(); }
    explicit operator bool() const noexcept { return Get() != nullptr; }
    bool IsOwned() const noexcept { return (m_bits & kOwnedBit) != 0; }

    // Deletes the object when owned; the handle is empty afterwards.
    void Reset() noexcept {
        T* p = Get();
        const bool owned = IsOwned();
        m_bits = 0;
        if (owned) delete p;
    }

private:
    static constexpr std::uintptr_t kOwnedBit = 1;
    static_assert(alignof(T) > 1, "the ownership mark needs a free low bit");

    OwnedOrBorrowedPointer(T* p, bool owned) noexcept
        : m_bits(reinterpret_cast<std::uintptr_t>(p) | (owned && p ? kOwnedBit : 0)) {}

    std::uintptr_t m_bits = 0;
};

// The interface through which operations take an option set.
class OptionsProvider {
public:
    virtual ~OptionsProvider() = default;
};

class OptionsBase : public OptionsProvider {
public:
    virtual OptionsBase& AsOptionsBase() { return *this; }
    ~OptionsBase() override = default;

    // Writing: each call returns the set itself.
    virtual OptionsBase& PutNumber(StringRef key, double value) = 0;
    virtual OptionsBase& PutString(StringRef key, StringRef value) = 0;
    virtual OptionsBase& PutBool(StringRef key, bool value) = 0;
    // The rectangle as the array [x1, y1, x2, y2].
    virtual OptionsBase& PutRect(StringRef key, double x1, double y1, double x2, double y2) = 0;
    // Any rectangle type with the members x1, y1, x2 and y2.
    template <class RectType>
    OptionsBase& PutRect(StringRef key, const RectType& rect) {
        return PutRect(key, rect.x1, rect.y1, rect.x2, rect.y2);
    }

    // Reading. The one-argument forms copy the key (the index in decimal)
    // into the set and return it as the value's key text.
    virtual OptionValue GetValue(StringRef key) = 0;
    virtual OptionValue GetValue(UInt32 index) = 0;
    // The member names of an object root in document order; empty otherwise.
    virtual FlexVector<StringRef> GetKeys() = 0;
    // The element count of an array root, the member count of an object root.
    virtual UInt32 GetSize() = 0;
    // A read-only set over the m_value of a kJsonObject or kJsonArray value
    // read from this set; it must not outlive this set.
    virtual OwnedOrBorrowedPointer<OptionsBase> MakeSubOptions(const JsonValue* value) = 0;
    // Fills the type and payload of value (not its key text); the type code.
    virtual Int32 GetValue(StringRef key, OptionValue& value) = 0;

    virtual OptionsBase& StartSubOptions(StringRef key) = 0;
    virtual OptionsBase& StartSubArray(StringRef key) = 0;
    virtual OptionsBase& EndSubOptions() = 0;
    virtual OptionsBase& EndSubArray() = 0;
};

}  // namespace kzr
