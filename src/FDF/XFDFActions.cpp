// Actions on XFDF import, in both of their forms: the element form of
// annotations ("Action", or "Dest" inside "link": children named like PDF
// action and destination types, attributes named like PDF keys) and the
// attribute form of widgets and form fields ("actions" > "action" with the
// trigger as first attribute, lower-case action elements inside).
#include <map>

#include "Common/Exception.h"
#include "FDF/XFDFFormValues.h"
#include "FDF/XFDFParser.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::FDF {

namespace {

// Action type numbers of the reader's table.
constexpr int kXfdfActGoTo = 0;
constexpr int kXfdfActGoToR = 1;
constexpr int kXfdfActGoToE = 2;
constexpr int kXfdfActURI = 5;
constexpr int kXfdfActHide = 8;
constexpr int kXfdfActNamed = 9;
constexpr int kXfdfActSubmitForm = 10;
constexpr int kXfdfActResetForm = 11;
constexpr int kXfdfActJavaScript = 13;
// Stands for a name that m_action_types lacks. ActionElement then leaves the action without a
// type, and WidgetActionElement does nothing for it.
constexpr int kXfdfActUnknown = 20;

int XfdfActionType(const XFDFParser& parser, const std::string& name) {
    auto it = parser.m_action_types.find(name);
    return it == parser.m_action_types.end() ? kXfdfActUnknown : it->second;
}

// Tests for presence in the table instead of comparing a number with kXfdfActUnknown, so any name
// the table holds counts as a type, whatever number it maps to.
bool IsXfdfActionType(const XFDFParser& parser, const std::string& name) {
    return parser.m_action_types.find(name) != parser.m_action_types.end();
}

// The first attribute of that name, read as a boolean, as the key.
void PutFirstBoolAttribute(SDF::Obj& action, const char** attributes, StringRef attribute, const char* key) {
    // The attributes are a flat array of name, value, name, value, ended by a null name, hence the
    // step of two. A null array gives no pass at all.
    for (; attributes && attributes[0]; attributes += 2) {
        if (StringRef(attributes[0]) != attribute) continue;
        bool value = false;
        // Text that ToBool refuses leaves the key unset. The return that follows applies either
        // way, so a second attribute of the same name is not consulted.
        if (StringRef(attributes[1]).ToBool(value)) SDF::PutBool(action, key, value);
        return;
    }
}

// The prefix test covers GoTo, GoToR and GoToE together, since all three take a destination as
// content.
bool NameStartsWithGoTo(SDF::Obj* type) {
    return type && type->IsName() && StringRef(type->GetName()).StartsWith(StringRef("GoTo"));
}

// The type must be a name object, which the caller has checked through NameStartsWithGoTo. "Child"
// and "Parent" are relations under every go-to type. Another name is one only under GoToE, and
// only when it is neither "Dest" nor a fit kind: "XYZ" parses as 0 and so belongs to the
// destination, while "relation_missed" parses as 9 and is a relation.
bool IsTargetRelation(SDF::Obj* type, const std::string& name) {
    if (name == "Child" || name == "Parent") return true;
    return StringRef(type->GetName()) == StringRef("GoToE") && name != "Dest" && ParseFitKindName(name) == 9;
}

// An integer under the key when the value is a whole decimal integer.
void PutWholeInteger(SDF::Obj& dict, const char* key, StringRef value) {
    Int32 number = 0;
    // Text that is not a whole integer leaves the key absent, so it cannot be mistaken for index
    // 0.
    if (WholeDecimalInt(value, number)) SDF::PutNumberByName(dict, key, number);
}

// Steps the walk to the end of an action chain may take. Each element-form
// action of an annotation walks from where it is joined; bounding the walk
// keeps a document of thousands of actions in one annotation from taking
// quadratic time (such a chain is refused), and stops a loop of Next.
constexpr UInt32 kMaxXfdfActionChainWalk = 1024;

// The last action of the Next chain that starts at first; an array of next
// actions ends the walk.
SDF::Obj* LastOfActionChain(SDF::Obj* first) {
    SDF::Obj* last = first;
    for (UInt32 steps = 0;; ++steps) {
        // The check comes before the lookup, so a chain of 1024 actions passes (the last is
        // reached with steps at 1023) and one of 1025 is refused.
        KZR_VERIFY(steps < kMaxXfdfActionChainWalk, "XFDF action chain of more than %u actions",
                   kMaxXfdfActionChainWalk);
        SDF::Obj* next = last->FindObj(SDF::Name("Next"));
        if (!next || !next->IsDict()) return last;
        last = next;
    }
}

}  // namespace

