#pragma once
// XML text helpers: escaping of element text and attribute values, the
// UTF-8 and ASCII-with-references forms of a Unicode string, and the
// resolution of entity and character references.
//
// Every function returns a new standard string and keeps no state. None
// throws for bad text: characters XML cannot hold become a tab (or a tab
// reference), malformed references stay as they are. Only running out of
// memory propagates.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"

namespace kzr {

// Element text, byte by byte: & < > and the quotation mark as entities, a
// carriage return before a line feed as "&#13;", other control bytes except
// tab and line feed as "&#9;"; everything else (UTF-8 included) unchanged.
std::string XMLEscape(StringRef text);
std::string XMLEscape(const std::string& text);
std::string XMLEscape(const char* text);
// The string's ConvertUStringToUTF8 form, escaped.
std::string XMLEscape(const UString& text);

// Attribute values: as XMLEscape, but tab, line feed and carriage return are
// written as references ("&#9;", "&#10;", "&#13;"); a carriage return and
// line feed pair is one "&#13;".
std::string XMLEscapeAttribute(StringRef text);

// A copy with "&amp;", "&lt;", "&gt;", "&quot;" and the decimal ("&#65;") and
// hexadecimal ("&#x41;") character references resolved, each once, left to
// right. Other names, references that do not parse, and references to values
// that are no code point (surrogates, above 0x10FFFF) stay as they are.
std::string XMLUnescape(StringRef text);

// UTF-8 holding only characters XML 1.0 allows: a final zero unit is left
// out; controls other than tab, line feed and carriage return, the units
// 0xFFFE and 0xFFFF, and surrogates that do not form a pair each become a tab.
std::string ConvertUStringToUTF8(const UString& text);

// Pure ASCII: the markup characters as entities, printable ASCII as itself,
// every other unit as a hexadecimal character reference ("&#xE9;",
// "&#x20AC;"), a surrogate pair as one reference to its code point.
std::string ConvertUStringToUTF16XML(const UString& text);

// Whether a UTF-16 unit is a visible character (no control, space, format
// mark or surrogate).
bool IsPrintableUnit(Unicode unit) noexcept;

}  // namespace kzr
