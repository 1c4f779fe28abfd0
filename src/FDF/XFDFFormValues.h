#pragma once
// Value readers and writers shared by the XFDF reader's action and form
// steps: attribute values are UTF-8 text straight from the XML parser, so
// every number read here is bounded and every non-finite result counts as
// no number.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::FDF {

// Calls visit(name, value) for each attribute of a null-terminated list of
// alternating names and values, in document order.
template <class Visit>
void ForEachAttribute(const char** attributes, Visit visit) {
    for (; attributes && attributes[0]; attributes += 2) {
        visit(StringRef(attributes[0]), std::string(attributes[1] ? attributes[1] : ""));
    }
}

// The value of the first attribute (empty when there is none); whether the
// list holds at least count attributes.
std::string FirstAttributeValue(const char** attributes);
bool HasAttributes(const char** attributes, UInt32 count);

// The decimal number at the front of the text (white space before it
// allowed, anything after it ignored); 0 when there is none or when it is
// not finite.
double LeadingNumber(const std::string& text);

// The whole text, an optional sign and decimal digits only (at most 32
// bytes), fitting in 32 bits.
bool WholeDecimalInt(const std::string& text, Int32& value);

// The text strings of UTF-8 text.
SDF::Str* PutUtf8Text(SDF::Obj& dict, const char* key, const std::string& utf8);
SDF::Str* PushBackUtf8Text(SDF::Obj& array, const std::string& utf8);

// A new array under the key (replacing any value) holding one text string
// per comma-separated item of the text, as std::getline reads them.
SDF::Obj* PutCommaTextArray(SDF::Obj& dict, const char* key, const std::string& text);

// The value under the key, or a new empty direct dictionary (array) put
// there when the key is absent.
SDF::Obj* DictUnder(SDF::Obj& dict, const char* key);
SDF::Obj* ArrayUnder(SDF::Obj& dict, const char* key);

// A direct file specification under F: F the text, FS /URL.
void PutUrlFileSpec(SDF::Obj& action, const std::string& url);

}  // namespace kzr::FDF
