#pragma once
// Page 1 of a PDF drawn by a render context of its own on a white BGRA
// buffer at 72 dpi, as RGB, with what the render reported and skipped. A
// document with optional content is read with its groups in their
// initial states.
#include <functional>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/OCG/OCMD.h"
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

inline void CollectRenderMessage(const char* text, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(text);
}

using ContextStep = std::function<void(PageRenderContext&)>;

// before and after see the context around the render; cancel may be null.
inline ContextRender RenderWithContext(const std::string& bytes, int width, int height,
                                       const ContextStep& before = {}, const ContextStep& after = {},
                                       const CancelFlag* cancel = nullptr) {
    ContextRender out;
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    ElementReader reader;
    OCGContext optional_content;
    SDF::SDFDoc& sdf = *doc.GetSDFDoc();
    const bool has_optional_content = HasOptionalContent(sdf);
    if (has_optional_content) optional_content.Init(sdf, OCGConfig(PDFDoc::GetRootEntryChain(sdf)));
    reader.Begin(page, has_optional_content ? &optional_content : nullptr);
    PageRenderContext ctx(nullptr);
    ctx.mp_error_proc = &CollectRenderMessage;
    ctx.mp_error_data = &out.messages;
    std::vector<UInt8> bgra(size_t(width) * height * 4, 255);
    const Common::Matrix2D device(1, 0, 0, -1, 0, height);
    if (before) before(ctx);
    ctx.RenderContent(bgra.data(), width, height, width * 4, 4, 4, 0, false, &reader, device,
                      Rect(0, 0, width, height), cancel, false);
    if (after) after(ctx);
    reader.End();
    out.skipped = ctx.m_skipped_elements;
    out.image.width = width;
    out.image.height = height;
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        out.image.rgb.insert(out.image.rgb.end(), {bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]});
    }
    return out;
}

// The page of side x side points.
inline ContextRender RenderPageWithContext(const std::string& bytes, int side, const ContextStep& before = {},
                                           const ContextStep& after = {}, const CancelFlag* cancel = nullptr) {
    return RenderWithContext(bytes, side, side, before, after, cancel);
}

}  // namespace kzr::PDF::testing
