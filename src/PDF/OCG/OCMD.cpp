#include "PDF/OCG/OCMD.h"

#include <cstring>

#include "Common/Exception.h"
#include "PDF/NavSupport.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

using SDF::BuiltinName;
using SDF::Name;
using SDF::Obj;

namespace {

Obj* ArrayEntry(Obj* dict, BuiltinName key) {
    if (!dict) return nullptr;
    Obj* value = dict->FindObj(Name(key));
    return value && value->IsArray() ? value : nullptr;
}

bool ArrayHolds(Obj* array, const Obj* item) {
    if (!array) return false;
    const Obj* wanted = ObjIdentity(item);
    const UInt32 n = array->Size();
    for (UInt32 i = 0; i < n; ++i) {
        if (ObjIdentity(array->GetAt(i)) == wanted) return true;
    }
    return false;
}

bool Evaluate(Obj* expression, const OCGContext& context, bool& value, UInt32 depth) {
    if (depth >= kMaxVisibilityExpressionDepth) return false;
    if (!expression || !expression->IsArray() || expression->Size() <= 1) return false;
    Obj* op = expression->GetAt(0);
    if (!op || !op->IsName()) return false;
    const char* name = op->GetName();
    const UInt32 n = expression->Size();
    if (std::strcmp(name, "And") == 0 || std::strcmp(name, "Or") == 0) {
        const bool is_and = name[0] == 'A';
        value = true;
        for (UInt32 i = 1; i < n; ++i) {
            Obj* operand = expression->GetAt(i);
            if (operand && operand->IsArray()) {
                if (!Evaluate(operand, context, value, depth + 1)) return false;
                if (value != is_and) return true;
                continue;
            }
            if (!IsOCG(operand)) return false;
            if (!context.HasState(operand)) {
                value = false;
                if (is_and) return true;
                continue;
            }
            value = context.LookupState(operand);
            if (value != is_and) return true;
        }
        return true;
    }
    if (std::strcmp(name, "Not") == 0) {
        Obj* operand = expression->GetAt(1);
        if (operand && operand->IsArray()) {
            bool inner = false;
            if (!Evaluate(operand, context, inner, depth + 1)) return false;
            value = !inner;
            return true;
        }
        if (!IsOCG(operand)) return false;
        value = !context.LookupState(operand);
        return true;
    }
    return false;
}

}  // namespace

Obj* GetOCGs(SDF::SDFDoc& doc) {
    Obj* properties = doc.GetRoot()->FindObj(Name(BuiltinName::kOCProperties));
    if (!properties || !properties->IsDict()) return nullptr;
    return ArrayEntry(properties, BuiltinName::kOCGs);
}

bool IsOCG(Obj* obj) {
    if (!obj || (obj->IsIndirect() && obj->IsFree()) || !obj->IsDict()) return false;
    SDF::SDFDoc* doc = obj->GetDoc();
    return doc && ArrayHolds(GetOCGs(*doc), obj);
}

bool IsOCMD(Obj* obj) {
    if (!obj || !obj->IsDict()) return false;
    Obj* type = obj->FindObj(Name(BuiltinName::kType));
    return type && type->IsName() && std::strcmp(type->GetName(), "OCMD") == 0;
}

std::string OCGConfig::GetBaseState() const {
    Obj* state = mp_obj ? mp_obj->FindObj(Name(BuiltinName::kBaseState)) : nullptr;
    return state && state->IsName() ? std::string(state->GetName()) : std::string("ON");
}

Obj* OCGConfig::GetOnArray() const { return ArrayEntry(mp_obj, BuiltinName::kON); }
Obj* OCGConfig::GetOffArray() const { return ArrayEntry(mp_obj, BuiltinName::kOFF); }
void OCGConfig::SetOnArray(Obj* array) { mp_obj->Put(Name(BuiltinName::kON), array); }
void OCGConfig::SetOffArray(Obj* array) { mp_obj->Put(Name(BuiltinName::kOFF), array); }
Obj* OCGConfig::GetIntent() const { return mp_obj ? mp_obj->FindObj(Name(BuiltinName::kIntent)) : nullptr; }
Obj* OCGConfig::GetUsageApplication() const { return mp_obj ? mp_obj->FindObj(Name(BuiltinName::kAS)) : nullptr; }

bool OCGConfig::GetInitialState(Obj* group, const OCGConfig& config) {
    if (config.GetBaseState() == "OFF") return ArrayHolds(config.GetOnArray(), group);
    return !ArrayHolds(config.GetOffArray(), group);
}

bool HasOptionalContent(SDF::SDFDoc& doc) {
    Obj* properties = doc.GetRoot()->FindObj(Name(BuiltinName::kOCProperties));
    if (!properties || !properties->IsDict()) return false;
    Obj* groups = ArrayEntry(properties, BuiltinName::kOCGs);
    Obj* config = properties->FindObj(Name(BuiltinName::kD));
    return groups && groups->Size() > 0 && config && config->IsDict();
}

void OCGContext::Init(SDF::SDFDoc& doc, const OCGConfig& config) {
    m_states.clear();
    m_mode = e_use_states;
    m_default_visible = true;
    Reset();
    mp_intent = config.GetIntent();
    mp_usage = config.GetUsageApplication();
    mp_doc = &doc;
    Obj* groups = GetOCGs(doc);
    if (!groups) return;
    const UInt32 n = groups->Size();
    for (UInt32 i = 0; i < n; ++i) {
        Obj* group = groups->GetAt(i);
        if (group && group->IsDict()) SetState(group, OCGConfig::GetInitialState(group, config));
    }
}

