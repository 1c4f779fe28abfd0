// The slice pipeline behind the parallel image renderer: the plan of each
// draw, the renderer factory's choice and renderers for its state, the
// render stage set up from both, and the pipeline run over them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "PDF/Render/PDFAGG/ImagePipeline.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderStage.h"
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"

namespace kzr::PDF {

namespace {

UInt32 SetupNonNegative(int n) noexcept { return n > 0 ? static_cast<UInt32>(n) : 0; }

// A level view as the renderers read it: the view's rows, sizes and
// matrix, and its pixel-format code (an unusable code stays unusable).
SourceBitmap PlaneOfView(const parallel_pipeline::LevelView& view, Int32 pixel_format) noexcept {
    SourceBitmap plane;
    plane.m_rows = view.m_rows;
    plane.m_width = view.m_width;
    plane.m_channels = view.m_channels;
    plane.m_bits = view.m_bits;
    plane.m_stride = view.m_stride;
    plane.mp_rows = view.mp_data;
    const Common::Matrix2D& m = view.m_matrix;
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.h, m.v};
    std::copy(matrix, matrix + 6, plane.m_matrix);
    plane.m_level = view.m_level;
    plane.m_first_row = view.m_first_row;
    plane.m_image_rows = view.m_level_height;
    plane.m_image_width = static_cast<Int32>(view.m_level_width);
    plane.m_format = static_cast<UInt32>(pixel_format);
    return plane;
}

// What the pipeline's render filter draws each slice with, from the stage's
// set-up: the slice geometry, the levels and their weight, the views and
// one renderer per slot.
void FillRenderSetup(parallel_pipeline::ImageSliceRenderStage& stage,
                     parallel_pipeline::ImageSliceRenderSetup& setup) {
    const CachedImage& image = stage.Image();
    setup.m_geometry.m_height = SetupNonNegative(image.m_height);
    setup.m_geometry.m_width = SetupNonNegative(image.m_width);
    setup.m_geometry.m_level = stage.LowerLevel();
    setup.m_geometry.m_filter_size = 1.0;
    setup.m_geometry.m_pixel_matrix = stage.PixelMatrix();
    setup.m_levels.m_level = stage.LowerLevel();
    setup.m_levels.m_upper_level = stage.UpperLevel();
    setup.m_levels.m_blend_weight = stage.BlendWeight();
    // Two rows of the coarser level on the far side of a seam the slice
    // paints, for the samplers' reach.
    setup.m_levels.m_overlap_rows = 2u << std::min<UInt32>(stage.UpperLevel(), 29);
    const Int32 format = parallel_pipeline::GetLevelPixelFormat(image);
    // One-bit rows reach the renderers as bytes.
    setup.m_make_view = [&stage, format](UInt32 level, UInt32 first_row, UInt32 end_row) {
        return PlaneOfView(stage.ExpandOneBitView(stage.MakeLevelView(level, first_row, end_row)), format);
    };
    setup.m_renderers.clear();
    for (UInt32 i = 0; i < stage.SlotCount(); ++i) setup.m_renderers.push_back(stage.Slot(i).mp_renderer);
}

class FactorySlicePipeline : public iImageSlicePipeline {
public:
    UInt32 Configure(CachedImage& image, LargeBufferPool& pool, const Common::Matrix2D& m,
                     Int32 thread_count) override {
        m_plan = parallel_pipeline::ImageSlicePlan();
        parallel_pipeline::PlanImageSlices(m_plan, image, pool, m, static_cast<UInt32>(std::max(thread_count, 0)));
        return m_plan.m_rows_per_slice;
    }

    bool Prepare(std::unique_ptr<ImageRenderState> state, UInt32 factory_options) override {
        m_factory.m_flags = factory_options;
        m_factory.SetRenderState(std::move(state));
        m_factory.m_render_kind = ImageSliceRendererFactory::kRenderKindNone;
        if (m_plan.m_tokens == 0) return false;
        const Int32 kind = m_factory.GetRenderType(*m_factory.GetRenderState(), false);
        if (m_factory.CreateRenderers(static_cast<UInt32>(kind), m_plan.m_tokens) == 0) return false;
        m_factory.m_render_kind = kind;
        return true;
    }

    void Run(CachedImage& image, const Common::Matrix2D& m, double pixel_scale, const CancelFlag* cancel,
             Int32 stage_parameter) override {
        const std::vector<ImageSliceRenderer*>& renderers = m_factory.GetRenderers();
        const parallel_pipeline::RenderStagePlan plan{m_plan.m_tokens, m_plan.m_rows_per_slice,
                                                      m_plan.m_slice_count};
        parallel_pipeline::ImageSliceRenderStage stage(image, renderers.data(),
                                                       static_cast<UInt32>(renderers.size()), m, plan, cancel,
                                                       static_cast<float>(pixel_scale), stage_parameter);
        parallel_pipeline::ImageSliceRenderSetup setup;
        FillRenderSetup(stage, setup);
        m_input_error.clear();
        parallel_pipeline::ImagePipeline pipeline(image, m_plan, setup, cancel, stage_parameter);
        pipeline.Run();
        const parallel_pipeline::ImageSliceInputFilter* input = pipeline.GetInputStage();
        if (input && input->GetState() == parallel_pipeline::ImageSliceInputFilter::e_ended_on_error) {
            m_input_error = input->GetError();
        }
    }

    const char* InputError() const noexcept override { return m_input_error.empty() ? nullptr : m_input_error.c_str(); }

    // The renderers let go of the image and the factory of its state: the
    // state's colour space belongs to the page's document, which may be
    // gone before the next image comes.
    void Reset() noexcept override {
        for (ImageSliceRenderer* renderer : m_factory.GetRenderers()) {
            if (renderer) renderer->ReleaseImage();
        }
        m_factory.Reset();
        m_factory.SetRenderState(nullptr);
        m_factory.m_render_kind = ImageSliceRendererFactory::kRenderKindNone;
        m_plan = parallel_pipeline::ImageSlicePlan();
    }

private:
    ImageSliceRendererFactory m_factory;
    parallel_pipeline::ImageSlicePlan m_plan;
    std::string m_input_error;
};

}  // namespace

std::unique_ptr<iImageSlicePipeline> MakeFactorySlicePipeline() { return std::make_unique<FactorySlicePipeline>(); }

}  // namespace kzr::PDF
