#pragma once
// The per-kind strategies of the form and annotation data merge: how many
// entries of two annotation dictionaries differ (0: the same annotation),
// whether the document can take an imported annotation, how imported field
// values reach a widget and how a widget's font is found in, or added to,
// the form's resources. AnnotationContext serves every annotation but
// widgets, WidgetContext widgets. Callers make one on the stack for one
// merge step; only AnnotationContext's support level is kept.
//
// Both dictionaries come from files. The counts are CountDictionaryDifferences
// (PDF/Annots/XFDFCompare.h) over tables built anew for each call: a value
// rule per key, a dictionary rule per key and a list of keys compared by
// deep value (numbers within kMergeNumberTolerance); keys no table names
// (P, Popup, Parent, StructParent, V, Kids, ...) are not compared.
// AnnotationContext lets failures of the rules pass; WidgetContext turns
// them into kFailedDifferenceCount with a warning; the import tests answer
// false with a warning. Resource failures (memory) always pass.
#include <map>
#include <string>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot;

// Imported field values: full field name to value text, both UTF-8.
using FieldValueMap = std::map<std::string, std::string>;

// WidgetContext's count when the comparison fails.
constexpr Int32 kFailedDifferenceCount = 6;

// The support levels of AnnotationContext: comparing the annotations two
// replies point at, and merging imported annotations (file attachments are
// taken from this level up, sounds from the next).
constexpr Int32 kReplySupportLevel = 1;
constexpr Int32 kMergeSupportLevel = 3;

class AnnotationContextBase {
public:
    AnnotationContextBase() = default;
    AnnotationContextBase(const AnnotationContextBase&) = delete;
    AnnotationContextBase& operator=(const AnnotationContextBase&) = delete;

    // a is the document's annotation, b the imported or candidate one; 0
    // when either is no dictionary.
    virtual Int32 GetNumAnnotationDifferences(SDF::Obj* a, SDF::Obj* b) = 0;
    virtual bool ImportSupportsAnnot(const Annot& annot) = 0;
    virtual void UpdateWidgetFromValues(SDF::SDFDoc& doc, SDF::Obj* annot, FieldValueMap& values) = 0;
    virtual void FindOrAddFontInDR(SDF::Obj* annot, SDF::SDFDoc& doc) = 0;
    virtual ~AnnotationContextBase() = default;
};

class AnnotationContext : public AnnotationContextBase {
public:
    explicit AnnotationContext(Int32 support_level = kMergeSupportLevel) noexcept
        : m_support_level(support_level) {}

    // The annotation table, chosen by a's subtype.
    Int32 GetNumAnnotationDifferences(SDF::Obj* a, SDF::Obj* b) override;
    // A valid rectangle and a kind this document side takes: Text to Ink,
    // Redact and Projection always, FileAttachment and Sound by the level.
    bool ImportSupportsAnnot(const Annot& annot) override;
    // Ordinary annotations carry no field values and no form font.
    void UpdateWidgetFromValues(SDF::SDFDoc&, SDF::Obj*, FieldValueMap&) override {}
    void FindOrAddFontInDR(SDF::Obj*, SDF::SDFDoc&) override {}

    Int32 GetSupportLevel() const noexcept { return m_support_level; }

private:
    Int32 m_support_level;
};

class WidgetContext : public AnnotationContextBase {
public:
    // The widget table, MaxLen and Opt by a's field type; when the own keys
    // agree, Ff, AA, DA, Q, Opt and MaxLen that b lacks and a has or
    // inherits are compared as well. A widget without a field type counts
    // kFailedDifferenceCount.
    Int32 GetNumAnnotationDifferences(SDF::Obj* a, SDF::Obj* b) override;
    // A widget whose field has a non-empty full name.
    bool ImportSupportsAnnot(const Annot& annot) override;
    // The value mapped to the widget's full field name, set with the field's
    // scripts when they are on (PDF/FormScripts.h; directly without the
    // script glue). When a field changed, the changed fields are refreshed
    // and the widget joins the form (UpdateFieldsAndRefreshWidgetAPEntry,
    // without setting or refreshing again).
    void UpdateWidgetFromValues(SDF::SDFDoc& doc, SDF::Obj* annot, FieldValueMap& values) override;
    // The widget's own /DA selects its font by resource name; when a font of
    // the form's /DR /Font has that name as its own, /DA is rewritten to
    // select that font's key. With no such font and no key of that name, a
    // font is added under it. Nothing without /DA, a Tf in it, or the
    // form's /DR /Font.
    void FindOrAddFontInDR(SDF::Obj* annot, SDF::SDFDoc& doc) override;
};

}  // namespace kzr::PDF
