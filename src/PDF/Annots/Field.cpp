/*
 * Reads and changes form field dictionaries and walks the tree they form. Upward lookups go
 * through WalkUp, where the nearest node holding a key wins; type, flags and value all rest on
 * this. Downward, FieldIterator keeps a stack of array positions and a set of visited objects, so
 * shared or looping /Kids are not walked twice. kMaxFieldDepth bounds both directions. The
 * functions that write flags or appearance states leave entries alone that already hold the wanted
 * value.
 */
#include "PDF/Annots/Field.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjCompare.h"
#include "SDF/ParentWalk.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

// Only an entry can be free: a direct object answers IsFree for the entry
// that holds it (the trailer's is always free).
bool IsFreeEntry(const Obj* obj) { return obj->IsIndirect() && obj->IsFree(); }


// Calls visit with the dictionary and each ancestor through /Parent until
// visit answers false, the chain ends at a node that is no field
// dictionary, loops, or passes kMaxFieldDepth.
template <class Visit>
void WalkUp(Obj* dict, Visit visit) {
    // IsFieldDict runs before visit, so visitors can use the node without testing it.
    SDF::WalkParents(dict, kMaxFieldDepth, [&](Obj* node) { return IsFieldDict(node) && visit(node); });
}

// /Ff and other flag words are numbers in the file; anything that does not
// fit 32 bits reads as its low bits, NaN and infinities as 0.
UInt32 FlagBits(const Obj* value) {
    if (!Obj::IsNumber(value)) return 0;
    const double v = std::trunc(value->GetNumber());
    // Keeps the conversion to Int64 within its range. NaN fails both comparisons and leaves here
    // too.
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    // Going through Int64 keeps the low bits of negative and large numbers: -1 gives all 32 bits
    // set, 4294967297 gives 1.
    return static_cast<UInt32>(static_cast<UInt64>(static_cast<Int64>(v)));
}

bool ValuesEqual(const Obj* a, const Obj* b, UInt32 depth) {
    if (a) a = a->Resolve(true);
    if (b) b = b->Resolve(true);
    const bool a_none = !a || a->IsNull();
    const bool b_none = !b || b->IsNull();
    // A missing value and an explicit null are the same; either one differs from any real value.
    if (a_none || b_none) return a_none == b_none;
    if (a->IsString() && b->IsString()) {
        UString ta;
        UString tb;
        a->GetAsPDFText(ta);
        b->GetAsPDFText(tb);
        // Strings are compared as decoded text, so the same text stored in two encodings is equal.
        return ta == tb;
    }
    if (a->IsNumber() && b->IsNumber()) {
        return std::fabs(a->GetNumber() - b->GetNumber()) < SDF::kDefaultComparisonTolerance;
    }
    if (a->IsArray() && b->IsArray()) {
        // Arrays can only nest this deep through references that loop.
        if (depth >= kMaxFieldDepth || a->Size() != b->Size()) return false;
        for (UInt32 i = 0, n = a->Size(); i < n; ++i) {
            if (!ValuesEqual(a->GetAt(i), b->GetAt(i), depth + 1)) return false;
        }
        return true;
    }
    SDF::ComparisonOptions options;
    return a->IsEqualValue(b, true, options);
}

bool IsStringOf(const Obj* entry, const UInt8* bytes, UInt32 size) {
    if (!entry || !entry->IsString() || entry->Size() != size) return false;
    // Two empty strings match without a call to memcmp, whose pointers must be valid even for a
    // size of 0.
    return size == 0 || std::memcmp(entry->GetBuffer(), bytes, size) == 0;
}

