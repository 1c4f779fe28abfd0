#pragma once
// The per-kind strategies of the form and annotation data merge: how many
// entries of two annotation dictionaries differ, whether an annotation can
// be imported, how imported field values are applied and how a widget's
// font is made present in the form's resources. AnnotationContext serves
// ordinary annotations, WidgetContext widgets. Neither holds state.
//
// Both dictionaries come from files: every failure of the toolkit while
// counting makes the count kFailedDifferenceCount, and a failed import test
// answers false with a warning.
#include <map>
#include <string>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot;

// Imported field values: full field name to value text, both UTF-8.
using FieldValueMap = std::map<std::string, std::string>;

// Whether two annotation dictionaries agree on one key (true: no
// difference). The first dictionary may be read with field inheritance, the
// second through its own entries only.
using AnnotKeyComparison = bool (*)(SDF::Obj* first, SDF::Obj* second);
using AnnotKeyComparisons = std::map<std::string, AnnotKeyComparison>;

// The difference count when a toolkit failure ends the counting.
constexpr Int32 kFailedDifferenceCount = 6;

class AnnotationContextBase {
public:
    AnnotationContextBase() = default;
    AnnotationContextBase(const AnnotationContextBase&) = delete;
    AnnotationContextBase& operator=(const AnnotationContextBase&) = delete;

    virtual Int32 GetNumAnnotationDifferences(SDF::Obj* first, SDF::Obj* second) = 0;
    virtual bool ImportSupportsAnnot(const Annot& annot) = 0;
    virtual void ApplyFieldValues(SDF::SDFDoc& doc, SDF::Obj* annot, const FieldValueMap& values) = 0;
    virtual void FindOrAddFontInDR(SDF::Obj* annot, SDF::SDFDoc& doc) = 0;
    virtual ~AnnotationContextBase() = default;
};

class AnnotationContext : public AnnotationContextBase {
public:
    // Entries of either dictionary that differ; /F compares exactly, for
    // Text annotations without Invisible, Hidden and Print.
    Int32 GetNumAnnotationDifferences(SDF::Obj* first, SDF::Obj* second) override;
    // Any valid annotation but a widget.
    bool ImportSupportsAnnot(const Annot& annot) override;
    // Ordinary annotations carry no field values and no form font.
    void ApplyFieldValues(SDF::SDFDoc&, SDF::Obj*, const FieldValueMap&) override {}
    void FindOrAddFontInDR(SDF::Obj*, SDF::SDFDoc&) override {}
};

class WidgetContext : public AnnotationContextBase {
public:
    // Entries of either dictionary that differ; /F compares the bits of
    // 0x3BF only, and the field keys (Q, FT, TU, MaxLen, Opt, Ff, DV, T)
    // use the field comparisons of PDF/Annots/FieldCompare.h, MaxLen and Opt
    // only where they apply to the first widget's field type.
    // Ff, AA, DA, Q, Opt and MaxLen that the second dictionary lacks and the
    // first inherits are compared too.
    Int32 GetNumAnnotationDifferences(SDF::Obj* first, SDF::Obj* second) override;
    // A valid widget of a field with a type.
    bool ImportSupportsAnnot(const Annot& annot) override;
    // Sets the value found under the widget's full field name: a name for
    // check boxes and radio buttons, a text string for the other types.
    void ApplyFieldValues(SDF::SDFDoc& doc, SDF::Obj* annot, const FieldValueMap& values) override;
    // Adds a Helvetica font under the name the widget's default appearance
    // selects ("Helv" without one) to the form's /DR /Font when it lacks it.
    void FindOrAddFontInDR(SDF::Obj* annot, SDF::SDFDoc& doc) override;
};

// The count both contexts make: the keys of either dictionary, each
// compared by its entry in comparisons or else by value (numbers within
// 0.006); inherited_keys that the second dictionary lacks and the first
// inherits count as well. Keys that link an annotation into its document
// (P, Parent, Popup, IRT) are not compared. A toolkit failure, or a
// dictionary that is missing, gives kFailedDifferenceCount.
Int32 CountAnnotationDifferences(SDF::Obj* first, SDF::Obj* second, const AnnotKeyComparisons& comparisons,
                                 const char* const* inherited_keys, UInt32 inherited_count);

}  // namespace kzr::PDF
