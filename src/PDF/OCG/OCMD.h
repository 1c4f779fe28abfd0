#pragma once
// Optional content: the document's groups and default configuration, the
// initial state of a group under a configuration, membership dictionaries
// (OCMDs) with their visibility policy and visibility expression, and the
// state table of an optional-content context that they are evaluated
// against.
//
// Groups are told apart by identity (two references to one object are one
// group). A visibility expression is evaluated to at most
// kMaxVisibilityExpressionDepth levels: a deeper or self-containing one
// fails, and the membership falls back to its policy, as for any other
// expression that cannot be evaluated.
#include <map>
#include <string>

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

// The state table of optional content: group to on or off; a group that is
// not in the table counts as off.
class OCGContext {
public:
    OCGContext() = default;
    // Every group of the document's "OCGs" in its initial state under the
    // configuration.
    void Init(SDF::SDFDoc& doc, const OCGConfig& config);

    bool LookupState(SDF::Obj* group) const;
    // Whether the table has an entry for the group.
    bool HasState(SDF::Obj* group) const;
    void SetState(SDF::Obj* group, bool on);
    void Clear() { m_states.clear(); }

private:
    std::map<const SDF::Obj*, bool> m_states;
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
