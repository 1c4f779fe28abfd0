/*
 * Turns UTF-8 text into the characters a face lacks and files them under a key built from the text
 * style and the kind of run. CollectStyleChars drives this: the text is decoded, SplitByCoverage
 * cuts it into runs, and the runs that are not covered go into the set of their key. The sets sit
 * in a vector sorted by key, which both lookups search by bisection. The depth-first walk over
 * content is independent of them and shares no state.
 */
#include "Layout/Paginate/StyleCharacterCollection.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Style/FontResolution.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// Characters that draw nothing of their own: any face with coverage has them.
bool StyleCharsCountsAsCovered(UInt32 cp) { return cp < 0x20 || cp == 0xFEFF || cp == 0x200B || cp == 0xF8FF; }

// `offsets` gets one entry more than there are code points, the text's size, so entry i + 1 is the
// end of code point i. A two-byte character followed by "a" gives 0, 2, 3.
std::vector<UInt32> StyleCharsDecode(StringRef utf8, std::vector<UInt32>* offsets) {
    std::vector<UInt32> cps;
    UInt32 i = 0;
    while (i < utf8.size()) {
        if (offsets) offsets->push_back(i);
        UInt32 cp = 0;
        // A failed decode leaves `i` where it was, so the step of one byte is what lets the loop
        // end.
        if (!NextCodepoint(utf8, i, cp)) cp = 0xFFFD, ++i;
        cps.push_back(cp);
    }
    if (offsets) offsets->push_back(utf8.size());
    return cps;
}

}  // namespace

bool NextCodepoint(StringRef utf8, UInt32& pos, UInt32& cp) {
    if (pos >= utf8.size()) return false;
    size_t used = 0;
    try {
        Uni::CodePoint_from_UTF8(utf8.data() + pos, utf8.size() - pos, cp, used);
    } catch (const Common::Exception& e) {
        // A resource failure says nothing about the text, so it goes on to the caller instead of
        // passing for invalid UTF-8.
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
    // Success without progress would keep a caller that loops on `pos` from ending.
    if (used == 0) return false;
    pos += static_cast<UInt32>(used);
    return true;
}

// Siblings of `root` are not visited, as only its first child is pushed. The stack holds at most
// one waiting sibling per level, so it grows with depth and not with the number of children.
void VisitContentDepthFirst(const iConstElement& root, const ContentVisit& visit) {
    visit(root, 0, 0);
    struct Frame {
        const iConstElement* element;
        UInt32 depth;
        UInt32 index;
    };
    std::vector<Frame> stack;
    stack.reserve(8);
    const auto push_first_child = [&stack](const iConstElement& parent, UInt32 depth) {
        if (const iContentNode* node = parent.AsContentNode())
            if (const iConstElement* first = node->FirstChild()) stack.push_back({first, depth + 1, 0});
    };
    push_first_child(root, 0);
    while (!stack.empty()) {
        // Copied, because the pushes below may reuse or reallocate the stack's storage.
        const Frame frame = stack.back();
        stack.pop_back();
        visit(*frame.element, frame.depth, frame.index);
        // The sibling is pushed before the child: the child is then popped first, and its whole
        // subtree is visited before the sibling.
        if (const iConstElement* next = frame.element->Next()) stack.push_back({next, frame.depth, frame.index + 1});
        push_first_child(*frame.element, frame.depth);
    }
}

bool IsCollectedSymbol(UInt32 cp) noexcept {
    return (cp >= 0x2190 && cp <= 0x21FF) || (cp >= 0x2400 && cp <= 0x243F) || (cp >= 0x2500 && cp <= 0x27BF) ||
           (cp >= 0x27F0 && cp <= 0x27FF) || (cp >= 0x2900 && cp <= 0x297F) || (cp >= 0x2B00 && cp <= 0x2BFF) ||
           (cp >= 0x1F000 && cp <= 0x1F0FF) || (cp >= 0x1F300 && cp <= 0x1FBFF);
}

std::vector<CoverageRun> SplitByCoverage(StringRef utf8, const CodepointSet* coverage) {
    std::vector<UInt32> offsets;
    const std::vector<UInt32> cps = StyleCharsDecode(utf8, &offsets);
    std::vector<CoverageRun> runs;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const UInt32 cp = cps[i];
        // Joining characters take over the kind of the run before them and are recorded with it.
        // With no coverage, U+2192, a space and "a" give a symbol run over bytes 0 to 4 and a
        // missing run over 4 to 5. At the start of the text there is no run to join, so the
        // character's own kind opens one.
        const bool joins = cp == ' ' || StyleCharsCountsAsCovered(cp);
        Int32 kind;
        if (coverage != nullptr && (StyleCharsCountsAsCovered(cp) || coverage->Contains(cp)))
            kind = e_coverage_covered;
        else
            kind = IsCollectedSymbol(cp) ? e_coverage_symbol : e_coverage_missing;
        if (!runs.empty() && (runs.back().kind == kind || joins)) {
            runs.back().end = offsets[i + 1];
            runs.back().codepoints.push_back(cp);
            continue;
        }
        runs.push_back({offsets[i], offsets[i + 1], kind, {cp}});
    }
    return runs;
}

// The reference holds only until the next insertion or Clear, since the entries live in a vector.
// Inserting at the lower bound keeps the order that the searches rely on.
CodepointSet& StyleCharacterSets::FindOrAdd(StringRef key) {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const Entry& e, StringRef k) { return StringRef(e.key) < k; });
    if (it != m_entries.end() && StringRef(it->key) == key) return it->set;
    return m_entries.insert(it, Entry{key.ToString(), CodepointSet()})->set;
}

const CodepointSet* StyleCharacterSets::Find(StringRef key) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const Entry& e, StringRef k) { return StringRef(e.key) < k; });
    return it != m_entries.end() && StringRef(it->key) == key ? &it->set : nullptr;
}

void StyleCharacterSets::AddMissing(const std::string& key, const std::vector<UInt32>& cps) {
    CodepointSet& set = FindOrAdd(key);
    // The set adds only what it lacks, and leaves itself alone otherwise.
    set.AddCodepoints(cps.data(), static_cast<UInt32>(cps.size()));
}

void StyleCharacterSets::CollectStyleChars(StringRef utf8, const iTextStyle& style, const CodepointSet* coverage,
                                           StringRef tab_leaders) {
    // Neither coverage nor tab leaders are looked at here; symbols too go under the missing key.
    if (IsMathTextClass(style.GetTextClass())) {
        AddMissing(StyleCharacterKey(style, e_coverage_missing), StyleCharsDecode(utf8, nullptr));
        return;
    }
    std::vector<CoverageRun> runs = SplitByCoverage(utf8, coverage);
    // The leaders are no part of `utf8`, so their run has empty offsets; only its kind and code
    // points are read below. They are recorded without a coverage test.
    if (utf8.Contains('\t') && !tab_leaders.empty())
        runs.push_back({0, 0, e_coverage_missing, StyleCharsDecode(tab_leaders, nullptr)});
    for (const CoverageRun& run : runs)
        if (run.kind != e_coverage_covered) AddMissing(StyleCharacterKey(style, run.kind), run.codepoints);
}

}  // namespace kzr::Layout