// Gives 0 to 7 for the explicit fit kinds, 8 for "Named" and 9 for anything else; IsTargetRelation
// relies on the 9. After the prefix is consumed the rest must match in full: "FitBH" leaves "BH"
// and gives 6, "Fit" leaves nothing and gives 1, "FitX" gives 9.
int ParseFitKindName(const std::string& name) {
    if (name == "Named") return 8;
    if (name == "XYZ") return 0;
    StringRef rest(name);
    if (!rest.Consume(StringRef("Fit"))) return 9;
    if (rest.empty()) return 1;
    if (rest == StringRef("H")) return 2;
    if (rest == StringRef("V")) return 3;
    if (rest == StringRef("R")) return 4;
    if (rest == StringRef("B")) return 5;
    if (rest == StringRef("BH")) return 6;
    if (rest == StringRef("BV")) return 7;
    return 9;
}

// --- Element form ------------------------------------------------------------

void XFDFParser::ActionElement(SDF::Obj* action, const std::string& name, const char** attributes) {
    if (!action) return;
    // The presence of S separates the two stages of an action. Without it, the element at hand
    // names the type; with it, the element is content of an action whose type is settled.
    if (SDF::Obj* type = action->FindObj(SDF::Name("S"))) {
        if (name == "File") {
            StringRef original;
            // A "File" without "OriginalName" returns before the dictionary is made, so no empty
            // file specification is left under F.
            if (!::kzr::FDF::FindAttribute(attributes, StringRef("OriginalName"), original)) return;
            SDF::Obj* spec = SDF::PutDict(*action, "F");
            PutUtf8Text(*spec, "F", original);
            SDF::PutName(*spec, "Type", "Filespec");
        } else if (NameStartsWithGoTo(type)) {
            // "Target" only opens a level: the relation element inside it
            // ("Child", "Parent", or any other name an embedded go-to gives
            // its relation) makes that level's dictionary.
            if (name == "Target") return;
            // This test has to come before the destination branch, because an embedded go-to may
            // use any name for its relation and DestinationElement would otherwise receive it.
            if (IsTargetRelation(type, name)) {
                ImportGoToETarget(name, attributes);
            } else {
                DestinationElement(action, name, AttributeVector(attributes));
            }
        }
        // Content of a typed action ends here whether or not it was used, so a nested element
        // named like an action type cannot change S.
        return;
    }
    // A "Dest" that arrives before any type stands for a whole go-to action. Just the type is set
    // here; the next element for the same action finds S and takes the go-to branch above.
    if (name == "Dest") {
        SDF::PutName(*action, "S", "GoTo");
        return;
    }
    const int type = XfdfActionType(*this, name);
    switch (type) {
        case kXfdfActGoToR:
        case kXfdfActGoToE:
            PutFirstBoolAttribute(*action, attributes, StringRef("NewWindow"), "NewWindow");
            break;
        case kXfdfActURI: {
            StringRef uri;
            // Without a "Name" attribute the action still becomes a URI action, but has no URI
            // entry.
            if (::kzr::FDF::FindAttribute(attributes, StringRef("Name"), uri)) PutUtf8Text(*action, "URI", uri);
            PutFirstBoolAttribute(*action, attributes, StringRef("IsMap"), "IsMap");
            break;
        }
        case kXfdfActHide:
        case kXfdfActSubmitForm:
        case kXfdfActResetForm:
            // The element name goes along because it decides whether "Fields" is stored under T or
            // under Fields.
            if (HasAttributes(attributes, 1)) ImportActionAttributes(action, attributes, name);
            break;
        case kXfdfActNamed: {
            StringRef named;
            if (::kzr::FDF::FindAttribute(attributes, StringRef("Name"), named)) SDF::PutName(*action, "N", named.ToString());
            break;
        }
        case kXfdfActUnknown:
            return;  // no S: the next element may still name the type
        default:
            break;
    }
    // S is written last, after the type's own entries. From here on, every call for this action
    // takes the content branch at the top.
    SDF::PutName(*action, "S", name);
}

