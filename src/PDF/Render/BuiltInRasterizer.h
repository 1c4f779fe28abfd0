#pragma once
// kzr::PDF::BuiltInRasterizer: the rasterizer of this toolkit. It owns one
// render context (PageRenderContext), mirrors into it every setting that
// the page renderer, the fills, the image renderer and the annotation
// drawing read there, and draws every page through it. The context is
// released before the base's settings.
#include <memory>

#include "PDF/Render/RasterizerBase.h"

namespace kzr::PDF {

class IElementReader;
class PageRenderContext;
class PageRenderJob;

class BuiltInRasterizer : public RasterizerBase {
public:
    BuiltInRasterizer();
    ~BuiltInRasterizer() override;

    Int32 GetRasterizerType() const override { return e_builtin; }
    void FinishOutput(bool flag) override;
    // The context's output mutex; a lock interrupted by the system is
    // retried, any other failure passes the threading library's error.
    void Lock() override;
    void Unlock() override;
    void ReleaseRenderMemory() override;
    void RenderPage(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 out_components,
                    Int32 blend_components, Int32 render_kind, bool layered, IPDFElementReader& reader,
                    const Common::Matrix2D& device_mtx, const Rect& clip, void* reserved, const CancelFlag* cancel,
                    const OutputSubRect* sub_rect, bool final_flag) override;
    // One render set up for stepping by the caller (PageRenderJob::Step,
    // then the context's FinishRender); null when nothing is to be drawn.
    std::unique_ptr<PageRenderJob> BeginRenderJob(UInt8* buffer, Int32 width, Int32 height, Int64 stride,
                                                  Int32 components, Int32 internal_components, Int32 mode,
                                                  bool demultiply, IElementReader* reader,
                                                  const Common::Matrix2D& page_mtx, const Rect& clip,
                                                  const CancelFlag* cancel);
    // Delivers the rows drawn so far by a render into the own output image
    // to the caller's buffer (composite: onto the paper); may run on
    // another thread than the render. False when nothing was delivered.
    virtual bool UpdateOutput(bool composite);
    RenderLayerResult BeginRenderLayer(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 out_components,
                                       Int32 blend_components, Int32 render_kind, bool layered,
                                       IPDFElementReader& reader, const Common::Matrix2D& device_mtx,
                                       const Rect& clip, void* reserved, const CancelFlag* cancel,
                                       const OutputSubRect* sub_rect, bool final_flag) override;
    void RasterizeContent(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 components,
                          Int32 internal_components, Int32 mode, bool demultiply, IPDFElementReader& reader,
                          const Common::Matrix2D& mtx, const Rect& clip, const CancelFlag* cancel) override;
    void DrawIntoBitmap(const BitmapDescription& bitmap, IPDFElementReader& reader,
                        const Common::Matrix2D& device_mtx, const Rect& clip, const CancelFlag* cancel) override;
    void DrawFieldHighlight(const BitmapDescription& bitmap, const Rect& rect, const Common::ColorComponents& color,
                            double scale, bool detail) override;

    void SetThinLineScale(double scale) override;
    void SetRasterOutputFile(const UString& path) override;
    void SetAntiAliasing(bool on) override;
    void SetThinLineAdjustment(bool hinting, bool stroke_adjustment) override;
    void SetImageSmoothing(bool smoothing, bool resampling) override;
    void SetPathHinting(bool on) override;
    void SetCaching(bool on) override;
    void SetErrorReportProc(RasterErrorReportProc proc, void* data) override;
    void SetGamma(double power) override;
    void SetOverprintActive(bool active) override;
    void SetBackgroundColor(UInt8 red, UInt8 green, UInt8 blue, UInt8 opacity) override;
    void SetCheckerboard(bool on) override;
    void SetCheckerboardOrigin(Int32 x, Int32 y) override;
    void SetAnnotationPass(bool on) override;
    void SetGroupFlags(bool on) override;
    void SetBlendModes(bool on) override;
    void SetFlattenerMode(bool on) override;
    Int32 GetElementIdAt(Int32 x, Int32 y) const override;
    void GetElementStates(const Int8*& states, Int32& z_id) const override;
    bool SetRasterizerOption(StringRef name, StringRef text) override;

    // The three flattener numbers and options of the context.
    void SetFlattenerThresholds(double a, double b, double c);
    void SetFlattenerTextOptions(bool a, bool b, bool c);

    PageRenderContext& GetContext() noexcept { return *mp_context; }
    const PageRenderContext& GetContext() const noexcept { return *mp_context; }

private:
    std::unique_ptr<PageRenderContext> mp_context;
};

}  // namespace kzr::PDF
