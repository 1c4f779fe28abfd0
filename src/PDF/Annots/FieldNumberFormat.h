#pragma once
// The number format a text field's format script asks for, applied without
// running the script: one call of the number-format function is read from
// the script text and applied to the value.
//
// The script and the value come from the file: the reading is one pass over
// the text without recursion, a call has at most kMaxFormatCallArguments
// arguments, and no more than kMaxNumberFormatDecimals decimals are written.
#include <cstddef>
#include <locale>
#include <optional>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"

namespace kzr::PDF {
class Field;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

// A number-format argument or value that is no number, or one out of range:
// the text stays unformatted.
KZR_DECLARE_EXCEPTION(NumberFormatException, "NumberFormatException");
// The operating system lacks the locale a separator style needs; the
// message is the locale's name ("en_US" or "de_DE").
KZR_DECLARE_EXCEPTION(NumberLocaleException, "NumberLocaleException");

// Arguments a format call may have.
constexpr std::size_t kMaxFormatCallArguments = 6;
// Decimals the number format writes at most: the range of fixed notation in
// the script language (0 to 100). More fail as out of range instead of
// writing a text of that length.
constexpr int kMaxNumberFormatDecimals = 100;

// The value text as the field's format action would show it; the text
// unchanged when there is no such action or it cannot be applied. The
// action is /AA /F of the field dictionary, or of its parent for a text
// field that is its parent's only kid. Failures of the number format go to
// the warning report and leave the text as it is.
UString JsFormatText(const Field& field, const UString& text);

// The script with its escapes replaced: \n a carriage return, \\ \' \" the
// character, \uXXXX the UTF-16 unit. A \u without four hexadecimal digits
// and a backslash before any other character stay as written.
UString UnescapeFormatScript(const UString& script);

// One call of a script: the function name and the argument texts, without
// their quotes.
struct FormatScriptCall {
    UString name;
    std::vector<UString> args;
};

// Reads the first call of the script into call: whitespace outside quotes
// is dropped, the name is a letter or "_" followed by letters, digits and
// "_", then "(" and up to kMaxFormatCallArguments arguments split by ","
// up to ")"; ' and " quote, commas and whitespace included. False (call
// unspecified) when the text is no such call.
bool ParseFormatCall(const UString& script, FormatScriptCall& call);

// The number-format function on its six arguments (decimals, separator
// style, negative style, currency style, currency text, currency first):
// FormatNumberText with the first, second, fifth and sixth. The sixth is
// false for "false" and "0". Throws NumberFormatException for a decimals
// or style argument that is no decimal integer or is out of range, and for
// a value that is no number; NumberLocaleException for a missing locale.
UString AFNumber_Format(const std::vector<UString>& args, const UString& text);

// The value text as a number in fixed notation with the given decimals
// (0 to kMaxNumberFormatDecimals), the currency before or after it. Style
// 0 groups and marks as "en_US", 2 as "de_DE", 1 with no grouping and "."
// and 3 with no grouping and ",". A value with both "," and "." is answered
// unchanged; a value with "," only reads it as ".". Throws as
// AFNumber_Format.
UString FormatNumberText(int decimals, int style, const UString& currency, bool currency_first,
                         const UString& text);

// The locale the number format takes for a name ("en_US", "de_DE"), none
// when the system lacks it.
using NumberLocaleLookup = std::optional<std::locale> (*)(const char* name);
// The operating system's locale of that name with UTF-8 text, opened once
// per process for the two names above.
std::optional<std::locale> FindSystemNumberLocale(const char* name);
// Replaces the lookup (null restores FindSystemNumberLocale); answers the
// one in use before. For tests that need a missing locale.
NumberLocaleLookup SetNumberLocaleLookup(NumberLocaleLookup lookup) noexcept;

}  // namespace kzr::PDF::Annots