// Sets the state of all widgets below dict and tells whether anything changed. A node with a /Kids
// array is no widget itself and loses its /AS. A leaf gets the state only if its own on name
// matches, else "Off": for kids with on names "A" and "B", the state "B" turns the first off and
// the second on.
bool SetStateBelow(Obj* dict, const char* state, UInt32 depth, std::set<const Obj*>& seen) {
    // The insertion comes last, so only a node that is really handled is marked; meeting it again
    // through a loop ends the descent.
    if (!IsFieldDict(dict) || depth >= kMaxFieldDepth || !seen.insert(dict).second) return false;
    const Name as_key("AS");
    Obj* kids = dict->FindObj(Name("Kids"));
    if (kids && kids->IsArray()) {
        bool changed = false;
        if (dict->FindObj(as_key)) {
            dict->Erase(as_key);
            changed = true;
        }
        for (UInt32 i = 0, n = kids->Size(); i < n; ++i) {
            if (SetStateBelow(kids->GetAt(i), state, depth + 1, seen)) changed = true;
        }
        return changed;
    }
    Obj* as = dict->FindObj(as_key);
    const char* wanted = GetOnStateName(dict) == state ? state : "Off";
    if (as && as->IsName() && std::strcmp(as->GetName(), wanted) == 0) return false;
    SDF::PutName(*dict, "AS", wanted);
    return true;
}

}  // namespace

// Field ----------------------------------------------------------------------

bool IsFieldDict(const Obj* obj) { return obj && !IsFreeEntry(obj) && obj->IsDict(); }

// /FT may sit on an ancestor, so a widget that only points to its field through /Parent is valid
// as well.
bool Field::IsValid() const { return IsFieldDict(mp_dict) && FindInheritedAttribute("FT") != nullptr; }

Field::Type Field::GetType() const {
    Obj* ft = FindInheritedAttribute("FT");
    // A missing /FT is a failure, while one that is no name or an unknown name gives e_null.
    // Callers that cannot be sure of /FT ask IsValid first.
    if (!ft) Common::ReportText(KZR_SITE("ft", "GetType"), "Required field attribute (/FT) not found");
    if (!ft->IsName()) return e_null;
    const char* name = ft->GetName();
    if (std::strcmp(name, "Btn") == 0) {
        const UInt32 flags = GetFlags();
        // The enumerators are bit positions, hence the shifts. The push button bit is tested first
        // and wins if both bits are set.
        if (flags & (1u << e_push_button)) return e_button;
        if (flags & (1u << e_radio_flag)) return e_radio;
        return e_check;
    }
    if (std::strcmp(name, "Tx") == 0) return e_text;
    if (std::strcmp(name, "Ch") == 0) return e_choice;
    if (std::strcmp(name, "Sig") == 0) return e_signature;
    return e_null;
}

// A node without /T is taken as a widget of its parent. The step goes up one level only, and a
// missing or unusable parent leaves the node itself.
Obj* Field::GetActualField() const {
    if (!IsFieldDict(mp_dict) || mp_dict->FindObj(Name("T"))) return mp_dict;
    Obj* parent = mp_dict->FindObj(Name("Parent"));
    return IsFieldDict(parent) ? parent : mp_dict;
}

Obj* Field::FindInheritedAttribute(const char* key) const {
    const Name name(key);
    Obj* found = nullptr;
    WalkUp(mp_dict, [&](Obj* dict) {
        found = dict->FindObj(name);
        return found == nullptr;
    });
    return found;
}

Obj* Field::GetTriggerAction(const char* trigger) const {
    const Name key(trigger);
    Obj* found = nullptr;
    WalkUp(mp_dict, [&](Obj* dict) {
        Obj* aa = dict->FindObj(Name("AA"));
        // An /AA without this trigger does not end the search; an ancestor's /AA can still supply
        // it.
        if (aa && aa->IsDict()) found = aa->FindObj(key);
        return found == nullptr;
    });
    return found;
}

Obj* Field::GetValue() const { return FindInheritedAttribute("V"); }

Obj* Field::GetDefaultAppearance() const {
    Obj* da = FindInheritedAttribute("DA");
    // The form's /DA is a fallback for a chain without any. An entry on the chain that is not a
    // string hides it, and the result is null.
    if (!da && mp_dict && mp_dict->GetDoc()) {
        if (Obj* form = GetAcroFormDict(*mp_dict->GetDoc())) da = form->FindObj(Name("DA"));
    }
    if (da) da = da->Resolve(true);
    return da && da->IsString() ? da : nullptr;
}

UInt32 Field::GetFlags() const { return FlagBits(FindInheritedAttribute("Ff")); }

