// What the parsers ask of their document. A parser without a document reads
// with no conformance checks, makes its own nulls and reads references as
// null.
#include "SDF/ConformanceLog.h"
#include "SDF/Indirect.h"
#include "SDF/Null.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"

namespace kzr::SDF {

UInt32 Parser::GetConformanceMode() const { return mp_doc ? mp_doc->m_conformance.m_conformance_mode : 0; }

void Parser::AddConformanceIssue(UInt32 code) {
    if (mp_doc) mp_doc->m_conformance.m_conformance_log.AddIssue(code);
}

bool Parser::IsFixingConformance() const { return mp_doc && mp_doc->m_conformance.m_conformance_log.IsFixing(); }

Obj* Parser::GetSharedNull() const { return mp_doc ? mp_doc->GetSharedNull() : nullptr; }

Obj* ObjParser::GetDocumentObj(UInt32 obj_num) {
    if (!mp_doc) return CreateNull();
    return mp_doc->GetObj(obj_num);
}

// Strings of an object read from the file decrypt for its header numbers.
// Only while an object is being loaded: the numbers are then the object's
// own. The Encrypt dictionary's strings are stored as they are, and strings
// inside object streams never come here (the whole stream is decrypted).
void ObjParser::DecryptString(ByteBuffer& bytes) {
    if (!mp_doc || !m_reading) return;
    SecurityHandler* handler = mp_doc->m_security.m_sec_hdlr.get();
    if (!handler) return;
    if (m_obj_num == 0 || m_obj_num == mp_doc->m_security.m_encrypt_obj_num) return;
    handler->DecryptStringInPlace(bytes, m_obj_num, m_gen_num);
}

}  // namespace kzr::SDF
