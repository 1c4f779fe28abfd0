#pragma once
// kzr::Layout::UsedCharacters: which characters a document uses per font
// variant, keyed by the style character key (face, then "_B", "_I", "_SYM",
// "_MATH"). Line building reports the text of every run; font resolution asks
// for the set of a variant to pick or subset a face that covers all of it.
//
// The newest keys are kept unsorted and folded into the sorted part once more
// than eight have gathered, so a run of lookups of the same few keys stays a
// short linear scan. Entries live as long as the register, so a set handed out
// stays valid while more text is recorded. Entries are never removed.
// Malformed UTF-8 throws kzr::Uni::UnicodeException (nothing is recorded);
// growth failures throw the toolkit's container exceptions.
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/CodepointSet.h"

namespace kzr::Layout {

class UsedCharacters {
public:
    struct Entry {
        std::string m_key;
        CodepointSet m_set;
    };

    UsedCharacters();
    UsedCharacters(const UsedCharacters&) = delete;
    UsedCharacters& operator=(const UsedCharacters&) = delete;
    ~UsedCharacters();

    // Adds the code points of the text to the key's set; a text the set
    // already covers changes nothing.
    void AddUsedText(StringRef key, StringRef utf8);
    // The key's set, made empty on first use.
    const CodepointSet& GetUsedCharacters(StringRef key) { return FindOrAddEntry(key).m_set; }
    // Never null: a missing key gets a new entry.
    Entry& FindOrAddEntry(StringRef key);

    UInt32 EntryCount() const noexcept { return static_cast<UInt32>(m_sorted.size() + m_recent.size()); }

private:
    void FoldRecent();

    std::vector<std::unique_ptr<Entry>> m_sorted;
    std::vector<std::unique_ptr<Entry>> m_recent;
};

}  // namespace kzr::Layout
