#pragma once
// kzr::PDF::ElementWriter: the public content writer. It owns one
// ElementWriterImpl (PDF/Content/ElementWriterImpl.h, which states the
// output rules) and forwards to it.
#include <memory>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Element;
class ElementWriterImpl;
class Page;

class ElementWriter {
public:
    // Where new page content goes: under, over, or in place of the old.
    enum WriteMode : UInt32 { e_underlay = 0, e_overlay = 1, e_replacement = 2 };

    ElementWriter();
    ElementWriter(const ElementWriter&) = delete;
    ElementWriter& operator=(const ElementWriter&) = delete;
    ~ElementWriter();

    void Begin(const Page& page, UInt32 placement = e_overlay, bool page_coord_sys = true, bool compress = true,
               SDF::Obj* resources = nullptr);
    // Over the page's content, compressed.
    void Begin(const Page& page, bool page_coord_sys, SDF::Obj* resources);
    // A new stream of the document (placement has no effect on a stream).
    void Begin(SDF::SDFDoc& doc, bool compress = true, UInt32 placement = e_overlay);
    void Begin(SDF::Obj* stream, SDF::Obj* resources);

    void WriteElement(Element& element);
    void WriteSave(Element& element);
    void WriteGStateOnly(Element& element);
    SDF::Obj* End();

    ElementWriterImpl& GetImpl() const noexcept { return *mp_impl; }

private:
    std::unique_ptr<ElementWriterImpl> mp_impl;
};

// Writes the element's graphics-state changes against what the writer has
// written so far, and not the element itself, so that a generator can set
// colours and line state once for several paths. The element's local
// transform is taken as written.
void WriteElementGStateChanges(ElementWriter& writer, Element& element);

}  // namespace kzr::PDF