void Field::SetFlag(UInt32 flag, bool on) {
    if (!IsValid()) {
        Common::ReportText(KZR_SITE("IsValid()", "SetFlag"), "SetFlag cannot be called on an invalid field.");
    }
    Obj* terminal = GetActualField();
    // The inherited flags are the starting point, because an own /Ff hides the parent's
    // completely. With 4 on the parent, setting flag 0 writes 5; writing 1 would lose the parent's
    // flag.
    const UInt32 bits = Field(terminal).GetFlags();
    // Masking keeps the shift below 32, beyond which it would be undefined.
    const UInt32 mask = 1u << (flag & 31);
    const UInt32 wanted = on ? (bits | mask) : (bits & ~mask);
    // Only the terminal's own entry is compared. Without one the flags are written even if they
    // equal the inherited ones.
    Obj* own = terminal->FindObj(Name("Ff"));
    // Leave an equal own value alone, so that locking a locked field marks
    // nothing changed.
    if (Obj::IsNumber(own) && FlagBits(own) == wanted) return;
    SDF::PutNumberByName(*terminal, "Ff", static_cast<double>(wanted));
}

bool Field::IsValueEqual(const Obj* value) const { return ValuesEqual(GetValue(), value, 0); }

// Names, options, appearance states ------------------------------------------

UString GetFullFieldName(Obj* field) {
    const Name t_key("T");
    std::vector<UString> parts;
    // Collects the names from the leaf upward; the loop below joins them in reverse, so "city"
    // under "address" gives "address.city". Nodes without /T add nothing, which gives a widget the
    // name of its field.
    WalkUp(field, [&](Obj* dict) {
        Obj* t = dict->FindObj(t_key);
        if (t && t->IsString()) {
            UString text;
            t->GetAsPDFText(text);
            parts.push_back(text);
        }
        return true;
    });
    UString name;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it != parts.rbegin()) name.PushBack('.');
        name += *it;
    }
    return name;
}

