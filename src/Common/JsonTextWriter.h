#pragma once
// kzr::JsonTextWriter: JSON text written event by event into a growable
// buffer that it owns, in one of three forms fixed at construction:
// - plain: no white space; doubles in their shortest round-trip form;
// - pretty: four spaces per level, one member per line, arrays on one line
//   with ", " between elements;
// - compatible: plain, but a double without a fraction is written as an
//   integer ("2", not "2.0") and any other one with "%g" (six significant
//   digits; NaN and infinities as the C library spells them).
// A non-finite double cannot be JSON; the plain and pretty forms write null
// for it, so their text always parses. Keys and strings that are not UTF-8
// are written with U+FFFD in place of what is not (Common/UTF8Repair.h).
//
// The event order is the caller's to keep (a key before each object member,
// ends matching starts); out-of-order calls give text that is not JSON. Only
// two slips are caught, so that they cannot upset the writer's own stack: an
// end with nothing open, or of the other kind than the innermost open start,
// is dropped, and a value after a finished top-level
// value starts a further one right after it (as JSON Lines without the line
// feed). The JSON library stays inside the .cpp.
#include <memory>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class JsonTextWriter {
public:
    enum class Form { e_plain, e_pretty, e_compatible };

    explicit JsonTextWriter(Form form);
    ~JsonTextWriter();
    JsonTextWriter(JsonTextWriter&&) noexcept;
    JsonTextWriter& operator=(JsonTextWriter&&) noexcept;
    JsonTextWriter(const JsonTextWriter&) = delete;
    JsonTextWriter& operator=(const JsonTextWriter&) = delete;

    Form GetForm() const { return m_form; }

    void Key(StringRef name);
    void Null();
    void Bool(bool value);
    void Int(Int32 value);
    void Uint(UInt32 value);
    void Int64(kzr::Int64 value);
    void Uint64(UInt64 value);
    void Double(double value);
    void String(StringRef value);
    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();

    // The text so far, followed in memory by a 0 byte that is not counted.
    // Valid until the next write, move or destruction.
    StringRef GetText() const;

private:
    struct Impl;
    void BeforeValue();
    void AfterValue();
    Form m_form;
    std::unique_ptr<Impl> mp_impl;
};

}  // namespace kzr
