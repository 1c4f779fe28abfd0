/*
 * Compares, vets and updates annotations during a data merge through two strategy classes. To
 * count differences, each class fills two rule maps for the pair at hand, one of rules that see a
 * single entry from each side and one of rules that see both whole dictionaries, and hands them
 * with a fallback key list to a shared counter. The import tests run through one wrapper that
 * turns bad data into a false answer. The widget class also carries imported values into fields
 * and ties a widget's font to the form's resources.
 */
#include "PDF/Annots/AnnotationContext.h"

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Action.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AnnotDiffRules.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/FieldActionEntries.h"
#include "PDF/Annots/FieldCompare.h"
#include "PDF/Annots/FieldTree.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Annots/FlagWords.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Annots/XFDFCompare.h"
#include "PDF/Annots/XFDFEntryRules.h"
#include "PDF/Annots/XFDFNameRules.h"
#include "PDF/Field.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/FormScripts.h"
#include "SDF/AnnotDataHelpers.h"
#include "SDF/FormAnnotHelpers.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::PDF {

using SDF::Obj;

namespace {

// The merge's reports name the operation of the document's form-data
// import they belong to, whichever context makes them.
constexpr const char* kContextReportSource = "PDF/PDFDocFDF";
// Fixed labels for the warnings' line slot, one for each report below; they do not follow the
// position of the code that warns.
constexpr int kContextCorruptAnnotLine = 4000;
constexpr int kContextCorruptWidgetLine = 4174;
constexpr int kContextFieldTypeLine = 4284;
constexpr int kContextWidgetFailureLine = 4288;
constexpr int kContextUnreadableFontLine = 4325;

// Compared by deep value when neither map names them.
const char* const kContextAnnotDefaultKeys[] = {
    "CreationDate", "Subj", "State", "StateModel", "BS3", "I",   "AA",  "NM", "M",   "DA",          "UF",
    "Size",         "Filter", "Subtype", "ModDate", "CL", "L1", "L2", "LE1", "LE2", "BS1", "BS2", "QuadPoints",
    "RT",           "D",    "DL",   "S",   "W",     "Cap", "LL",  "LLE", "OverlayText", "Repeat", "3DB",
    "3DD",          "3DV",  "3DA",  "3DI", "CO",    "CP",  "LLO", "Sy",  nullptr};
const char* const kContextWidgetDefaultKeys[] = {"Subtype", "M", "Lock", nullptr};

// Field keys a widget takes from its parents: checked after the own keys
// agree, as b brings only what its own dictionary holds.
const char* const kContextWidgetInheritedKeys[] = {"Ff", "AA", "DA", "Q", "Opt", "MaxLen"};

// The parameter is a copy of the pointer, so a true answer leaves the caller's own pointer as it
// was; the difference counters therefore call MergeValue again after this check.
bool ContextIsDict(Obj* obj) {
    obj = MergeValue(obj);
    return obj && obj->IsDict();
}

template <class... Types>
bool ContextTypeIn(int type, Types... types) {
    return ((type == types) || ...);
}

// A name and a string may agree with each other, as their text decides. Both missing agree and one
// missing differs. Any other kind differs even from an equal value, so two identical numbers give
// false.
bool ContextNameOrText(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (!a || !b) return !a && !b;
    if (!(a->IsName() || a->IsString()) || !(b->IsName() || b->IsString())) return false;
    return SDF::SameNameOrStringText(a, b);
}

// Expects empty maps and a resolved dictionary a, whose subtype is passed as type. A key set only
// under a condition is left uncompared for the other kinds, unless the default key list names it:
// Open has a rule for popups alone, while CL is compared by deep value for every kind.
void ContextAnnotationTable(Obj* a, int type, MergeValueRules& values, MergeDictRules& dicts) {
    values["RC"] = &CompareRichText;
    // A note's visibility bits are the reader's choice, not its content.
    values["F"] = type == Annot::e_Text ? &SameFlagsIgnoringLowThree : &SameFlags;
    values["Contents"] = &CompareContents;
    values["IT"] = &ContextNameOrText;
    values["Name"] = &ContextNameOrText;
    // A redaction gets no rule for C, and the default key list does not hold C either, so a
    // changed C does not count there; IC and AFC do.
    if (type != Annot::e_Redact) values["C"] = &CompareColor;
    if (HasLineEndings(type, a)) values["LE"] = &CompareLineEndings;
    if (ContextTypeIn(type, Annot::e_Line, Annot::e_Square, Annot::e_Circle, Annot::e_Polygon, Annot::e_Polyline,
                Annot::e_Redact)) {
        values["IC"] = &CompareOptionalArray;
    }
    values["CA"] = &CompareOpacity;
    values["T"] = &CompareTitle;
    values["IRT"] = &ReferenceMatchesIRT;
    values["RD"] = &CompareRectDifferences;
    values["Rotate"] = &CompareRotate;
    if (type == Annot::e_Popup) values["Open"] = &CompareOpen;
    if (type == Annot::e_Redact) values["AFC"] = &CompareOptionalArray;
    if (ContextTypeIn(type, Annot::e_FreeText, Annot::e_Redact)) values["Q"] = &CompareQuadding;

    if (ContextTypeIn(type, Annot::e_Text, Annot::e_Link, Annot::e_FreeText, Annot::e_Line, Annot::e_Square,
                Annot::e_Circle, Annot::e_Polygon, Annot::e_Polyline, Annot::e_Widget)) {
        dicts["Border"] = &CompareBorder;
        dicts["BS"] = &CompareBorderStyle;
    }
    if (type == Annot::e_Link) {
        dicts["Dest"] = &LinkDestEntriesMatch;
        dicts["A"] = &LinkActionEntriesMatch;
    }
    dicts["BE"] = &CompareBorderEffect;
    dicts["DS"] = &CompareDefaultStyles;
    dicts["Rect"] = &CompareRect;
    if (type == Annot::e_Line) dicts["L"] = &CompareLineCoords;
    if (ContextTypeIn(type, Annot::e_Polygon, Annot::e_Polyline)) dicts["Vertices"] = &CompareVertices;
    if (type == Annot::e_Ink) dicts["InkList"] = &CompareInkList;
    dicts["AP"] = &CompareAppearances;
    dicts["NM"] = &NameMatchesNM;
}

// MaxLen applies to text fields only, Opt to buttons with export values and
// choices; for any other type both sides always agree on them.
void ContextWidgetTable(Obj* a, MergeValueRules& values, MergeDictRules& dicts) {
    values["F"] = &SameFlagsMasked;
    values["MK"] = &CompareAppearanceCharacteristics;

    // A FieldTypeException raised here or in a rule leaves this function and ends the whole
    // comparison, which then yields kFailedDifferenceCount.
    const int type = Field(a).GetType();
    dicts["BS"] = &CompareBorderStyle;
    dicts["Rect"] = &CompareRect;
    dicts["AP"] = &CompareWidgetOnState;
    dicts["Q"] = &SameFieldQuadding;
    dicts["FT"] = &SameFieldType;
    dicts["TU"] = &SameFieldTooltip;
    // AlwaysSame is entered instead of leaving the key out, because ContextInheritedDifferences
    // counts a key without a rule as a difference: a check box that inherits MaxLen would
    // otherwise differ by 1 from a widget that lacks it.
    dicts["MaxLen"] = type == Field::e_text ? &SameFieldMaxLen : &AlwaysSame;
    dicts["Opt"] =
        ContextTypeIn(type, Field::e_check, Field::e_radio, Field::e_choice) ? &CompareOptions : &AlwaysSame;
    dicts["Ff"] = &SameFieldFlags;
    dicts["DV"] = &SameFieldDefaultValue;
    dicts["T"] = &SameFieldName;
    dicts["AA"] = &AdditionalActionEntriesMatch;
    dicts["A"] = &FieldActionEntriesMatch;
    dicts["DA"] = &CompareDA;
}

// Looks at the keys b does not hold itself but a has or inherits. The dictionary rule gets both
// whole widgets and decides; each disagreement adds 1, so the result lies between 0 and 6, the
// length of the key list. If b lacks Q and Ff, a inherits both and only the rule for Q fails, the
// count is 1.
Int32 ContextInheritedDifferences(Obj* a, Obj* b, const MergeDictRules& dicts) {
    Int32 count = 0;
    for (const char* key : kContextWidgetInheritedKeys) {
        if (MergeEntry(b, key)) continue;
        // The lookup works on a pointer of its own, so that a still names the widget when the rule
        // is called below.
        Obj* holder = a;
        if (!MergeValue(FindInheritableAttribute(holder, key))) continue;
        const auto rule = dicts.find(key);
        count += rule == dicts.end() || !rule->second(a, b);
    }
    return count;
}

// Shared by both import tests, which differ only in the test and the label of the warning. An
// exception not derived from Common::Exception is not caught and reaches the caller.
template <class Test>
bool ContextImportTest(const Annot& annot, int line, Test test) {
    try {
        return test(annot);
    } catch (const Common::Exception& e) {
        // Running out of memory says nothing about the annotation; answering false would turn away
        // one that may be sound.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", line, kContextReportSource, "ImportSupportsAnnot"}, "Corrupt Annotation: %s", e.what());
        return false;
    }
}

// Without the script glue no script can run: the value goes in as a
// direct set would put it, by the field's type.
void ContextSetValueDirectly(const Field& field, const UString& text, std::vector<Field>& changed) {
    switch (field.GetType()) {
        case Field::e_text:
        case Field::e_choice: {
            SDF::Str value(text);
            // The field is listed only when SetValue reports true; a list left empty makes
            // UpdateWidgetFromValues stop before any refresh.
            if (SetValue(field, &value, true)) changed.push_back(field);
            break;
        }
        case Field::e_check:
        case Field::e_radio: {
            const std::string state = text.ConvertToUtf8();
            // Text that IsOffStateName accepts is written as the one spelling "Off"; other text
            // becomes the state name as it stands.
            SDF::Name value(IsOffStateName(state.c_str()) ? std::string("Off") : state);
            if (SetValue(field, &value, true)) changed.push_back(field);
            break;
        }
        default:
            // Push buttons have no value and a signature's is a dictionary.
            break;
    }
}

// The name of a /DR font as the font layer reads it; "" when it cannot.
std::string ContextDRFontName(Obj* font) {
    // Failures are caught font by font, so one unreadable resource does not end the search in
    // FindOrAddFontInDR.
    try {
        return Font(MergeValue(font)).GetName();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", kContextUnreadableFontLine, kContextReportSource, "FindOrAddFontInDR"}, "%s", e.GetMessage());
        return std::string();
    }
}

}  // namespace