bool OCGContext::LookupState(Obj* group) const {
    const auto found = m_states.find(ObjIdentity(group));
    return found != m_states.end() && found->second;
}

bool OCGContext::HasState(Obj* group) const { return m_states.count(ObjIdentity(group)) != 0; }

void OCGContext::SetState(Obj* group, bool on) { m_states[ObjIdentity(group)] = on; }

Obj* OCGContext::GetOCGState(Obj* obj, bool& state) const {
    if (IsOCMD(obj)) {
        state = OCMDIsVisible(obj, *this);
        return obj;
    }
    if (m_states.empty() || !HasState(obj) || !IsOCG(obj)) return nullptr;
    state = LookupState(obj);
    return obj;
}

void OCGContext::PushMembership(Obj* dict) {
    if (m_stack.size() >= kMaxMarkedContentDepth) {
        if (m_overflow++ == 0) {
            Common::Warn(KZR_SITE("depth < kMaxMarkedContentDepth", "PushMembership"),
                         "Marked content nested deeper than %u sections is not tracked",
                         static_cast<unsigned>(kMaxMarkedContentDepth));
        }
        return;
    }
    const bool saved = m_visible;
    if (dict) {
        // Hidden content stays hidden: only visible content is evaluated.
        if (m_visible || m_stack.empty()) {
            bool state = m_visible;
            m_recognised = GetOCGState(dict, state) != nullptr;
            m_visible = state;
        }
        ++m_dict_entries;
    }
    m_stack.push_back({dict, saved});
}

void OCGContext::PopMarkedContent() {
    if (m_overflow != 0) {
        --m_overflow;
        return;
    }
    if (m_stack.empty()) {
        m_visible = m_default_visible;
        return;
    }
    const Entry top = m_stack.back();
    m_stack.pop_back();
    if (top.dict) --m_dict_entries;
    // The visibility in force before this section, not the one saved by the
    // section below it: content after a nested neutral section inside a
    // hidden group stays hidden.
    m_visible = m_stack.empty() ? m_default_visible : top.saved_visible;
}

void OCGContext::PopTo(UInt64 depth) {
    while (GetDepth() > depth) PopMarkedContent();
}

void OCGContext::Reset() {
    m_stack.clear();
    m_dict_entries = 0;
    m_overflow = 0;
    m_visible = m_default_visible;
    m_recognised = false;
}

bool OCGContext::IsVisible() const noexcept {
    if (!IsInsideOptionalContent()) return m_default_visible;
    if (m_mode == e_use_states) return m_visible;
    return m_mode == e_all_visible;
}

int GetVisibilityPolicy(Obj* ocmd) {
    Obj* p = ocmd ? ocmd->FindObj(Name(BuiltinName::kP)) : nullptr;
    if (!p || !p->IsName()) return e_AnyOn;
    const char* name = p->GetName();
    if (std::strcmp(name, "AnyOn") == 0) return e_AnyOn;
    if (std::strcmp(name, "AnyOff") == 0) return e_AnyOff;
    if (std::strcmp(name, "AllOn") == 0) return e_AllOn;
    if (std::strcmp(name, "AllOff") == 0) return e_AllOff;
    Common::Warn(KZR_SITE("false", "GetVisibilityPolicy"), "Unknown Policy");
    return e_AnyOn;
}

bool EvalVisibilityExpression(Obj*, Obj* expression, const OCGContext& context, bool& value) {
    return Evaluate(expression, context, value, 0);
}

bool OCMDIsVisible(Obj* ocmd, const OCGContext& context) {
    if (!ocmd) return true;
    Obj* ve = ocmd->FindObj(Name(BuiltinName::kVE));
    if (ve && ve->IsArray() && ve->Size() >= 1) {
        bool value = false;
        if (EvalVisibilityExpression(ocmd, ve, context, value)) return value;
    }
    const int policy = GetVisibilityPolicy(ocmd);
    const bool counts_off = policy == e_AnyOff || policy == e_AllOff;
    Obj* groups = ocmd->FindObj(Name(BuiltinName::kOCGs));
    if (!groups || groups->IsNull()) return true;
    if (groups->IsDict()) {
        if (!IsOCG(groups)) return true;
        return context.LookupState(groups) != counts_off;
    }
    if (!groups->IsArray()) {
        // Neither a group nor an array of groups: no group counts, and the
        // content stays visible, as with an array that holds none.
        Common::Warn(KZR_SITE("groups->IsArray()", "OCMDIsVisible"),
                     "Bad optional content membership: OCGs is neither a dictionary nor an array");
        return true;
    }
    const UInt32 size = groups->Size();
    if (size == 0) return true;
    UInt32 n = 0, m = 0;
    for (UInt32 i = 0; i < size; ++i) {
        Obj* group = groups->GetAt(i);
        if (!group || !group->IsDict() || !IsOCG(group)) continue;
        ++n;
        const bool on = context.LookupState(group);
        switch (policy) {
            case e_AnyOn:
                ++m;
                if (on) return true;
                break;
            case e_AnyOff:
                ++m;
                if (!on) return true;
                break;
            case e_AllOff:
                if (!on) ++m;
                break;
            default:
                if (on) ++m;
                break;
        }
    }
    if (n == 0) return true;
    if (policy == e_AnyOn || policy == e_AnyOff) return false;
    return n == m;
}

}  // namespace kzr::PDF
