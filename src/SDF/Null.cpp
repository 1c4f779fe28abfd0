#include "SDF/Null.h"

#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

Null::~Null() = default;

int Null::GetType() const { return e_null; }
void Null::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }
Obj* Null::Clone() const { return new Null(); }
bool Null::IsNull() const { return true; }
bool Null::IsDocOwned() const { return m_doc_owned; }

}  // namespace kzr::SDF