// The subtype of a alone picks the rules. A b of another kind still shows up, since Subtype is in
// the default key list: a Square against a Circle counts at least 1.
Int32 AnnotationContext::GetNumAnnotationDifferences(Obj* a, Obj* b) {
    if (!ContextIsDict(a) || !ContextIsDict(b)) return 0;
    a = MergeValue(a);
    b = MergeValue(b);
    MergeValueRules values;
    MergeDictRules dicts;
    ContextAnnotationTable(a, Annot(a).GetType(), values, dicts);
    return CountDictionaryDifferences(a, b, kContextAnnotDefaultKeys, values, dicts);
}

bool AnnotationContext::ImportSupportsAnnot(const Annot& annot) {
    const Int32 level = m_support_level;
    return ContextImportTest(annot, kContextCorruptAnnotLine, [level](const Annot& handle) {
        // GetType is asked only of a valid handle; an invalid one goes on as e_Unknown.
        const int type = handle.IsValid() ? handle.GetType() : Annot::e_Unknown;
        const Annots::AnnotObjectPtr typed = Annots::MakeTypedAnnot(handle);
        // The rectangle test is asked of the kind's own class where a typed object exists, as a
        // kind may judge its rectangle differently; the plain handle is the fallback.
        const bool rect = typed ? typed->HasValidRect() : handle.IsValid() && handle.HasValidRect();
        if (!rect || type > Annot::e_Projection) return false;
        // These tests lean on the numeric order of Annot::Type, so a value inserted before e_Ink
        // would be accepted without further change. At the default level 3 a file attachment
        // passes and a sound does not; level 4 takes both, level 1 neither.
        if (type <= Annot::e_Ink || type == Annot::e_Redact || type == Annot::e_Projection) return true;
        if (type == Annot::e_FileAttachment) return level >= 3;
        if (type == Annot::e_Sound) return level >= 4;
        return false;
    });
}

