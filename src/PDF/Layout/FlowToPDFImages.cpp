// The images of the flow output: FlowToPDFStream hands each one, with the
// place it goes, to its image output.
#include "PDF/Layout/FlowToPDFStream.h"

#include "Layout/Style/ImageDescription.h"
#include "PDF/PDFDoc.h"

namespace kzr::PDF {

void FlowToPDFStream::OnImage(const Layout::ImageDescription& image) {
    CloseOpenText();
    WritePendingPath();
    // Without an open page the writer has no stream to take the image.
    if (!CanWrite()) return;
    FlowImageTarget target;
    target.doc = mp_pdf_doc->GetSDFDoc();
    target.writer = mp_writer;
    target.builder = mp_builder.get();
    target.marker_builder = mp_marker_builder.get();
    target.page = m_page_mode ? mp_page : nullptr;
    target.tags = &m_struct_tree;
    target.page_matrix = m_transform_stack.TopMatrix();
    target.image_uri = &m_image_uri;
    target.pen_x = m_pen_x;
    target.pen_y = m_pen_y;
    m_images.SetRunInfo(mp_run_info);
    m_images.Draw(image, target);
}

}  // namespace kzr::PDF
