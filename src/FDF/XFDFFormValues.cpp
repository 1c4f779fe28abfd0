#include "FDF/XFDFFormValues.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Common/UString.h"
#include "PDF/Annots/FlagWords.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Str.h"

namespace kzr::FDF {

std::string FirstAttributeValue(const char** attributes) {
    return attributes && attributes[0] && attributes[1] ? std::string(attributes[1]) : std::string();
}

bool HasAttributes(const char** attributes, UInt32 count) {
    UInt32 seen = 0;
    for (; attributes && attributes[0] && seen < count; attributes += 2) ++seen;
    return seen >= count;
}

bool WholeDecimalInt(StringRef text, Int32& value) {
    if (text.empty() || text.size() > 32) return false;
    UInt32 i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (UInt32 k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return false;
    }
    const std::string digits = text.ToString();
    const long long wide = std::strtoll(digits.c_str(), nullptr, 10);
    if (wide < INT32_MIN || wide > INT32_MAX) return false;
    value = static_cast<Int32>(wide);
    return true;
}

SDF::Str* PutUtf8Text(SDF::Obj& dict, const char* key, StringRef utf8) {
    return SDF::PutText(dict, key, UString(utf8));
}

SDF::Str* PushBackUtf8Text(SDF::Obj& array, StringRef utf8) {
    auto text = std::make_unique<SDF::Str>(UString(utf8));
    array.PushBack(text.get());
    return text.release();
}

SDF::Obj* PutCommaTextArray(SDF::Obj& dict, const char* key, const std::string& text) {
    SDF::Obj* array = SDF::PutArray(dict, key);
    for (const std::string& item : PDF::SplitText(text, ',')) PushBackUtf8Text(*array, StringRef(item));
    return array;
}

void PutUrlFileSpec(SDF::Obj& action, StringRef url) {
    SDF::Obj* spec = SDF::PutDict(action, "F");
    PutUtf8Text(*spec, "F", url);
    SDF::PutName(*spec, "FS", "URL");
}

}  // namespace kzr::FDF