// Serves Hide, SubmitForm and ResetForm in one loop. The type matters for "Fields" alone: Hide
// keeps its field names under T, the other two under Fields.
void XFDFParser::ImportActionAttributes(SDF::Obj* action, const char** attributes, const std::string& type) {
    if (!action) return;
    const bool hide = type == "Hide";
    for (const AttributeItem& item : AttributeVector(attributes)) {
        const StringRef name = item.m_name;
        const std::string value = item.m_value.ToString();
        if (name == StringRef("Hide")) {
            // Any text other than exactly "false" gives true. The exporter writes this attribute
            // just for false, and without it no H entry is made.
            SDF::PutBool(*action, "H", value != "false");
        } else if (hide && name == StringRef("Fields")) {
            PutCommaTextArray(*action, "T", value);
        } else if (name == StringRef("URL")) {
            PutUrlFileSpec(*action, StringRef(value));
        } else if (name == StringRef("Flags")) {
            SDF::PutNumberByName(*action, "Flags", XFDFNumber(StringRef(value)));
        } else if (!hide && name == StringRef("Fields")) {
            // An empty list leaves Fields absent instead of storing an empty array; Hide's T above
            // has no such test.
            if (!value.empty()) PutCommaTextArray(*action, "Fields", value);
        }
    }
}

// Builds one level of an embedded go-to's target. m_action_target is the dictionary the new level
// hangs from under T, and it moves to that level at the end, so successive calls nest: "Child"
// then "Parent" gives T with R = C, holding a T with R = P. With no target set, nothing is
// imported.
void XFDFParser::ImportGoToETarget(const std::string& relation, const char** attributes) {
    if (!m_action_target) return;
    SDF::Obj* target = SDF::PutDict(*m_action_target, "T");
    // The reverse of RelationElement on export. The pointer may refer into the relation string, so
    // it is good only as long as that string is.
    const char* r = relation == "Child" ? "C" : relation == "Parent" ? "P" : relation.c_str();
    SDF::PutName(*target, "R", r);
    StringRef value;
    if (::kzr::FDF::FindAttribute(attributes, StringRef("FileName"), value)) {
        SDF::PutString(*target, "N", value.data(), static_cast<UInt32>(value.size()));
    }
    // P holds either a destination name as a string or a page as an integer. The name wins when
    // both attributes are given, and "Page" is then not looked at.
    if (::kzr::FDF::FindAttribute(attributes, StringRef("NamedDest"), value)) {
        SDF::PutString(*target, "P", value.data(), static_cast<UInt32>(value.size()));
    } else if (::kzr::FDF::FindAttribute(attributes, StringRef("Page"), value)) {
        PutWholeInteger(*target, "P", value);
    }
    // The same choice for the annotation: a name as a string goes before an index as an integer.
    if (::kzr::FDF::FindAttribute(attributes, StringRef("AnnotName"), value)) {
        SDF::PutString(*target, "A", value.data(), static_cast<UInt32>(value.size()));
    } else if (::kzr::FDF::FindAttribute(attributes, StringRef("Annot"), value)) {
        PutWholeInteger(*target, "A", value);
    }
    // Makes the new dictionary the parent of the next relation element.
    m_action_target = target;
}

