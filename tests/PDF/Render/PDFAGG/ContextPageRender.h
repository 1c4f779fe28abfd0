#pragma once
// Page 1 of a PDF drawn through a page render context on white BGRA, as the
// render tests of the rasteriser's modules use it: the pixels as RGB, the
// elements counted as skipped and the messages of the error callback.
#include <functional>
#include <string>
#include <vector>

#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"

namespace kzr::PDF::testing {

struct ContextRender {
    RgbImage image;
    UInt32 skipped = 0;
    std::vector<std::string> messages;
};

using ContextStep = std::function<void(PageRenderContext&)>;

inline void CollectContextMessage(const char* text, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(text);
}

// The page of side x side points at 72 dpi; before and after see the
// context around the render; cancel may be null.
inline ContextRender RenderPageWithContext(const std::string& bytes, int side, const ContextStep& before = {},
                                           const ContextStep& after = {}, const CancelFlag* cancel = nullptr) {
    ContextRender out;
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    ElementReader reader;
    reader.Begin(page);
    PageRenderContext ctx(nullptr);
    ctx.mp_error_proc = &CollectContextMessage;
    ctx.mp_error_data = &out.messages;
    std::vector<UInt8> bgra(size_t(side) * side * 4, 255);
    const Common::Matrix2D device(1, 0, 0, -1, 0, side);
    if (before) before(ctx);
    ctx.RenderContent(bgra.data(), side, side, side * 4, 4, 4, 0, false, &reader, device, Rect(0, 0, side, side),
                      cancel, false);
    if (after) after(ctx);
    reader.End();
    out.skipped = ctx.m_skipped_elements;
    out.image.width = out.image.height = side;
    for (size_t i = 0; i < size_t(side) * side; ++i) {
        out.image.rgb.insert(out.image.rgb.end(), {bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]});
    }
    return out;
}

}  // namespace kzr::PDF::testing
