/*
 * Compares pairs of actions entry by entry, with a separate rule for what a missing entry means.
 * Entries are fetched through MergeEntry, so references are resolved and a missing value arrives
 * as null. The URI, Named and Hide rules pass a one-sided entry to a default test in
 * ActionWithDefault, while Hide, SubmitForm and ResetForm share CompareFieldLists, which gets
 * array item names from FieldNameOf. The order of arguments matters: the script, submit and field
 * list rules treat the document's side and the other side differently.
 */
#include "PDF/Annots/XFDFActionRules.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "Common/XMLUtils.h"
#include "PDF/Annots/FieldCompare.h"
#include "PDF/Annots/XFDFCompare.h"
#include "PDF/Annots/XFDFEntryRules.h"
#include "PDF/Field.h"
#include "PDF/JSUtils.h"
#include "PDF/NavSupport.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

using SDF::Obj;

namespace {

bool ActionIsDict(Obj* obj) { return obj && obj->IsDict(); }
bool ActionIsString(Obj* obj) { return obj && obj->IsString(); }

// Both present: equal(a, b); one: missing(it); neither: true.
template <class Equal, class Missing>
bool ActionWithDefault(Obj* a, Obj* b, Equal equal, Missing missing) {
    if (a && b) return equal(a, b);
    if (a || b) return missing(a ? a : b);
    return true;
}

// Takes its text by value because NormalizeLineEnds edits in place.
std::string NormalisedLineEnds(std::string text) {
    NormalizeLineEnds(text);
    return text;
}

// The lowest bit of /Flags rounded to the nearest integer; 0 when absent.
bool IncludeExcludeBit(Obj* action) {
    Obj* flags = MergeEntry(action, "Flags");
    if (!flags || !flags->IsNumber()) return false;
    // Working in doubles avoids an overflowing cast for huge values. 2.6 rounds to 3 and gives
    // true; -3 is odd as well, so its sign does not matter.
    const double rounded = std::round(flags->GetNumber());
    return std::isfinite(rounded) && std::fmod(std::fabs(rounded), 2.0) == 1.0;
}

}  // namespace

// A /URI on one side only still matches when it counts as an empty value.
bool CompareURIActions(Obj* a, Obj* b) {
    return ActionWithDefault(MergeEntry(a, "URI"), MergeEntry(b, "URI"), CompareText,
                             [](Obj* x) { return IsEmptyValue(x); });
}

bool CompareNamedActions(Obj* a, Obj* b) {
    return ActionWithDefault(MergeEntry(a, "N"), MergeEntry(b, "N"), MergeDeepEqual,
                             [](Obj* x) { return IsEmptyValue(x); });
}

// The sides are not interchangeable: a stream is accepted as the script of a but not of b. When b
// has no /JS, a must have none either.
bool CompareJavaScriptActions(Obj* a, Obj* b) {
    Obj* ja = MergeEntry(a, "JS");
    Obj* jb = MergeEntry(b, "JS");
    if (!jb) return !ja;
    if (ActionIsString(ja) && jb->IsString()) return CompareText(ja, jb);
    if (ja && ja->IsStream() && jb->IsString()) {
        // Only the document's script is escaped here, to bring it to the XML form of the other
        // text. Line ends are normalised on both sides last, so they alone make no difference.
        return NormalisedLineEnds(XMLEscape(GetScriptText(ja))) == NormalisedLineEnds(XmlTextOf(jb));
    }
    // Reached for example when a has no /JS but b does. A "JavaScript" entry in a then settles the
    // match whatever b holds; without one, b's script must be empty.
    if (MergeEntry(a, "JavaScript")) return true;
    return IsEmptyValue(jb);
}

// Array items are compared by position, so [A, B] and [B, A] differ at the first item. A null x
// matches only a null y, whereas an x that is present but empty also matches a y that is missing,
// empty or no array.
bool CompareFieldLists(Obj* x, Obj* y) {
    x = MergeValue(x);
    y = MergeValue(y);
    if (!x) return !y;
    if (!y || !y->IsArray() || y->Size() == 0) return IsEmptyValue(x);
    if (x->IsArray()) {
        if (x->Size() != y->Size()) return false;
        for (UInt32 i = 0; i < x->Size(); ++i) {
            if (XMLEscape(FieldNameOf(MergeValue(x->GetAt(i)))) != XmlTextOf(y->GetAt(i))) return false;
        }
        return true;
    }
    if (x->IsString()) return CompareText(x, y->GetAt(0));
    if (x->IsDict()) {
        // The comparison uses the nearest /T, found on the field or inherited, rather than the
        // full name used for array items.
        Obj* node = x;
        Obj* name = MergeValue(FindInheritableAttribute(node, "T"));
        return name && CompareText(name, y->GetAt(0));
    }
    return false;
}

