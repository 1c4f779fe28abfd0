#pragma once
// A plain paragraph layout for generated pages: a text is reordered for
// display, cut into words (or characters), measured with the font at 16
// units and written line by line from the top of a box. What does not fit
// comes back to the caller.
//
// The text is untrusted: the work grows with its length only, every size
// is checked before use, and a box with a non-finite corner holds nothing.
#include <memory>

#include "Common/UString.h"
#include "PDF/Rect.h"

namespace kzr::PDF {

class Element;
class ElementBuilder;
class ElementWriter;
class Font;

// The block of a text that may hold line breaks: (0, 0, widest line,
// lines x 1.2 x font_size), where every LF and every CR starts a line.
// Lines are text runs of the font at font_size: UTF-16 runs when unicode is
// set, else the text as single bytes. top_extent (may be null) receives how
// far the first line's glyph outlines reach above its baseline, or 0.8 x the
// top of a later line's box when that is larger. Unreadable outlines count
// for nothing. Returns out.
Rect& MeasureTextLines(Rect& out, const Font& font, const UString& text, bool unicode, double* top_extent,
                       double font_size);
// The same; single-byte lines keep characters 128 to 255 as bytes only with
// allow_eight_bit (else they are written as \U and four hex digits, as the
// appearance text blocks measure them).
Rect& MeasureTextLinesAs(Rect& out, const Font& font, const UString& text, bool unicode, bool allow_eight_bit,
                         double* top_extent, double font_size);

// Lays text out in box with the font at size 16, one text element a line
// placed by its text matrix, on builder; with write_elements each element
// goes to writer as it is made (the caller opens and closes the text
// object). Word wrapping, or with char_mode wrapping between characters.
// remaining receives the units that did not fit. Returns false, having
// written nothing more, when word wrapping meets a word wider than the box;
// true otherwise. A box narrower than 8 returns the whole (reordered) text
// as remaining.
bool LayoutTextInBox(const Rect& box, const UString& text, const Font& font, ElementWriter& writer,
                     ElementBuilder& builder, bool unicode, bool write_elements, bool char_mode,
                     UString& remaining);

// Where LayoutTextLinesInBox puts the lines it fills: the line's text (in
// Unicode mode without its trailing line breaks), the text element
// LayoutTextInBox would write for it (the builder's, valid during the call)
// and the origin of its baseline, in the box's space at size 16.
class iBoxLineSink {
public:
    virtual ~iBoxLineSink() = default;
    virtual void PlaceLine(const UString& line, Element& run, double x, double y) = 0;
};

// LayoutTextInBox with each line handed to sink instead of written; the
// same lines, origins and answer.
bool LayoutTextLinesInBox(const Rect& box, const UString& text, const Font& font, ElementBuilder& builder,
                          bool unicode, bool char_mode, iBoxLineSink& sink, UString& remaining);

// While one lives on a thread, the measures above on that thread keep the
// glyph outlines they read (by font object, code and scale) and read each
// one once: a form's fields measure the same few glyphs of a font again
// and again. It holds the fonts it met until it ends, which it must before
// their document does.
class GlyphOutlineReuse {
public:
    GlyphOutlineReuse();
    ~GlyphOutlineReuse();
    GlyphOutlineReuse(const GlyphOutlineReuse&) = delete;
    GlyphOutlineReuse& operator=(const GlyphOutlineReuse&) = delete;

    struct Store;

private:
    std::unique_ptr<Store> mp_store;
    Store* mp_outer;
};

}  // namespace kzr::PDF
