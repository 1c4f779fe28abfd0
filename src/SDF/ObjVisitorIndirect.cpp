// The base visit of an Indirect: follow the reference.
#include "SDF/Indirect.h"
#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

void ObjVisitor::Visit(Indirect& obj) { obj.AcceptRefObj(*this); }

}  // namespace kzr::SDF
