/*
 * Splits field names at their first bracket, uses that split to raise an index, and joins names
 * into a path, with no state kept between calls.
 */
#include "PDF/XfaNames.h"

#include <string>

namespace kzr::PDF {

namespace {

int FindOpenBracket(const UString& name) {
    const int length = name.GetLength();
    for (int i = 0; i < length; ++i) {
        if (name.GetAt(i) == '[') return i;
    }
    return -1;
}

// a > b: longer first, then unit by unit.
bool GreaterIndexText(const UString& a, const UString& b) {
    // Between indexes without leading zeros the longer is the larger number: "[10]" beats "[9]",
    // though '1' sorts below '9'.
    if (a.GetLength() != b.GetLength()) return a.GetLength() > b.GetLength();
    for (int i = 0; i < a.GetLength(); ++i) {
        if (a.GetAt(i) != b.GetAt(i)) return a.GetAt(i) > b.GetAt(i);
    }
    return false;
}

}  // namespace

std::pair<UString, UString> SplitIndexedName(const UString& name) {
    const int bracket = FindOpenBracket(name);
    if (bracket < 0) return {name, UString()};
    return {name.SubStr(0, bracket), name.SubStr(bracket)};
}

UString RaiseNameIndex(const UString& name, UInt32 k) {
    const std::string text = "[" + std::to_string(k) + "]";
    const UString index(text.c_str());
    auto [base, own] = SplitIndexedName(name);
    // Empty only when the name has no bracket, since otherwise this part holds at least "[".
    if (own.Empty()) return UString::Concat(name, index);
    return UString::Concat(base, GreaterIndexText(index, own) ? index : own);
}

UString JoinNamePath(const std::vector<UString>& names) {
    UString result;
    for (size_t i = 0; i < names.size(); ++i) {
        // Keyed on position, so an empty name keeps its separator: "a", "", "b" give "a..b".
        if (i > 0) result.PushBack('.');
        result += names[i];
    }
    return result;
}

}  // namespace kzr::PDF
