// What the parsers ask of their document. A parser without a document reads
// with no conformance checks, makes its own nulls and reads references as
// null.
#include "SDF/ConformanceLog.h"
#include "SDF/Indirect.h"
#include "SDF/Null.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

UInt32 Parser::GetConformanceMode() const { return mp_doc ? mp_doc->m_conformance_mode : 0; }

void Parser::AddConformanceIssue(UInt32 code) {
    if (mp_doc) mp_doc->m_conformance_log.AddIssue(code);
}

bool Parser::IsFixingConformance() const { return mp_doc && mp_doc->m_conformance_log.IsFixing(); }

Obj* Parser::GetSharedNull() const { return mp_doc ? mp_doc->GetSharedNull() : nullptr; }

Obj* ObjParser::GetDocumentObj(UInt32 obj_num) {
    if (!mp_doc) return CreateNull();
    return mp_doc->GetObj(obj_num);
}

// The document has no security handler yet: its strings are read as they
// stand in the file.
void ObjParser::DecryptString(ByteBuffer&) {}

}  // namespace kzr::SDF
