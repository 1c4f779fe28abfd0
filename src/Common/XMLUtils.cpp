/*
 * Turns text into XML-ready bytes and back in forward passes that append to a new string. Both
 * byte escapers share one control test and one entity table but treat tabs and line breaks
 * differently. The Unicode overload first converts to UTF-8, which already replaces what XML
 * cannot hold, then uses the same escaper. Unescaping hands the text between an ampersand and a
 * semicolon to one resolver.
 */
#include "Common/XMLUtils.h"

#include "Common/Exception.h"
#include "Common/Format.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace kzr {

namespace {

// Control bytes that XML 1.0 cannot hold (tab, line feed and carriage return
// are allowed).
bool IsDisallowedControl(unsigned char c) noexcept {
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

// Appends the entity for a markup byte; false for any other byte.
bool AppendMarkupEntity(std::string& out, char c) {
    switch (c) {
        case '"': out += "&quot;"; return true;
        case '&': out += "&amp;"; return true;
        case '<': out += "&lt;"; return true;
        case '>': out += "&gt;"; return true;
        default: return false;
    }
}

bool IsHighSurrogate(UInt32 unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(UInt32 unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Needs a checked pair, since the subtractions would wrap for other units. Each half gives ten
// bits, the high one on top: 0xD83D and 0xDE00 give 0x3D << 10 | 0x200 = 0xF600, and adding
// 0x10000 gives 0x1F600.
UInt32 JoinSurrogates(UInt32 high, UInt32 low) noexcept {
    return ((high - 0xD800) << 10 | (low - 0xDC00)) + 0x10000;
}

void AppendUTF8(std::string& out, UInt32 code_point) {
    char buffer[8];
    const StringRef bytes = Uni::CodePointToUTF8Ref(code_point, buffer);
    out.append(bytes.data(), bytes.size());
}

// The replacement of a reference's body (the text between "&" and ";");
// false when it stays as it is.
bool ResolveReference(StringRef body, std::string& out) {
    // out is written only on the paths that return true, so after a false the caller can still put
    // the plain ampersand in place.
    if (body.Consume('#')) {
        UInt32 value = 0;
        const bool parsed = body.Consume('x') ? body.ToUIntFromHex(value) : body.ToUInt(value);
        // Surrogates and values above 0x10FFFF have no UTF-8 form: the
        // reference stays rather than failing the whole text.
        if (!parsed || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        AppendUTF8(out, value);
        return true;
    }
    if (body == StringRef("amp")) out += '&';
    else if (body == StringRef("gt")) out += '>';
    else if (body == StringRef("lt")) out += '<';
    else if (body == StringRef("quot")) out += '"';
    else return false;
    return true;
}

}  // namespace

std::string XMLEscape(StringRef text) {
    std::string out;
    out.reserve(text.size());
    for (UInt32 i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (IsDisallowedControl(c)) {
            out += "&#9;";
        } else if (c == 0x0D && i + 1 < text.size() && text[i + 1] == 0x0A) {
            out += "&#13;";  // the line feed follows as itself
        } else if (!AppendMarkupEntity(out, static_cast<char>(c))) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string XMLEscape(const std::string& text) { return XMLEscape(StringRef(text)); }

std::string XMLEscape(const char* text) { return XMLEscape(StringRef(text)); }

// The converted string is a temporary that lives until the full expression ends, so the view stays
// valid during escaping. A unit 0x0001 is already a plain tab by then, while the byte 0x01 given
// to the byte version becomes "&#9;".
std::string XMLEscape(const UString& text) { return XMLEscape(StringRef(ConvertUStringToUTF8(text))); }

std::string XMLEscapeAttribute(StringRef text) {
    std::string out;
    out.reserve(text.size());
    for (UInt32 i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == 0x09) {
            out += "&#9;";
        } else if (c == 0x0A) {
            // The carriage return before it has already written the pair's one reference. The
            // index test keeps the look back inside the text.
            if (i == 0 || text[i - 1] != 0x0D) out += "&#10;";
        } else if (c == 0x0D) {
            out += "&#13;";
        } else if (IsDisallowedControl(c)) {
            out += "&#9;";
        } else if (!AppendMarkupEntity(out, static_cast<char>(c))) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string XMLUnescape(StringRef text) {
    // One pass that copies and resolves: each "&" is looked at once, and a
    // replacement is never read again, so "&amp;lt;" gives "&lt;".
    std::string out;
    out.reserve(text.size());
    UInt32 copied = 0;
    UInt32 semicolon = 0;  // the first ";" after the current "&", once found
    for (;;) {
        const UInt32 amp = text.Find('&', copied);
        if (amp == StringRef::npos) break;
        // A semicolon still ahead of the ampersand is kept, so many ampersands do not cause
        // repeated searches. In "a&b&lt;" the ampersand at 1 finds the semicolon at 6, "b&lt" does
        // not resolve, and the ampersand at 3 reuses 6 to resolve "lt".
        if (semicolon <= amp) semicolon = text.Find(';', amp + 1);
        if (semicolon == StringRef::npos) break;  // no reference can end anywhere after
        out.append(text.data() + copied, amp - copied);
        if (ResolveReference(text.SubStr(amp + 1, semicolon - amp - 1), out)) {
            copied = semicolon + 1;
        } else {
            out += '&';
            // Resumes just behind the ampersand, not behind the semicolon, because a real
            // reference may begin inside the rejected body.
            copied = amp + 1;
        }
    }
    out.append(text.data() + copied, text.size() - copied);
    return out;
}

std::string ConvertUStringToUTF8(const UString& text) {
    const Unicode* units = text.CGetBuffer();
    int count = text.GetLength();
    // Only one final zero goes; a zero further in counts as a control and becomes a tab. The count
    // test keeps an empty string from reading before its buffer.
    if (count > 0 && units[count - 1] == 0) --count;
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const UInt32 unit = units[i];
        if (unit > 0xFFFD) {
            KZR_WARN("false", "Excluding invalid xml character");
            out += '\t';
        } else if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
            // The increment consumes the low surrogate, so the loop does not meet it again as an
            // unpaired one.
            AppendUTF8(out, JoinSurrogates(unit, units[++i]));
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // A high surrogate before an ordinary unit is not joined with it:
            // that would swallow the unit and make up a character.
            KZR_WARN("false", "Processing xml character caused exception -> excluding");
            out += '\t';
        } else if (unit < 0x80) {
            if (unit == 0x09 || unit == 0x0A || unit == 0x0D || unit >= 0x20) {
                out += static_cast<char>(unit);
            } else {
                KZR_WARN("false", "Excluding invalid xml character");
                out += '\t';
            }
        } else {
            AppendUTF8(out, unit);
        }
    }
    return out;
}

std::string ConvertUStringToUTF16XML(const UString& text) {
    const Unicode* units = text.CGetBuffer();
    const int count = text.GetLength();
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const UInt32 unit = units[i];
        char chunk[32];
        if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
            Common::FormatBounded(chunk, sizeof chunk, "&#x%X;", JoinSurrogates(unit, units[++i]));
            out += chunk;
            continue;
        }
        if (IsHighSurrogate(unit)) KZR_WARN("false", "Bad surrogate code point");
        // The range test must come before the narrowing: U+0122 cut to a char would be 0x22 and
        // come out as a quotation mark. Markup is tried before the printable range, which contains
        // it.
        if (unit < 0x80 && AppendMarkupEntity(out, static_cast<char>(unit))) continue;
        if (unit >= 0x20 && unit <= 0x7E) {
            out += static_cast<char>(unit);
            continue;
        }
        // The width is a minimum, so short values are padded: 0x09 gives "&#x09;" and 0x0100 gives
        // "&#x0100;".
        const char* format = unit < 0xFF ? "&#x%02X;" : unit <= 0xFFFE ? "&#x%04X;" : "&#x%06X;";
        Common::FormatBounded(chunk, sizeof chunk, format, unit);
        out += chunk;
    }
    return out;
}

bool IsPrintableUnit(Unicode unit) noexcept {
    if (unit <= 0x20 || (unit >= 0x7F && unit <= 0xA0)) return false;
    if (unit < 0x7F) return true;
    if (unit < 0xD800) {
        return unit != 0x00AD && unit != 0x0E33 && !(unit >= 0x0483 && unit <= 0x0487) && unit != 0x2028 &&
               unit != 0x2029;
    }
    // Surrogates fail here, so a character outside the basic plane is not printable by either of
    // its units; private use units pass.
    return unit >= 0xE000 && unit <= 0xFFFD;
}

}  // namespace kzr
