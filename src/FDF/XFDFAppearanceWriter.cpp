// The "appearance" child of an exported annotation: its /AP as encoded
// custom-appearance text, for annotations whose appearance was named by
// reference when they came in.
#include "FDF/XFDFExport.h"

#include <string>

#include "Filters/XmlWriter.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceReferences.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::FDF {

void XFDFExportTables::WriteAppearance(XmlWriter& writer, SDF::Obj* value, SDF::Obj* parent) {
    if (!mp_options || !mp_options->GetWriteAnnotationAppearance()) return;
    if (!value || value->IsFree() || !parent || parent->IsFree() || !parent->IsDict()) return;
    SDF::Obj* refs = parent->FindObj(SDF::Name("Aprefs"));
    if (!refs || refs->IsFree()) return;
    // A stamp's image data is written instead and carries its look.
    if (mp_options->GetWriteImagedata() && PDF::Annot(parent).GetType() == PDF::Annot::e_Stamp) return;
    writer.CreateChild("appearance", PDF::EncodeAppearanceForXFDF(value));
}

}  // namespace kzr::FDF
