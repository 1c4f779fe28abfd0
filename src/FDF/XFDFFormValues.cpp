#include "FDF/XFDFFormValues.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Common/StringRef.h"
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

double LeadingNumber(const std::string& text) {
    // strtod reads hexadecimal and "inf" forms too; only decimal counts here.
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') ++digits;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 0;
    if (!(*digits >= '0' && *digits <= '9') && *digits != '.') return 0;
    const double value = std::strtod(p, nullptr);
    return std::isfinite(value) ? value : 0;
}

bool WholeDecimalInt(const std::string& text, Int32& value) {
    if (text.empty() || text.size() > 32) return false;
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const long long wide = std::strtoll(text.c_str(), nullptr, 10);
    if (wide < INT32_MIN || wide > INT32_MAX) return false;
    const Int32 parsed = static_cast<Int32>(wide);
    value = parsed;
    return true;
}

SDF::Str* PutUtf8Text(SDF::Obj& dict, const char* key, const std::string& utf8) {
    return SDF::PutText(dict, key, UString(StringRef(utf8)));
}

SDF::Str* PushBackUtf8Text(SDF::Obj& array, const std::string& utf8) {
    auto text = std::make_unique<SDF::Str>(UString(StringRef(utf8)));
    array.PushBack(text.get());
    return text.release();
}

SDF::Obj* PutCommaTextArray(SDF::Obj& dict, const char* key, const std::string& text) {
    SDF::Obj* array = SDF::PutArray(dict, key);
    for (const std::string& item : PDF::SplitText(text, ',')) PushBackUtf8Text(*array, item);
    return array;
}

SDF::Obj* DictUnder(SDF::Obj& dict, const char* key) {
    if (SDF::Obj* found = dict.FindObj(SDF::Name(key))) return found;
    return SDF::PutDict(dict, key);
}

SDF::Obj* ArrayUnder(SDF::Obj& dict, const char* key) {
    if (SDF::Obj* found = dict.FindObj(SDF::Name(key))) return found;
    return SDF::PutArray(dict, key);
}

void PutUrlFileSpec(SDF::Obj& action, const std::string& url) {
    SDF::Obj* spec = SDF::PutDict(action, "F");
    PutUtf8Text(*spec, "F", url);
    SDF::PutName(*spec, "FS", "URL");
}

}  // namespace kzr::FDF
