#pragma once
// What the font-support tests share: the system fonts they open (from
// fonts-liberation2 and fonts-urw-base35), FreeType opened directly on the
// same bytes to compare with, and fc-query run on a file.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "FontSupport/SfntBuilder.h"

namespace kzr::test {

inline const char* const kLiberationDir = "/usr/share/fonts/truetype/liberation2/";
inline const char* const kUrwOtfDir = "/usr/share/fonts/opentype/urw-base35/";
inline const char* const kUrwType1Dir = "/usr/share/fonts/type1/urw-base35/";

// A FreeType face of our own on bytes the caller keeps, closed with the object.
class DirectFace {
public:
    DirectFace(const Bytes& bytes, long index = 0);
    ~DirectFace();
    DirectFace(const DirectFace&) = delete;
    DirectFace& operator=(const DirectFace&) = delete;
    FT_Face Get() const { return m_face; }
    FT_Error Error() const { return m_error; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    FT_Error m_error = 0;
};

// fc-query's answer for one face of a file in its --format notation
// ("%{family[0]}|%{style[0]}"); empty when fc-query is missing or fails.
std::string FcQuery(const std::string& path, const std::string& format, int index = -1);

// Every code point fc-query lists in a face's charset.
std::vector<unsigned> FcQueryCharset(const std::string& path, int index = 0);

}  // namespace kzr::test
