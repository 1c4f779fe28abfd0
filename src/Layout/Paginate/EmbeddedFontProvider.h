#pragma once
// kzr::Layout::EmbeddedFontProvider: the layout's own font sources: fonts embedded in the flow document and the
// font libraries the program carries, each a font provider and a data
// provider that opens a font program by an address with a prefix of its own.
//
// Only declared: the members come with the pagination code that uses them.

namespace kzr::Layout {

class EmbeddedFontProvider;
class PackedFontLibrary;

}  // namespace kzr::Layout
