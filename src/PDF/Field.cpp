#include "PDF/Field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/FilterReader.h"
#include "PDF/Annot.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/TriggerAction.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjCompare.h"
#include "SDF/ParentWalk.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFDocInternal.h"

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
    SDF::WalkParents(dict, kMaxFieldDepth, [&](Obj* node) { return IsFieldDict(node) && visit(node); });
}

// /Ff and other flag words are numbers in the file; anything that does not
// fit 32 bits reads as its low bits, NaN and infinities as 0.
UInt32 FlagBits(const Obj* value) {
    if (!Obj::IsNumber(value)) return 0;
    const double v = std::trunc(value->GetNumber());
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return static_cast<UInt32>(static_cast<UInt64>(static_cast<Int64>(v)));
}

bool ValuesEqual(const Obj* a, const Obj* b, UInt32 depth) {
    if (a) a = a->Resolve(true);
    if (b) b = b->Resolve(true);
    const bool a_none = !a || a->IsNull();
    const bool b_none = !b || b->IsNull();
    if (a_none || b_none) return a_none == b_none;
    if (a->IsString() && b->IsString()) {
        UString ta;
        UString tb;
        a->GetAsPDFText(ta);
        b->GetAsPDFText(tb);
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
    return size == 0 || std::memcmp(entry->GetBuffer(), bytes, size) == 0;
}

// The first dictionary up from leaf that has its own /T (below, when given,
// gets the nodes passed on the way); null when the chain loops, meets a free
// entry or no dictionary, or runs past kMaxFieldDepth. A chain that ends
// without a named node fails with the missing-key report for /Parent.
Obj* FindNamedNode(Obj* leaf, std::vector<Obj*>* below) {
    const Name t_key("T");
    Obj* named = nullptr;
    Obj* last = nullptr;
    const SDF::ParentWalkEnd end = SDF::WalkParents(leaf, kMaxFieldDepth, [&](Obj* dict) {
        if (IsFreeEntry(dict)) return false;
        if (dict->FindObj(t_key)) {
            named = dict;
            return false;
        }
        last = dict;
        if (below) below->push_back(dict);
        return true;
    });
    if (!named && end == SDF::ParentWalkEnd::kNoParent) last->Get(Name("Parent"));
    return named;
}

enum class OptMatch { kNone, kPlain, kPair };

// Walks /Opt in order for a plain string with the text, or a pair (an array
// of two or more items) whose item key_item has it; for a pair, other gets
// the text of the other item of the two.
OptMatch FindOptPair(Obj* opt, const UString& text, UInt32 key_item, UString& other) {
    UString entry_text;
    for (UInt32 i = 0, n = opt ? opt->Size() : 0; i < n; ++i) {
        Obj* entry = opt->GetAt(i);
        if (!entry || IsFreeEntry(entry)) continue;
        if (entry->IsString()) {
            if (GetFieldText(entry, entry_text) && entry_text == text) return OptMatch::kPlain;
        } else if (entry->IsArray() && entry->Size() > 1) {
            if (GetFieldText(entry->GetAt(key_item), entry_text) && entry_text == text) {
                GetFieldText(entry->GetAt(1 - key_item), other);
                return OptMatch::kPair;
            }
        }
    }
    return OptMatch::kNone;
}

// A number read as a 32-bit integer, truncated toward zero and held to the
// range; NaN reads as fallback.
Int32 ToInt32(double v, Int32 fallback) {
    if (std::isnan(v)) return fallback;
    v = std::trunc(v);
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<Int32>(v);
}

bool SetStateBelow(Obj* dict, const char* state, UInt32 depth, std::set<const Obj*>& seen) {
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

bool GetFieldText(Obj* obj, UString& out) {
    if (!obj || IsFreeEntry(obj)) return false;
    obj = obj->Resolve(true);
    if (!obj) return false;
    if (obj->IsString()) {
        obj->GetAsPDFText(out);
        return true;
    }
    if (obj->IsName()) {
        out = UString::FromStdStringUtf8(obj->GetAsPDFText());
        return true;
    }
    return false;
}

bool IsFieldDict(const Obj* obj) { return obj && !IsFreeEntry(obj) && obj->IsDict(); }

UInt32 FieldFlagMask(int kind) noexcept {
    // /Ff bit of each flag kind, in kind order.
    static const UInt8 kBits[] = {0, 1, 2, 16, 15, 14, 25, 12, 13, 20, 22, 23, 24, 25, 17, 18, 19, 21, 26};
    if (kind < 0 || kind >= static_cast<int>(sizeof kBits)) return 0;
    return 1u << kBits[kind];
}

Obj* FindInheritableAttribute(Obj*& node, const char* key) {
    if (!node) Common::ReportText(KZR_SITE("node", "FindInheritableAttribute"), "Field is not valid.");
    const Name name(key);
    Obj* found = nullptr;
    Obj* holder = nullptr;
    WalkUp(node, [&](Obj* dict) {
        found = dict->FindObj(name);
        holder = dict;
        return found == nullptr;
    });
    if (found) node = holder;
    return found;
}

bool Field::IsValid() const { return IsFieldDict(mp_leaf_node) && FindInheritedAttribute("FT") != nullptr; }

Field::Type Field::GetType() const {
    Obj* ft = FindInheritedAttribute("FT");
    if (!ft) {
        throw FieldTypeException("o != NULL", __LINE__, __FILE__, "GetType", "Required field attribute (/FT) not found",
                                 0);
    }
    if (!ft->IsName()) return e_null;
    const char* name = ft->GetName();
    if (std::strcmp(name, "Btn") == 0) {
        if (GetFlag(e_push_button)) return e_button;
        if (GetFlag(e_radio_button)) return e_radio;
        return e_check;
    }
    if (std::strcmp(name, "Tx") == 0) return e_text;
    if (std::strcmp(name, "Ch") == 0) return e_choice;
    if (std::strcmp(name, "Sig") == 0) return e_signature;
    return e_null;
}

Field Field::GetActualField() const {
    if (!IsFieldDict(mp_leaf_node)) return Field();
    if (mp_leaf_node->FindObj(Name("T"))) return *this;
    Obj* parent = mp_leaf_node->FindObj(Name("Parent"));
    return IsFieldDict(parent) ? Field(parent) : Field();
}

Field Field::GetTerminalField() const {
    const Name t_key("T");
    Obj* found = nullptr;
    WalkUp(mp_leaf_node, [&](Obj* dict) {
        if (dict->FindObj(t_key) && Field(dict).IsValid()) found = dict;
        return found == nullptr;
    });
    return Field(found);
}

Obj* Field::FindInheritedAttribute(const char* key) const {
    if (!mp_leaf_node) return nullptr;
    Obj* node = mp_leaf_node;
    return FindInheritableAttribute(node, key);
}

Obj* Field::GetPendingValue() const {
    SDF::SDFDoc* doc = mp_leaf_node ? mp_leaf_node->GetDoc() : nullptr;
    if (!doc || !doc->GetImpl()) return nullptr;
    const SDF::DeferredFieldValues& pending = SDF::GetDeferredFieldValues(*doc->GetImpl());
    if (pending.empty()) return nullptr;
    const auto it = pending.find(GetFullFieldName(mp_leaf_node));
    return it == pending.end() ? nullptr : it->second.get();
}

Obj* Field::GetValue() const {
    if (Obj* pending = GetPendingValue()) return pending;
    const Field actual = GetActualField();
    return actual.IsValid() ? actual.FindInheritedAttribute("V") : nullptr;
}

Obj* Field::GetDefaultValue() const {
    const Field actual = GetActualField();
    return actual.IsValid() ? actual.FindInheritedAttribute("DV") : nullptr;
}

Obj* Field::GetDefaultAppearance() const {
    Obj* da = FindInheritedAttribute("DA");
    if (!da && mp_leaf_node && mp_leaf_node->GetDoc()) {
        if (Obj* form = GetAcroFormDict(*mp_leaf_node->GetDoc())) da = form->FindObj(Name("DA"));
    }
    if (da) da = da->Resolve(true);
    return da && da->IsString() ? da : nullptr;
}

UInt32 Field::GetFlags() const { return FlagBits(FindInheritedAttribute("Ff")); }

bool Field::GetFlag(int kind) const {
    const Field actual = GetActualField();
    if (!actual.IsValid()) {
        Common::ReportText(KZR_SITE("actual_field.IsValid()", "GetFlag"), "GetFlag cannot be called on an invalid field.");
    }
    const UInt32 mask = FieldFlagMask(kind);
    const bool set = (actual.GetFlags() & mask) != 0;
    // Without /Ff every bit is clear, so the inverted kind reads true.
    return kind == e_toggle_to_off ? !set : set;
}

void Field::SetFlag(int kind, bool value) {
    const Field actual = GetActualField();
    if (!actual.IsValid()) {
        Common::ReportText(KZR_SITE("actual_field.IsValid()", "SetFlag"), "SetFlag cannot be called on an invalid field.");
    }
    const UInt32 mask = FieldFlagMask(kind);
    if (mask == 0) return;
    if (kind == e_toggle_to_off) value = !value;
    const UInt32 bits = actual.GetFlags();
    const UInt32 wanted = value ? (bits | mask) : (bits & ~mask);

    // The flag belongs to the first named node up from the leaf; the nodes
    // below it must not keep an /Ff of their own that would hide it. Found
    // first and written after, so that a chain that loops or never names a
    // node changes nothing.
    std::vector<Obj*> below;
    Obj* named = FindNamedNode(mp_leaf_node, &below);
    if (!named) return;
    const Name ff_key("Ff");
    for (Obj* dict : below) dict->Erase(ff_key);
    Obj* own = named->FindObj(ff_key);
    // An equal own number stays, so that locking a locked field changes
    // nothing.
    if (Obj::IsNumber(own) && FlagBits(own) == wanted) return;
    SDF::PutNumberByName(*named, "Ff", static_cast<double>(wanted));
}

bool ValuesEqual(const Obj* a, const Obj* b) { return ValuesEqual(a, b, 0); }

bool Field::IsValueEqual(const Obj* value) const { return ValuesEqual(GetValue(), value); }

namespace {

// A value that stands for something: not missing, no null object, no
// empty string.
bool IsPresentValue(const Obj* value) {
    if (!value || IsFreeEntry(value)) return false;
    value = value->Resolve(true);
    return value && !value->IsNull() && !(value->IsString() && value->Size() == 0);
}

}  // namespace

bool FieldValueEquals(const Field& field, const Obj* value) {
    const Field::Type type = field.GetType();
    if (type > Field::e_choice) return false;
    const Obj* own = field.GetValue();
    if (own && IsFreeEntry(own)) own = nullptr;
    if (own) own = own->Resolve(true);
    if (!IsPresentValue(value)) {
        if (!own || own->IsNull()) return true;
        return own->IsString() && own->Size() == 0;
    }
    if (!own) return false;
    value = value->Resolve(true);
    SDF::ComparisonOptions options;  // the tolerance of 0.006 field values compare with
    if (value->IsEqualValue(own, true, options)) return true;
    if ((type != Field::e_text && type != Field::e_choice) || !value->IsString() || !own->IsString()) return false;
    UString a;
    UString b;
    value->GetAsPDFText(a);
    own->GetAsPDFText(b);
    return a.EqualsIgnoringLineEnds(b);
}

Obj* Field::GetOpt() const {
    Obj* named = FindNamedNode(mp_leaf_node, nullptr);
    Obj* opt = named ? named->FindObj(Name("Opt")) : nullptr;
    if (!opt) return nullptr;
    if (opt->IsArray()) return opt;
    Common::Warn(KZR_SITE("node->IsArray()", "GetOpt"), "Optional Opt object is not an array");
    return nullptr;
}

UString Field::GetOptExportValue(const UString& display_text) const {
    UString export_value;
    return FindOptPair(GetOpt(), display_text, 1, export_value) == OptMatch::kPair ? export_value : UString();
}

UString Field::GetOptDisplayValue(const UString& export_value) const {
    UString display;
    return FindOptPair(GetOpt(), export_value, 0, display) == OptMatch::kPair ? display : export_value;
}

int Field::GetJustification() const {
    Obj* q = FindInheritedAttribute("Q");
    if (!Obj::IsNumber(q)) return 0;
    const Int32 value = ToInt32(q->GetNumber(), 0);
    return value == 1 || value == 2 ? value : 0;
}

Int32 Field::GetMaxLen() const {
    const Field actual = GetActualField();
    Obj* node = actual.mp_leaf_node;
    if (!node) return -1;
    const Name key("MaxLen");
    Obj* max_len = node->FindObj(key);
    if (!max_len) {
        // Forms often keep it on the one widget below the field.
        Obj* kids = node->FindObj(Name("Kids"));
        if (kids && !IsFreeEntry(kids) && kids->IsArray() && kids->Size() > 0) {
            Obj* first = kids->GetAt(0);
            if (IsFieldDict(first)) max_len = first->FindObj(key);
        }
    }
    if (!max_len) max_len = actual.FindInheritedAttribute("MaxLen");
    if (!Obj::IsNumber(max_len)) return -1;
    return ToInt32(max_len->GetNumber(), -1);
}

Obj* Field::GetTriggerAction(int trigger) const {
    Obj* found = nullptr;
    WalkUp(mp_leaf_node, [&](Obj* dict) {
        found = GetAnnotTriggerAction(dict, trigger);
        return found == nullptr;
    });
    return found;
}

std::vector<Obj*> Field::GetWidgets() const {
    std::vector<Obj*> widgets;
    if (!IsValid()) return widgets;
    const Name t_key("T");
    auto add_unnamed_kids = [&](Obj* node) {
        Obj* kids = node->FindObj(Name("Kids"));
        if (!kids || IsFreeEntry(kids) || !kids->IsArray()) return;
        for (UInt32 i = 0, n = kids->Size(); i < n; ++i) {
            Obj* kid = kids->GetAt(i);
            if (IsFieldDict(kid) && !kid->FindObj(t_key)) widgets.push_back(kid);
        }
    };
    if (mp_leaf_node->FindObj(t_key)) {
        // A merged field and widget comes first.
        if (mp_leaf_node->FindObj(Name("Subtype"))) widgets.push_back(mp_leaf_node);
        add_unnamed_kids(mp_leaf_node);
        return widgets;
    }
    Obj* parent = mp_leaf_node->FindObj(Name("Parent"));
    if (IsFieldDict(parent)) add_unnamed_kids(parent);
    return widgets;
}

void Field::RemoveAcroformReferences() {
    if (!mp_leaf_node || !mp_leaf_node->GetDoc()) {
        Common::ReportText(KZR_SITE("mp_leaf_node && mp_leaf_node->GetDoc()", "RemoveAcroformReferences"),
                           "corrupt forms");
    }
    SDF::SDFDoc& doc = *mp_leaf_node->GetDoc();
    const Name parent_key("Parent");
    const Name kids_key("Kids");
    // Up the chain while the unlinking leaves a parent without kids. The
    // nodes unlinked so far end a /Parent loop; a direct node is freed by
    // the /Kids that held it and is not looked at again.
    FlexVector<const Obj*, 16> unlinked;
    Obj* current = mp_leaf_node;
    bool gone = false;
    while (unlinked.size() < kMaxFieldDepth) {
        Obj* parent = current->FindObj(parent_key);
        if (!IsFieldDict(parent)) break;
        if (std::find(unlinked.begin(), unlinked.end(), parent->Resolve(true)) != unlinked.end()) break;
        Obj* kids = parent->FindObj(kids_key);
        if (!kids || IsFreeEntry(kids) || !kids->IsArray()) break;
        unlinked.PushBack(current->Resolve(true));
        EraseFieldNode(*kids, current, gone);
        if (kids->Size() > 0) break;
        current = parent;
        gone = false;
    }
    if (gone) return;
    Obj* form = GetAcroFormDict(doc);
    Obj* fields = form ? form->FindObj(Name("Fields")) : nullptr;
    if (fields && !IsFreeEntry(fields) && fields->IsArray()) EraseFieldNode(*fields, current, gone);
}

void Field::EraseAppearances() const {
    const Name ap_key("AP");
    for (Obj* widget : GetWidgets()) widget->Erase(ap_key);
}

Obj* FindFieldLevelAttribute(Obj* dict, const char* key) {
    if (!IsFieldDict(dict)) return nullptr;
    Obj* start = dict->FindObj(Name("T")) ? dict : dict->FindObj(Name("Parent"));
    return start ? FindInheritableAttribute(start, key) : nullptr;
}

Obj* GetFieldAdditionalAction(Obj* dict, const char* key) {
    Obj* aa = FindFieldLevelAttribute(dict, "AA");
    return IsFieldDict(aa) ? aa->FindObj(Name(key)) : nullptr;
}

UString GetChoiceDisplayText(Obj* value, Obj* opt) {
    UString text;
    if (!value || IsFreeEntry(value) || !value->IsString()) return text;
    const UInt8* bytes = value->GetBuffer();
    const UInt32 size = value->Size();
    if (opt && !IsFreeEntry(opt) && opt->IsArray()) {
        for (UInt32 i = 0, n = opt->Size(); i < n; ++i) {
            Obj* entry = opt->GetAt(i);
            if (!entry || IsFreeEntry(entry)) continue;
            if (IsStringOf(entry, bytes, size)) break;
            if (entry->IsArray() && entry->Size() > 1 && IsStringOf(entry->GetAt(0), bytes, size)) {
                Obj* display = entry->GetAt(1);
                if (display && display->IsString()) {
                    display->GetAsPDFText(text);
                    return text;
                }
            }
        }
    }
    value->GetAsPDFText(text);
    return text;
}

std::string GetFieldValueStreamData(const Obj& stream) {
    Filters::FilterPtr decoded = stream.GetDecodedStream();
    Filters::FilterReader reader(decoded.get());
    std::string bytes;
    unsigned char chunk[1024];
    for (;;) {
        const UInt64 got = reader.Read(chunk, sizeof chunk);
        const UInt64 room = kMaxFieldValueStreamBytes - bytes.size();
        if (got > room) {
            bytes.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(room));
            KZR_WARN("bytes.size() <= kMaxFieldValueStreamBytes", "Field value stream cut after %llu bytes",
                     static_cast<unsigned long long>(kMaxFieldValueStreamBytes));
            break;
        }
        bytes.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        if (got < sizeof chunk) break;
    }
    return bytes;
}

UString FieldValueToText(const Field& field, Obj* value) {
    UString text;
    if (!value) return text;
    switch (field.GetType()) {
        case Field::e_check:
        case Field::e_radio:
            if (!GetFieldText(value, text) || !value->IsName()) text = UString("Off");
            return text;
        case Field::e_text:
            if (value->IsString()) {
                value->GetAsPDFText(text);
            } else if (value->IsStream()) {
                text = UString(GetFieldValueStreamData(*value), UString::e_pdftext);
            }
            return text;
        case Field::e_choice: {
            Obj* opt = field.mp_leaf_node->FindObj(Name("Opt"));
            if (value->IsString()) return GetChoiceDisplayText(value, opt);
            if (!value->IsArray()) return text;
            for (UInt32 i = 0, n = value->Size(); i < n; ++i) {
                if (i > 0) text.PushBack('\n');
                text += GetChoiceDisplayText(value->GetAt(i), opt);
            }
            return text;
        }
        default:
            return text;
    }
}

// Names, options, appearance states ------------------------------------------

UString GetFullFieldName(Obj* field) {
    UString name;
    if (!field) return name;
    Obj* node = field;
    Obj* t = FindInheritableAttribute(node, "T");
    // /T objects met before: a chain that comes back to a named node ends.
    FlexVector<const Obj*, 16> seen;
    bool first = true;
    while (t && std::find(seen.begin(), seen.end(), t) == seen.end() && seen.size() < kMaxFieldDepth) {
        seen.PushBack(t);
        UString text;
        if (GetFieldText(t, text)) {
            if (!first) {
                text.PushBack('.');
                text += name;
            }
            name = text;
            first = false;
        }
        Obj* parent = SDF::FindParentEntry(node);
        if (!IsFieldDict(parent)) break;
        node = parent;
        t = FindInheritableAttribute(node, "T");
    }
    return name;
}

namespace {

// The string an /Opt entry is matched by: the entry itself, or item 1 (the
// text shown) of an array of two or more; null for any other entry.
const Obj* OptMatchString(const Obj* entry) {
    if (!entry) return nullptr;
    if (entry->IsString()) return entry;
    if (!entry->IsArray() || entry->Size() < 2) return nullptr;
    const Obj* shown = entry->GetAt(1);
    return shown && shown->IsString() ? shown : nullptr;
}

bool IsUsableOpt(const Obj* opt) { return opt && !IsFreeEntry(opt) && opt->IsArray(); }

}  // namespace

int FindOptIndex(Obj* opt, const UInt8* bytes, UInt32 size) {
    if (!IsUsableOpt(opt)) return -1;
    const UInt32 n = std::min<UInt32>(opt->Size(), 0x7FFFFFFF);
    for (UInt32 i = 0; i < n; ++i) {
        if (IsStringOf(OptMatchString(opt->GetAt(i)), bytes, size)) return static_cast<int>(i);
    }
    return -1;
}

int FindChoiceOptionIndex(Obj* value, Obj* opt) {
    if (!value || IsFreeEntry(value) || !value->IsString()) return -1;
    return FindOptIndex(opt, value->GetBuffer(), value->Size());
}

void FindOptIndices(Obj* opt, Obj* values, OptIndexList& out) {
    const UInt32 count = values ? values->Size() : 0;
    if (!IsUsableOpt(opt)) {
        for (UInt32 i = 0; i < count; ++i) out.PushBack(-1);
        return;
    }
    // Each option's bytes once, first index kept: many selected values
    // against a long /Opt must not cost one scan of /Opt each.
    std::unordered_map<std::string, Int32> first;
    const UInt32 n = std::min<UInt32>(opt->Size(), 0x7FFFFFFF);
    for (UInt32 i = 0; i < n; ++i) {
        const Obj* key = OptMatchString(opt->GetAt(i));
        if (!key) continue;
        first.emplace(std::string(reinterpret_cast<const char*>(key->GetBuffer()), key->Size()),
                      static_cast<Int32>(i));
    }
    for (UInt32 i = 0; i < count; ++i) {
        const Obj* value = values->GetAt(i);
        Int32 index = -1;
        if (value && !IsFreeEntry(value) && value->IsString()) {
            const auto it = first.find(std::string(reinterpret_cast<const char*>(value->GetBuffer()), value->Size()));
            if (it != first.end()) index = it->second;
        }
        out.PushBack(index);
    }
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

std::string GetOnStateName(Obj* widget) {
    if (!IsFieldDict(widget)) return "Yes";
    Obj* ap = widget->FindObj(Name("AP"));
    Obj* normal = IsFieldDict(ap) ? ap->FindObj(Name("N")) : nullptr;
    if (!IsFieldDict(normal)) return "Yes";
    for (auto it = normal->DictBegin(), end = normal->DictEnd(); it != end; ++it) {
        const char* key = it->first->GetNameText();
        if (IsOffStateName(key)) continue;
        Obj* value = it->second;
        if (value && !IsFreeEntry(value) && value->IsStream()) return key;
    }
    return "Yes";
}

bool IsOffStateName(const char* name) noexcept {
    if (!name) return false;
    static const char kOff[] = "off";
    for (int i = 0; i < 3; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kOff[i]) return false;
    }
    return name[3] == '\0';
}

Obj* GetAcroFormDict(SDF::SDFDoc& doc) {
    // A document without a catalog has no form (saves ask every document).
    Obj* root = FindCatalog(doc);
    Obj* acro_form = root ? root->FindObj(Name("AcroForm")) : nullptr;
    return IsFieldDict(acro_form) ? acro_form : nullptr;
}

// FieldIterator --------------------------------------------------------------

namespace {

// The Null object as an entry; a reference to a missing object is no Null
// entry but a missing field.
bool IsNullEntry(const Obj* obj) { return obj && !IsFreeEntry(obj) && obj->IsNull(); }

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

UInt32 FieldIterator::SkipNulls(Obj* array, UInt32 index) {
    const UInt32 n = array->Size();
    while (index < n && IsNullEntry(array->GetAt(index))) ++index;
    return index;
}

void FieldIterator::First(Obj* fields) {
    m_stack.clear();
    m_seen.clear();
    mp_current = nullptr;
    mp_fields = fields;
    if (!fields || IsFreeEntry(fields) || !fields->IsArray()) return;
    const UInt32 index = SkipNulls(fields, 0);
    if (index >= fields->Size()) return;
    m_seen.insert(fields);
    m_stack.push_back({fields, index});
    Obj* leaf = nullptr;
    // In the place of the first field, anything that is no field is passed
    // over.
    if (Descend(fields->GetAt(index), leaf) == Step::kLeaf && IsFieldDict(leaf) && m_seen.insert(leaf).second) {
        mp_current = leaf;
        return;
    }
    Next();
}

FieldIterator::Step FieldIterator::Descend(Obj* obj, Obj*& leaf) {
    const Name kids_key("Kids");
    for (;;) {
        Obj* kids = IsFieldDict(obj) ? obj->FindObj(kids_key) : nullptr;
        if (!kids || IsFreeEntry(kids) || !kids->IsArray()) {
            leaf = obj;
            return Step::kLeaf;
        }
        // A node (or a /Kids array) met before lies on a loop or is shared:
        // its fields were walked already.
        if (!m_seen.insert(obj).second || !m_seen.insert(kids).second) return Step::kSkip;
        const UInt32 first = SkipNulls(kids, 0);
        // An empty /Kids: on to the next entry of the nearest level that
        // has one.
        if (first >= kids->Size()) return Step::kSkip;
        if (m_stack.size() >= kMaxFieldDepth) {
            KZR_WARN("m_stack.size() < kMaxFieldDepth", "Form fields nested deeper than %u levels passed over",
                     static_cast<unsigned>(kMaxFieldDepth));
            return Step::kSkip;
        }
        m_stack.push_back({kids, first});
        obj = kids->GetAt(first);
    }
}

void FieldIterator::Next() {
    mp_current = nullptr;
    while (!m_stack.empty()) {
        Level& top = m_stack.back();
        const UInt32 index = SkipNulls(top.array, top.index + 1);
        if (index >= top.array->Size()) {
            m_stack.pop_back();
            continue;
        }
        top.index = index;
        Obj* leaf = nullptr;
        if (Descend(top.array->GetAt(index), leaf) == Step::kSkip) continue;
        if (!IsFieldDict(leaf)) {
            // A missing entry, a free object or a number where a field
            // should stand: the form is broken from here on.
            m_stack.clear();
            return;
        }
        // A field listed twice is walked once.
        if (!m_seen.insert(leaf).second) continue;
        mp_current = leaf;
        return;
    }
}

// The refresh of a merged field and widget after its value has been set on
// the widget alone.

namespace {

// The widget's value as the parent may hold it: indirect values are shared,
// direct ones copied (the widget's own goes with its /V).
void PutFieldValueCopy(SDF::Obj& parent, SDF::Obj* value) {
    SDF::Obj* stored = value->IsIndirect() || value->IsDocOwned() ? value : value->Clone();
    std::unique_ptr<SDF::Obj> holder(stored == value ? nullptr : stored);
    parent.Put(SDF::Name("V"), stored);
    holder.release();
}

}  // namespace

void Field::RefreshMergedWidgetAppearance() const {
    if (!IsValid()) return;
    const Annot widget(mp_leaf_node);
    if (!widget.IsValid() || widget.GetType() != Annot::e_Widget) return;
    SDF::Obj* dict = mp_leaf_node->Resolve(true);
    SDF::Obj* parent = dict->FindObj(SDF::Name("Parent"));
    SDF::Obj* value = dict->FindObj(SDF::Name("V"));
    if (parent) parent = parent->Resolve(true);
    if (parent && parent->IsDict() && value && !dict->FindObj(SDF::Name("T"))) {
        SDF::Obj* kids = parent->FindObj(SDF::Name("Kids"));
        if (kids) kids = kids->Resolve(true);
        const UInt32 kid_count = kids && kids->IsArray() ? kids->Size() : 0;
        SDF::Obj* parent_value = parent->FindObj(SDF::Name("V"));
        if (GetType() != e_text || !parent_value || kid_count > 1 || parent_value->Size() == 0 ||
            value->Size() != 0) {
            PutFieldValueCopy(*parent, value);
        }
        for (UInt32 i = 0; i < kid_count; ++i) {
            SDF::Obj* kid = kids->GetAt(i);
            if (kid) kid = kid->Resolve(true);
            if (kid && kid->IsDict() && kid->FindObj(SDF::Name("V"))) kid->Erase(SDF::Name("V"));
        }
    }
    widget.RefreshAppearance();
}

// The merge of a field into another of the same full name.

namespace {

// What a field that becomes a widget of another field no longer carries.
const char* const kFieldMergeWidgetKeys[] = {"T",  "V",  "FT", "DV", "MaxLen", "Ff", "TU", "TM",   "AA",
                                             "Opt", "DA", "U",  "DS", "RV",     "TI", "I",  "Lock", "SV"};

[[noreturn]] void FieldMergeCorrupt(int line, const char* condition) {
    Common::ReportText({condition, line, "PDF/Field", "MergeField"}, "corrupt forms");
}

Obj* FieldMergeArray(Obj* dict, const char* key) {
    Obj* array = dict ? dict->FindObj(Name(key)) : nullptr;
    if (array) array = array->Resolve(true);
    return array && array->IsArray() ? array : nullptr;
}

// The new node takes the field's place in the array that lists it (its
// parent's /Kids, else /Fields); the field becomes its only kid.
Obj* FieldMergeNewParent(SDF::SDFDoc& doc, Obj* field) {
    Obj* parent = field->FindObj(Name("Parent"));
    Obj* container = IsFieldDict(parent) ? FieldMergeArray(parent, "Kids") : nullptr;
    // A direct parent is a copy of its own that cannot be shared as the
    // new node's /Parent.
    if (container && !parent->IsIndirect()) FieldMergeCorrupt(__LINE__, "parent->IsIndirect()");
    if (!IsFieldDict(parent)) {
        parent = nullptr;
        container = FieldMergeArray(GetAcroFormDict(doc), "Fields");
    }
    const Obj* self = field->Resolve(true);
    UInt32 index = 0;
    const UInt32 size = container ? container->Size() : 0;
    while (index < size && (!container->GetAt(index) || container->GetAt(index)->Resolve(true) != self)) ++index;
    if (index >= size) FieldMergeCorrupt(__LINE__, "index < container->Size()");
    return SplitMergedField(field, parent ? parent : container);
}

// /V and /DV belong to the field node, not to its first widget.
void FieldMergeLiftValues(Obj* node) {
    Obj* kids = FieldMergeArray(node, "Kids");
    if (!kids || kids->Size() == 0) return;
    Obj* kid = kids->GetAt(0);
    if (!IsFieldDict(kid)) return;
    for (const char* key : {"V", "DV"}) MoveFieldEntry(*kid, *node, key);
}

}  // namespace

void MergeField(Obj* first, Obj* duplicate) {
    if (!first || !first->GetDoc()) FieldMergeCorrupt(__LINE__, "mp_leaf_node && mp_leaf_node->GetDoc()");
    SDF::SDFDoc& doc = *first->GetDoc();
    Obj* node = Field(first).GetActualField().GetSDFObj();
    if (node && IsFieldDict(duplicate)) {
        Obj* kids = node->FindObj(Name("Kids"));
        // Detaching a direct dictionary frees it with the array that held
        // it, and a direct node cannot be shared as a /Parent.
        const bool movable = duplicate->IsIndirect() && node->IsIndirect();
        if (!movable) {
            KZR_WARN("duplicate->IsIndirect() && node->IsIndirect()",
                     "A field held directly in its container is not merged");
            return;
        }
        if (kids && !FieldMergeArray(node, "Kids")) FieldMergeCorrupt(__LINE__, "kids->IsArray()");
        Field(duplicate).RemoveAcroformReferences();
        if (!kids) {
            FieldMergeNewParent(doc, node);
            node = node->FindObj(Name("Parent"));
            FieldMergeLiftValues(node);
        }
        duplicate->Put(Name("Parent"), node);
        FieldMergeArray(node, "Kids")->PushBack(duplicate);
        for (const char* key : kFieldMergeWidgetKeys) duplicate->Erase(Name(key));
    }
    Field(duplicate).RefreshMergedWidgetAppearance();
}

void Field::MergeField(Obj* widget, bool replace) {
    if (!mp_leaf_node || !mp_leaf_node->GetDoc()) {
        FieldMergeCorrupt(__LINE__, "mp_leaf_node && mp_leaf_node->GetDoc()");
    }
    SDF::SDFDoc& doc = *mp_leaf_node->GetDoc();
    Obj* actual = GetActualField().GetSDFObj();
    if (!actual) return;
    if (!actual->IsIndirect()) FieldMergeCorrupt(__LINE__, "actual->IsIndirect()");
    // The widget moves between arrays and becomes a /Parent's kid: a
    // direct dictionary would be freed with the entry that holds it, and
    // one of another document cannot be linked.
    if (!IsFieldDict(widget) || !widget->IsIndirect() || !widget->GetDoc() ||
        widget->GetDoc()->GetImpl() != doc.GetImpl()) {
        FieldMergeCorrupt(__LINE__, "widget->IsIndirect()");
    }
    // The field itself or one of its ancestors as its own widget would
    // make the tree a loop.
    bool on_chain = false;
    SDF::WalkParents(actual, kMaxFieldDepth, [&](Obj* node) {
        on_chain = node->Resolve(true) == widget->Resolve(true);
        return !on_chain;
    });
    if (on_chain) FieldMergeCorrupt(__LINE__, "widget != field");
    Obj* kids = actual->FindObj(Name("Kids"));
    if (kids && !FieldMergeArray(actual, "Kids")) FieldMergeCorrupt(__LINE__, "kids->IsArray()");
    Obj* old_parent = widget->FindObj(Name("Parent"));
    if (IsFieldDict(old_parent) && old_parent->Resolve(true) == actual->Resolve(true)) {
        // Already a kid of the field: unlinking it up the tree would drop
        // the field when it is the only one.
        bool gone = false;
        if (Obj* kids = FieldMergeArray(actual, "Kids")) EraseFieldNode(*kids, widget, gone);
    } else {
        Field(widget).RemoveAcroformReferences();
    }

    Obj* target = actual;
    if (!kids) {
        Obj* parent = actual->FindObj(Name("Parent"));
        Obj* container = IsFieldDict(parent) ? parent : FieldMergeArray(GetAcroFormDict(doc), "Fields");
        target = SplitMergedField(actual, container);
        FieldMergeLiftValues(target);
    }
    widget->Put(Name("Parent"), target);
    FieldMergeArray(target, "Kids")->PushBack(widget);
    for (const char* key : kFieldMergeWidgetKeys) {
        if (widget->FindObj(Name(key))) {
            if (replace && std::strcmp(key, "T") != 0) {
                MoveFieldEntry(*widget, *target, key);
            } else {
                widget->Erase(Name(key));
            }
        } else if (replace && std::strcmp(key, "V") != 0 && std::strcmp(key, "T") != 0) {
            // The field keeps its name: without it the tree would lose the
            // field and its widgets would take another full name.
            target->Erase(Name(key));
        }
    }
}

// The refresh of every field appearance and the NeedAppearances step
// (PDFDoc): they walk the form, which is this file's.

namespace {

struct FieldNameLess {
    bool operator()(const UString& a, const UString& b) const noexcept { return a.CompareN(b, 0) < 0; }
};

// Object identity that does not change between runs: the object number,
// then the address for direct dictionaries.
struct FieldIdentityLess {
    bool operator()(const Obj* a, const Obj* b) const {
        const UInt32 na = a->IsIndirect() ? a->GetObjNum() : 0;
        const UInt32 nb = b->IsIndirect() ? b->GetObjNum() : 0;
        if (na != nb) return na < nb;
        return std::less<const Obj*>()(a, b);
    }
};

void EraseAllWidgetAppearances(SDF::SDFDoc& doc) {
    for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) it.GetField().EraseAppearances();
}

}  // namespace

void PDFDoc::RefreshFieldAppearances(SDF::SDFDoc& doc) {
    std::map<UString, Obj*, FieldNameLess> first_fields;
    std::map<Obj*, std::vector<Obj*>, FieldIdentityLess> duplicates;
    for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) {
        Obj* field = it.Current();
        try {
            const UString name = GetFullFieldName(field);
            const auto found = first_fields.find(name);
            if (found == first_fields.end()) {
                if (Obj* actual = Field(field).GetActualField().GetSDFObj()) first_fields.emplace(name, actual);
            } else if (!(Field(field).GetActualField() == Field(found->second))) {
                duplicates[found->second].push_back(field);
            }
            Field(field).RefreshMergedWidgetAppearance();
        } catch (const Common::Exception& e) {
            Common::Warn({"false", 399, "PDF/PDFDoc", "IMPL_KZR_PDFDocRefreshFieldAppearances"}, "%s",
                         e.GetMessage());
        }
    }
    for (const auto& [first, list] : duplicates) {
        for (Obj* duplicate : list) MergeField(first, duplicate);
    }
}

void PDFDoc::RefreshAppearancesIfNeeded(SDF::SDFDoc& doc) {
    SDF::SDFDocImpl& impl = *doc.GetImpl();
    const UInt32 mode = impl.m_conformance.m_conformance_mode;
    if (mode >= 1 && mode <= 11) return;
    // Bytes still arriving through the downloader: there is no download
    // state that could tell the download is over.
    if (!impl.m_source.m_complete) return;
    Obj* form = GetAcroFormDict(doc);
    if (!form) return;
    Obj* need = form->FindObj(Name(SDF::BuiltinName::kNeedAppearances));
    if (!need || !need->IsBool() || !need->GetBool()) return;
    try {
        RefreshFieldAppearances(doc);
    } catch (const Common::Exception&) {
        // Appearances that cannot be regenerated are dropped, then tried once more.
        try {
            EraseAllWidgetAppearances(doc);
            RefreshFieldAppearances(doc);
        } catch (const Common::Exception&) {
        }
    }
    SDF::PutBool(*form, SDF::BuiltinName::kNeedAppearances, false);
}

}  // namespace kzr::PDF