// Joins the finished action to the annotation: as A when there is none yet, otherwise at the end
// of the chain. An action without entries, or one with no annotation to hold it, is dropped.
void XFDFParser::FinishAction() {
    if (m_action && m_action->Size() > 0 && m_annot) {
        SDF::Obj* first = m_annot->FindObj(SDF::Name("A"));
        // An A that is not a dictionary cannot carry a Next, so it is replaced.
        if (!first || !first->IsDict()) {
            m_annot->Put(SDF::Name("A"), m_action);
        } else {
            // An indirect A was attached here, so the last action attached
            // is of this chain and the walk from it is short. A direct A came
            // from a widget's or field's "actions": the last action attached
            // may be another annotation's, so this chain is walked from its
            // start, never another one joined.
            SDF::Obj* last = LastOfActionChain(first->IsIndirect() && m_last_action ? m_last_action : first);
            SDF::Obj* next = last->FindObj(SDF::Name("Next"));
            // LastOfActionChain stops at an action whose Next is an array, and the new action then
            // joins that array. A Next of any other kind than a dictionary or an array is
            // overwritten.
            if (next && next->IsArray()) {
                next->PushBack(m_action);
            } else {
                last->Put(SDF::Name("Next"), m_action);
            }
        }
        // Lets the next call start its walk here: a third action joined to an indirect A begins at
        // the second one instead of at the first.
        m_last_action = m_action;
    }
    // Reset on every path, including when the action was dropped, so that the next action starts
    // from a clean state.
    m_action = nullptr;
    m_action_depth = -1;
}

// --- Attribute form ----------------------------------------------------------

void XFDFParser::WidgetActionElement(SDF::Obj* target, const std::string& name, const char** attributes) {
    if (!target) return;
    // The first type element creates the action, each later type element adds a Next to it, and an
    // element that is no type is content of the action opened last.
    const bool is_type = IsXfdfActionType(*this, name);
    // Remembered beyond this call, because a content element such as "dest" or "ffield" does not
    // say which type it belongs to.
    if (is_type) m_action_element = name;
    if (!m_widget_action && is_type) {
        // The trigger "U" uses the target's own A; every other trigger becomes a key in the AA
        // dictionary, with an action object of its own that replaces an earlier one under that
        // key.
        if (m_action_trigger == "U") {
            m_widget_action = GetOrCreateDict(*target, "A");
        } else {
            SDF::Obj* triggers = GetOrCreateDict(*target, "AA");
            SDF::Indirect* action = SDF::SDFDoc::CreateIndirectDict(m_doc);
            triggers->Put(SDF::Name(m_action_trigger), action);
            m_widget_action = action;
        }
    } else {
        // Content that comes before any type element has no action to go to and is ignored.
        if (m_action_element.empty() || !m_widget_action) return;
        if (is_type) {
            SDF::Indirect* next = SDF::SDFDoc::CreateIndirectDict(m_doc);
            // The new action is linked from the current one before it takes its place; afterwards
            // the current one could no longer be reached from here.
            m_widget_action->Put(SDF::Name("Next"), next);
            m_widget_action = next;
        }
    }
    // The switch goes by the remembered type element, not by the name of the current one.
    // ImportGoTo thus receives both "goto" and the "dest" inside it, and tells them apart by name.
    switch (XfdfActionType(*this, m_action_element)) {
        case kXfdfActGoTo:
            ImportGoTo(m_widget_action, name, attributes);
            break;
        case kXfdfActGoToR:
            ImportGoToR(m_widget_action, name, attributes);
            break;
        case kXfdfActURI:
            ImportUri(m_widget_action, name, attributes);
            break;
        case kXfdfActHide:
            ImportHide(m_widget_action, name, attributes);
            break;
        case kXfdfActNamed:
            ImportNamed(m_widget_action, name, attributes);
            break;
        case kXfdfActResetForm:
            ImportResetForm(m_widget_action, name, attributes);
            break;
        case kXfdfActSubmitForm:
            ApplyActionAttributes(m_widget_action, name, attributes);
            break;
        case kXfdfActJavaScript:
            SDF::PutName(*m_widget_action, "S", "JavaScript");
            break;
        default:
            break;
    }
}

