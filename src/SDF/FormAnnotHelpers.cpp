#include "SDF/FormAnnotHelpers.h"

#include <cmath>
#include <set>
#include <string>

#include "Filters/XmlWriter.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFLimits.h"
#include "SDF/StructTree.h"

namespace kzr::SDF {

namespace {

// An integer part in 32 bits: NaN and values past the range must not reach
// a cast.
Int64 FlagBits(double number) {
    if (std::isnan(number)) return 0;
    if (number >= 2147483647.0) return 2147483647;
    if (number <= -2147483648.0) return -2147483648LL;
    return static_cast<Int64>(number);
}

// The text of a name or a string, false for anything else.
bool TextOf(Obj* obj, std::string& text) {
    if (obj->IsName()) {
        text = obj->GetName();
        return true;
    }
    if (obj->IsString()) {
        // An indirect string answers the UTF-8 text only once resolved.
        text = obj->Resolve(true)->GetAsPDFText();
        return true;
    }
    return false;
}

bool IsFieldBelow(Obj* dict, UInt32 depth, std::set<const Obj*>& seen) {
    if (!IsUsableDict(dict) || depth > kMaxFieldDepth) return false;
    // Kids may loop or share nodes: each dictionary is asked once.
    if (!seen.insert(StructIdentity(dict)).second) return false;
    if (dict->FindObj(Name("T"))) return true;
    Obj* kids = dict->FindObj(Name("Kids"));
    if (!IsUsableObj(kids) || !kids->IsArray()) return false;
    for (UInt32 i = 0, n = kids->Size(); i < n; ++i) {
        if (IsFieldBelow(kids->GetAt(i), depth + 1, seen)) return true;
    }
    return false;
}

}  // namespace

void ExportAnnotFlagsAttribute(XmlWriter& writer, Obj& value) {
    static const char* const kWords[] = {"invisible", "hidden",   "print",  "nozoom",       "norotate",
                                         "noview",    "readonly", "locked", "togglenoview", "lockedcontents"};
    const Int64 flags = FlagBits(value.GetNumber());
    if (flags == 0) return;
    std::string text;
    for (UInt32 bit = 0; bit < sizeof kWords / sizeof kWords[0]; ++bit) {
        if (flags & (Int64{1} << bit)) {
            if (!text.empty()) text += ',';
            text += kWords[bit];
        }
    }
    writer.AddAttribute("flags", text);
}

void ExportAnnotContentsChild(XmlWriter& writer, Obj& value) {
    if (!value.IsString()) return;
    const std::string text = value.Resolve(true)->GetAsPDFText();
    if (!text.empty()) writer.CreateChild("contents", text);
}

bool SameNameOrStringText(Obj* a, Obj* b) {
    const bool a_null = !a || a->IsNull();
    const bool b_null = !b || b->IsNull();
    if (a_null || b_null) return a_null && b_null;
    std::string ta, tb;
    if (!TextOf(a, ta) || !TextOf(b, tb)) return false;
    return ta == tb;
}

bool IsFormFieldDict(Obj* dict) {
    std::set<const Obj*> seen;
    return IsFieldBelow(dict, 0, seen);
}

}  // namespace kzr::SDF
