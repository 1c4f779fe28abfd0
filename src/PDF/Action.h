#pragma once
// kzr::PDF::Action: a thin handle over an action, what a link, bookmark,
// field or page does when triggered: a dictionary whose "S" names its type,
// with follow-up actions under "Next". An array, name or string in place of
// an action is a destination and counts as a go-to.
//
// Actions are data here: launch, script, submission and every other type
// are classified, compared and written out, never carried out. "Next"
// chains are walked by identity and up to kMaxActionChainLength actions,
// so a chain that loops ends (with the warning "Bad Action") at the first
// action met again.
//
// The comparison lets failures of the object layer escape (its caller, the
// annotation-difference count, catches them); the unsupported test never
// fails.
#include <memory>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Action {
public:
    // Type codes; a type name outside the table gives e_Unknown.
    enum Type : int {
        e_GoTo = 0,
        e_GoToR = 1,
        e_GoToE = 2,
        e_Launch = 3,
        e_Thread = 4,
        e_URI = 5,
        e_Sound = 6,
        e_Movie = 7,
        e_Hide = 8,
        e_Named = 9,
        e_SubmitForm = 10,
        e_ResetForm = 11,
        e_ImportData = 12,
        e_JavaScript = 13,
        e_SetOCGState = 14,
        e_Rendition = 15,
        e_Trans = 16,
        e_GoTo3DView = 17,
        e_RichMediaExecute = 18,
        e_GoToDp = 19,
        e_Unknown = 20,
    };

    Action() noexcept = default;
    explicit Action(SDF::Obj* obj) noexcept : mp_obj(obj) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
    int GetType() const;
    // The follow-up action ("Next" when it is a dictionary), or null.
    SDF::Obj* GetNext() const;

    // The name of a type code ("Unknown" outside the table).
    static const char* GetTypeName(int type);
    // The code of a type name (e_Unknown when not in the table).
    static int GetTypeCode(const char* name);

    // A new direct go-to dictionary << /S /GoTo /D dest >> that the caller
    // owns; dest (a name or string for a named destination, else an
    // explicit one) moves into it. Null fails ("Invalid Destination").
    static SDF::Obj* CreateGoto(SDF::Obj* dest);

    SDF::Obj* mp_obj = nullptr;
};

// The type code: e_GoTo for an array, name or string (and, with the
// warning "Bad Action", for any other object that is no dictionary);
// e_Unknown for a dictionary without "S"; else the code of "S" (which must
// be a name). Null fails ("Invalid Action").
int IMPL_KZR_ActionGetType(SDF::Obj* action);

// What a go-to action leads to: a destination object unchanged; the "D"
// of a go-to-family dictionary resolved once by name (null without "D");
// null for every other action.
SDF::Obj* GetActionDest(SDF::Obj* action);
// GetActionDest resolved by name once more: the explicit destination or
// destination dictionary.
SDF::Obj* GetResolvedActionDest(SDF::Obj* action);
// The stored destination: "D" of a go-to-family dictionary as it stands,
// null for other dictionaries, a non-dictionary itself.
SDF::Obj* GetStoredActionDest(SDF::Obj* action);
// 1-based page number of a go-to-family action's valid destination, else -1.
int GetActionPageNumber(SDF::Obj* action);
// The page-number form of the action's valid destination, or null.
std::unique_ptr<SDF::Obj> GetUpdatedActionDest(SDF::Obj* action);

// Types that a comparison skips: go-tos without a page of this document,
// URI actions without "URI", and every type but the go-to family, URI,
// Hide, Named, SubmitForm, ResetForm and JavaScript.
bool IsUnsupportedActionType(SDF::Obj* action);

// Whether two actions, with their "Next" chains when follow_next is set,
// count as the same; unsupported actions of a are skipped.
bool ActionsMatch(SDF::Obj* a, SDF::Obj* b, bool follow_next);

// The entry comparators of links (first: the document's annotation,
// second: the one compared with it): true when they count as equal.
bool LinkDestEntriesMatch(SDF::Obj* first, SDF::Obj* second);
bool LinkActionEntriesMatch(SDF::Obj* first, SDF::Obj* second);

// Follow-up actions reachable through "Next" dictionaries from action (0
// for anything that is no dictionary): each action counts once, so a chain
// that loops ends at the first action met again, and at most
// kMaxActionChainLength are counted.
UInt32 ActionChainLength(SDF::Obj* action);

// Whether a trigger of an additional-actions dictionary cannot fire on obj:
// the field triggers "C", "K", "V" and "F" need a field ("T"), every other
// trigger an annotation ("Subtype").
bool TriggerNotApplicable(SDF::Obj* obj, const char* trigger);

// Two strings equal as text (else after trimming white space at both ends);
// other objects by deep value within 0.006.
bool StringsMatch(SDF::Obj* a, SDF::Obj* b);
// Both missing, or both present and equal by deep value within 0.006.
bool ValuesMatch(SDF::Obj* a, SDF::Obj* b);
// Two go-to-embedded targets ("R", "N", "P", "A", nested "T").
bool TargetsMatch(SDF::Obj* a, SDF::Obj* b);

}  // namespace kzr::PDF
