#pragma once
// The appearance refresh framework: what Annot's refresh and rotate
// operations run once InstallAppearanceRefresh has put it behind them.
//
// A refresh chooses where the generator writes (the given target, else the
// current normal appearance, none for button widgets), keeps an existing
// appearance when "RefreshExisting" is present and false, undoes and redoes
// a rotation that is not a quarter turn when "UseNonStandardRotation" is
// true (restoring the rectangle kept under "kzr-unrotated-rect" first), and
// runs the kind's generator (RefreshAppearanceImpl) through its class.
#include <vector>

#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Field.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Annots {

// The object of the annotation's class over its dictionary; null when the
// handle is invalid or /Subtype is missing, free or not a name.
AnnotObjectPtr MakeTypedAnnot(const Annot& annot);

// The whole refresh; target null: chosen as described above. The target is
// stored in options for the generator.
void RefreshAnnotAppearance(const Annot& annot, AppearanceRefreshOptions& options, SDF::Obj* target);

// Turns stream (null: the annotation's normal appearance, refreshed first
// when there is none) clockwise by angle degrees: /Matrix and /BBox of the
// stream, and the annotation's rectangle for it (Annot::SetTargetRect).
// Fails, changing nothing, when there is no appearance to turn or the turned
// numbers leave the double range.
void RotateAnnotAppearance(const Annot& annot, SDF::Obj* stream, double angle);

// The matrix and rectangle RotateAnnotAppearance writes, for the form box
// bbox under matrix placed in rect: the new /Matrix and the new rectangle.
struct RotatedAppearance {
    Common::Matrix2D m_matrix;
    Rect m_rect;
};
RotatedAppearance ComputeRotatedAppearance(const Rect& rect, const Rect& bbox, const Common::Matrix2D& matrix,
                                           double angle);

// "kzr-unrotated-rect": the first four numbers of text separated by commas
// or white space; false (rect untouched) unless four finite numbers lead.
bool ParseUnrotatedRect(const std::string& text, Rect& rect);

// A rotation counts as non-standard when, rounded to the nearest integer
// (ties to even), it is not a multiple of 90; a non-finite one never does.
bool IsNonStandardRotation(double angle);

// Refreshes every widget of the field in its order, with options, when the
// field is a text, choice, signature or untyped field; buttons are skipped.
void RefreshFieldWidgets(const Field& field, AppearanceRefreshOptions& options);
// The same with every option at its default.
void RefreshFieldWidgets(const Field& field);
// After a merge set field values: for each field of the (copied) list that
// is not a button, removes /AP from its widgets, refreshes them and drops
// their cached layout ("kzr-formatted-value", "kzr-wrapped-text-lines").
void RefreshMergedFields(const std::vector<Field>& fields);

// Puts the framework behind Annot (SetAppearanceFramework); start-up runs it.
void InstallAppearanceRefresh();

}  // namespace kzr::PDF::Annots
