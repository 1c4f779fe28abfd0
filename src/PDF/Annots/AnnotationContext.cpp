#include "PDF/Annots/AnnotationContext.h"

#include <memory>
#include <set>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Annots/FieldCompare.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Annots/FlagWords.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Field.h"
#include "SDF/AnnotDataHelpers.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjCompare.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::PDF {

namespace {

// Links to other objects of the document: they differ between a document
// and imported data without the annotation differing, and following them
// would compare pages and whole field trees.
const char* const kLinkKeys[] = {"P", "Parent", "Popup", "IRT"};

const char* const kWidgetInheritedKeys[] = {"Ff", "AA", "DA", "Q", "Opt", "MaxLen"};

bool IsLinkKey(const std::string& key) {
    for (const char* link : kLinkKeys) {
        if (key == link) return true;
    }
    return false;
}

SDF::Obj* OwnEntry(SDF::Obj* dict, const std::string& key) { return dict->FindObj(SDF::Name(key)); }

bool SameAnnotFlags(SDF::Obj* first, SDF::Obj* second) {
    SDF::Obj* a = OwnEntry(first, "F");
    SDF::Obj* b = OwnEntry(second, "F");
    // A note's visibility bits are the reader's choice, not its content.
    if (Annot(first).GetType() == Annot::e_Text) return SameFlagsIgnoringLowThree(a, b);
    return SameFlags(a, b);
}

bool SameWidgetFlags(SDF::Obj* first, SDF::Obj* second) {
    return SameFlagsMasked(OwnEntry(first, "F"), OwnEntry(second, "F"));
}

void AddKeys(SDF::Obj* dict, std::set<std::string>& keys) {
    for (SDF::DictIterator it = dict->DictBegin(), end = dict->DictEnd(); it != end; ++it) {
        keys.insert(it->first->GetName());
    }
}

bool SameEntry(SDF::Obj* first, SDF::Obj* second, const std::string& key, const AnnotKeyComparisons& comparisons) {
    auto own = comparisons.find(key);
    if (own != comparisons.end()) return own->second(first, second);
    SDF::Obj* a = OwnEntry(first, key);
    SDF::Obj* b = OwnEntry(second, key);
    if (!a || !b) return !a && !b;
    const SDF::ComparisonOptions options;
    return a->IsEqualValue(b, true, options);
}

bool IsTypedWidget(const Annot& annot) {
    return annot.IsValid() && annot.GetType() == Annot::e_Widget && Field(annot.GetSDFObj()).IsValid();
}

// The field keys of a widget, compared as its field reads them. MaxLen
// applies only to text fields and Opt only to choices and buttons (a
// button's export values); for any other /FT, or none, both always agree.
void AddFieldKeyComparisons(SDF::Obj* widget, AnnotKeyComparisons& comparisons) {
    comparisons["Q"] = &SameFieldQuadding;
    comparisons["FT"] = &SameFieldType;
    comparisons["TU"] = &SameFieldTooltip;
    comparisons["Ff"] = &SameFieldFlags;
    comparisons["DV"] = &SameFieldDefaultValue;
    comparisons["T"] = &SameFieldName;
    SDF::Obj* type = Field(widget).FindInheritedAttribute("FT");
    const bool named = type && !(type->IsIndirect() && type->IsFree()) && type->IsName();
    const std::string type_name = named ? type->GetName() : "";
    const bool text = type_name == "Tx";
    const bool options = type_name == "Ch" || type_name == "Btn";
    comparisons["MaxLen"] = text ? &SameFieldMaxLen : &AlwaysSame;
    comparisons["Opt"] = options ? &SameFieldOptions : &AlwaysSame;
}

template <class Test>
bool ImportTest(const Annot& annot, Test test) {
    try {
        return test(annot);
    } catch (const Common::Exception& e) {
        KZR_WARN("false", "Corrupt Annotation: %s", e.GetMessage());
        return false;
    }
}

}  // namespace