// Handles "goto", which sets the type, and "dest", which builds D. ImportGoToR also sends its
// "dest" here, and since that name does not touch S, the action stays a GoToR.
void XFDFParser::ImportGoTo(SDF::Obj* action, const std::string& name, const char** attributes) {
    if (!action) return;
    if (name == "goto") SDF::PutName(*action, "S", "GoTo");
    if (name != "dest") return;
    SDF::Obj* dest = nullptr;
    std::string fit;
    bool have_fit = false;
    // XML attributes come in any order while the items of a destination array have fixed places,
    // so the values are collected first and pushed after the loop.
    std::map<std::string, double> params;
    for (const char** a = attributes; a && a[0]; a += 2) {
        const StringRef key(a[0]);
        const std::string value = a[1] ? a[1] : "";
        if (key == StringRef("page")) {
            const double page = XFDFNumber(StringRef(value));
            // Pages count from 1 in the attribute and from 0 in the array, so "3" is stored as 2.
            // A page of 0 has no counterpart and ends the import before D is made.
            if (page == 0) return;
            dest = SDF::PutArray(*action, "D");
            SDF::PushBackNumber(*dest, page - 1);
        } else if (key == StringRef("fit")) {
            fit = value;
            have_fit = true;
        } else {
            for (const std::string& param : m_dest_params) {
                if (key == StringRef(param)) params[param] = XFDFNumber(StringRef(value));
            }
        }
    }
    // The page is the first item of the array; without it the fit and its coordinates have nothing
    // to follow and are dropped.
    if (!dest) return;
    if (have_fit) SDF::CreateNameObj(*dest, StringRef(fit));
    // The order of m_dest_params decides the order in the array, not the order of the attributes
    // or of the map.
    for (const std::string& param : m_dest_params) {
        auto it = params.find(param);
        if (it != params.end()) SDF::PushBackNumber(*dest, it->second);
    }
}

void XFDFParser::ImportGoToR(SDF::Obj* action, const std::string& name, const char** attributes) {
    if (!action) return;
    if (name == "GoToR") {
        SDF::PutName(*action, "S", "GoToR");
        ApplyAttributes(action, attributes, m_field_attrs);
    } else if (name == "file") {
        // Checked first so that a "file" without attributes creates no F entry.
        if (!HasAttributes(attributes, 1)) return;
        SDF::Obj* spec = GetOrCreateDict(*action, "F");
        // Takes the first attribute by position, whatever it is called.
        PutUtf8Text(*spec, "F", FirstAttributeValue(attributes));
        SDF::PutName(*spec, "Type", "Filespec");
    } else if (name == "dest") {
        // A leading "Name" attribute marks a named destination, stored through the attribute
        // table. Anything else is read as an explicit page and fit by ImportGoTo.
        if (attributes && attributes[0] && StringRef(attributes[0]) == StringRef("Name")) {
            ApplyAttributes(action, attributes, m_field_attrs);
        } else {
            ImportGoTo(action, name, attributes);
        }
    }
}

// Called for "reset-form" itself and again for each "ffield" inside it, with the same action, so
// the field names add up in one Fields array.
void ImportResetForm(SDF::Obj* action, const std::string& name, const char** attributes) {
    if (!action) return;
    if (name == "reset-form") {
        SDF::PutName(*action, "S", "ResetForm");
        StringRef exclude;
        // The attribute counts as set for every value but "false", an empty one included. Without
        // it, Flags stays absent.
        if (::kzr::FDF::FindAttribute(attributes, StringRef("exclude"), exclude) && exclude != StringRef("false")) {
            SDF::PutNumberByName(*action, "Flags", 1);
        }
    } else if (name == "ffield") {
        StringRef field;
        if (::kzr::FDF::FindAttribute(attributes, StringRef("name"), field)) PushFieldsEntry(action, field);
    }
}

