#include "Layout/Model/WorkingElements.h"

#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/TreeSerializer.h"

namespace kzr::Layout {

void NullElement::WriteDebugTree(iTreeSerializer& out) const {
    out.StartObject(StringRef());
    out.PutString("Type", "NullElement");
    out.EndObject();
}

void MutableImage::WriteProperties(iTreeSerializer& out, UInt32) const {
    if (m_source) m_source->WriteProperties(out, 0);
}

void MutableReference::WriteProperties(iTreeSerializer& out, UInt32) const {
    if (m_source) m_source->WritePropertiesById(out, 0);
}

void MutableIndirectContentStream::WriteProperties(iTreeSerializer& out, UInt32) const {
    if (m_source) m_source->WritePropertiesById(out, 0);
}

}  // namespace kzr::Layout
