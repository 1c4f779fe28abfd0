/*
 * Applies the number-format call found in a field's format script to a value without running the
 * script. JsFormatText drives the work: FindFormatAction finds the action, UnescapeFormatScript
 * and then ParseFormatCall turn its text into a name and arguments, and AFNumber_Format converts
 * those and passes them to FormatNumberText. Bad arguments and missing locales travel as
 * exceptions, which JsFormatText turns into warnings; a script that is no such call just leaves
 * the text unchanged. State shared between calls is the lookup pointer g_number_locale_lookup and
 * the two locales that FindSystemNumberLocale keeps.
 */
#include "PDF/Annots/FieldNumberFormat.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "PDF/Field.h"
#include "PDF/JSUtils.h"
#include "PDF/TriggerAction.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {

using SDF::Obj;

const char kNumberFormatFunction[] = "AFNumber_Format";
const char kNumberRangeMessage[] = "Form field formatting function argument is out of range";

// Null stands for FindSystemNumberLocale, so the default needs no set-up. Being atomic, the
// pointer can be swapped while another thread formats without a data race.
std::atomic<NumberLocaleLookup> g_number_locale_lookup{nullptr};

[[noreturn]] void NumberFormatFail(const char* condition, const char* message) {
    Common::ReportText<NumberFormatException>({condition, __LINE__, __FILE__, kNumberFormatFunction}, message);
}

bool IsAsciiSpaceUnit(Unicode u) noexcept { return u == ' ' || (u >= '\t' && u <= '\r'); }

// Whitespace the call reader drops: the script language's line ends and
// spaces that a form author's editor may leave.
bool IsFormatScriptSpace(Unicode u) noexcept {
    return IsAsciiSpaceUnit(u) || u == 0x00A0 || u == 0xFEFF || u == 0x2028 || u == 0x2029;
}

bool IsNameStartUnit(Unicode u) noexcept { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_'; }

bool IsNameUnit(Unicode u) noexcept { return IsNameStartUnit(u) || (u >= '0' && u <= '9'); }

int HexDigitValue(Unicode u) noexcept {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

bool IsUsableObj(const Obj* obj) { return obj && !(obj->IsIndirect() && obj->IsFree()); }

// A field whose type cannot be told counts as not being text, so FindFormatAction then looks only
// at the field's own dictionary.
bool IsTextField(const Field& field) {
    try {
        return field.GetType() == Field::e_text;
    } catch (const FieldTypeException&) {
        return false;
    }
}

// /AA /F of the field dictionary; a text field that is its parent's only
// kid takes its parent's when the parent has one.
Obj* FindFormatAction(const Field& field) {
    Obj* dict = field.GetSDFObj();
    if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
    if (IsTextField(field)) {
        Obj* parent = dict->FindObj(SDF::Name("Parent"));
        if (IsUsableObj(parent) && parent->IsDict()) {
            Obj* kids = parent->FindObj(SDF::Name("Kids"));
            if (IsUsableObj(kids) && kids->IsArray() && kids->Size() == 1) {
                // The parent is asked first, so its action wins over one of the kid's own; with
                // two or more kids the parent is not asked at all.
                if (Obj* action = GetAnnotTriggerAction(parent, e_action_trigger_format)) return action;
            }
        }
    }
    return GetAnnotTriggerAction(dict, e_action_trigger_format);
}

// UTF-8 for a report: a lone surrogate (the text is the file's) becomes
// U+FFFD instead of failing the conversion.
std::string NumberFormatReportText(const UString& text) {
    const int n = text.GetLength();
    const Unicode* p = text.CGetBuffer();
    std::u16string units(p, p + n);
    for (int i = 0; i < n; ++i) {
        const Unicode u = p[i];
        // A high unit followed by a low one is a valid pair and both are stepped over: D83D DE00
        // stays, while D83D alone or before a letter is replaced.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            units[static_cast<std::size_t>(i)] = 0xFFFD;
        }
    }
    return UString(reinterpret_cast<const Unicode*>(units.data()), n).ConvertToUtf8();
}

// A decimal integer as the standard conversion reads it: leading
// whitespace, a sign, digits; what follows the digits is not read.
int ReadFormatInteger(const UString& arg) {
    const Unicode* p = arg.CGetBuffer();
    const int n = arg.GetLength();
    int i = 0;
    while (i < n && IsAsciiSpaceUnit(p[i])) ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    const int start = i;
    Int64 value = 0;
    bool overflow = false;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
        // Once the value is too large, further digits are only stepped over, so it cannot overflow
        // Int64 however long the text is. The limit is INT_MAX + 1 because the sign is applied
        // later: "-2147483648" passes, while "2147483648" fails at the range test below.
        if (overflow) continue;
        value = value * 10 + (p[i] - '0');
        overflow = value > static_cast<Int64>(INT_MAX) + 1;
    }
    if (i == start) NumberFormatFail("digits read", "Form field formatting function argument is not a number");
    if (negative) value = -value;
    if (overflow || value < INT_MIN || value > INT_MAX)
        NumberFormatFail("INT_MIN <= value <= INT_MAX", kNumberRangeMessage);
    return static_cast<int>(value);
}

