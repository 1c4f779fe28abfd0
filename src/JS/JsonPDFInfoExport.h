#pragma once
// The form description the script context loads ("jsonpdfinfo"): an object
// with "fields" (one entry per distinct full field name: the fields of the
// form's tree first, then those of the page widgets not met there),
// "widgets" (the entry of every widget of every page, in page order) and
// "calculationOrder". The entries are those of PDF/Annots/FieldExport.h and
// PDF/Annots/WidgetExport.h.
//
// Everything comes from the file. A field or widget whose entry cannot be
// read is reported as a warning and left out; each entry is read in full
// before it is written, so no entry is half written.
#include <string>

#include "SDF/SDFFwd.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::JS {

// The array "fields".
void WriteFields(KeyValueSerializerBase& out, SDF::SDFDoc& doc);
// The array "widgets".
void WriteWidgets(KeyValueSerializerBase& out, SDF::SDFDoc& doc);
// The whole description as JSON text.
std::string WriteFormDescription(SDF::SDFDoc& doc);

}  // namespace kzr::JS
