#include "PDF/Render/FinishPage.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotationSource.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Page.h"
#include "PDF/Render/ColorPostProcess.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/RasterizerBase.h"
#include "PDF/Render/RenderAnnots.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// More levels than any reader keeps open; a reader that never reports its
// last level closed cannot hold the finishing up.
constexpr UInt32 kMaxReaderLevels = 1u << 20;

// Clears the annotation-pass byte however the pass ends.
class AnnotationPass {
public:
    explicit AnnotationPass(RasterizerBase& rasterizer) : m_rasterizer(rasterizer) {
        m_rasterizer.SetAnnotationPass(true);
    }
    AnnotationPass(const AnnotationPass&) = delete;
    AnnotationPass& operator=(const AnnotationPass&) = delete;
    ~AnnotationPass() { m_rasterizer.SetAnnotationPass(false); }

private:
    RasterizerBase& m_rasterizer;
};

// The annotations to draw: the one asked for, else those of the source (an
// array of annotations, or a page), else the page's own.
AnnotationList AnnotationsToDraw(const PageFinishRequest& request) {
    AnnotationList list;
    if (request.mp_annot) {
        list.PushBack(request.mp_annot);
        return list;
    }
    SDF::Obj* source = request.mp_annot_source;
    if (source && source->IsArray()) {
        const UInt32 n = source->Size();
        list.Reserve(n);
        for (UInt32 i = 0; i < n; ++i) list.PushBack(source->GetAt(i));
        return list;
    }
    if (source) return PageAnnotationSource(source).GetAnnotations(source);
    SDF::Obj* page = request.mp_page ? request.mp_page->GetSDFObj() : nullptr;
    return PageAnnotationSource(page).GetAnnotations(page);
}

// Dots per inch of the device matrix: 72 times its mean scale.
Int32 ResolutionOf(const Common::Matrix2D& m) {
    const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    const double dpi = std::nearbyint(72.0 * scale);
    return std::isfinite(dpi) && dpi >= 1 && dpi < 1e6 ? static_cast<Int32>(dpi) : 72;
}

}  // namespace

// Every level is closed, not only the page's: a rendering that was
// cancelled or ended early can leave nested levels open, and their graphics
// states hold the document's resources, which must not outlive the page.
void EndReaderLevels(IPDFElementReader& reader) {
    for (UInt32 k = 0; k < kMaxReaderLevels; ++k) {
        if (reader.End()) return;
    }
}

void FinishPage(RasterizerBase& rasterizer, const PageFinishRequest& request) {
    // What is drawn here does not go through the page's record; the
    // annotation pass clears it itself before it draws.
    RowInk* const ink = rasterizer.GetPageInk();
    try {
        if (request.mp_reader) EndReaderLevels(*request.mp_reader);

        AnnotationPass pass(rasterizer);
        // A document that only wraps an XML form shows a notice in place
        // of its page.
        const Page* page = request.mp_page;
        SDF::Obj* page_obj = page ? page->GetSDFObj() : nullptr;
        SDF::SDFDoc* doc = page_obj ? page_obj->GetDoc() : nullptr;
        if (request.mp_reader && doc && IsNeedsRenderingDocument(*doc)) {
            if (ink) ink->SetValid(false);
            Rect crop;
            Rect::IntersectRect(crop, page->GetCropBox(), page->GetMediaBox());
            RenderXFANoticeImpl(rasterizer, crop, request.mp_cancel, request.m_clip, request.m_bitmap,
                                request.m_device_mtx, *request.mp_reader, request.m_blending_components);
        }
        // The annotations go straight into the delivered output; a layered
        // page is delivered divided by its alpha already, so their drawing
        // divides nothing (a second division would spoil the page).
        if (request.mp_reader && rasterizer.GetDrawAnnotations()) {
            const AnnotationList annots = AnnotationsToDraw(request);
            RenderAnnotsImpl(rasterizer, annots.data(), annots.size(), request.mp_cancel,
                             request.m_clip, nullptr, request.m_bitmap, request.m_device_mtx, *request.mp_reader,
                             ResolutionOf(request.m_device_mtx), 0, request.m_blending_components);
        }

        double a = 0, b = 0, c = 0;
        rasterizer.GetNightModeParameters(a, b, c);
        if (ink && rasterizer.GetPostProcessMode() != 0) ink->SetValid(false);
        ConvertBitmapColors(request.m_bitmap, rasterizer.GetPostProcessMode(), &request.m_device_mtx,
                            request.mp_region, request.mp_sub_rect, rasterizer.GetPostProcessMap(),
                            rasterizer.GetPostProcessMapCount(), a, b, c);
    } catch (const Common::Exception& e) {
        if (ink) ink->SetValid(false);
        rasterizer.ReportMessage(e.GetMessage());
    }
}

}  // namespace kzr::PDF
