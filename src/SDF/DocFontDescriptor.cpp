#include "SDF/DocFontDescriptor.h"

#include <mutex>

#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

Obj* GetDocFontDescriptor(SDFDoc& doc, Obj* font_dict) {
    SDFDocImpl& impl = *doc.GetImpl();
    std::lock_guard<std::recursive_mutex> lock(impl.GetLoadMutex());
    const Obj* key = font_dict ? font_dict->Resolve(true) : nullptr;
    auto found = impl.m_font_descriptors.find(key);
    if (found != impl.m_font_descriptors.end()) {
        Indirect* entry = impl.GetObj(found->second);
        // The keys are addresses: a dictionary freed and another made in its
        // place meets the old descriptor, which its user fills anew.
        if (entry && !entry->IsFree()) {
            Obj* value = entry->Resolve(true);
            if (value && value->IsDict()) return entry;
        }
    }
    Indirect* entry = SDFDoc::CreateIndirectDict(doc);
    impl.m_font_descriptors[key] = entry->GetObjNum();
    return entry;
}

}  // namespace kzr::SDF
