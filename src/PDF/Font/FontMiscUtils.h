#pragma once
// Look-ups on fonts that several font users share.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Font;

struct FontFileInfo {
    bool m_found = false;
    // "FontFile", "FontFile2" or "FontFile3"; null when not found.
    const char* m_key = nullptr;
    SDF::Obj* m_stream = nullptr;
};

// The embedded program of a font (of its descendant for a Type0 font): the
// first of /FontFile, /FontFile2 and /FontFile3 its descriptor holds. A
// font without descriptor throws "Font missing FontDescriptor".
FontFileInfo GetFontFile(const Font& font);

}  // namespace kzr::PDF