// The number the value text starts with, "," read as ".".
double ReadFormatValue(const UString& text) {
    const Unicode* p = text.CGetBuffer();
    const int n = text.GetLength();
    // Units outside ASCII stay 0x7F, which is part of no number, so the conversion stops at them
    // instead of reading a truncated unit as a digit.
    std::string ascii(static_cast<std::size_t>(n), '\x7f');
    for (int i = 0; i < n; ++i) {
        if (p[i] == ',') ascii[static_cast<std::size_t>(i)] = '.';
        else if (p[i] < 0x80) ascii[static_cast<std::size_t>(i)] = static_cast<char>(p[i]);
    }
    std::size_t i = 0;
    while (i < ascii.size() && IsAsciiSpaceUnit(static_cast<Unicode>(ascii[i]))) ++i;
    // The conversion takes a "+" the way it takes a "-", but not both.
    if (i < ascii.size() && ascii[i] == '+' && !(i + 1 < ascii.size() && ascii[i + 1] == '-')) ++i;
    double value = 0;
    // from_chars takes neither leading whitespace nor a "+", hence the two skips above, and it
    // ignores the global locale. The text "1,5 kg" has become "1.5 kg" here and reads as 1.5; what
    // follows the number is not looked at.
    const std::from_chars_result read =
        std::from_chars(ascii.data() + i, ascii.data() + ascii.size(), value, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range) NumberFormatFail("value within range", kNumberRangeMessage);
    // from_chars also accepts "inf" and "nan", which the finite test turns into failures. Empty
    // text ends here too, as an invalid argument.
    if (read.ec != std::errc() || !std::isfinite(value))
        NumberFormatFail("value read", "Form field value is not a number");
    return value;
}

std::optional<std::locale> OpenSystemNumberLocale(const char* name) {
    const std::string base(name);
    for (const std::string& candidate : {base + ".UTF-8", base + ".utf8", base}) {
        try {
            // Only the numeric category comes from the named locale; the others stay classic. The
            // constructor throws runtime_error for a name the system does not know, and the next
            // spelling is tried.
            return std::locale(std::locale::classic(), candidate.c_str(), std::locale::numeric);
        } catch (const std::runtime_error&) {
            // Not under this name.
        }
    }
    return std::nullopt;
}

std::optional<std::locale> NumberLocaleFor(const char* name) {
    NumberLocaleLookup lookup = g_number_locale_lookup.load();
    return lookup ? lookup(name) : FindSystemNumberLocale(name);
}

// Fixed notation through the wide facet, which carries a separator of more
// than one UTF-8 byte whole.
UString FixedNumberText(double value, int decimals, const std::locale& locale) {
    std::wostringstream out;
    out.imbue(locale);
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(decimals);
    out << value;
    const std::wstring wide = out.str();
    return UString(std::basic_string<UInt32>(wide.begin(), wide.end()));
}

}  // namespace

