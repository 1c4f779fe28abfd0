#pragma once
// The image-slice renderer of the pipeline's low-memory mode: a gray image
// placed without rotation or skew is reduced onto its destination by
// averaging, over each destination pixel, the source pixels it covers
// (weighted by the area they share with it), so that only one destination
// row is ever held while the slices go by.
//
// The renderer keeps the row it is summing from one slice to the next: one
// renderer must get every slice of an image, in source order, one at a time.
// A destination row is written as soon as no later source row reaches it,
// and the row still open is written with the image's last source row, so an
// image whose slices all arrive is written whole. Only the first sample of
// each 8-bit pixel is read; slices of other depths are skipped.
//
// Nothing is reported; a failed allocation propagates to the pipeline.

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/ResampleAxis.h"

namespace kzr::PDF::ImageSliceRenderers {

class AccumulationRenderer final : public ImageSliceRenderer
{
public:
    AccumulationRenderer() = default;
    AccumulationRenderer(const AccumulationRenderer& other);
    AccumulationRenderer& operator=(const AccumulationRenderer& other);
    ~AccumulationRenderer() override = default;

    // The image's device placement: per axis destination pixels per level-0
    // source pixel, the device position of source pixel 0's leading edge and
    // the destination pixels drawn (first .. end - 1); the source size in
    // level-0 pixels. The x scale must be positive; a negative y scale puts
    // the first source row at the bottom.
    void SetPlacement(const ResampleAxis& x_axis, const ResampleAxis& y_axis, UInt32 source_width,
                      UInt32 source_height);
    // The one-byte mask buffer as the target; one that is not one 8-bit
    // channel is drawn nothing into.
    void SetMaskTarget(const ImageRenderState::MaskTarget& target);
    // A copy of the page's pixel format as the target; gray goes to its
    // channels (1, 3, or 4 inks as black); other layouts get nothing.
    void SetPixFmtTarget(const PixFmt& pixf);

    // Sizes and clears the row buffers for the current placement and forgets
    // the tables and the open row.
    void PrepareImage() override;
    // Frees the row buffers and the tables; an open row is dropped.
    void ReleaseImage() override;
    // Adds the slice's rows (plane 0, or plane 1 when plane 0 is unusable)
    // and writes the destination rows they complete. The quadrilateral and
    // edge kinds are not read. Always 1.
    Int32 RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edge_kinds[4]) override;
    // Writes the open row, if any (the image's last source row does this).
    void FinishImage();

    Int32 CurrentRow() const { return m_current_row; }
    UInt32 Level() const { return m_level; }
    // How often the column table was built (once per level change).
    UInt32 TableBuilds() const { return m_table_builds; }

private:
    // Source columns [first, last] of one destination column at the table's
    // level with the weights of the two end columns (those between weigh
    // kFullWeight) and their total; an empty column has total 0.
    struct ColumnSpan
    {
        UInt32 first = 0;
        UInt32 last = 0;
        UInt32 first_weight = 0;
        UInt32 last_weight = 0;
        UInt64 total = 0;
    };

    void BuildColumns(UInt32 level, UInt32 plane_width);
    void AddRow(const UInt8* samples, UInt32 step, UInt32 level_row, UInt32 level);
    void WriteRow(Int32 row);

    ResampleAxis m_x;
    ResampleAxis m_y;
    UInt32 m_source_width = 0;
    UInt32 m_source_height = 0;

    Int32 m_current_row = -1;  // destination row being summed
    UInt64 m_row_weight = 0;   // vertical weight summed into it
    FlexVector<UInt64> m_sums;      // one per destination column
    FlexVector<UInt64> m_row_sums;  // the source row being added, per destination column
    FlexVector<UInt8> m_output;
    FlexVector<ColumnSpan> m_columns;
    UInt32 m_level = 0;
    UInt32 m_table_width = 0;  // plane width the table was built for
    UInt32 m_table_builds = 0;
    bool m_table_built = false;

    ImageRenderState::MaskTarget m_mask;
    bool m_has_mask = false;
    PixFmt m_pixf;
    RendererBase m_ren;  // over m_pixf
    bool m_has_pixf = false;
    SpanBuffer<NColor> m_colours;
};

}  // namespace kzr::PDF::ImageSliceRenderers
