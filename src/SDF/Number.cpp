#include "SDF/Number.h"

#include "SDF/ObjVisitor.h"
#include "SDF/OriginalStringNumber.h"

namespace kzr::SDF {

Number::~Number() = default;
PlainNumber::~PlainNumber() = default;

int Number::GetType() const { return e_number; }
void Number::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }
Obj* Number::Clone() const { return new Number(m_value); }
bool Number::IsNumber() const { return true; }
double Number::GetNumber() const { return m_value; }

void Number::SetNumber(double value) {
    if (m_value == value) return;  // +0 == -0; a NaN never compares equal
    PrepareChange();
    m_value = value;
    SetDirty(true, nullptr);
}

void Number::SetNumberNoSetDirty(double value) {
    PrepareChange();
    m_value = value;
}

OriginalStringNumber::OriginalStringNumber(double value, StringRef source_text) : Number(value) {
    m_source.AssignBytes(source_text.data(), source_text.size());
}

OriginalStringNumber::~OriginalStringNumber() = default;

}  // namespace kzr::SDF
