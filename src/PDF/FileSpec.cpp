/*
 * Reads the path text out of a file specification object, whether string or dictionary.
 */
#include "PDF/FileSpec.h"

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

using SDF::Name;

UString IMPL_KZR_FileSpecGetFilePath(SDF::Obj* fs) {
    if (!fs) Common::ReportText(KZR_SITE("fs", "IMPL_KZR_FileSpecGetFilePath"), "");
    UString path;
    if (fs->IsString()) {
        fs->GetAsPDFText(path);
    } else if (fs->IsDict()) {
        for (const char* key : {"UF", "Unix", "F"}) {
            if (SDF::Obj* entry = fs->FindObj(Name(key))) {
                entry->GetAsPDFText(path);
                // The first key present ends the search even if its text is empty: a blank UF
                // still hides F.
                break;
            }
        }
    }
    return path;
}

}  // namespace kzr::PDF
