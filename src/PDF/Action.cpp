/*
 * Classifies PDF actions, finds where go-tos lead and decides whether two actions count as the
 * same. IMPL_KZR_ActionGetType turns an object into a type code, and that code picks the entries
 * to read. ActionsMatch drives the comparison: it walks two Next chains, passes over unsupported
 * actions of the first and hands pairs of equal type to MatchByType, which sends go-tos to a page
 * and view test and other types to string or deep value tests. The comparison is not symmetric, so
 * argument order matters. No state is kept between calls; looping data is stopped by sets of
 * object identities and step limits.
 */
#include "PDF/Action.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Destination.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFDoc.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Obj.h"
#include "SDF/ObjCompare.h"

namespace kzr::PDF {

using SDF::BuiltinName;
using SDF::Name;
using SDF::Obj;

namespace {

// Indexed by Action::Type, so the order must follow the enum exactly: "URI" stands at index 5
// because e_URI is 5. "Unknown" has to stay at index e_Unknown (20), where GetTypeName looks for
// its fallback.
constexpr const char* kTypeNames[] = {
    "GoTo",       "GoToR",      "GoToE",      "Launch",      "Thread", "URI",       "Sound",
    "Movie",      "Hide",       "Named",      "SubmitForm",  "ResetForm", "ImportData", "JavaScript",
    "SetOCGState", "Rendition", "Trans",      "GoTo3DView",  "RichMediaExecute", "GoToDp", "Unknown",
};
constexpr int kTypeCount = int(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

// Shared by the view comparison of destinations and by DeepEqual, so both judge numbers equally
// strictly.
constexpr double kTolerance = 0.006;

bool IsGoToFamily(int type) { return type == Action::e_GoTo || type == Action::e_GoToR || type == Action::e_GoToE; }

// Only an indirect object is asked whether its entry is free; a direct one counts as in use.
bool IsFreeObj(Obj* obj) { return obj->IsIndirect() && obj->IsFree(); }

// The entry of a dictionary, or null for anything else.
Obj* Entry(Obj* dict, BuiltinName key) { return dict && dict->IsDict() ? dict->FindObj(Name(key)) : nullptr; }

// Both objects must exist, since a is dereferenced at once; callers deal with missing entries
// first.
bool DeepEqual(Obj* a, Obj* b) {
    SDF::ComparisonOptions options;
    options.tolerance = kTolerance;
    return a->IsEqualValue(b, true, options);
}

// Text of white space alone gives an empty string. For two spaces, "ab" and a newline, the first
// kept index is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are copied.
std::string Trimmed(const std::string& text) {
    const char* space = " \t\r\n\f";
    const std::string::size_type first = text.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A script's bytes (a string's, or a stream's decoded data); false when it
// is longer than kMaxScriptBytes or neither.
bool ScriptBytes(Obj* js, std::string& out) {
    out.clear();
    // A missing script reads as an empty one and counts as success.
    if (!js) return true;
    if (js->IsString()) {
        const UInt8* bytes = js->GetBuffer();
        out.assign(reinterpret_cast<const char*>(bytes), bytes ? js->Size() : 0);
        return true;
    }
    if (!js->IsStream()) return false;
    Filters::FilterPtr data = js->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    unsigned char chunk[4096];
    for (;;) {
        const UInt64 n = reader.Read(chunk, sizeof chunk);
        if (n == 0) return true;
        // Tested before the append, so decoded data cannot grow out beyond the limit even when a
        // small stream expands enormously. On false, out still holds the part read so far, which
        // callers must not use.
        if (out.size() + n > kMaxScriptBytes) return false;
        out.append(reinterpret_cast<const char*>(chunk), std::size_t(n));
    }
}

// The view of both destinations on one page agrees within the tolerance.
bool DestinationsMatch(Obj* ea, Obj* db, Obj* da) {
    // da is a's destination already resolved and ea its explicit form, while db is b's destination
    // as stored and is resolved here. Page numbers are compared first, so differing pages settle
    // the matter without reading any view.
    const int pa = Destination::GetPageNumber(da);
    const int pb = Destination::GetPageNumber(GetResolvedActionDest(db));
    if (pa != pb) return false;
    if (SDF::SDFDoc* doc = ea->GetDoc()) {
        if (pa >= PDFDoc::GetPageCount(*doc)) return true;
    }
    Obj* page = Destination::GetPage(da);
    double va[5] = {0, 0, 0, 0, 0};
    double vb[5] = {0, 0, 0, 0, 0};
    // Both views are read against a's page; the page numbers are already known to be equal here.
    GetDestinationView(ea, page, va[0], va[1], va[2], va[3], va[4]);
    GetDestinationView(db, page, vb[0], vb[1], vb[2], vb[3], vb[4]);
    for (int i = 0; i < 5; ++i) {
        // Written as a negated less-than so that NaN in either view counts as different, because
        // every such comparison with NaN is false. 100 and 100.005 match; 100 and 100.01 do not.
        if (!(std::fabs(va[i] - vb[i]) < kTolerance)) return false;
    }
    return true;
}

bool GoToActionsMatch(Obj* a, Obj* b) {
    Obj* db = GetStoredActionDest(b);
    Obj* da = GetResolvedActionDest(a);
    Obj* ea = IMPL_KZR_DestinationGetExplicitDestObj(da);
    // Without an explicit destination for a or a stored one for b there is no view to compare, so
    // the two match only when both are absent.
    if (!ea || !db) return !ea && !db;
    return DestinationsMatch(ea, db, da);
}

// Compares the destination first, then the file, then NewWindow. Also serves embedded go-tos, for
// which MatchByType adds the target comparison.
bool RemoteGoToActionsMatch(Obj* a, Obj* b) {
    Obj* d1 = Entry(a, BuiltinName::kD);
    Obj* d2 = Entry(b, BuiltinName::kD);
    bool match = true;
    // When b stores a name, a's name or string is compared with it by spelling and no lookup takes
    // place, so the string (Chapter1) matches the name /Chapter1.
    if (d1 && d2 && d2->IsName() && (d1->IsName() || d1->IsString())) {
        // The string is built with its explicit length, so zero bytes inside it take part in the
        // comparison; a null buffer gives empty text.
        const std::string text1 = d1->IsName() ? std::string(d1->GetName())
                                               : std::string(reinterpret_cast<const char*>(d1->GetBuffer()),
                                                             d1->GetBuffer() ? d1->Size() : 0);
        match = text1 == d2->GetName();
    } else {
        Obj* resolved = GetResolvedActionDest(a);
        if (IMPL_KZR_DestinationIsValid(resolved)) {
            Obj* ea = IMPL_KZR_DestinationGetExplicitDestObj(resolved);
            if (!ea || !d2) return false;
            match = DestinationsMatch(ea, d2, resolved);
        }
    }
    Obj* f1 = Entry(a, BuiltinName::kF);
    Obj* f2 = Entry(b, BuiltinName::kF);
    if (f1 && f2) {
        if (Obj* f2_file = f2->FindObj(Name(BuiltinName::kF))) {
            // A file dictionary of a is compared through its own F entry, a plain string directly
            // with b's inner F. The string (x.pdf) therefore matches << /F (x.pdf) >>.
            if (f1->IsDict()) {
                if (Obj* f1_file = f1->FindObj(Name(BuiltinName::kF))) match = match && DeepEqual(f1_file, f2_file);
            } else if (f1->IsString()) {
                match = match && StringsMatch(f1, f2_file);
            }
        }
    }
    return match && ValuesMatch(Entry(a, BuiltinName::kNewWindow), Entry(b, BuiltinName::kNewWindow));
}

// Both entries missing, or both present and matching as strings.
bool OptionalStringsMatch(Obj* a, Obj* b) {
    if (!a || !b) return !a && !b;
    return StringsMatch(a, b);
}

// Compares contents rather than storage: a script held as a string equals one held as a compressed
// stream when the decoded bytes are identical. White space is not trimmed here, unlike in
// StringsMatch.
bool JavaScriptActionsMatch(Obj* a, Obj* b) {
    Obj* ja = Entry(a, BuiltinName::kJS);
    Obj* jb = Entry(b, BuiltinName::kJS);
    if (!ja || !jb) return !ja && !jb;
    std::string sa, sb;
    // A script too long to read is only equal to itself.
    if (!ScriptBytes(ja, sa) || !ScriptBytes(jb, sb)) return ObjIdentity(ja) == ObjIdentity(jb);
    return sa == sb;
}

// Expects both actions to have the given type, which ActionsMatch checks beforehand. Looks at a
// single pair only; following Next is left to ActionsMatch.
bool MatchByType(Obj* a, Obj* b, int type) {
    switch (type) {
        case Action::e_GoTo:
            return GoToActionsMatch(a, b);
        case Action::e_GoToR:
            return RemoteGoToActionsMatch(a, b);
        case Action::e_GoToE:
            return RemoteGoToActionsMatch(a, b) && TargetsMatch(Entry(a, BuiltinName::kT), Entry(b, BuiltinName::kT));
        case Action::e_URI:
            return OptionalStringsMatch(Entry(a, BuiltinName::kURI), Entry(b, BuiltinName::kURI));
        case Action::e_Hide:
            return OptionalStringsMatch(Entry(a, BuiltinName::kT), Entry(b, BuiltinName::kT)) &&
                   ValuesMatch(Entry(a, BuiltinName::kH), Entry(b, BuiltinName::kH));
        case Action::e_Named:
            return ValuesMatch(Entry(a, BuiltinName::kN), Entry(b, BuiltinName::kN));
        case Action::e_SubmitForm:
            return OptionalStringsMatch(Entry(a, BuiltinName::kF), Entry(b, BuiltinName::kF)) &&
                   ValuesMatch(Entry(a, BuiltinName::kFields), Entry(b, BuiltinName::kFields)) &&
                   ValuesMatch(Entry(a, BuiltinName::kFlags), Entry(b, BuiltinName::kFlags));
        case Action::e_ResetForm:
            return ValuesMatch(Entry(a, BuiltinName::kFields), Entry(b, BuiltinName::kFields)) &&
                   ValuesMatch(Entry(a, BuiltinName::kFlags), Entry(b, BuiltinName::kFlags));
        case Action::e_JavaScript:
            return JavaScriptActionsMatch(a, b);
        default:
            // Launch, Thread, Sound, Movie, ImportData and the types above
            // JavaScript carry nothing that is compared.
            return true;
    }
}

}  // namespace

const char* Action::GetTypeName(int type) {
    return type >= 0 && type < kTypeCount ? kTypeNames[type] : kTypeNames[e_Unknown];
}

// The match is exact and case-sensitive: "GoTo" gives 0, "goto" gives e_Unknown. The name goes
// straight into strcmp, so it must not be null.
int Action::GetTypeCode(const char* name) {
    for (int code = 0; code < kTypeCount; ++code) {
        if (std::strcmp(name, kTypeNames[code]) == 0) return code;
    }
    return e_Unknown;
}

SDF::Obj* Action::CreateGoto(SDF::Obj* dest) {
    if (!dest) Common::ReportText(KZR_SITE("dest", "CreateGoto"), "Invalid Destination");
    // Takes ownership before anything is allocated, so dest is freed if building the dictionary
    // throws. It is given up only at the Put below, when the dictionary receives it.
    std::unique_ptr<Obj> owned(dest);
    auto action = std::make_unique<SDF::Dict>();
    SDF::PutName(*action, BuiltinName::kS, "GoTo");
    action->Put(Name(BuiltinName::kD), owned.release());
    return action.release();
}

int Action::GetType() const { return IMPL_KZR_ActionGetType(mp_obj); }

// Entry accepts a null dictionary, so a default-constructed Action gives null here, whereas
// GetType fails on it.
Obj* Action::GetNext() const {
    Obj* next = Entry(mp_obj, BuiltinName::kNext);
    return next && next->IsDict() ? next : nullptr;
}

// The null test must come first because every later step dereferences the object. Objects that are
// no dictionary never reach the lookup of S.
int IMPL_KZR_ActionGetType(Obj* action) {
    if (!action) Common::ReportText(KZR_SITE("mp_obj", "IMPL_KZR_ActionGetType"), "Invalid Action");
    if (!action->IsDict()) {
        if (!action->IsArray() && !action->IsName() && !action->IsString()) {
            Common::Warn(KZR_SITE("mp_obj->IsArray() || mp_obj->IsName() || mp_obj->IsString()",
                                  "IMPL_KZR_ActionGetType"),
                         "Bad Action");
        }
        return Action::e_GoTo;
    }
    Obj* s = action->FindObj(Name(BuiltinName::kS));
    if (!s) return Action::e_Unknown;
    return Action::GetTypeCode(s->GetName());
}

// A bare destination comes back without any name lookup; only a D entry is resolved here. Callers
// who need the lookup in both cases use GetResolvedActionDest.
Obj* GetActionDest(Obj* action) {
    if (!action) return nullptr;
    if (!action->IsDict()) return action;
    if (!IsGoToFamily(IMPL_KZR_ActionGetType(action))) return nullptr;
    Obj* d = action->FindObj(Name(BuiltinName::kD));
    return d ? ResolveNamedDest(d) : nullptr;
}

// For a bare name or string this is the only lookup. For a go-to dictionary it is the second one,
// applied to what the first lookup of D produced.
Obj* GetResolvedActionDest(Obj* action) { return ResolveNamedDest(GetActionDest(action)); }

// Differs from GetActionDest only in leaving D unresolved, which lets a comparison see whether a
// name or an explicit array was stored.
Obj* GetStoredActionDest(Obj* action) {
    if (!action) return nullptr;
    if (!action->IsDict()) return action;
    if (!IsGoToFamily(IMPL_KZR_ActionGetType(action))) return nullptr;
    return action->FindObj(Name(BuiltinName::kD));
}

int GetActionPageNumber(Obj* action) {
    // The order of the tests matters: null and free objects must be ruled out before the type is
    // read from the object.
    if (!action || IsFreeObj(action) || !IsGoToFamily(IMPL_KZR_ActionGetType(action))) return -1;
    Obj* dest = GetResolvedActionDest(action);
    return IMPL_KZR_DestinationIsValid(dest) ? Destination::GetPageNumber(dest) : -1;
}

std::unique_ptr<Obj> GetUpdatedActionDest(Obj* action) {
    Obj* dest = GetResolvedActionDest(action);
    // Validity is checked before the page number is asked for, so an invalid destination yields
    // null here.
    if (!IMPL_KZR_DestinationIsValid(dest)) return nullptr;
    return GetUpdatedDestinationForGoToAction(action, dest, Destination::GetPageNumber(dest));
}

bool IsUnsupportedActionType(Obj* action) {
    try {
        switch (IMPL_KZR_ActionGetType(action)) {
            case Action::e_GoTo: {
                Obj* dest = GetResolvedActionDest(action);
                Obj* e = IMPL_KZR_DestinationGetExplicitDestObj(dest);
                return e->IsArray() && e->Size() >= 1 && Destination::GetPageNumber(dest) < 1;
            }
            case Action::e_GoToR:
            case Action::e_GoToE: {
                Obj* d = action->FindObj(Name(BuiltinName::kD));
                // A named destination counts as supported without a page lookup, since
                // RemoteGoToActionsMatch can compare names by their text.
                if (d && (d->IsString() || d->IsName())) return false;
                // GetActionPageNumber gives -1 for an invalid destination, so below 1 covers both
                // that case and a page that was not found.
                return GetActionPageNumber(action) < 1;
            }
            case Action::e_URI:
                return !action->FindObj(Name(BuiltinName::kURI));
            case Action::e_Hide:
            case Action::e_Named:
            case Action::e_SubmitForm:
            case Action::e_ResetForm:
            case Action::e_JavaScript:
                return false;
            default:
                return true;
        }
    } catch (const Common::Exception& e) {
        // Resource failures are passed on so that they are not mistaken for a property of the
        // action. Any other Common::Exception becomes a warning, and the action is treated as
        // unsupported and skipped.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(KZR_SITE("false", "IsUnsupportedActionType"), "%s", e.GetMessage());
        return true;
    }
}

// Only a moves past unsupported actions, while b stays where it is. With a = Launch then URI and b
// = URI, the first step skips Launch and the second compares the two URI actions.
bool ActionsMatch(Obj* a, Obj* b, bool follow_next) {
    // The pairs compared so far: a pair met again means both chains loop in
    // step, and everything on the loop has matched.
    std::set<std::pair<const Obj*, const Obj*>> compared;
    for (UInt32 step = 0;; ++step) {
        // Reaching the limit ends the walk as a match, because every pair compared up to then was
        // equal.
        if (step == kMaxActionChainLength) {
            Common::Warn(KZR_SITE("false", "ActionsMatch"), "Bad Action");
            return true;
        }
        // When a runs out, b must have run out too, otherwise b holds an action with no
        // counterpart.
        if (!a) return !b;
        if (!compared.insert({ObjIdentity(a), ObjIdentity(b)}).second) {
            // Only unsupported actions of a lie on a loop that is skipped.
            return IsUnsupportedActionType(a) ? !b : true;
        }
        if (IsUnsupportedActionType(a)) {
            // A bare destination has no Next, so skipping it ends a's chain, and only a missing b
            // matches that.
            if (!a->IsDict()) return !b;
            a = a->FindObj(Name(BuiltinName::kNext));
            // Once an action has been skipped the chain is being followed anyway, so this
            // overrides a false passed by the caller.
            follow_next = true;
            continue;
        }
        if (!b) return false;
        const int type = IMPL_KZR_ActionGetType(a);
        if (type != IMPL_KZR_ActionGetType(b)) return false;
        const bool r = MatchByType(a, b, type);
        if (!a->IsDict()) return r;
        Obj* next_a = a->FindObj(Name(BuiltinName::kNext));
        // Entry is used for b because b may be a bare destination even when a is a dictionary:
        // both have type e_GoTo.
        Obj* next_b = Entry(b, BuiltinName::kNext);
        if (!(next_a && next_b && follow_next)) return r;
        if (!r) return false;
        a = next_a;
        b = next_b;
        follow_next = true;
    }
}

// A Dest of first can be compared with an action of second because ActionsMatch treats a bare
// destination as a go-to.
bool LinkDestEntriesMatch(Obj* first, Obj* second) {
    if (Obj* dest = Entry(first, BuiltinName::kDest)) return ActionsMatch(dest, Entry(second, BuiltinName::kA), true);
    if (!Entry(second, BuiltinName::kA)) return true;
    return Entry(first, BuiltinName::kA) != nullptr;
}

bool LinkActionEntriesMatch(Obj* first, Obj* second) {
    // Gives true because LinkDestEntriesMatch already compares this Dest with the same A entry of
    // second.
    if (Entry(first, BuiltinName::kDest)) return true;
    if (Obj* action = Entry(first, BuiltinName::kA)) return ActionsMatch(action, Entry(second, BuiltinName::kA), true);
    return !Entry(second, BuiltinName::kA);
}

UInt32 ActionChainLength(Obj* action) {
    // Seeded with the starting action, so a link back to the start ends the count: A to B to A
    // gives 1. The start itself is not counted.
    std::set<const Obj*> seen{ObjIdentity(action)};
    UInt32 count = 0;
    for (Obj* next = Entry(action, BuiltinName::kNext); next && next->IsDict() && count < kMaxActionChainLength;
         next = next->FindObj(Name(BuiltinName::kNext))) {
        if (!seen.insert(ObjIdentity(next)).second) break;
        ++count;
    }
    return count;
}

bool TriggerNotApplicable(Obj* obj, const char* trigger) {
    // Only a string of exactly one character can be a field trigger: "F" looks for T, "Fo" for
    // Subtype. The test of trigger[0] is needed because strchr also finds the terminating zero, so
    // an empty string would otherwise pass.
    const bool field_trigger = trigger && trigger[0] && !trigger[1] && std::strchr("CKVF", trigger[0]);
    return !Entry(obj, field_trigger ? BuiltinName::kT : BuiltinName::kSubtype);
}

bool StringsMatch(Obj* a, Obj* b) {
    if (a->IsString() && b->IsString()) {
        const std::string ta = a->GetAsPDFText();
        const std::string tb = b->GetAsPDFText();
        // Trimming is tried only when the texts differ, so " a" and "a " match but "a b" and "ab"
        // do not.
        return ta == tb || Trimmed(ta) == Trimmed(tb);
    }
    return DeepEqual(a, b);
}

bool ValuesMatch(Obj* a, Obj* b) {
    if (!a || !b) return !a && !b;
    return DeepEqual(a, b);
}

bool TargetsMatch(Obj* a, Obj* b) {
    std::set<std::pair<const Obj*, const Obj*>> compared;
    for (UInt32 depth = 0;; ++depth) {
        if (!a || !b) return !a && !b;
        // A pair of targets met again has already been compared, so the nesting loops and counts
        // as equal; so does nesting that reaches the depth limit.
        if (depth == kMaxTargetDepth || !compared.insert({ObjIdentity(a), ObjIdentity(b)}).second) return true;
        for (BuiltinName key : {BuiltinName::kR, BuiltinName::kN, BuiltinName::kP, BuiltinName::kA}) {
            if (!ValuesMatch(Entry(a, key), Entry(b, key))) return false;
        }
        // Goes one level deeper on both sides at once. A level present on one side only is caught
        // by the null test at the top of the loop.
        a = Entry(a, BuiltinName::kT);
        b = Entry(b, BuiltinName::kT);
    }
}

}  // namespace kzr::PDF