void ImportUri(SDF::Obj* action, const std::string&, const char** attributes) {
    if (!action) return;
    StringRef uri;
    // Returns before S is set, so an element without "uri" leaves the action untyped. ImportNamed
    // treats a missing "name" the same way.
    if (!::kzr::FDF::FindAttribute(attributes, StringRef("uri"), uri)) return;
    PutUtf8Text(*action, "URI", uri);
    SDF::PutName(*action, "S", "URI");
}

void ImportNamed(SDF::Obj* action, const std::string&, const char** attributes) {
    if (!action) return;
    StringRef named;
    if (!::kzr::FDF::FindAttribute(attributes, StringRef("name"), named)) return;
    SDF::PutName(*action, "N", named.ToString());
    SDF::PutName(*action, "S", "Named");
}

void ImportHide(SDF::Obj* action, const std::string& name, const char** attributes) {
    if (!action) return;
    SDF::PutName(*action, "S", "Hide");
    StringRef value;
    if (name == "hide") {
        // Here just "true" gives true and any other non-empty text gives false, whereas
        // ImportActionAttributes gives true for everything but "false". An empty or absent value
        // writes no H.
        if (::kzr::FDF::FindAttribute(attributes, StringRef("hide"), value) && !value.empty()) {
            SDF::PutBool(*action, "H", value == StringRef("true"));
        }
    } else if (name == "ffield") {
        if (::kzr::FDF::FindAttribute(attributes, StringRef("name"), value)) PushHideTarget(action, value);
    }
}

// The array is made with the first non-empty name, so an action that lists no fields gets no
// Fields entry at all.
void PushFieldsEntry(SDF::Obj* action, StringRef text) {
    if (!action || text.empty()) return;
    PushBackUtf8Text(*GetOrCreateArray(*action, "Fields"), text);
}

void PushHideTarget(SDF::Obj* action, StringRef text) {
    if (!action || text.empty()) return;
    PushBackUtf8Text(*GetOrCreateArray(*action, "T"), text);
}

// --- Submit-form actions -----------------------------------------------------

void XFDFParser::ApplyActionAttributes(SDF::Obj* action, const std::string& name, const char** attributes) {
    if (!action) return;
    const bool submit = name == "submit-form";
    const bool field = name == "ffield";
    if (submit) SDF::PutName(*action, "S", "SubmitForm");
    // Starts from 0 in each call, and this method also runs for every "ffield" inside a
    // "submit-form".
    UInt32 flags = 0;
    for (const AttributeItem& item : AttributeVector(attributes)) {
        const StringRef key = item.m_name;
        const StringRef value = item.m_value;
        if (submit && key == StringRef("url")) {
            PutUrlFileSpec(*action, value);
        } else if (field && key == StringRef("name")) {
            PushFieldsEntry(action, value);
        } else if (submit && (key == StringRef("flags") || key == StringRef("format") || key == StringRef("method"))) {
            // The three attributes add their words to one number, so their order does not matter
            // and a repeated word changes nothing.
            AddFlagNames(flags, value.ToString());
        } else if (submit && key == StringRef("exclude")) {
            if (value != StringRef("false")) flags |= 1;
        }
    }
    // A call for "ffield" ends with 0 and must not write, or it would overwrite the Flags that the
    // "submit-form" call stored.
    if (flags != 0) SDF::PutNumberByName(*action, "Flags", static_cast<double>(flags));
}

// Turns words separated by spaces into bits through m_submit_flags: a word the table maps to 3
// adds 8. Words the table lacks are passed over.
void XFDFParser::AddFlagNames(UInt32& flags, const std::string& text) {
    StringRef rest(text);
    while (!rest.empty()) {
        auto [word, after] = rest.SplitAt(' ');
        auto it = m_submit_flags.find(word.ToString());
        // The range is tested before the shift because shifting a 32-bit value by a negative count
        // or by 32 and more is undefined.
        if (it != m_submit_flags.end() && it->second >= 0 && it->second < 32) flags |= 1u << it->second;
        rest = after;
    }
}

}  // namespace kzr::FDF
