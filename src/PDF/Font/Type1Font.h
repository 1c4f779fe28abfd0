#pragma once
// A simple Type 1 font over its font dictionary (for now: the standard fonts
// of the built-in resource document).
// Placeholder until the font helper builds it: only the constructor is fixed.
namespace kzr::SDF {
class Obj;
}

namespace kzr::PDF::Fnt {

class Type1Font {
public:
    // `font_dict` is the font dictionary (may be null: a font without one).
    explicit Type1Font(SDF::Obj* font_dict);
    ~Type1Font();
};

}  // namespace kzr::PDF::Fnt
