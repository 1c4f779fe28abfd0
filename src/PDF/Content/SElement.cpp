/*
 * Looks up /K once, at construction; other kinds of object leave it null.
 */
#include "PDF/Content/SElement.h"

#include "SDF/Name.h"

namespace kzr::PDF {

SElement::SElement(SDF::Obj* dict) : mp_dict(dict) {
    if (dict && (dict->IsDict() || dict->IsStream())) mp_k = dict->FindObj(SDF::Name("K"));
}

}  // namespace kzr::PDF
