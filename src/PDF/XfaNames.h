#pragma once
// The indexed field names of XFA data binding (form1[0].page1[0].name[0]):
// splitting a name at its index, raising the index, joining a path.
#include <list>
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"

namespace kzr::PDF {

// The text before the first "[" and the rest from that "["; without "[",
// the whole name and an empty text.
std::pair<UString, UString> SplitIndexedName(const UString& name);

// The base of name followed by the larger of its own bracket part and "[k]":
// the longer text wins, equal lengths compare unit by unit, ties keep the
// name's own; a name without "[" gets "[k]".
UString RaiseNameIndex(const UString& name, UInt32 k);

// The names joined with ".".
UString JoinNamePath(const std::vector<UString>& names);

// The names met while binding: each entry a path of names with the name it
// binds, and the two names of the current scope.
struct XfaNameMap {
    struct Entry {
        std::vector<UString> m_path;
        UString m_name;
    };
    std::list<Entry> m_entries;
    UString m_scope;
    UString m_current;
};

}  // namespace kzr::PDF
