#pragma once
// The characters each text style's own face cannot show, per style key, so
// that the style's font request can ask for a face that covers them. Filled
// by a walk over the document's content before a page is laid out, again
// only when the document changed.
#include <functional>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/CodepointSet.h"

namespace kzr::Layout {

class iConstElement;
class iTextStyle;

// Decodes the code point at `pos` and moves past it; false (nothing moved)
// at the end or at invalid UTF-8.
bool NextCodepoint(StringRef utf8, UInt32& pos, UInt32& cp);

// Visits `root` (depth 0, index 0), then its content depth-first: each
// element before its children, children in their order, with its depth and
// its index among its siblings. An explicit stack, so content nested deeper
// than the call stack allows is walked all the same.
using ContentVisit = std::function<void(const iConstElement& element, UInt32 depth, UInt32 index)>;
void VisitContentDepthFirst(const iConstElement& root, const ContentVisit& visit);

// Kinds of a text's runs split by a face's coverage.
enum CoverageKind : Int32 { e_coverage_missing = 0, e_coverage_covered = 1, e_coverage_symbol = 2 };

struct CoverageRun {
    UInt32 begin;  // byte offsets into the UTF-8 text
    UInt32 end;
    Int32 kind;
    std::vector<UInt32> codepoints;
};

// Arrows, control pictures, box drawing to dingbats, supplemental arrows,
// misc symbols and arrows, game and pictographic blocks.
bool IsCollectedSymbol(UInt32 cp) noexcept;

// Runs of equal kind; `coverage` null means nothing is covered. Invalid
// UTF-8 counts one U+FFFD a byte. Controls, U+FEFF, U+200B and U+F8FF count
// as covered when there is a coverage; a space or one of those joins the run
// in front of it.
std::vector<CoverageRun> SplitByCoverage(StringRef utf8, const CodepointSet* coverage);

class StyleCharacterSets {
public:
    // The set of the key, created empty when missing.
    CodepointSet& FindOrAdd(StringRef key);
    const CodepointSet* Find(StringRef key) const;
    void Clear() { m_entries.clear(); }
    UInt64 Count() const { return m_entries.size(); }

    // Records what of `utf8` in `style` its face (`coverage`, null for none)
    // lacks. `tab_leaders`: the leader texts of the paragraph's tab stops,
    // recorded when the text holds a tab. Mathematical text records all its
    // characters.
    void CollectStyleChars(StringRef utf8, const iTextStyle& style, const CodepointSet* coverage,
                           StringRef tab_leaders);

    // Re-collection is due when the document's revision moved.
    bool NeedsRefresh(UInt32 revision) const { return !m_seen_any || revision != m_revision; }
    void MarkRefreshed(UInt32 revision) {
        m_revision = revision;
        m_seen_any = true;
    }

private:
    struct Entry {
        std::string key;
        CodepointSet set;
    };
    void AddMissing(const std::string& key, const std::vector<UInt32>& cps);
    std::vector<Entry> m_entries;  // sorted by key
    UInt32 m_revision = 0;
    bool m_seen_any = false;
};

}  // namespace kzr::Layout
