/*
 * Walks the key:value list in a tag's trailer, and helps to read its values and to form tag keys.
 * The cursor keeps two views, the current token and the text after it; Advance moves both, and the
 * list is over when both are empty or the token has no colon.
 */
#include "PDF/Layout/StructAttributeList.h"

#include "PDF/Layout/StructTree.h"

namespace kzr::Layout {

namespace {

bool HasColon(StringRef token) noexcept { return token.Find(':') != StringRef::npos; }

}  // namespace

void AttributeListCursor::Open(StringRef text) {
    m_token = StringRef();
    m_rest = text.FindBetween(StringRef("{"), StringRef("}"), StringRef(" ")).TrimLeft(StringRef(" "));
    Advance();
}

// The next token: leading commas skipped (runs count as one), the token
// runs to the next comma, spaces trimmed at both ends.
void AttributeListCursor::Advance() noexcept {
    while (m_rest.Consume(',')) {
    }
    const UInt32 comma = m_rest.Find(',');
    if (comma == StringRef::npos) {
        m_token = m_rest.Trim(' ');
        m_rest = StringRef();
    } else {
        m_token = m_rest.SubStr(0, comma).Trim(' ');
        m_rest = m_rest.SubStr(comma + 1);
        // Commas behind the token go too, so that the rest of "a:1,," is empty at once and no
        // empty token follows.
        while (m_rest.Consume(',')) {
        }
    }
}

bool AttributeListCursor::Next() {
    if (m_token.empty() && m_rest.empty()) return false;
    // A token without a colon is not passed: the list stays ended, however often this is called.
    if (!HasColon(m_token)) return false;
    Advance();
    if (m_token.empty() && m_rest.empty()) return false;
    return HasColon(m_token);
}

bool AttributeListCursor::AtEnd() const noexcept {
    return (m_token.empty() && m_rest.empty()) || !HasColon(m_token);
}

std::pair<StringRef, StringRef> AttributeListCursor::Current() const noexcept { return m_token.SplitAt(':'); }

StringRef AttributeListCursor::Find(StringRef key) {
    for (;;) {
        if (AtEnd()) return StringRef();
        const auto [k, v] = Current();
        // Returned without advancing, so asking for the same key again gives the same value, while
        // pairs before it are out of reach.
        if (k == key) return v;
        Advance();
    }
}

StringRef FindAttributeValue(StringRef text, StringRef key) {
    AttributeListCursor cursor(text);
    return cursor.Find(key);
}

std::string TagDescriptorKey(const TagDescriptor& tag) {
    std::string key;
    key.reserve(size_t(tag.name.size()) + tag.first_part.size() + tag.second_part.size());
    // Joined without separators, the form StructElement::Matches compares against.
    for (StringRef text : {tag.name, tag.first_part, tag.second_part}) {
        if (!text.empty()) key.append(text.data(), text.size());
    }
    return key;
}

bool ParseAttributeInt(StringRef value, Int32& out) noexcept {
    bool negative = false;
    if (value.Consume('-')) negative = true;
    else value.Consume('+');
    // Ten digits hold every 32-bit value and keep the sum far inside 64 bits.
    if (value.empty() || value.size() > 10) return false;
    Int64 number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    // Negated in 64 bits, so that -2147483648 passes while 2147483648 is refused.
    if (negative) number = -number;
    if (number < INT32_MIN || number > INT32_MAX) return false;
    out = static_cast<Int32>(number);
    return true;
}

}  // namespace kzr::Layout
