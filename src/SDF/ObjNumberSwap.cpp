// Exchanging the table slots of two object numbers, for savers that renumber
// objects into the order they write them.
#include <cstring>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

namespace {

bool IsObjectStream(Obj* value) {
    if (!value || !value->IsStream()) return false;
    Obj* type = value->FindObj(Name("Type"));
    return type && type->IsName() && std::strcmp(type->GetName(), "ObjStm") == 0;
}

}  // namespace

void SDFDocImpl::SwapObjectNumbers(UInt32 obj_num_a, UInt32 obj_num_b) {
    const UInt32 n = m_xref.size();
    KZR_VERIFY(obj_num_a < n && obj_num_b < n, "Cannot exchange object numbers %u and %u of a table of %u entries",
               obj_num_a, obj_num_b, n);
    // Slot 0 holds the trailer, which no object may replace.
    KZR_VERIFY(obj_num_a != 0 && obj_num_b != 0, "Object number 0 cannot be exchanged");
    if (obj_num_a == obj_num_b) return;

    std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
    Indirect* entries[2] = {m_xref.Get(obj_num_a), m_xref.Get(obj_num_b)};
    // Both objects are read under their old numbers before either changes,
    // so a failed load leaves the table as it was.
    for (Indirect* entry : entries) {
        if (!entry || entry->IsFree()) continue;
        Obj* value = entry->GetRefObj();
        // Compressed entries find their stream by its number: an object
        // stream about to be renumbered gives up its members first.
        if (entry->GetEntryType() == Indirect::e_used && IsObjectStream(value) && m_parser) {
            try {
                m_parser->LoadCompressedObjects(*entry);
            } catch (const Common::BadAllocException&) {
                throw;
            } catch (const StorageCapacityException&) {
                throw;
            } catch (const Common::Exception& e) {
                KZR_WARN("false", "Objects of stream %u could not be read before it was renumbered: %s",
                         entry->GetObjNum(), e.GetMessage());
            }
        }
    }
    m_xref.Set(obj_num_a, entries[1]);
    m_xref.Set(obj_num_b, entries[0]);
    if (entries[0]) {
        entries[0]->SetObjNum(obj_num_b);
        entries[0]->SetModified(true);
    }
    if (entries[1]) {
        entries[1]->SetObjNum(obj_num_a);
        entries[1]->SetModified(true);
    }
    // The Encrypt dictionary's strings are written in the clear under
    // whatever number it now has.
    if (m_security.m_encrypt_obj_num == obj_num_a) {
        m_security.m_encrypt_obj_num = obj_num_b;
    } else if (m_security.m_encrypt_obj_num == obj_num_b) {
        m_security.m_encrypt_obj_num = obj_num_a;
    }
}

}  // namespace kzr::SDF
