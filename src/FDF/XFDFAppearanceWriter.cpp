// The "appearance" child of an exported annotation: its /AP as encoded
// custom-appearance text, for annotations whose appearance was named by
// reference when they came in.
#include "FDF/XFDFExport.h"

#include <string>

#include "Common/Exception.h"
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
    std::string text;
    try {
        text = PDF::EncodeAppearanceForXFDF(value);
    } catch (const Common::Exception& e) {
        // The annotation is exported without an appearance it cannot carry
        // rather than not at all.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, "FDF/XFDFExport", "WriteAppearance"}, "%s", e.GetMessage());
        return;
    }
    writer.CreateChild("appearance", text);
}

}  // namespace kzr::FDF