std::optional<std::locale> FindSystemNumberLocale(const char* name) {
    // Both locales are opened at the first call, whatever name it asks for. A failed search is
    // kept as well, so a locale installed later is not seen until the process restarts.
    static const std::optional<std::locale> en_us = OpenSystemNumberLocale("en_US");
    static const std::optional<std::locale> de_de = OpenSystemNumberLocale("de_DE");
    const std::string key(name);
    if (key == "en_US") return en_us;
    if (key == "de_DE") return de_de;
    return OpenSystemNumberLocale(name);
}

NumberLocaleLookup SetNumberLocaleLookup(NumberLocaleLookup lookup) noexcept {
    NumberLocaleLookup previous = g_number_locale_lookup.exchange(lookup);
    return previous ? previous : &FindSystemNumberLocale;
}

UString UnescapeFormatScript(const UString& script) {
    const Unicode* p = script.CGetBuffer();
    const int n = script.GetLength();
    std::u16string out;
    out.reserve(static_cast<std::size_t>(n));
    int i = 0;
    while (i < n) {
        // A backslash at the very end has nothing to escape and is copied. This test also makes
        // the read of p[i + 1] below valid.
        if (p[i] != '\\' || i + 1 == n) {
            out.push_back(p[i++]);
            continue;
        }
        const Unicode next = p[i + 1];
        if (next == 'n') {
            out.push_back(u'\r');
            i += 2;
        } else if (next == '\\' || next == '\'' || next == '"') {
            out.push_back(next);
            i += 2;
        } else if (next == 'u') {
            // Up to four digits; fewer than four keep what was read as it is.
            int digits = 0;
            unsigned unit = 0;
            while (digits < 4 && i + 2 + digits < n) {
                const int d = HexDigitValue(p[i + 2 + digits]);
                if (d < 0) break;
                unit = unit * 16 + static_cast<unsigned>(d);
                ++digits;
            }
            if (digits == 4) {
                out.push_back(static_cast<char16_t>(unit));
            } else {
                out.append(reinterpret_cast<const char16_t*>(p + i), static_cast<std::size_t>(2 + digits));
            }
            i += 2 + digits;
        } else {
            out.push_back(u'\\');
            out.push_back(next);
            i += 2;
        }
    }
    return UString(reinterpret_cast<const Unicode*>(out.data()), static_cast<int>(out.size()));
}

bool ParseFormatCall(const UString& script, FormatScriptCall& call) {
    const Unicode* p = script.CGetBuffer();
    const int n = script.GetLength();
    std::u16string name;
    int i = 0;
    for (; i < n; ++i) {
        const Unicode u = p[i];
        if (IsFormatScriptSpace(u)) continue;
        if (u == '(' && !name.empty()) break;
        // Whitespace is dropped inside the name as well, so "AF Number(" reads as "AFNumber". Any
        // other unit ahead of the parenthesis, such as the "=" of an assignment or the "." of a
        // member call, makes the script no plain call.
        if (!(name.empty() ? IsNameStartUnit(u) : IsNameUnit(u))) return false;
        name.push_back(u);
    }
    if (i == n) return false;
    call.name = UString(reinterpret_cast<const Unicode*>(name.data()), static_cast<int>(name.size()));
    call.args.clear();
    std::u16string arg;
    bool in_arg = false;  // an argument has begun, perhaps empty
    Unicode quote = 0;
    for (++i; i < n; ++i) {
        const Unicode u = p[i];
        if (quote) {
            // Only the kind of quote that opened the text closes it, so "it's" in double quotes
            // keeps its apostrophe. A quote that is never closed runs to the end of the script,
            // and the answer is false.
            if (u == quote) quote = 0;
            else arg.push_back(u);
            continue;
        }
        if (IsFormatScriptSpace(u)) continue;
        if (u == ')' || u == ',') {
            // in_arg tells f() from f(''): the first has no argument, the second one empty
            // argument. A comma sets it too, so f(1,) has two arguments, the last one empty.
            if (u == ')' && !in_arg) return true;
            call.args.emplace_back(reinterpret_cast<const Unicode*>(arg.data()), static_cast<int>(arg.size()));
            arg.clear();
            if (u == ')') return true;
            // The comma opens one more argument.
            if (call.args.size() == kMaxFormatCallArguments) return false;
            in_arg = true;
            continue;
        }
        in_arg = true;
        if (u == '\'' || u == '"') quote = u;
        else arg.push_back(u);
    }
    return false;
}

