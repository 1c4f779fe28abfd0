#pragma once
// Lines of a form field's text: the text is cut into tokens (words with the
// spaces and punctuation that follow them, and line feeds), the tokens are
// filled greedily into lines of a given width, and each line is written as
// one text run placed by its text matrix.
//
// Right-to-left text arrives in visual order; its tokens are put back in
// reading order between line feeds (runs of left-to-right words keep
// theirs) and each line is built from the right.
//
// The text is untrusted: tokens are measured once each through a per-unit
// width cache, a cut token is measured by prefix sums, so the work grows
// with the text's length only.
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/UString.h"

namespace kzr::PDF {
class Element;
class ElementBuilder;
class ElementWriter;
class Font;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

// Hebrew, Arabic and their presentation forms (U+0590-06FF, U+0750-077F,
// U+FB50-FDFF, U+FE70-FEFF) somewhere in the text.
bool HasRightToLeftText(const UString& text) noexcept;

// CR, LF, CR LF and LF CR each become one LF.
UString NormaliseLineBreaks(const UString& text);

// The tokens of a text whose line breaks are normalised, in order: a token
// ends after a space-like unit (U+0001-0020, U+00A0, U+2000-200F,
// U+2028-202F, U+206A-206F, U+060C) and after ",", ".", U+FF0C and U+FF0E,
// taking one directly following space-like unit other than LF with it;
// spaces before a word belong to the word; each LF is a token of its own.
std::vector<UString> SplitTextTokens(const UString& text);

// The text run of text in the builder's current font and size: one byte a
// unit (the font's code for it) for a simple font, else two bytes a unit.
Element& CreateFieldTextRun(ElementBuilder& builder, const Font& font, const UString& text);

// Positions the built run and writes it: moved right by (line_width - its
// width) / 2 for quadding 1 and by (line_width - its width) for 2, at tm.
// Nothing without a writer.
void WriteTextLine(int quadding, const Common::Matrix2D& tm, ElementWriter* writer, double line_width,
                   Element& run);

// Wraps text into lines of line_width in the builder's font and size; with a
// writer each line is written (WriteTextLine) and tm moves down by leading
// after every line. Tokens wider than a line are cut while fewer than
// max_lines lines have been made. Answers the number of lines, which may
// exceed max_lines.
int LayoutTextLines(const UString& text, const Font& font, int quadding, Common::Matrix2D& tm,
                    ElementBuilder& builder, ElementWriter* writer, double line_width, double leading,
                    int max_lines);

// The same on tokens prepared once (SplitTextTokens of the normalised text,
// PrepareTextTokens), for callers that lay one text out many times. With
// stop_after above 0 a pass without writer stops counting once that many
// lines are made.
struct TextTokens {
    std::vector<UString> tokens;
    bool rtl = false;
};
TextTokens PrepareTextTokens(const UString& text);
int LayoutTextTokens(const TextTokens& tokens, const Font& font, int quadding, Common::Matrix2D& tm,
                     ElementBuilder& builder, ElementWriter* writer, double line_width, double leading,
                     int max_lines, int stop_after = 0);

}  // namespace kzr::PDF::Annots
