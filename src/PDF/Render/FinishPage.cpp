#include "PDF/Render/FinishPage.h"

#include "Common/Exception.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/ColorPostProcess.h"
#include "PDF/Render/RasterizerBase.h"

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
    try {
        if (request.mp_reader) EndReaderLevels(*request.mp_reader);

        AnnotationPass pass(rasterizer);
        // The placeholder of documents that need rendering and the
        // annotations (the page's own, or those of the source) are drawn
        // here once the annotation renderer is part of the toolkit.

        double a = 0, b = 0, c = 0;
        rasterizer.GetNightModeParameters(a, b, c);
        ConvertBitmapColors(request.m_bitmap, rasterizer.GetPostProcessMode(), &request.m_device_mtx,
                            request.mp_region, request.mp_sub_rect, rasterizer.GetPostProcessMap(),
                            rasterizer.GetPostProcessMapCount(), a, b, c);
    } catch (const Common::Exception& e) {
        rasterizer.ReportMessage(e.GetMessage());
    }
}

}  // namespace kzr::PDF