UString FormatNumberText(int decimals, int style, const UString& currency, bool currency_first,
                         const UString& text) {
    if (decimals < 0 || decimals > kMaxNumberFormatDecimals || style < 0 || style > 3)
        NumberFormatFail("0 <= decimals <= kMaxNumberFormatDecimals && 0 <= style <= 3", kNumberRangeMessage);
    bool has_comma = false;
    bool has_point = false;
    for (int i = 0, n = text.GetLength(); i < n; ++i) {
        has_comma = has_comma || text.GetAt(i) == ',';
        has_point = has_point || text.GetAt(i) == '.';
    }
    // With both marks present the text is not read as a number: "1,234.50" comes back as it is,
    // without the currency. The range test comes earlier, so bad arguments throw even for such a
    // text.
    if (has_comma && has_point) return text;
    const double value = ReadFormatValue(text);

    UString number;
    if (style == 0 || style == 2) {
        const char* name = style == 0 ? "en_US" : "de_DE";
        const std::optional<std::locale> locale = NumberLocaleFor(name);
        if (!locale)
            Common::ReportText<NumberLocaleException>({"locale", __LINE__, __FILE__, kNumberFormatFunction}, name);
        number = FixedNumberText(value, decimals, *locale);
    } else {
        number = FixedNumberText(value, decimals, std::locale::classic());
        // Classic notation has no grouping, so the one "." is the decimal mark: 1234.5 with two
        // decimals becomes "1234.50" and then "1234,50".
        if (style == 3) number.Replace('.', ',');
    }
    if (currency.Empty()) return number;
    return currency_first ? UString::Concat(currency, number) : UString::Concat(number, currency);
}

UString AFNumber_Format(const std::vector<UString>& args, const UString& text) {
    if (args.size() != 6) NumberFormatFail("args.size() == 6", "Form field formatting function needs six arguments");
    const int decimals = ReadFormatInteger(args[0]);
    const int style = ReadFormatInteger(args[1]);
    const std::string first = NumberFormatReportText(args[5]);
    // The comparison is exact, so "False" and an empty argument both put the currency first.
    return FormatNumberText(decimals, style, args[4], first != "false" && first != "0", text);
}

UString JsFormatText(const Field& field, const UString& text) {
    Obj* action = FindFormatAction(field);
    if (!IsUsableObj(action) || !action->IsDict()) return text;
    Obj* js = action->FindObj(SDF::Name("JS"));
    if (!IsUsableObj(js) || !js->IsString()) return text;
    const UString script = GetScriptText(js);
    if (script.Empty()) return text;
    FormatScriptCall call;
    if (!ParseFormatCall(UnescapeFormatScript(script), call)) return text;
    // The count is tested here already, so a call with fewer arguments leaves the text as it is
    // without a warning, where AFNumber_Format would throw.
    if (call.name != UString(StringRef(kNumberFormatFunction)) || call.args.size() != 6) return text;
    try {
        return AFNumber_Format(call.args, text);
    } catch (const NumberLocaleException& e) {
        Common::Warn({"locale", __LINE__, __FILE__, "JsFormatText"},
                     "Locale '%s' is not supported by the OS, preventing data formatting in PDF form fields. Please "
                     "add the locale support to your operating system or enable JavaScript in the Quillorn SDK.",
                     e.GetMessage());
    } catch (const NumberFormatException& e) {
        // The first warning carries the condition that failed, the second the field and its
        // script. Both texts go through NumberFormatReportText because a conversion that failed
        // inside this handler would leave JsFormatText as an exception.
        Common::Warn({e.GetConditionalExpression(), __LINE__, __FILE__, kNumberFormatFunction}, "%s",
                     e.GetMessage());
        Common::Warn({"AFNumber_Format arguments", __LINE__, __FILE__, "JsFormatText"},
                     "Invalid arguments in '%s' form field formatter function: %s",
                     NumberFormatReportText(GetFullFieldName(field.GetSDFObj())).c_str(),
                     NumberFormatReportText(script).c_str());
    }
    return text;
}

}  // namespace kzr::PDF::Annots
