#include "PDF/XFAParser.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Field.h"
#include "PDF/XfaNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "SDF/XFADataLoader.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

constexpr const char* kXFAParserFile = "PDF/XFAParser";
constexpr const char* kXFADataRoot = "http://www.xfa.org/schema/xfa-data/1.0/@data";
// A matched path is no longer than the field name with a "[k]" of up to 20
// digits and a dot: longer paths are not joined at all.
constexpr UInt64 kXFAPathSlack = 24;
// Units of a path too long to match that go into its warning.
constexpr int kXFAWarnedPathUnits = 256;
// "datasets" packets parsed in one load; a form has one.
constexpr UInt32 kMaxXFADatasetsPackets = 16;

UString XFAIndexText(UInt64 k) {
    const std::string text = "[" + std::to_string(k) + "]";
    return UString(text.c_str());
}

UString XFABaseOf(const UString& part) { return SplitIndexedName(part).first; }

// The k of a part ending in "[k]" (k in decimal as PushXFAPathElement
// writes it: no sign, no leading zero) after its base; -1 otherwise.
Int64 XFAIndexOf(const UString& part) {
    const int n = part.GetLength();
    int open = 0;
    while (open < n && part.GetAt(open) != '[') ++open;
    if (open + 2 >= n || part.GetAt(n - 1) != ']') return -1;
    if (part.GetAt(open + 1) == '0' && open + 3 != n) return -1;
    Int64 k = 0;
    for (int i = open + 1; i < n - 1; ++i) {
        const Unicode c = part.GetAt(i);
        // Beyond 18 digits no count of fields can reach it.
        if (c < '0' || c > '9' || i - open > 18) return -1;
        k = k * 10 + (c - '0');
    }
    return k;
}

// The element name with every "." written "\.".
UString EscapeXFAElementName(const std::string& utf8) {
    const UString name = UString::FromStdStringUtf8(utf8);
    UString escaped;
    escaped.Reserve(name.GetLength());
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name.GetAt(i) == '.') escaped.PushBack('\\');
        escaped.PushBack(name.GetAt(i));
    }
    return escaped;
}

UInt64 XFAJoinedLength(const XFAPathStack& stack) {
    UInt64 length = stack.empty() ? 0 : stack.size() - 1;
    for (const XFAPathElement& element : stack) length += UInt64(element.m_text.GetLength());
    return length;
}

// The stack's texts joined with "."; at most `limit` units when limit > 0.
UString JoinXFAPath(const XFAPathStack& stack, int limit) {
    UString path;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i > 0) path.PushBack('.');
        if (limit > 0 && path.GetLength() + stack[i].m_text.GetLength() > limit) {
            path += stack[i].m_text.SubStr(0, std::max(0, limit - path.GetLength()));
            path += UString("...");
            break;
        }
        path += stack[i].m_text;
    }
    return path;
}

void SpendXFAMatchSteps(UInt64& budget, UInt64 steps) {
    if (budget < steps) {
        Common::Report(Common::ReportSite{"budget >= steps", __LINE__, kXFAParserFile, "ProcessChildElementAndValue"},
                       "XFA data binding: more than %llu matching steps", static_cast<unsigned long long>(kMaxXFAMatchSteps));
    }
    budget -= steps;
}

void StoreXFAText(SDF::DeferredFieldValues& table, const UString& field, const UString& text) {
    auto& slot = table[field];
    if (slot && slot->IsString()) {
        slot->SetString(text);
    } else {
        slot.reset(new SDF::Str(text));
    }
}

}  // namespace

std::vector<UString> SplitXFAName(const UString& text, bool honour_escape) {
    std::vector<UString> parts;
    const int n = text.GetLength();
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n) {
            if (text.GetAt(i) != '.') continue;
            if (honour_escape && i > 0 && text.GetAt(i - 1) == '\\') continue;
        }
        if (i > start) parts.push_back(text.SubStr(start, i - start));
        start = i + 1;
    }
    return parts;
}

void PushXFAPathElement(XFAPathStack& stack, XFAOccurrences& counters, const UString& name) {
    // Keyed by the parent's occurrence rather than its joined path: the same
    // joined path names the same occurrence, and a key holds the name once.
    const UInt64 parent = stack.empty() ? 0 : stack.back().m_id;
    auto [it, inserted] = counters.m_counts.emplace(std::make_pair(parent, name), 0);
    if (!inserted) ++it->second;
    stack.push_back(XFAPathElement{UString::Concat(name, XFAIndexText(it->second)), counters.m_next_id++});
}

// XFAFieldList ---------------------------------------------------------------

XFAFieldList::XFAFieldList(SDF::SDFDoc& doc) {
    for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) Add(GetFullFieldName(it.Current()));
}

