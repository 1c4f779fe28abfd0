/*
 * Gives the default behaviour of resources: one without overrides writes its full element as its
 * dictionary entry and can be referenced once its key is non-empty.
 */
#include "XPS/ResourceElement.h"

#include "XPS/ValueFormats.h"

namespace kzr::xps {

ResourceElement::~ResourceElement() = default;

void ResourceElement::WriteResource(XPSContext& context, Filters::FilterWriter& out) const { Write(context, out); }

void ResourceElement::WriteReference(XPSContext&, Filters::FilterWriter& out) const {
    WriteStaticResourceValue(out, GetKey());
}

bool ResourceElement::IsReferenceable(const XPSContext&) const { return !GetKey().empty(); }

}  // namespace kzr::xps
