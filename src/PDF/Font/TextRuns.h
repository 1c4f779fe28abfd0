#pragma once
// Cutting Unicode texts for the appearance builders: the lines of a
// multi-line text, the runs that text layout measures word by word, and
// the parts of a dotted object path (form1.page1.field).
#include <utility>
#include <vector>

#include "Common/UString.h"

namespace kzr::PDF {

// 1 + the number of line feeds + the number of carriage returns: each one is
// a line break of its own, so CR LF leaves an empty line between them.
Int32 CountTextLines(const UString& text);

// Line n of the text, split as CountTextLines counts: a pointer into the
// text's own storage and a unit count. The pointer is null for an empty
// line. A line number past the last gives the last line, a negative one the
// first. The storage is made private to text first, so the pointer stays
// valid while text is not changed.
std::pair<const Unicode*, Int32> GetTextLine(UString& text, Int32 n);

// Appends the runs of text to out: words with their trailing separators
// (punctuation, one following space), runs of separators, and each line
// break as a single LF run; CR, LF, CR LF and LF CR breaks become one LF.
// With single_chars, every unit of a run is appended on its own.
void SplitTextIntoRuns(const UString& text, std::vector<UString>& out, bool single_chars);

// One run [start, start + length) of an already normalised text.
void AppendTextRun(const UString& text, Int32 start, Int32 length, std::vector<UString>& out, bool single_chars);

// The non-empty parts between the dots of text, in order.
std::vector<UString> SplitAtDots(const UString& text);

}  // namespace kzr::PDF
