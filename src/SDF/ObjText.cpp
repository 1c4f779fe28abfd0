#include "SDF/ObjText.h"

#include "Common/UnicodeUtils.h"
#include "Common/UString.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

std::string StrTextUtf8(const Obj& str) {
    UString text;
    str.GetAsPDFText(text);
    const Unicode* units = text.CGetBuffer();
    const int count = text.GetLength();
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        UInt32 cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
                ++i;
            } else {
                cp = 0xFFFD;
            }
        }
        char buffer[8];
        const StringRef bytes = Uni::CodePointToUTF8Ref(cp, buffer);
        out.append(bytes.data(), bytes.size());
    }
    return out;
}

}  // namespace kzr::SDF
