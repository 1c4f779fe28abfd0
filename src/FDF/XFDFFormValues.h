#pragma once
// Value readers and writers shared by the XFDF reader's action and form
// steps, and the form-vocabulary action readers. Attribute values are UTF-8
// text straight from the XML parser.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::FDF {

// The value of the first attribute (empty when there is none); whether the
// list holds at least count attributes.
std::string FirstAttributeValue(const char** attributes);
bool HasAttributes(const char** attributes, UInt32 count);

// The whole text, an optional sign and decimal digits only (at most 32
// bytes), fitting in 32 bits. Hexadecimal and octal forms are no integers.
bool WholeDecimalInt(StringRef text, Int32& value);

// The text strings of UTF-8 text.
SDF::Str* PutUtf8Text(SDF::Obj& dict, const char* key, StringRef utf8);
SDF::Str* PushBackUtf8Text(SDF::Obj& array, StringRef utf8);

// A new array under the key (replacing any value) holding one text string
// per comma-separated item of the text, as std::getline reads them.
SDF::Obj* PutCommaTextArray(SDF::Obj& dict, const char* key, const std::string& text);

// A direct file specification under F: F the text, FS /URL.
void PutUrlFileSpec(SDF::Obj& action, StringRef url);

// The form-vocabulary action readers of the attribute form, each for one
// element ("reset-form", "uri", "named", "hide" or an "ffield" inside one).
void ImportResetForm(SDF::Obj* action, const std::string& name, const char** attributes);
void ImportUri(SDF::Obj* action, const std::string& name, const char** attributes);
void ImportNamed(SDF::Obj* action, const std::string& name, const char** attributes);
void ImportHide(SDF::Obj* action, const std::string& name, const char** attributes);
// A non-empty text appended to Fields (T), the array made when absent.
void PushFieldsEntry(SDF::Obj* action, StringRef text);
void PushHideTarget(SDF::Obj* action, StringRef text);

}  // namespace kzr::FDF
