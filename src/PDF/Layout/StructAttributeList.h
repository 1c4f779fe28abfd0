#pragma once
// The attribute trailer of a structure tag: key:value pairs between the
// first "{" and the next "}", separated by commas, e.g. "{cs:2,rs:3}" after
// a table cell or "{spacer_cols:[1;3;]}" after a row. Runs of commas count
// as one and spaces around a pair are dropped; the first token without ":"
// ends the list. Nothing here fails: a text without braces is an empty list
// and a missing key an empty value. Every text is a view into the caller's.
#include <string>
#include <utility>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

struct TagDescriptor;

class AttributeListCursor {
public:
    AttributeListCursor() = default;
    // Set over the list of the text and on its first pair.
    explicit AttributeListCursor(StringRef text) { Open(text); }

    void Open(StringRef text);
    // Moves to the next pair; false at the end or on a token without ":".
    bool Next();
    // Exhausted, or on a token without ":".
    bool AtEnd() const noexcept;
    // The current token split at its first ":"; without one the whole
    // token is the key.
    std::pair<StringRef, StringRef> Current() const noexcept;
    // From the current pair on: the value of the first key equal to the
    // given one, else empty. The cursor stops on that pair.
    StringRef Find(StringRef key);

    StringRef Token() const noexcept { return m_token; }

private:
    void Advance() noexcept;

    StringRef m_token;
    StringRef m_rest;
};

// The value of key in the text's attribute list (a fresh walk), or empty.
StringRef FindAttributeValue(StringRef text, StringRef key);

// Name, first part and second part of the descriptor, joined.
std::string TagDescriptorKey(const TagDescriptor& tag);

// A whole decimal 32-bit integer with an optional sign, nothing else.
bool ParseAttributeInt(StringRef value, Int32& out) noexcept;

}  // namespace kzr::Layout
