#pragma once
// The page finishing: what follows the page renderer for each page drawn
// through the page entry. It ends the reader's page, draws the annotations
// and applies the colour post-process to the output. Every
// kzr::Common::Exception inside it goes to the rasterizer's message
// callback; it throws nothing of that family itself.
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class IPDFElementReader;
class Page;
class RasterizerBase;

// Everything the page entry hands to the page finishing.
struct PageFinishRequest {
    IPDFElementReader* mp_reader = nullptr;
    const Page* mp_page = nullptr;
    // When given, only this annotation is drawn.
    SDF::Obj* mp_annot = nullptr;
    Int32 m_annot_value = -1;
    BitmapDescription m_bitmap;
    bool m_layered = false;
    Common::Matrix2D m_device_mtx;
    const Rect* mp_region = nullptr;
    // Null: the page's own annotations.
    SDF::Obj* mp_annot_source = nullptr;
    const CancelFlag* mp_cancel = nullptr;
    const OutputSubRect* mp_sub_rect = nullptr;
    Rect m_clip;
    Rect m_page_box;
    Int32 m_requested_components = 0;
    Int32 m_blending_components = 0;
};

void FinishPage(RasterizerBase& rasterizer, const PageFinishRequest& request);

// Closes every open level of the reader.
void EndReaderLevels(IPDFElementReader& reader);

}  // namespace kzr::PDF
