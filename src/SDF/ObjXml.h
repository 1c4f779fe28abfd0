#pragma once
// Helpers of the XML form of objects, shared by the kinds that write it.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::Filters {
class FilterReader;
}

namespace kzr::SDF {

// Content encodings of a data element.
enum class XmlDataEncoding : int { e_ascii = 0, e_hex = 1, e_decide = 2 };

// True when the data may stand as escaped text: at most 4095 bytes, each a
// tab, line feed, carriage return, 0x20, 0x21, 0x23-0x25, 0x27-0x3B, 0x3D
// or 0x3F-0x7E.
bool PassesXmlAsciiTest(StringRef data) noexcept;

// Writes one element holding data. With mode set it first queues "MODE"
// ("FILTERED" for ASCII, "RAW" for HEX); then "ENCODING" ("ASCII" or
// "HEX"). ASCII content is escaped text, HEX content upper-case hexadecimal
// pairs. e_decide chooses by PassesXmlAsciiTest. Attributes the caller
// queued before come out after these.
void WriteXmlDataElement(XmlWriter& writer, StringRef name, StringRef data, bool mode,
                         XmlDataEncoding encoding);
// The same over everything the reader still delivers, read in pieces;
// e_decide is taken as e_hex (the data cannot be tested before it is read).
void WriteXmlDataElement(XmlWriter& writer, StringRef name, Filters::FilterReader& data,
                         bool mode, XmlDataEncoding encoding);

// The line-ending entry ("LE") of an annotation as attributes of the next
// element: for an array of at least two elements "tail" = the name of
// element 1 and then "head" = the name of element 0 are queued (so "head"
// comes out first); an empty or one-element array adds nothing; any other
// value queues "head" with its own name. Elements that are missing add
// nothing; values that are not names fail as GetName does.
void WriteLineEndingAttributes(XmlWriter& writer, const Obj& value);

}  // namespace kzr::SDF
