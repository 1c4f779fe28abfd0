#include "PDF/Font/FontKey.h"

#include "PDF/Font/ConfiguredSubstitutes.h"

namespace kzr::PDF {

FontKey MakeFontKey(StringRef text, const FontRequest& request) {
    FontKey key{std::string(text.data(), text.size()), std::string(), request};
    const StringRef family = request.GetFamilyName();
    key.family.assign(family.data(), family.size());
    bool bold = request.HasStyle(StyleBits::kBold);
    bool italic = request.HasStyle(StyleBits::kItalic);
    std::string style;
    NormalizeFontName(key.family, style, bold, italic);
    if (bold && italic) {
        key.family += "-BoldItalic";
    } else if (bold) {
        key.family += "-Bold";
    } else if (italic) {
        key.family += "-Italic";
    }
    return key;
}

}  // namespace kzr::PDF
