/*
 * Finds a font's embedded program by probing three descriptor keys in order and stopping at the
 * first one present.
 */
#include "PDF/Font/FontMiscUtils.h"

#include "Common/Exception.h"
#include "PDF/Font/Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

FontFileInfo GetFontFile(const Font& font) {
    Font target = font;
    // In PDF a Type0 font has no descriptor of its own; its descendant holds it, so the look-up
    // must move there first.
    if (target.GetType() == Font::e_Type0) target = target.GetDescendant();
    SDF::Obj* font_descriptor = target.GetDescriptor();
    if (!font_descriptor) Common::ReportText(KZR_SITE("font_descriptor", "GetFontFile"), "Font missing FontDescriptor");
    FontFileInfo info;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        if (SDF::Obj* file = font_descriptor->FindObj(SDF::Name(key))) {
            info.m_found = true;
            info.m_key = key;
            info.m_stream = file;
            return info;
        }
    }
    return info;
}

}  // namespace kzr::PDF
