// The images of the flow output: FlowToPDFStream hands each one, with the
// place it goes, to its image output.
#include "PDF/Layout/FlowToPDFStream.h"

#include "Layout/Style/ImageDescription.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

void FlowToPDFStream::OnImage(const Layout::ImageDescription& image) {
    FlowImageTarget target;
    target.doc = mp_doc;
    target.tags = &m_struct_tree;
    m_images.Draw(image, target);
}

}  // namespace kzr::PDF