Int32 CountAnnotationDifferences(SDF::Obj* first, SDF::Obj* second, const AnnotKeyComparisons& comparisons,
                                 const char* const* inherited_keys, UInt32 inherited_count) {
    try {
        if (!IsFieldDict(first) || !IsFieldDict(second)) {
            Common::ReportText({"first && second", __LINE__, "PDF/Annots/AnnotationContext",
                                "CountAnnotationDifferences"},
                               "Operation on invalid object");
        }
        std::set<std::string> keys;
        AddKeys(first, keys);
        AddKeys(second, keys);
        Int32 count = 0;
        for (const std::string& key : keys) {
            if (IsLinkKey(key)) continue;
            if (!SameEntry(first, second, key, comparisons)) ++count;
        }
        for (UInt32 i = 0; i < inherited_count; ++i) {
            const char* key = inherited_keys[i];
            if (keys.count(key) || OwnEntry(second, key)) continue;
            SDF::Obj* holder = first;
            if (!FindInheritableAttribute(holder, key)) continue;
            auto own = comparisons.find(key);
            // Without a comparison, an entry only one side has is a difference.
            if (own == comparisons.end() || !own->second(first, second)) ++count;
        }
        return count;
    } catch (const Common::Exception&) {
        return kFailedDifferenceCount;
    }
}

Int32 AnnotationContext::GetNumAnnotationDifferences(SDF::Obj* first, SDF::Obj* second) {
    const AnnotKeyComparisons comparisons{{"F", &SameAnnotFlags}};
    return CountAnnotationDifferences(first, second, comparisons, nullptr, 0);
}

bool AnnotationContext::ImportSupportsAnnot(const Annot& annot) {
    return ImportTest(annot, [](const Annot& a) { return a.IsValid() && a.GetType() != Annot::e_Widget; });
}

Int32 WidgetContext::GetNumAnnotationDifferences(SDF::Obj* first, SDF::Obj* second) {
    AnnotKeyComparisons comparisons{{"F", &SameWidgetFlags}};
    try {
        AddFieldKeyComparisons(first, comparisons);
    } catch (const Common::Exception&) {
        return kFailedDifferenceCount;
    }
    return CountAnnotationDifferences(first, second, comparisons, kWidgetInheritedKeys,
                                      static_cast<UInt32>(std::size(kWidgetInheritedKeys)));
}

bool WidgetContext::ImportSupportsAnnot(const Annot& annot) { return ImportTest(annot, &IsTypedWidget); }

void WidgetContext::ApplyFieldValues(SDF::SDFDoc& doc, SDF::Obj* annot, const FieldValueMap& values) {
    (void)doc;
    if (!IsFieldDict(annot)) return;
    const Field field(annot);
    if (!field.IsValid()) return;
    auto found = values.find(GetFullFieldName(annot).ConvertToUtf8());
    if (found == values.end()) return;
    const std::string& text = found->second;
    std::unique_ptr<SDF::Obj> value;
    switch (field.GetType()) {
        case Field::e_check:
        case Field::e_radio:
            value = std::make_unique<SDF::Name>(text);
            break;
        case Field::e_text:
        case Field::e_choice:
            if (text.size() > static_cast<std::size_t>(INT32_MAX)) return;
            value = std::make_unique<SDF::Str>(UString(text.data(), static_cast<int>(text.size()), UString::e_utf8));
            break;
        default:
            // Push buttons have no value and a signature's is a dictionary.
            return;
    }
    SetValue(field, value.get(), true);
}

void WidgetContext::FindOrAddFontInDR(SDF::Obj* annot, SDF::SDFDoc& doc) {
    if (!IsFieldDict(annot)) return;
    SDF::Obj* form = GetAcroFormDict(doc);
    if (!IsFieldDict(form)) return;
    const SDF::Str da(Annots::Widget(annot).GetDefaultAppearance());
    double size = 0;
    std::string name = SDF::FontFromDA(&da, size);
    if (name.empty()) name = "Helv";
    SDF::Obj* resources = form->FindObj(SDF::Name("DR"));
    if (!resources) resources = SDF::PutDict(*form, "DR");
    if (!resources->IsDict()) return;
    SDF::Obj* fonts = resources->FindObj(SDF::Name("Font"));
    if (!fonts) fonts = SDF::PutDict(*resources, "Font");
    if (!fonts->IsDict() || fonts->FindObj(SDF::Name(name))) return;
    SDF::Indirect* font = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*font, "Type", "Font");
    SDF::PutName(*font, "Subtype", "Type1");
    SDF::PutName(*font, "BaseFont", "Helvetica");
    SDF::PutName(*font, "Encoding", "WinAnsiEncoding");
    fonts->Put(SDF::Name(name), font);
}

}  // namespace kzr::PDF