Int32 WidgetContext::GetNumAnnotationDifferences(Obj* a, Obj* b) {
    if (!ContextIsDict(a) || !ContextIsDict(b)) return 0;
    a = MergeValue(a);
    b = MergeValue(b);
    try {
        MergeValueRules values;
        MergeDictRules dicts;
        ContextWidgetTable(a, values, dicts);
        Int32 count = CountDictionaryDifferences(a, b, kContextWidgetDefaultKeys, values, dicts);
        // Any count above 0 already says the widgets differ, so the inherited keys are tried only
        // at 0. The result is thus no full total: 2 differing own keys give 2, even if an
        // inherited MaxLen differs too.
        if (count == 0) count = ContextInheritedDifferences(a, b, dicts);
        return count;
    } catch (const FieldTypeException& e) {
        Common::Warn({"false", kContextFieldTypeLine, kContextReportSource, "GetNumAnnotationDifferences"}, "%s",
                     e.GetMessage());
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", kContextWidgetFailureLine, kContextReportSource, "GetNumAnnotationDifferences"}, "%s",
                     e.GetMessage());
    }
    // Reached only after one of the two warnings; being above 0, it keeps a failed comparison from
    // passing as "the same".
    return kFailedDifferenceCount;
}

bool WidgetContext::ImportSupportsAnnot(const Annot& annot) {
    return ContextImportTest(annot, kContextCorruptWidgetLine, [](const Annot& handle) {
        // UpdateWidgetFromValues finds imported values by this full name, so a widget without one
        // could not be told apart from other nameless ones.
        return handle.IsValid() && handle.GetType() == Annot::e_Widget &&
               !GetFullFieldName(handle.GetSDFObj()).Empty();
    });
}