void XFAFieldList::Add(const UString& full_name) {
    std::vector<UString> parts = SplitXFAName(full_name, false);
    if (parts.size() < 2 || !m_names.insert(full_name).second) return;
    m_groups[{parts.front(), XFABaseOf(parts.back())}].push_back(m_fields.size());
    m_fields.push_back(Entry{full_name, std::move(parts)});
    m_max_path_length = std::max(m_max_path_length, UInt64(full_name.GetLength()) + kXFAPathSlack);
}

const UString* XFAFieldList::Find(const std::vector<UString>& x, UInt64& budget) const {
    const std::size_t n = x.size();
    if (n < 2) return nullptr;
    // Only fields of the same first part and the same base of the last part
    // can match, in either mode.
    const auto group = m_groups.find({x.front(), XFABaseOf(x.back())});
    if (group == m_groups.end()) return nullptr;
    // With the bases equal, the exact mode asks that the last part's
    // index be the count.
    const Int64 wanted = XFAIndexOf(x.back());
    Int64 count = 0;
    for (const std::size_t index : group->second) {
        const Entry& field = m_fields[index];
        const std::vector<UString>& y = field.m_parts;
        const std::size_t m = y.size();
        SpendXFAMatchSteps(budget, 1 + m);
        if (m < n) continue;
        const bool exact = count == wanted;
        // x[1..n-2] in order among y[1..m-2].
        std::size_t j = 1;
        bool in_order = true;
        for (std::size_t i = 1; i + 1 < n && in_order; ++i) {
            while (j + 1 < m && y[j] != x[i]) ++j;
            if (j + 1 >= m) in_order = false;
            ++j;
        }
        if (!in_order) continue;
        if (exact) return &field.m_name;
        ++count;
    }
    return nullptr;
}

// Binding ----------------------------------------------------------------------

void XFABindState::Flush(SDF::DeferredFieldValues& table) {
    if (!m_gathering) return;
    m_gathering = false;
    StoreXFAText(table, m_gathered_field, m_gathered_text);
    m_gathered_text = UString();
}

void ProcessChildElementAndValue(const XFAPathStack& stack, const UString* value, XFABindState& state,
                                 SDF::DeferredFieldValues& table) {
    const Common::ReportSite not_found{"false", 442, kXFAParserFile, "ProcessChildElementAndValue"};
    if (XFAJoinedLength(stack) > state.mp_fields->GetMaxPathLength()) {
        Common::Warn(not_found, "Couldn't find XFA node: %s",
                     JoinXFAPath(stack, kXFAWarnedPathUnits).ConvertToUtf8().c_str());
        return;
    }
    const UString q = JoinXFAPath(stack, 0);
    if (!state.m_cache_valid || !(q == state.m_cached_path)) {
        const UString* found = state.mp_fields->Find(SplitXFAName(q, true), *state.mp_budget);
        state.m_cached_path = q;
        state.m_cached_field = found ? *found : UString();
        state.m_cache_valid = true;
    }
    const UString field = state.m_cached_field;
    if (field.Empty()) {
        Common::Warn(not_found, "Couldn't find XFA node: %s", q.ConvertToUtf8().c_str());
        return;
    }
    if (q == state.m_last_path) {
        // More text of the same element.
        if (!value) return;
        if (!state.m_gathering || !(state.m_gathered_field == field)) {
            state.Flush(table);
            const auto stored = table.find(field);
            state.m_gathered_text = UString();
            if (stored != table.end() && stored->second && stored->second->IsString())
                stored->second->GetAsPDFText(state.m_gathered_text);
            state.m_gathered_field = field;
            state.m_gathering = true;
        }
        state.m_gathered_text += *value;
        return;
    }
    state.Flush(table);
    const auto used = state.m_used_paths.find(field);
    if (used != state.m_used_paths.end() && used->second.GetLength() >= q.GetLength()) {
        // A longer path, or an earlier one as long, keeps its value.
        state.m_last_path = UString();
        return;
    }
    const auto stored = table.find(field);
    if (stored == table.end()) {
        if (value) table.emplace(field, new SDF::Str(*value));
    } else if (value) {
        StoreXFAText(table, field, *value);
    } else {
        table.erase(stored);
    }
    state.m_used_paths[field] = q;
    state.m_last_path = q;
}

