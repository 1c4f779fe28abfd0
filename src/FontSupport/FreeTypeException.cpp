#include "FontSupport/FreeTypeException.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace kzr::FT {

namespace {

struct ErrorText {
    int m_code;
    const char* m_text;
};

// FreeType's own error texts, taken from its error list: the library is
// usually built without FT_Error_String's texts.
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const ErrorText kErrorTexts[] =
#include FT_ERRORS_H

}  // namespace

std::string FreeTypeErrorName(int error) {
    for (const ErrorText* e = kErrorTexts; e->m_text; ++e) {
        if (e->m_code == error) return e->m_text;
    }
    return "error " + std::to_string(error);
}

void ReportFreeTypeError(const Common::ReportSite& site, int error) {
    const std::string message = "FreeType error: " + FreeTypeErrorName(error);
    Common::ReportText<FreeTypeException>(site, message.c_str(), error);
}

}  // namespace kzr::FT
