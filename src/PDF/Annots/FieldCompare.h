#pragma once
// Field-level comparisons of two widget dictionaries, as the merge of form
// data counts the entries that differ: "first" is the dictionary of the
// document, read with field inheritance up its /Parent chain; "second" is
// the imported one, read only through its own entries. Each callback
// answers true when the two agree on its key. Also the text views of COS
// values those comparisons are made of.
//
// Nothing here changes an object. Missing entries are handled by each
// rule; walks up /Parent chains are the bounded ones of PDF/Field.h, and a
// stream's data is read up to kMaxFieldValueStreamBytes. Failures of the
// object layer (an object that does not load) pass as its reports.
#include <string>

#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Text views of values ------------------------------------------------------

// Two strings with equal PDF texts, or texts equal once their line ends are
// normalised; any other pair compares by ValuesEqual (PDF/Field.h).
bool TextValuesEqual(const SDF::Obj* a, const SDF::Obj* b);
// A string whose PDF text is empty; false for null and every other kind.
bool IsEmptyText(const SDF::Obj* obj);
// A string with empty text, a name with empty text or an array without
// items; false for null and every other kind.
bool IsEmptyValue(const SDF::Obj* obj);
// A string's text in UTF-8; empty for null and other kinds.
std::string GetStringTextUtf8(const SDF::Obj* obj);
// A number as a standard output stream writes a double by default: six
// significant digits, fixed or exponent form, whichever is shorter.
std::string GetNumberText(double value);
const char* GetBoolText(bool value) noexcept;
// A string's text, else a name's text, else empty (UTF-8).
std::string GetPlainText(const SDF::Obj* obj);
// A string's text, a number's text, a name's text or a stream's decoded
// data (cut with a warning after kMaxFieldValueStreamBytes); empty for
// other kinds.
std::string GetSummaryText(const SDF::Obj* obj);

// Comparison callbacks ------------------------------------------------------

using FieldCompareCallback = bool (*)(SDF::Obj* first, SDF::Obj* second);

// "Q": a missing side agrees only when the other is a number that
// truncates to 0 (the default, left).
bool SameFieldQuadding(SDF::Obj* first, SDF::Obj* second);
// "FT": only equal types, or neither, agree.
bool SameFieldType(SDF::Obj* first, SDF::Obj* second);
// "TU": a missing side agrees with an empty text.
bool SameFieldTooltip(SDF::Obj* first, SDF::Obj* second);
// "DV": two strings by TextValuesEqual; other pairs by first's summary text
// against second's plain text; a missing side agrees with an empty value.
bool SameFieldDefaultValue(SDF::Obj* first, SDF::Obj* second);
// "Ff": only the bits that matter for first's inherited /FT are compared
// (numbers rounded to the nearest integer); without a known type the two
// agree only when neither has /Ff.
bool SameFieldFlags(SDF::Obj* first, SDF::Obj* second);
// "T": first's fully qualified name against second's own /T text.
bool SameFieldName(SDF::Obj* first, SDF::Obj* second);
// "MaxLen": equal Field::GetMaxLen of both (-1 for none).
bool SameFieldMaxLen(SDF::Obj* first, SDF::Obj* second);
// "Opt": first's /Opt of its field against second's own; a missing side
// agrees with an empty array.
bool SameFieldOptions(SDF::Obj* first, SDF::Obj* second);
// Any key that does not apply.
bool AlwaysSame(SDF::Obj* first, SDF::Obj* second);

// The /Ff bits compared for a field type ("Btn", "Tx", "Ch", "Sig"); 0 for
// any other.
unsigned FieldFlagsCompareMask(const char* field_type) noexcept;

// Whether an annotation of the kind (Annot::Type) carries line endings: a
// line or a polyline always, a free text when its /IT is /FreeTextCallout.
bool HasLineEndings(int annot_type, SDF::Obj* annot);

}  // namespace kzr::PDF
