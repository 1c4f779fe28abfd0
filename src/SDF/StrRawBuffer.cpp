// The bytes of a string as they stand in the file: in an encrypted document
// the string holds its decrypted bytes, so the stored ones are found by
// reading the owning object again into a scratch document that has no
// security handler, and taking the string at the same direct path there.
#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "SDF/DirectPath.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace kzr::SDF {

namespace {

constexpr const char* kFile = "SDF/Str";

}  // namespace

std::unique_ptr<ByteBuffer> Str::GetRawBuffer() const {
    const Obj* link = GetOwnerLink();
    const Indirect* owner = link && link->IsIndirect() ? dynamic_cast<const Indirect*>(link) : nullptr;
    if (!owner) {
        Common::ReportText({"mp_ref_obj->IsIndirect()", __LINE__, kFile, "GetRawBuffer"},
                           "The parent object is not indirect");
    }

    DirectPath path;
    FindDirectPath(const_cast<Indirect*>(owner), this, path);

    SDFDocImpl* source = owner->GetDocImpl();
    if (!source || !source->m_source.m_input) {
        Common::ReportText({"source && source->m_input", __LINE__, kFile, "GetRawBuffer"},
                           "Document is not attached to a file");
    }

    // The scratch document: no security handler, so nothing read is decrypted.
    SDFDoc scratch;
    SDFDocImpl& impl = *scratch.GetImpl();
    // Offsets in the table are counted from the file's header.
    impl.m_xref.m_section_info = source->m_xref.m_section_info;
    const UInt32 obj_num = owner->GetObjNum();
    // Entry 0 holds the trailer, which is not an object of the file body.
    if (obj_num == 0) {
        Common::ReportText({"obj_num != 0", __LINE__, kFile, "GetRawBuffer"}, "The parent object is not indirect");
    }
    if (obj_num >= impl.m_xref.size()) impl.m_xref.Resize(UInt64{obj_num} + 1);
    if (Indirect* existing = impl.m_xref.Get(obj_num)) {
        // Object 1 of a new document (its Info dictionary) is referred to by
        // the scratch trailer, so the entry stays and takes the owner's place.
        existing->ReleaseRefObj();
        existing->SetOffset(owner->GetOffset());
        existing->SetGenWord(owner->GetGenWord());
        existing->SetEntryType(owner->GetEntryType());
    } else {
        impl.m_xref.Set(obj_num, new Indirect(&impl, nullptr, owner->GetOffset(), obj_num,
                                              owner->GetGenWord(), owner->GetEntryType()));
    }
    Indirect& copy = *impl.m_xref.Get(obj_num);

    {
        // The file's reader is shared with the document's own parser.
        std::lock_guard<std::recursive_mutex> lock(source->GetLoadMutex());
        ObjParser parser(&impl, source->m_source.m_input.get());
        try {
            parser.GetObj(copy);
        } catch (...) {
            parser.Reset();
            throw;
        }
        parser.Reset();
    }

    const Obj* found = FollowDirectPath(&copy, path);
    if (!found || !found->IsString()) {
        Common::ReportText({"found && found->IsString()", __LINE__, kFile, "GetRawBuffer"},
                           "The string is not in the file's version of its parent object");
    }
    auto raw = std::make_unique<ByteBuffer>();
    raw->AssignBytes(found->GetBuffer(), found->Size());
    return raw;
}

}  // namespace kzr::SDF
