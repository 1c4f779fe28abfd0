#pragma once
// The entry of one widget in the "widgets" list of the form description
// that the script engine loads: for a check box or radio button, the full
// name of its field and the names of its appearance states. Written
// through the key-value serializer interface inside the caller's open
// array.
//
// Everything comes from the file: the state names are the keys of the
// widget's appearance dictionaries, so they are as many as the file holds.
// Failures of Widget::GetField (an invalid handle) and Field::GetType (no
// /FT on the widget or its parents) pass to the caller, as do those of the
// object layer; the file is read before anything is written, so a failure
// leaves no entry half written.
#include "PDF/Annots/Widget.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::PDF {

// For a check box or radio button, one object without a key: "fieldName"
// (the field's full name in UTF-8) and "appearances", an object with an
// empty object per state name of /AP /N, then /R, then /D, repeats kept
// and empty names passed over. Other widgets write nothing.
void WriteWidgetEntry(KeyValueSerializerBase& out, const Annots::Widget& widget);

}  // namespace kzr::PDF
