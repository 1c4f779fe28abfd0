#include "SDF/SDFDocInternal.h"

#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

XRefTable& GetXRef(SDFDocImpl& doc) { return doc.m_xref; }
Indirect* AddObj(SDFDocImpl& doc, Obj* obj) { return doc.AddObj(obj); }
Null* GetSharedNull(SDFDocImpl& doc) { return doc.GetSharedNull(); }
Obj* GetRoot(SDFDocImpl& doc) { return doc.GetRoot(); }
Obj* GetTrailer(SDFDocImpl& doc) { return doc.GetTrailer(); }
void ClearMarks(SDFDocImpl& doc) { doc.ClearMarks(); }
void SwapObjectNumbers(SDFDocImpl& doc, UInt32 obj_num_a, UInt32 obj_num_b) {
    doc.SwapObjectNumbers(obj_num_a, obj_num_b);
}
void DropEntries(SDFDocImpl& doc, const std::vector<Indirect*>& entries) { doc.DropEntries(entries); }

std::set<UInt32>& GetPackedNumbers(SDFDocImpl& doc) { return doc.m_save.m_packed; }
bool GetEncryptStrings(SDFDocImpl& doc) { return doc.m_security.m_encrypt_strings; }
void SetEncryptStrings(SDFDocImpl& doc, bool encrypt) { doc.m_security.m_encrypt_strings = encrypt; }
void SetEncryptObjNum(SDFDocImpl& doc, UInt32 obj_num) { doc.m_security.m_encrypt_obj_num = obj_num; }
AnnotRenumbering& GetAnnotRenumbering(SDFDocImpl& doc) { return doc.m_save.m_annot_renumbering; }
void SetHeader(SDFDocImpl& doc, const char* header) { doc.m_source.m_header = header; }
void SetHasXRefStream(SDFDocImpl& doc, bool xref_stream) { doc.m_source.m_has_xref_stream = xref_stream; }
SignatureManager& GetSignatureManager(SDFDocImpl& doc) { return doc.m_form.m_sig_manager; }
const SignatureManager& GetSignatureManager(const SDFDocImpl& doc) { return doc.m_form.m_sig_manager; }
void UpdateAcroFormForSigs(SDFDocImpl& doc) { doc.UpdateAcroFormForSigs(); }

DeferredFieldValues& GetDeferredFieldValues(SDFDocImpl& doc) { return doc.m_form.m_deferred_field_values; }
iDocScriptState& GetDocScriptState(SDFDocImpl& doc, std::unique_ptr<iDocScriptState> (*make)()) {
    std::lock_guard<std::mutex> lock(doc.m_form.m_script_state_mutex);
    if (!doc.m_form.m_script_state) {
        doc.m_form.m_script_state = make();
        KZR_VERIFY(doc.m_form.m_script_state != nullptr, "No script state was made.");
    }
    return *doc.m_form.m_script_state;
}
iDocScriptState* FindDocScriptState(SDFDocImpl& doc) {
    std::lock_guard<std::mutex> lock(doc.m_form.m_script_state_mutex);
    return doc.m_form.m_script_state.get();
}
PageTreeMemo& GetPageTreeMemo(SDFDocImpl& doc) { return doc.m_caches.m_page_tree_memo; }
DummyPage* GetDummyPage(SDFDocImpl& doc) { return doc.GetDummyPage(); }
Indirect* GetFallbackFont(SDFDocImpl& doc) { return doc.GetFallbackFont(); }
UInt32 GetConformanceMode(const SDFDocImpl& doc) { return doc.m_conformance.m_conformance_mode; }
ConformanceLog& GetConformanceLog(SDFDocImpl& doc) { return doc.m_conformance.m_conformance_log; }

}  // namespace kzr::SDF