namespace {

// The walk over the data root's content. The parser's level is the depth
// being read: 1 for the children of the document element, 2 for those of
// the data root, one more for each element entered.
void WalkXFAData(XML::XMLParser& parser, XFABindState& state, SDF::DeferredFieldValues& table) {
    using Event = XML::XMLParser::Event;
    // The parser reaches the children of the document element from the
    // document element only.
    if (!parser.Advance() || !parser.IsElementOpen()) return;
    parser.SetLevel(1);
    for (;;) {
        if (!parser.Advance()) return;
        if (parser.GetEvent() == Event::e_start && parser.GetName() == kXFADataRoot) break;
    }
    parser.SetLevel(2);
    Int32 recorded = 2;
    bool processed = false;
    XFAPathStack stack;
    XFAOccurrences counters;
    for (;;) {
        if (parser.Advance()) {
            const Int32 level = parser.GetLevel();
            // Past the data root: a sibling of it ends the walk.
            if (level == 1) return;
            if (parser.GetEvent() == Event::e_start) {
                // The stack holds the element's ancestors below the data root.
                if (recorded >= level) {
                    const std::size_t extra = std::min<std::size_t>(stack.size(), std::size_t(recorded - level));
                    stack.resize(stack.size() - extra);
                    if (!stack.empty()) stack.pop_back();
                }
                PushXFAPathElement(stack, counters, EscapeXFAElementName(parser.GetName()));
                recorded = level;
                if (parser.IsElementOpen()) {
                    parser.SetLevel(level + 1);
                    processed = false;
                } else {
                    // An empty-element tag takes its index and changes nothing.
                    processed = true;
                }
            } else if (stack.size() + 2 == std::size_t(level)) {
                // Text of the innermost element before any child of it; text
                // after a child (mixed content, indentation) is no value.
                const UString text = UString::FromStdStringUtf8(parser.GetText());
                ProcessChildElementAndValue(stack, &text, state, table);
                processed = true;
            }
        } else {
            // An element without text or children removes its field's value.
            if (!processed) ProcessChildElementAndValue(stack, nullptr, state, table);
            const Int32 level = parser.GetLevel();
            parser.SetLevel(level - 1);
            if (level < 2 || parser.GetEvent() == Event::e_document_end) return;
        }
    }
}

}  // namespace

void ParseXFAData(const XFAFieldList& fields, XML::XMLParser& parser, SDF::DeferredFieldValues& table,
                  UInt64& budget) {
    XFABindState state(fields, budget);
    try {
        WalkXFAData(parser, state, table);
    } catch (...) {
        // What was bound before the failure stays.
        state.Flush(table);
        throw;
    }
    state.Flush(table);
}

void ParseXFAData(SDF::SDFDoc& doc, XML::XMLParser& parser, SDF::DeferredFieldValues& table) {
    const XFAFieldList fields(doc);
    UInt64 budget = kMaxXFAMatchSteps;
    ParseXFAData(fields, parser, table, budget);
}

void LoadXFADatasets(SDF::SDFDoc& doc, SDF::DeferredFieldValues& table) {
    Obj* trailer = doc.GetTrailer();
    Obj* root = trailer ? trailer->FindObj(Name("Root")) : nullptr;
    if (!root || !root->IsDict()) return;
    Obj* acro_form = root->FindObj(Name("AcroForm"));
    if (!acro_form || !acro_form->IsDict()) return;
    Obj* xfa = acro_form->FindObj(Name("XFA"));
    if (!xfa || !xfa->IsArray()) return;
    // The field list is the same for every packet: it is made once, when the
    // first packet is found.
    std::unique_ptr<XFAFieldList> fields;
    UInt64 budget = kMaxXFAMatchSteps;
    std::set<const Obj*> parsed;
    const UInt32 n = xfa->Size();
    for (UInt32 i = 0; i + 1 < n; ++i) {
        Obj* entry = xfa->GetAt(i);
        if (!entry || !entry->IsString() || entry->GetAsPDFText() != "datasets") continue;
        Obj* packet = xfa->GetAt(i + 1);
        if (!packet || !packet->IsStream()) continue;
        // A stream named twice is read once; and a form has one packet, so
        // a file naming more is not read to the end of them.
        if (!parsed.insert(packet->Resolve(true)).second) continue;
        if (parsed.size() > kMaxXFADatasetsPackets) {
            Common::Warn(Common::ReportSite{"packets <= max", __LINE__, kXFAParserFile, "LoadXFADatasets"},
                         "XFA: more than %u datasets packets, the rest are passed over", kMaxXFADatasetsPackets);
            return;
        }
        if (!fields) fields = std::make_unique<XFAFieldList>(doc);
        Filters::FilterPtr decoded = packet->GetDecodedStream();
        Filters::FilterReader reader(decoded.get());
        XML::XMLParser parser(&reader, true);
        ParseXFAData(*fields, parser, table, budget);
    }
}

namespace {

class XFADataLoaderImpl final : public SDF::iXFADataLoader {
public:
    void LoadXFADatasets(SDF::SDFDoc& doc, SDF::DeferredFieldValues& table) override {
        PDF::LoadXFADatasets(doc, table);
    }
};

}  // namespace

void InstallXFADataLoader() {
    static XFADataLoaderImpl loader;
    if (SDF::GetXFADataLoader() != &loader) SDF::SetXFADataLoader(&loader);
}

}  // namespace kzr::PDF
