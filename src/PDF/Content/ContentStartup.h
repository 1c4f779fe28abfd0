#pragma once
// The content layer's start-up: it lends the font layer below it a reader
// of Type 3 glyph procedures (PDF/Font/Type3GlyphReader.h).
namespace kzr::PDF {

// Installs the glyph reader; idempotent.
void InstallType3GlyphReader();

}  // namespace kzr::PDF
