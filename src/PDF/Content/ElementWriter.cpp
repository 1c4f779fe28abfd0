/*
 * Passes each call on to the one ElementWriterImpl that the writer creates in its constructor and
 * owns for life; all output and state are kept there.
 */
#include "PDF/Content/ElementWriter.h"

#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Page.h"

namespace kzr::PDF {

ElementWriter::ElementWriter() : mp_impl(ElementWriterImpl::Create()) {}

// Defined here, where ElementWriterImpl is a complete type, which unique_ptr needs to delete it;
// the header only declares that class.
ElementWriter::~ElementWriter() = default;

void ElementWriter::Begin(const Page& page, UInt32 placement, bool page_coord_sys, bool compress,
                          SDF::Obj* resources) {
    mp_impl->Begin(page, placement, page_coord_sys, compress, resources);
}

void ElementWriter::Begin(const Page& page, bool page_coord_sys, SDF::Obj* resources) {
    mp_impl->Begin(page, e_overlay, page_coord_sys, true, resources);
}

void ElementWriter::Begin(SDF::SDFDoc& doc, bool compress, UInt32) { mp_impl->Begin(doc, compress); }

void ElementWriter::Begin(SDF::Obj* stream, SDF::Obj* resources) { mp_impl->Begin(stream, resources); }

void ElementWriter::WriteElement(Element& element) { mp_impl->WriteElement(element); }

void ElementWriter::WriteSave(Element& element) { mp_impl->WriteSave(element); }

void ElementWriter::WriteGStateOnly(Element& element) { mp_impl->WriteGStateOnly(element); }

SDF::Obj* ElementWriter::End() { return mp_impl->End(); }

// Goes through the public writer, so the changes count as written for later elements.
void WriteElementGStateChanges(ElementWriter& writer, Element& element) { writer.WriteGStateOnly(element); }

}  // namespace kzr::PDF
