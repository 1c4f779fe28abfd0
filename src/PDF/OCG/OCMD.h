#pragma once
// Optional content: the document's groups and default configuration, the
// initial state of a group under a configuration, membership dictionaries
// (OCMDs) with their visibility policy and visibility expression, and the
// optional-content context that they are evaluated against: the state table
// of the groups and the stack of open marked-content sections of the
// content being read.
//
// Groups are told apart by identity (two references to one object are one
// group). A visibility expression is evaluated to at most
// kMaxVisibilityExpressionDepth levels: a deeper or self-containing one
// fails, and the membership falls back to its policy, as for any other
// expression that cannot be evaluated.
#include <map>
#include <string>
#include <vector>

#include "PDF/NavSupport.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Visibility policy codes.
enum VisibilityPolicy : int {
    e_AllOn = 0,
    e_AnyOn = 1,
    e_AnyOff = 2,
    e_AllOff = 3,
};

// The catalog's "OCProperties" "OCGs" when both are of their kinds, or null.
SDF::Obj* GetOCGs(SDF::SDFDoc& doc);

// A dictionary listed (by identity) in its own document's "OCGs".
bool IsOCG(SDF::Obj* obj);
// A dictionary whose "Type" is the name "OCMD".
bool IsOCMD(SDF::Obj* obj);

// A configuration dictionary ("OCProperties" "D" or one of "Configs").
class OCGConfig {
public:
    OCGConfig() noexcept = default;
    explicit OCGConfig(SDF::Obj* config) noexcept : mp_obj(config) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
    // "BaseState"'s text; "ON" when absent or no name.
    std::string GetBaseState() const;
    // "ON" or "OFF" when it is an array, else null.
    SDF::Obj* GetOnArray() const;
    SDF::Obj* GetOffArray() const;
    // Put the array (which passes to the configuration).
    void SetOnArray(SDF::Obj* array);
    void SetOffArray(SDF::Obj* array);
    // "Intent" and "AS" as stored, or null.
    SDF::Obj* GetIntent() const;
    SDF::Obj* GetUsageApplication() const;

    // With base state "OFF" a group is on when "ON" lists it; with any other
    // base state it is off when "OFF" lists it.
    static bool GetInitialState(SDF::Obj* group, const OCGConfig& config);

    SDF::Obj* mp_obj = nullptr;
};

// The catalog's "OCProperties" has a non-empty "OCGs" array and a "D"
// dictionary.
bool HasOptionalContent(SDF::SDFDoc& doc);

// The optional-content context of the content being read: the state table
// (group to on or off; a group that is not in the table counts as off) and
// the stack of open marked-content sections, each with the visibility in
// force before it opened. Sections beyond kMaxMarkedContentDepth are only
// counted: they change no visibility, and their EMC pops nothing real.
class OCGContext {
public:
    // How content inside optional content is shown.
    enum Mode : int {
        e_use_states = 0,  // by the groups' states
        e_all_visible = 1,
        e_all_hidden = 2,
    };

    OCGContext() = default;
    // Every group of the document's "OCGs" in its initial state under the
    // configuration; an empty stack and visible content.
    void Init(SDF::SDFDoc& doc, const OCGConfig& config);

    bool LookupState(SDF::Obj* group) const;
    // Whether the table has an entry for the group.
    bool HasState(SDF::Obj* group) const;
    void SetState(SDF::Obj* group, bool on);
    void Clear() { m_states.clear(); }

    // A membership dictionary (its evaluation) or a known group of its own
    // document (its state): the object, with the visibility in state. Else
    // null, and state is left alone.
    SDF::Obj* GetOCGState(SDF::Obj* obj, bool& state) const;

    // Opens a section: a group or membership dictionary puts the content
    // inside optional content (hidden content stays hidden whatever the
    // dictionary says); null opens a neutral section.
    void PushMembership(SDF::Obj* dict);
    void PushNeutral() { PushMembership(nullptr); }
    // Closes the innermost section and restores the visibility in force
    // before it. Without an open section: back to the base state.
    void PopMarkedContent();
    // Closes sections until depth are left open.
    void PopTo(UInt64 depth);
    // No open section, the base visibility.
    void Reset();

    bool IsVisible() const noexcept;
    bool IsInsideOptionalContent() const noexcept { return m_dict_entries != 0; }
    // Open sections, those beyond kMaxMarkedContentDepth included.
    UInt64 GetDepth() const noexcept { return m_stack.size() + m_overflow; }
    // Whether the last dictionary evaluated was a known group or a
    // membership.
    bool IsGroupRecognised() const noexcept { return m_recognised; }

    void SetMode(int mode) noexcept { m_mode = mode; }
    int GetMode() const noexcept { return m_mode; }

    // The configuration's "Intent" and "AS" as stored by Init, and its
    // document.
    SDF::Obj* GetIntent() const noexcept { return mp_intent; }
    SDF::Obj* GetUsageApplication() const noexcept { return mp_usage; }
    SDF::SDFDoc* GetDoc() const noexcept { return mp_doc; }

private:
    struct Entry {
        // Only told from null, never read: a dictionary written inline in
        // a BDC belongs to the reader's element and may be gone by its EMC.
        SDF::Obj* dict;
        bool saved_visible;
    };

    std::map<const SDF::Obj*, bool> m_states;
    std::vector<Entry> m_stack;
    SDF::Obj* mp_intent = nullptr;
    SDF::Obj* mp_usage = nullptr;
    SDF::SDFDoc* mp_doc = nullptr;
    // Entries of m_stack that hold a dictionary.
    UInt64 m_dict_entries = 0;
    // Sections open beyond the stack's limit.
    UInt64 m_overflow = 0;
    int m_mode = e_use_states;
    bool m_visible = true;
    bool m_recognised = false;
    bool m_default_visible = true;
};

// The policy code of "P" (e_AnyOn when absent or no name; another name
// gives the warning "Unknown Policy" and e_AnyOn).
int GetVisibilityPolicy(SDF::Obj* ocmd);
// Evaluates the expression into value; false when it cannot be evaluated
// (not an array of an operator and operands, an operand that is no group,
// an unknown operator, nesting beyond the limit).
bool EvalVisibilityExpression(SDF::Obj* ocmd, SDF::Obj* expression, const OCGContext& context, bool& value);
// The membership's visibility: its expression when that evaluates, else
// its policy over its groups. Null is visible.
bool OCMDIsVisible(SDF::Obj* ocmd, const OCGContext& context);

}  // namespace kzr::PDF