bool CompareResetFormActions(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (!a || !b) return !a && !b;
    // Flags 1 and 3 agree because both are odd; 1 and 2 differ; missing flags agree with 2.
    if (IncludeExcludeBit(a) != IncludeExcludeBit(b)) return false;
    return CompareFieldLists(MergeEntry(a, "Fields"), MergeEntry(b, "Fields"));
}

bool CompareSubmitFormActions(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (!a || !b) return !a && !b;
    Obj* fa = MergeEntry(a, "F");
    Obj* fb = MergeEntry(b, "F");
    if (!fb) return false;
    // A file specification is a string or a dictionary whose /F names it.
    const auto file_name = [](Obj* spec) { return ActionIsDict(spec) ? MergeEntry(spec, "F") : spec; };
    // A document action without /F matches only a b whose file name is present but empty.
    if (!fa) {
        Obj* name = file_name(fb);
        return name && IsEmptyValue(name);
    }
    bool same = true;
    // An /F of any other type is not compared, which leaves the decision to the flags and fields.
    if (ActionIsDict(fa) || ActionIsString(fa)) {
        Obj* na = file_name(fa);
        Obj* nb = file_name(fb);
        if (!na || !nb) return false;
        same = CompareOptionalText(na, nb);
    }
    if (!same) return false;
    // Unlike in the reset rule, /Flags is handed over whole rather than cut to its lowest bit.
    if (!CompareQuadding(MergeEntry(a, "Flags"), MergeEntry(b, "Flags"))) return false;
    return CompareFieldLists(MergeEntry(a, "Fields"), MergeEntry(b, "Fields"));
}

bool CompareHideActions(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (!a || !b) return !a && !b;
    if (!CompareFieldLists(MergeEntry(a, "T"), MergeEntry(b, "T"))) return false;
    // A missing /H means true, so it matches an explicit true and differs from false.
    return ActionWithDefault(MergeEntry(a, "H"), MergeEntry(b, "H"), MergeDeepEqual,
                             [](Obj* x) { return x->IsBool() && x->GetBool(); });
}

bool CompareEmbeddedTargets(Obj* a, Obj* b) {
    // Pairs are recorded, not single targets, because the two chains may loop at different
    // lengths. If a points to itself and b alternates between b1 and b2, both (a, b1) and (a, b2)
    // are compared before the walk stops.
    std::set<std::pair<const Obj*, const Obj*>> compared;
    for (UInt32 depth = 0;; ++depth) {
        a = MergeValue(a);
        b = MergeValue(b);
        if (!a || !b) return !a && !b;
        // A target nested in itself: what was compared on the way agreed.
        if (depth == kMaxTargetDepth || !compared.insert({ObjIdentity(a), ObjIdentity(b)}).second) return true;
        Obj* ra = MergeEntry(a, "R");
        Obj* rb = MergeEntry(b, "R");
        if ((ra || rb) && !MergeDeepEqual(ra, rb)) return false;
        if (!CompareOptionalText(MergeEntry(a, "N"), MergeEntry(b, "N"))) return false;
        // /P and /A can each be text or a number: text goes through the text rule, other values
        // must be deeply equal.
        for (const char* key : {"P", "A"}) {
            Obj* ea = MergeEntry(a, key);
            Obj* eb = MergeEntry(b, key);
            if (!ea) {
                if (eb) return false;
            } else if (ea->IsString()) {
                if (!CompareOptionalText(ea, eb)) return false;
            } else if (!eb || !MergeDeepEqual(ea, eb)) {
                return false;
            }
        }
        a = MergeEntry(a, "T");
        b = MergeEntry(b, "T");
    }
}

// A chain A, B, C gives 2. A chain A, B, A also gives 2, since the link back to A is counted
// before the repeat is noticed.
int CountNextActions(Obj* x) {
    std::set<const Obj*> seen;
    int count = 0;
    for (x = MergeValue(x); ActionIsDict(x) && UInt32(count) < kMaxActionChainLength;) {
        if (!seen.insert(ObjIdentity(x)).second) break;
        Obj* next = MergeEntry(x, "Next");
        if (!next) break;
        ++count;
        if (!next->IsDict()) break;
        x = next;
    }
    return count;
}

UString FieldNameOf(Obj* x) {
    x = MergeValue(x);
    if (!x) return UString();
    // Validity is tested before the full name is requested; a dictionary that is no valid field
    // falls through to the empty name.
    if (x->IsDict() && Field(x).IsValid()) return GetFullFieldName(x);
    if (x->IsString()) {
        UString text;
        x->GetAsPDFText(text);
        return text;
    }
    return UString();
}

}  // namespace kzr::PDF