void WidgetContext::UpdateWidgetFromValues(SDF::SDFDoc& doc, Obj* annot, FieldValueMap& values) {
    if (!ContextIsDict(annot)) return;
    const Field field = Annots::Widget(annot).GetField();
    const auto found = values.find(GetFullFieldName(field.GetSDFObj()).ConvertToUtf8());
    // A field the import does not mention keeps its value; an entry with empty text is still found
    // and is set.
    if (found == values.end()) return;
    const UString text = UString::FromStdStringUtf8(found->second);
    std::vector<Field> changed;
    const FormScriptHooks* hooks = GetFormScriptHooks();
    // The hook table may be there without this entry, so both are tested before the call.
    if (hooks && hooks->set_field_value_from_text) {
        hooks->set_field_value_from_text(field, text, 0, changed);
    } else {
        ContextSetValueDirectly(field, text, changed);
    }
    if (changed.empty()) return;
    // The list may hold more than this widget's field when the hook did the setting, so the
    // refresh covers the whole list before the widget itself is handled.
    Annots::RefreshMergedFields(changed);
    UpdateFieldsAndRefreshWidgetAPEntry(doc, annot, values, false);
}

// Matches by the font's own name, not its key. With "/Arial 12 Tf" in /DA and a font named Arial
// stored under F1, /DA becomes "/F1 12 Tf". The loop changes only the annotation; the font
// dictionary is added to after the loop, so the iterators stay valid.
void WidgetContext::FindOrAddFontInDR(Obj* annot, SDF::SDFDoc& doc) {
    if (!ContextIsDict(annot)) return;
    annot = MergeValue(annot);
    Obj* da = MergeEntry(annot, "DA");
    if (!da) return;
    // The plain text: an XML-escaped one written back would no longer be the
    // operators it was.
    const std::string da_text = GetStringTextUtf8(da);
    double size = 0;
    const std::string font_name = SDF::FontFromDA(da, size);
    // Without a Tf there is no font to find, and an empty name would match
    // a font whose name cannot be read.
    if (font_name.empty()) return;

    Obj* fonts = MergeEntry(MergeEntry(GetAcroFormDict(doc), "DR"), "Font");
    if (!fonts || !fonts->IsDict()) return;

    bool key_taken = false;
    bool matched = false;
    for (SDF::DictIterator it = fonts->DictBegin(), end = fonts->DictEnd(); it != end; ++it) {
        const std::string key = it->first->GetName();
        // Noted before the name test, because a key counts as taken even when the font under it
        // has another name.
        key_taken = key_taken || key == font_name;
        if (ContextDRFontName(it->second) != font_name) continue;
        // Each match starts again from the original text, so with several fonts of that name the
        // last one wins and the replacements do not pile up.
        std::string rewritten = da_text;
        const std::string::size_type at = rewritten.find(font_name);
        if (at != std::string::npos) rewritten.replace(at, font_name.size(), key);
        SDF::PutText(*annot, "DA", UString::FromStdStringUtf8(rewritten));
        matched = true;
    }
    // With the key taken, /DA already selects an entry, and the Put below would replace that font
    // for every field using it.
    if (matched || key_taken) return;

    SDF::Indirect* font = SDF::SDFDoc::CreateIndirectDict(doc);
    if (Fnt::GetStandardFontIndex(font_name.c_str(), nullptr, 0) == Fnt::kNotStandardFont) {
        SDF::PutName(*font, "BaseFont", "Helvetica");
        SDF::PutName(*font, "Name", "Helv");
        SDF::PutName(*font, "Subtype", "Type1");
    } else {
        SDF::PutName(*font, "BaseFont", font_name);
        SDF::PutName(*font, "Name", font_name);
        SDF::PutName(*font, "Subtype", "TrueType");
    }
    SDF::PutName(*font, "Type", "Font");
    // The new font goes in under the name /DA already uses, so /DA needs no rewriting on this
    // path.
    fonts->Put(SDF::Name(font_name), font);
}

}  // namespace kzr::PDF
