#include "SDF/DocFontDescriptor.h"

#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

Obj* GetDocFontDescriptor(SDFDoc& doc, Obj* font_dict) {
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* entry = impl.GetPathKeyedEntry(font_dict);
    const Obj* value = entry->Resolve(false);
    if (!value || !value->IsDict()) {
        // Its user put something else in its place: a new descriptor.
        impl.RemovePathKeyedEntry(entry->GetObjNum());
        entry = impl.GetPathKeyedEntry(font_dict);
    }
    return entry;
}

}  // namespace kzr::SDF
