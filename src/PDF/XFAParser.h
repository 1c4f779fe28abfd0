#pragma once
// The data of an XFA form bound to the AcroForm fields that such forms name
// after their data (form1[0].page1[0].Name[0]). The "datasets" packets of
// /AcroForm /XFA are walked element by element; each data element gets a
// path of its names with their occurrence indices (form1[0].page1[0].Name[0]
// for the first Name in page1 in form1 below the data root), and its text is
// recorded, in the document's table of deferred field values
// (SDF/SDFDocInternal.h), for the field the path matches. The form layer
// writes the recorded values into the fields before a value is first set
// (PDF/Annots/FieldValues.h).
//
// Matching: a path (parts X, n >= 2) matches a dotted field name (parts Y,
// m >= n) when X[0] equals Y[0], X[1..n-2] occur in that order among
// Y[1..m-2], and X[n-1] is the base of Y[m-1] (the text before its first
// "[") with "[k]", where k counts the earlier fields of the list that agree
// in all but the index of the last part.
//
// The packets are untrusted. The XML goes through the bounded parser
// (XMLParserGen/XMLParser.h: depth and size); occurrence counters are kept
// per parent element, so that their keys hold each name once; a path longer
// than any field name could match is not built; and the matching work of
// one load is capped (kMaxXFAMatchSteps), past which the load ends with a
// report, keeping what it stored.
//
// Element names holding "." are written into paths as "\."; a path is split
// at the other dots only, so such an element never stands for two parts.
// Character data that follows a child element inside its parent (mixed
// content, the indentation of a pretty-printed packet) is not a value.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::SDF {
class SDFDoc;
}
namespace kzr::XML {
class XMLParser;
}

namespace kzr::PDF {

// Candidate fields examined plus name parts compared in one load: a form
// of 5000 repeated rows of a few cells each stays within it.
constexpr UInt64 kMaxXFAMatchSteps = UInt64(1) << 28;

// The non-empty parts of a name or path between its dots; with
// honour_escape, a dot after a backslash does not split.
std::vector<UString> SplitXFAName(const UString& text, bool honour_escape);

// One open data element: its name with "[k]", and an identity of this
// occurrence for the counters of its children.
struct XFAPathElement {
    UString m_text;
    UInt64 m_id = 0;
};
using XFAPathStack = std::vector<XFAPathElement>;

// How often each name was opened below each parent occurrence (0: the data
// root).
struct XFAOccurrences {
    struct KeyLess {
        bool operator()(const std::pair<UInt64, UString>& a, const std::pair<UInt64, UString>& b) const noexcept {
            if (a.first != b.first) return a.first < b.first;
            return a.second.CompareN(b.second, 0) < 0;
        }
    };
    std::map<std::pair<UInt64, UString>, UInt64, KeyLess> m_counts;
    UInt64 m_next_id = 1;
};

// Pushes name "[k]" for the k-th (from 0) occurrence of the name below the
// stack's top.
void PushXFAPathElement(XFAPathStack& stack, XFAOccurrences& counters, const UString& name);

// The dotted-field list of a form: every field (in field-iterator order)
// whose full name has two parts or more, grouped by first part and base of
// the last part, which every match shares.
class XFAFieldList {
public:
    XFAFieldList() = default;
    // The fields of the document's form.
    explicit XFAFieldList(SDF::SDFDoc& doc);
    // Appends a field (passed over with fewer than two parts, or when the
    // name is listed already: the iterator stands on each widget, and the
    // widgets of one field would otherwise count as fields of one base).
    void Add(const UString& full_name);

    // The field the path's parts match, or null; spends matching steps from
    // the budget and fails ("XFA data binding: ...") when it runs out.
    const UString* Find(const std::vector<UString>& path_parts, UInt64& budget) const;
    // No path longer than this (UTF-16 units) can match a field.
    UInt64 GetMaxPathLength() const noexcept { return m_max_path_length; }

private:
    struct Entry {
        UString m_name;
        std::vector<UString> m_parts;
    };
    std::vector<Entry> m_fields;
    std::set<UString, SDF::FieldNameLess> m_names;
    // (first part, base of the last part) -> positions in m_fields, ascending.
    struct GroupLess {
        bool operator()(const std::pair<UString, UString>& a, const std::pair<UString, UString>& b) const noexcept {
            const int first = a.first.CompareN(b.first, 0);
            if (first != 0) return first < 0;
            return a.second.CompareN(b.second, 0) < 0;
        }
    };
    std::map<std::pair<UString, UString>, std::vector<std::size_t>, GroupLess> m_groups;
    UInt64 m_max_path_length = 0;
};

// The bookkeeping of one packet's binding: the match cache, the path whose
// value was stored last, the path that last set each field, and the text
// being gathered for the last path (written to the table by Flush).
struct XFABindState {
    explicit XFABindState(const XFAFieldList& fields, UInt64& budget) : mp_fields(&fields), mp_budget(&budget) {}

    const XFAFieldList* mp_fields;
    UInt64* mp_budget;
    bool m_cache_valid = false;
    UString m_cached_path;
    UString m_cached_field;
    UString m_last_path;
    std::map<UString, UString, SDF::FieldNameLess> m_used_paths;
    // Pieces of one element's text are gathered here rather than re-encoded
    // into the stored string with every piece.
    bool m_gathering = false;
    UString m_gathered_field;
    UString m_gathered_text;

    // Stores the gathered text, if any, in the table.
    void Flush(SDF::DeferredFieldValues& table);
};

// Records the value (null: none, the element was empty) of the element at
// the top of the stack for the field its path matches; a path matching no
// field is warned about ("Couldn't find XFA node: "). A longer (or earlier
// equally long) path that set the field keeps its value; more text of the
// same element is appended; an element without a value removes the value
// of its field.
void ProcessChildElementAndValue(const XFAPathStack& stack, const UString* value, XFABindState& state,
                                 SDF::DeferredFieldValues& table);

// Walks one datasets packet from the parser (made with text reporting and
// not advanced yet) and records the values of the data root's elements.
void ParseXFAData(const XFAFieldList& fields, XML::XMLParser& parser, SDF::DeferredFieldValues& table,
                  UInt64& budget);
void ParseXFAData(SDF::SDFDoc& doc, XML::XMLParser& parser, SDF::DeferredFieldValues& table);

// Parses every "datasets" string of the form's /XFA array that a stream
// follows, in array order; nothing without /Root /AcroForm /XFA as an array.
void LoadXFADatasets(SDF::SDFDoc& doc, SDF::DeferredFieldValues& table);

// Makes LoadXFADatasets the COS layer's XFA loader (SDF/XFADataLoader.h).
void InstallXFADataLoader();

}  // namespace kzr::PDF
