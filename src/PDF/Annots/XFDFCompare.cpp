/*
 * Supplies the tolerant comparisons a merge needs for objects, dictionaries and marked-up text.
 * MergeValue and MergeEntry turn an entry into a resolved object or null, and MergeDeepEqual
 * compares two such values with a numeric tolerance. CountDictionaryDifferences applies that
 * comparison to listed keys, unless a caller's rule takes over. On the text side, EqualMarkup
 * splits both strings with MarkupTokens and pairs the pieces through TokensMatch, which leaves
 * tags to EqualIgnoringWhitespace.
 */
#include "PDF/Annots/XFDFCompare.h"

#include <set>
#include <vector>

#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjCompare.h"

namespace kzr::PDF {

using SDF::Obj;

namespace {

bool IsMarkupSpace(char c) noexcept { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }
// Codes 9 to 13 include vertical tab and form feed, which IsMarkupSpace does not skip.
bool IsAnySpace(char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

std::string_view DropLeadingSpace(std::string_view s) {
    std::string_view::size_type i = 0;
    while (i < s.size() && IsMarkupSpace(s[i])) ++i;
    return s.substr(i);
}

// Cuts before each opening bracket and drops the bracket, so a paragraph element holding Hi gives
// two tokens: the opening tag with Hi, then the closing tag. Runs of brackets produce no empty
// tokens. The views point into s, whose characters must outlive them.
std::vector<std::string_view> MarkupTokens(std::string_view s) {
    std::vector<std::string_view> tokens;
    std::string_view::size_type i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == '<') ++i;
        if (i == s.size()) break;
        const std::string_view::size_type end = s.find('<', i);
        const std::string_view::size_type stop = end == std::string_view::npos ? s.size() : end;
        tokens.push_back(s.substr(i, stop - i));
        i = stop;
    }
    return tokens;
}

bool TokensMatch(std::string_view x, std::string_view y) {
    const auto split = [](std::string_view t, std::string_view& tag, std::string_view& text) {
        const std::string_view::size_type gt = t.find('>');
        tag = t.substr(0, gt);
        // Only leading space is dropped from the text, so inner and trailing space still count. A
        // token without a closing bracket is treated wholly as a tag, which makes plain "a b"
        // equal to "ab".
        text = gt == std::string_view::npos ? std::string_view() : DropLeadingSpace(t.substr(gt + 1));
    };
    std::string_view tag_x, text_x, tag_y, text_y;
    split(x, tag_x, text_x);
    split(y, tag_y, text_y);
    return text_x == text_y && EqualIgnoringWhitespace(tag_x, tag_y);
}

// A dictionary's entry, or null; the key list and maps hold plain names.
Obj* CountEntryOf(Obj* dict, const std::string& key) { return dict->FindObj(SDF::Name(key.c_str())); }

}  // namespace

// A freed indirect object is treated as missing, so callers need only test for null.
Obj* MergeValue(Obj* obj) {
    if (!obj || (obj->IsIndirect() && obj->IsFree())) return nullptr;
    return obj->Resolve(true);
}

Obj* MergeEntry(Obj* dict, const char* key) {
    dict = MergeValue(dict);
    if (!dict || !dict->IsDict()) return nullptr;
    return MergeValue(dict->FindObj(SDF::Name(key)));
}

// Two nulls are equal and a single null is a difference; numbers may differ by up to
// kMergeNumberTolerance.
bool MergeDeepEqual(const Obj* a, const Obj* b) {
    if (!a || !b) return !a && !b;
    SDF::ComparisonOptions options;
    options.tolerance = kMergeNumberTolerance;
    return a->IsEqualValue(b, true, options);
}

// Both dictionaries must be non-null; keys may be null, otherwise it ends with a null pointer.
// With X, Y and Z listed and no rules, {X 1, Y 2} against {Y 2, Z 3} gives 2: X and Z are each on
// one side only.
int CountDictionaryDifferences(Obj* a, Obj* b, const char* const* keys, const MergeValueRules& value_rules,
                               const MergeDictRules& dict_rules) {
    std::set<std::string> listed;
    for (const char* const* k = keys; k && *k; ++k) listed.insert(*k);
    for (const auto& rule : value_rules) listed.insert(rule.first);
    for (const auto& rule : dict_rules) listed.insert(rule.first);

    int count = 0;
    for (SDF::DictIterator it = a->DictBegin(), end = a->DictEnd(); it != end; ++it) {
        const std::string key = it->first->GetName();
        if (!listed.count(key)) continue;
        Obj* bv = CountEntryOf(b, key);
        if (const auto v = value_rules.find(key); v != value_rules.end()) {
            // The rule receives null when b lacks the key and decides itself whether that is a
            // difference. A value rule takes precedence over a dictionary rule for the same key.
            count += !v->second(it->second, bv);
        } else if (const auto d = dict_rules.find(key); d != dict_rules.end()) {
            // A dictionary rule gets both whole dictionaries, so it can weigh other entries too.
            count += !d->second(a, b);
        } else {
            count += !bv || !MergeDeepEqual(it->second, bv);
        }
    }
    for (SDF::DictIterator it = b->DictBegin(), end = b->DictEnd(); it != end; ++it) {
        const std::string key = it->first->GetName();
        // Keys present in a were handled in the first pass; skipping them keeps a key from being
        // counted twice.
        if (!listed.count(key) || CountEntryOf(a, key)) continue;
        if (const auto v = value_rules.find(key); v != value_rules.end()) {
            count += !v->second(nullptr, it->second);
        } else if (const auto d = dict_rules.find(key); d != dict_rules.end()) {
            count += !d->second(a, b);
        } else {
            ++count;
        }
    }
    return count;
}

bool EqualIgnoringWhitespace(std::string_view a, std::string_view b) {
    std::string_view::size_type i = 0, j = 0;
    for (;;) {
        while (i < a.size() && IsAnySpace(a[i])) ++i;
        while (j < b.size() && IsAnySpace(b[j])) ++j;
        // Whitespace has been skipped on both sides by now, so trailing space does not matter, but
        // any character left over on one side is a difference.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

bool EqualMarkup(std::string_view a, std::string_view b) {
    a = DropLeadingSpace(a);
    // When a is blank, b must have no characters at all; a b of spaces does not match.
    if (a.empty()) return b.empty();
    const std::vector<std::string_view> ta = MarkupTokens(a);
    const std::vector<std::string_view> tb = MarkupTokens(b);
    // Equal counts are required before pairing, as the loop indexes both lists with one counter.
    if (ta.size() != tb.size()) return false;
    for (std::size_t i = 0; i < ta.size(); ++i) {
        if (!TokensMatch(ta[i], tb[i])) return false;
    }
    return true;
}

}  // namespace kzr::PDF
