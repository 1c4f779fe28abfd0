/*
 * Answers type queries, copies and reads the PDF boolean; setting the value it already has returns
 * before any change handling starts.
 */
#include "SDF/Bool.h"

#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

Bool::~Bool() = default;

int Bool::GetType() const { return e_bool; }
void Bool::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }
Obj* Bool::Clone() const { return new Bool(m_value); }
bool Bool::IsBool() const { return true; }
bool Bool::GetBool() const { return m_value; }

void Bool::SetBool(bool value) {
    if (m_value == value) return;
    PrepareChange();
    SetDirty(true, nullptr);
    m_value = value;
}

}  // namespace kzr::SDF