int FindOptIndex(Obj* opt, const UInt8* bytes, UInt32 size) {
    if (!opt || IsFreeEntry(opt) || !opt->IsArray()) return -1;
    // The limit keeps each index within int, since -1 stands for not found.
    const UInt32 n = std::min<UInt32>(opt->Size(), 0x7FFFFFFF);
    for (UInt32 i = 0; i < n; ++i) {
        Obj* entry = opt->GetAt(i);
        if (IsStringOf(entry, bytes, size)) return static_cast<int>(i);
        // An option can be a pair of export value and display text. The second element is compared
        // here, so an export value alone does not match.
        if (entry && entry->IsArray() && entry->Size() >= 2 && IsStringOf(entry->GetAt(1), bytes, size)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FindOptIndex(Obj* opt, const UString& text) {
    FlexVector<char, 128> bytes;
    text.ConvertToPDFText(bytes, false);
    return FindOptIndex(opt, reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

bool SetAppearanceState(Obj* dict, const char* state) {
    std::set<const Obj*> seen;
    return SetStateBelow(dict, state, 0, seen);
}

// The on state is the first key of /AP /N other than "Off". "Yes" stands in when there is no such
// key, so the result is never empty for want of an appearance.
std::string GetOnStateName(Obj* widget) {
    if (!IsFieldDict(widget)) return "Yes";
    Obj* ap = widget->FindObj(Name("AP"));
    Obj* normal = IsFieldDict(ap) ? ap->FindObj(Name("N")) : nullptr;
    if (!IsFieldDict(normal)) return "Yes";
    for (auto it = normal->DictBegin(), end = normal->DictEnd(); it != end; ++it) {
        const char* key = it->first->GetNameText();
        if (std::strcmp(key, "Off") != 0) return key;
    }
    return "Yes";
}

bool IsOffStateName(const char* name) noexcept {
    if (!name) return false;
    static const char kOff[] = "off";
    for (int i = 0; i < 3; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // A shorter name fails here at its terminator, so nothing past its end is read.
        if (c != kOff[i]) return false;
    }
    return name[3] == '\0';
}

Obj* GetAcroFormDict(SDF::SDFDoc& doc) {
    // The catalog as the document finds it: a file saved with object
    // streams has a cross-reference stream, not a dictionary, as trailer.
    // A document without a catalog has no form (saves ask every document).
    Obj* trailer = doc.GetTrailer();
    const bool has_root = trailer && (trailer->IsDict() || trailer->IsStream()) && trailer->FindObj(Name("Root"));
    Obj* root = has_root ? doc.GetRoot() : nullptr;
    Obj* acro_form = IsFieldDict(root) ? root->FindObj(Name("AcroForm")) : nullptr;
    return IsFieldDict(acro_form) ? acro_form : nullptr;
}

// FieldIterator --------------------------------------------------------------

namespace {

bool IsNullEntry(const Obj* obj) { return !obj || obj->IsNull(); }

}  // namespace

FieldIterator FieldIterator::Begin(SDF::SDFDoc& doc) {
    Obj* acro_form = GetAcroFormDict(doc);
    return Begin(acro_form ? acro_form->FindObj(Name("Fields")) : nullptr);
}

FieldIterator FieldIterator::Begin(Obj* fields) {
    FieldIterator it;
    it.First(fields);
    return it;
}

// Drops all state of an earlier walk, then looks for the first field. On each early return there
// is no current field.
void FieldIterator::First(Obj* fields) {
    m_stack.clear();
    m_seen.clear();
    mp_current = nullptr;
    mp_fields = fields;
    if (!fields || IsFreeEntry(fields) || !fields->IsArray() || fields->Size() == 0) return;
    const UInt32 n = fields->Size();
    UInt32 index = 0;
    while (index < n && IsNullEntry(fields->GetAt(index))) ++index;
    if (index >= n) return;
    // The top array is marked as well, so a /Kids entry that refers back to it is not walked
    // again.
    m_seen.insert(fields);
    m_stack.push_back({fields, index});
    // The first entry may lead to no usable field; Next then carries on from the position just
    // pushed.
    if (!Accept(Descend(fields->GetAt(index)))) Next();
}

// Follows first kids down from obj to a node without a /Kids array, pushing each array on the way
// so that Next can return to its siblings. Null means this branch yields nothing; the stack still
// says where to go on.
Obj* FieldIterator::Descend(Obj* obj) {
    const Name kids_key("Kids");
    while (IsFieldDict(obj)) {
        Obj* kids = obj->FindObj(kids_key);
        if (!kids || !kids->IsArray()) break;
        // A node (or a /Kids array) met before lies on a loop or is shared:
        // its fields were walked already.
        if (!m_seen.insert(obj).second || !m_seen.insert(kids).second) return nullptr;
        if (kids->Size() > 0) {
            if (m_stack.size() >= kMaxFieldDepth) {
                KZR_WARN("m_stack.size() < kMaxFieldDepth", "Form fields nested deeper than %u levels passed over",
                         static_cast<unsigned>(kMaxFieldDepth));
                return nullptr;
            }
            m_stack.push_back({kids, 0});
            obj = kids->GetAt(0);
            continue;
        }
        // An empty /Kids: on to the next element of the nearest level that
        // has one.
        obj = nullptr;
        while (!m_stack.empty()) {
            Level& top = m_stack.back();
            // For [A, B] where A has an empty /Kids, the index moves from 0 to 1 and the descent
            // continues with B.
            if (top.index + 1 < top.array->Size()) {
                ++top.index;
                obj = top.array->GetAt(top.index);
                break;
            }
            m_stack.pop_back();
        }
        if (!obj) return nullptr;
    }
    return obj;
}

bool FieldIterator::Accept(Obj* obj) {
    // Descend marks only nodes that have /Kids, so the terminal node is marked here, and a second
    // reference to it is refused.
    if (!IsFieldDict(obj) || !m_seen.insert(obj).second) return false;
    mp_current = obj;
    return true;
}

void FieldIterator::Next() {
    mp_current = nullptr;
    while (!m_stack.empty()) {
        Level& top = m_stack.back();
        // index is the entry already taken, so a level is used up once no entry follows it; its
        // parent level then moves on.
        if (top.index + 1 >= top.array->Size()) {
            m_stack.pop_back();
            continue;
        }
        ++top.index;
        Obj* entry = top.array->GetAt(top.index);
        if (IsNullEntry(entry)) continue;
        // Descend may push or pop levels, so top must not be used after this call.
        if (Accept(Descend(entry))) return;
    }
}

}  // namespace kzr::PDF
