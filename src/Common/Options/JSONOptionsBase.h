#pragma once
// kzr::JSONOptionsBase: an option set kept as pretty-printed JSON text.
//
// A set made by the constructor is writable: every put appends to the text at
// once (the root object is open from the start). The first read closes the
// root and parses the whole text once into a document that the set owns;
// later puts still append to the text but no read sees them. A text that does
// not parse (a nested object or array left open) reads as an empty set.
//
// MakeSubOptions gives a read-only view of an object or array inside this
// set's document; the view refuses every put, start and end with the error
// report "Read-only JSONOptionBase Object!" and must not outlive the set.
//
// A non-finite number has no JSON text: it is written as null and reads as
// kJsonNull. Reads change the set (closing, parsing, the key copy): one
// thread at a time per set and its views.
#include <memory>

#include "Common/FlexVector.h"
#include "Common/JsonDom.h"
#include "Common/Options/OptionsBase.h"

namespace kzr {

class JsonTextWriter;

class JSONOptionsBase : public OptionsBase {
public:
    // A writable, empty set: the text so far is "{".
    JSONOptionsBase();
    ~JSONOptionsBase() override;
    JSONOptionsBase(const JSONOptionsBase&) = delete;
    JSONOptionsBase& operator=(const JSONOptionsBase&) = delete;

    using OptionsBase::PutRect;

    JSONOptionsBase& PutNumber(StringRef key, double value) override;
    JSONOptionsBase& PutString(StringRef key, StringRef value) override;
    JSONOptionsBase& PutBool(StringRef key, bool value) override;
    JSONOptionsBase& PutRect(StringRef key, double x1, double y1, double x2, double y2) override;

    OptionValue GetValue(StringRef key) override;
    OptionValue GetValue(UInt32 index) override;
    FlexVector<StringRef> GetKeys() override;
    UInt32 GetSize() override;
    OwnedOrBorrowedPointer<OptionsBase> MakeSubOptions(const JsonValue* value) override;
    Int32 GetValue(StringRef key, OptionValue& value) override;

    JSONOptionsBase& StartSubOptions(StringRef key) override;
    JSONOptionsBase& StartSubArray(StringRef key) override;
    JSONOptionsBase& EndSubOptions() override;
    JSONOptionsBase& EndSubArray() override;

    // As GetValue(key, value) with key the index's decimal text: an object
    // root looks the text up as a member name, an array root takes the
    // element at index.
    virtual Int32 GetValue(UInt32 index, StringRef key, OptionValue& value);

    // The text written so far (the root closed once a read has happened);
    // empty for a read-only view. Valid until the next put.
    StringRef GetJsonText() const;

private:
    // A read-only view of a value inside another set's document.
    explicit JSONOptionsBase(const JsonValue* value);

    // Closes the root on the first read and parses the text once.
    const JsonDom& Parsed();
    // Reports a put, start or end on a read-only view.
    void CheckWritable(const char* function, int line) const;

    FlexVector<char, 128> m_key;
    std::unique_ptr<JsonTextWriter> m_writer;
    std::unique_ptr<JsonDom> m_dom;
    bool m_closed = false;
};

}  // namespace kzr
