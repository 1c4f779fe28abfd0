// Plain values made indirect objects of a document.
#include <memory>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace kzr::SDF {

namespace {

Indirect* AddOwned(SDFDocImpl& impl, std::unique_ptr<Obj> obj) {
    Indirect* entry = impl.AddObj(obj.get());
    obj.release();
    return entry;
}

}  // namespace

Indirect* SDFDoc::CreateIndirectName(SDFDoc& doc, const char* text) {
    return AddOwned(*doc.m_impl, std::make_unique<Name>(text ? text : ""));
}

Indirect* SDFDoc::CreateIndirectString(SDFDoc& doc, const UInt8* bytes, UInt32 length) {
    KZR_VERIFY(bytes || length == 0, "No bytes for a string of %u bytes", length);
    return AddOwned(*doc.m_impl, std::make_unique<Str>(bytes, length));
}

Indirect* SDFDoc::CreateIndirectNull(SDFDoc& doc) {
    // A fresh null, not the document's shared one: an entry owns its object.
    return AddOwned(*doc.m_impl, std::make_unique<Null>());
}

}  // namespace kzr::SDF
