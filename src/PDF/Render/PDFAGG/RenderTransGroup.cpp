// Transparency-group forms: the content drawn into a layer bitmap of its
// own over the current clip box, then the finished layer composited onto
// the target with the form's constant alpha, blend mode and soft mask.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/GroupLayerComposition.h"
#include "PDF/Render/PDFAGG/GroupRenderSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/PatternFill.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/RenderBufferConvert.h"
#include "PDF/Render/PDFAGG/SoftMaskRender.h"

namespace kzr::PDF {

namespace {

constexpr const char* kGroupSource = "PDF/Render/PDFAGG/RenderTransGroup";
constexpr Int32 kNothingDrawn = 3;

// A zero-filled buffer of one group, counted against the page's group limit
// while it lives: a buffer an earlier group of the page gave back, cleared
// where that group may have left bytes set, or a fresh calloc block. The
// pages of a large calloc block that nobody writes stay unmapped, so an
// isolated group costs little beyond what it paints.
class GroupBuffer {
public:
    explicit GroupBuffer(PageRenderContext& ctx) noexcept : m_ctx(ctx) {}
    GroupBuffer(const GroupBuffer&) = delete;
    GroupBuffer& operator=(const GroupBuffer&) = delete;
    ~GroupBuffer() { Release(); }

    UInt8* Allocate(UInt64 bytes) {
        Release();
        if (bytes == 0) return nullptr;
        const UInt64 used = m_ctx.m_group_bytes;
        if (used > kMaxGroupBytesPerPage || bytes > kMaxGroupBytesPerPage - used) {
            Common::ReportText({"m_group_bytes + bytes <= kMaxGroupBytesPerPage", __LINE__, kGroupSource,
                                "RenderGroupForm"},
                               "Transparency groups of the page need more memory than allowed");
        }
        m_tail_unknown = false;
        if (std::unique_ptr<SpareGroupLayer> spare = m_ctx.mp_group_pool->Take(bytes)) {
            m_capacity = spare->m_length;
            const GroupLayerDirt dirt = spare->m_dirt;
            mp_data = spare->Release();
            if (dirt.m_all) {
                // Only what this group uses; the rest stays unknown.
                std::memset(mp_data, 0, static_cast<size_t>(bytes));
                m_tail_unknown = m_capacity > bytes;
            } else {
                ClearGroupLayerDirt(mp_data, m_capacity, dirt);
            }
        } else {
            mp_data = static_cast<UInt8*>(std::calloc(static_cast<size_t>(bytes), 1));
            if (!mp_data) KZR_THROW(Common::BadAllocException, "allocated_array == 0", "Bad Allocation");
            m_capacity = bytes;
        }
        m_bytes = bytes;
        m_dirt = GroupLayerDirt{};
        m_ctx.m_group_bytes += bytes;
        m_ctx.m_group_bytes_peak = std::max(m_ctx.m_group_bytes_peak, m_ctx.m_group_bytes);
        return mp_data;
    }
    // From now on until it goes back, the buffer is not written and its
    // bytes outside dirt (in the geometry of the bytes asked for) are 0.
    void KeepOnlySetIn(const GroupLayerDirt& dirt) noexcept {
        if (mp_data) m_dirt = dirt;
    }
    void Release() noexcept {
        if (!mp_data) return;
        m_ctx.mp_group_pool->GiveBack(mp_data, m_capacity, m_tail_unknown ? GroupLayerDirt{} : m_dirt);
        mp_data = nullptr;
        m_ctx.m_group_bytes -= m_bytes;
        m_bytes = 0;
        m_capacity = 0;
        m_dirt = GroupLayerDirt{};
    }
    UInt8* Data() const noexcept { return mp_data; }

private:
    PageRenderContext& m_ctx;
    UInt8* mp_data = nullptr;
    // Counted against the limit; the block may be longer.
    UInt64 m_bytes = 0;
    UInt64 m_capacity = 0;
    // Bytes past m_bytes a reused block brought with it, never cleared.
    bool m_tail_unknown = false;
    GroupLayerDirt m_dirt;
};

// Rows of w pixels of ps bytes, rounded down from w x ps + 3 to a multiple
// of 4.
Int64 LayerStride(Int32 w, Int32 ps) { return (Int64{w} * ps + 3) / 4 * 4; }

BitmapDescription Describe(UInt32 h, UInt32 w, UInt32 ps, Int64 stride, UInt8* data) {
    BitmapDescription d;
    d.m_height = h;
    d.m_width = w;
    d.m_components = ps;
    d.m_bits_per_component = 8;
    d.m_stride = stride;
    d.mp_data = data;
    return d;
}

// The page clip's current coverage moved by (-x0, -y0) into level 0 of the
// group's stack; the level's rectangle becomes the moved coverage's box.
void CopyShiftedClip(ClipStack& page, ClipStack& group, Int32 x0, Int32 y0) {
    page.ResolveDeferredClips();
    AggScanlineStorage* mask = page.CurrentMask();
    if (!mask) return;
    AggScanlineStorage shifted;
    AggScanlineP8 in, out;
    if (mask->RewindScanlines()) {
        while (mask->SweepScanline(in)) {
            out.reset(mask->MinX() - x0, mask->MaxX() - x0 + 1);
            unsigned n = in.num_spans();
            for (auto span = in.begin(); n; --n, ++span) {
                if (span->len < 0)
                    out.add_span(span->x - x0, unsigned(-span->len), *span->covers);
                else
                    out.add_cells(span->x - x0, unsigned(span->len), span->covers);
            }
            out.finalize(in.y() - y0);
            if (out.num_spans()) shifted.Render(out);
        }
    }
    group.ClipToCoverage(shifted, 0);
}

// What a group renderer changes on the context for the content, put back
// however the content ends.
class GroupTarget {
public:
    GroupTarget(PageRenderContext& ctx, UInt8* layer, Int32 w, Int32 h, Int64 stride, RowInk* ink)
        : m_ctx(ctx), m_saved_rbuf(ctx.m_rbuf), m_box(ctx.m_base_renderer.GetClipBox()),
          m_multi_clip(ctx.m_multi_clip) {
        ctx.m_rbuf.Attach(layer, w, h, stride);
        ctx.m_rbuf.ink = ink;
        ctx.m_pixf.Attach(&ctx.m_rbuf);
        ctx.m_base_renderer.SetClipBox(0, 0, w - 1, h - 1);
        ctx.m_multi_clip = false;
    }
    GroupTarget(const GroupTarget&) = delete;
    GroupTarget& operator=(const GroupTarget&) = delete;
    ~GroupTarget() {
        // The pixel format may still have the layer's layout here: no
        // checks, the buffer was the page's before.
        m_ctx.m_rbuf = m_saved_rbuf;
        m_ctx.m_pixf.m_rbuf = &m_ctx.m_rbuf;
        m_ctx.m_pixf.ClearPositionCache();
        m_ctx.m_base_renderer.SetClipBox(m_box.x1, m_box.y1, m_box.x2, m_box.y2);
        m_ctx.m_multi_clip = m_multi_clip;
    }

private:
    PageRenderContext& m_ctx;
    RenderingBuffer m_saved_rbuf;
    RendererBox m_box;
    bool m_multi_clip;
};

// The group's own clip stack in place of the page's while the content is
// drawn.
class GroupClip {
public:
    GroupClip(PageRenderContext& ctx, Int32 x0, Int32 y0, Int32 w, Int32 h) : m_ctx(ctx) {
        // The page's recording switch travels with the swaps and comes back.
        m_group.SetBoundsRecording(ctx.m_clip_stack.IsBoundsRecording());
        m_group.IntersectRectAt(Rect(0, 0, w, h), nullptr, 0);
        CopyShiftedClip(ctx.m_clip_stack, m_group, x0, y0);
        ctx.m_clip_stack.Swap(m_group);
        ctx.m_clip_stack.ArmRasterizer(ctx.m_ras);
    }
    GroupClip(const GroupClip&) = delete;
    GroupClip& operator=(const GroupClip&) = delete;
    ~GroupClip() {
        m_ctx.m_clip_stack.Swap(m_group);
        m_ctx.m_clip_stack.ArmRasterizer(m_ctx.m_ras);
    }

private:
    PageRenderContext& m_ctx;
    ClipStack m_group;
};

struct GroupUtilArgs {
    UInt8* layer = nullptr;
    Int32 w = 0, h = 0, x0 = 0, y0 = 0;
    Int64 stride = 0;
    int blend_mode = 0;
    const GState* gs = nullptr;
    // The bitmap the group's result lands in: the layer, or the knockout
    // copy.
    UInt8* result = nullptr;
    // The group alpha plane (w x h).
    const UInt8* alpha = nullptr;
    // Bytes per pixel of the parent target.
    UInt32 parent_ps = 0;
    // The parent's separation plates, and the group's own (overprint
    // simulation only; else null).
    PlaneList* parent_plates = nullptr;
    PlaneList* group_plates = nullptr;
    // Out: the blend kind to composite with (32 after a plate composition).
    UInt8 kind = e_blend_normal;
    // When given, the layer's record of what the content wrote (of the
    // layer's size, reset); marked all when the layer lost it on the way.
    RowInk* layer_ink = nullptr;
};

BitmapView View(UInt8* data, Int32 w, Int32 h, Int64 stride) {
    BitmapView v;
    v.data = data;
    v.width = UInt32(std::max(w, 0));
    v.height = UInt32(std::max(h, 0));
    v.stride = Int32(stride);
    return v;
}

// The group's content drawn into its layer: 0 when content was drawn, 3
// when nothing was. The blend operation is the form's afterwards when
// content was drawn.
Int32 RenderGroupUtil(PageRenderContext& ctx, std::set<SDF::Obj*>& forms, GroupUtilArgs& a,
                      const Common::Matrix2D& page_mtx) {
    PixFmt& pixf = ctx.m_pixf;
    const RenderingBuffer parent = ctx.m_rbuf;
    GroupTarget target(ctx, a.layer, a.w, a.h, a.stride, a.layer_ink);
    // However the content ends, a record that was not there all through
    // stands for nothing.
    struct InkCheck {
        PageRenderContext& ctx;
        RowInk* ink;
        ~InkCheck() {
            if (ink && ctx.m_rbuf.ink != ink) ink->MarkAll();
        }
    } ink_check{ctx, a.layer_ink};
    const Common::Matrix2D mc = Common::Matrix2D(1, 0, 0, 1, -a.x0, -a.y0) * page_mtx;
    GroupClip clip(ctx, a.x0, a.y0, a.w, a.h);
    // The group's soft mask applies to the finished layer, not to its
    // elements: they start from an empty record.
    pixf.m_mask = nullptr;
    struct MaskSwap {
        SoftMaskPlane& page;
        SoftMaskPlane own;
        explicit MaskSwap(SoftMaskPlane& p) : page(p) { page.Swap(own); }
        ~MaskSwap() { page.Swap(own); }
    } mask_swap(ctx.m_soft_mask);
    // The coverage with which the group's painting removes the colorants
    // it does not carry.
    const bool plates = ctx.m_separation_planes && a.parent_plates && a.group_plates;
    GroupBuffer overprint_cover(ctx);
    if (plates) pixf.m_second_alpha = overprint_cover.Allocate(UInt64(a.w) * UInt64(a.h));
    struct CoverReset {
        PixFmt& pixf;
        ~CoverReset() { pixf.m_second_alpha = nullptr; }
    } cover_reset{pixf};
    ctx.SetBlendMode(GState::e_bl_normal);
    if (!ctx.mp_reader) return kNothingDrawn;
    bool drawn = false;
    {
        if (ctx.mp_hinter) ctx.mp_hinter->PushOffset(a.x0, a.y0);
        FormScope scope(ctx);
        HinterClipBalance balance(ctx);
        ctx.mp_reader->GroupBegin();
        PushRenderTfmMatrix(ctx, mc);
        drawn = ctx.RenderElements(forms, mc, false, true);
    }
    if (!drawn) return kNothingDrawn;

    // The parent's plates fade under the group's shape, unless the plates
    // are composed below with Normal.
    if (a.parent_plates && pixf.m_shape && (!ctx.m_separation_planes || pixf.m_blend_op != e_blend_normal))
        a.parent_plates->KnockOut(a.x0, a.y0, a.w, a.h, pixf.m_shape, a.w);
    ctx.SetBlendMode(a.blend_mode);
    UInt8 kind = pixf.m_blend_op;
    const bool composable = kind == e_blend_normal || (kind >= e_blend_multiply && kind <= e_blend_exclusion) ||
                            kind == e_blend_separation_normal;
    if (plates && composable && !a.group_plates->IsEmpty()) {
        if (kind == e_blend_normal) kind = e_blend_separation_normal;
        const UInt32 ps = pixf.m_pix_width;
        const UInt32 parent_ps = a.parent_ps;
        if (ps == 5) {
            if (parent_ps != 5)
                Common::ReportText({"bitmaps_ok", 261, kGroupSource, "RenderGroupUtil"},
                                   "Unable to interpret pixel format for group");
        } else {
            if (ps != 4)
                Common::ReportText({"m_pixf.get_pix_width() == 4", 268, kGroupSource, "RenderGroupUtil"},
                                   "Unable to interpret pixel format for group");
            if (parent_ps != 4)
                Common::ReportText({"bitmaps_ok", 271, kGroupSource, "RenderGroupUtil"},
                                   "Unable to interpret pixel format for group");
        }
        GroupPlaneSources src;
        // The plates are composed over any pixel of the parent.
        if (parent.ink) parent.ink->MarkAll();
        src.parent_bitmap = View(parent.row0, parent.width, parent.height, parent.stride);
        src.group_bitmap = View(a.result, a.w, a.h, a.stride);
        src.shape = View(const_cast<UInt8*>(a.alpha), a.w, a.h, a.w);
        src.erase = View(overprint_cover.Data(), a.w, a.h, a.w);
        BitmapView mask;
        const SoftMaskPlane& sm = mask_swap.own;
        if (sm.mp_plane && sm.m_width > 0 && sm.m_height > 0) {
            mask = View(sm.mp_plane, sm.m_width, sm.m_height, sm.m_stride);
            src.soft_mask = &mask;
            src.mask_x = sm.m_x0 - a.x0;
            src.mask_y = sm.m_y0 - a.y0;
        }
        src.group_x = a.x0;
        src.group_y = a.y0;
        ComposeGroupLayers(*a.parent_plates, *a.group_plates, src, kind, *a.gs, ps);
        // What the group kept of its plates goes into its colour.
        PlaneList* const saved = pixf.m_planes;
        pixf.m_planes = a.group_plates;
        pixf.MergeSeparations(a.result == a.layer ? nullptr : a.result, false);
        pixf.m_planes = saved;
        a.group_plates->Clear();
    }
    a.kind = kind;
    return 0;
}

// Restores the blend operation and function of the pixel format.
struct BlendRestore {
    PixFmt& pixf;
    UInt8 op;
    BlendFunction fn;
    ~BlendRestore() {
        pixf.m_blend_op = op;
        pixf.m_blend = fn;
    }
};

}  // namespace

bool PageRenderContext::RenderGroupForm(std::set<SDF::Obj*>& forms, Element& element, bool isolated, bool knockout,
                                        Int32 layer_pixel_size, const Common::Matrix2D& page_mtx) {
    // Whether the target holds only zero bytes under the group; the target
    // is not blank once the group is drawn, however it ends.
    const bool over_blank = m_form_over_blank;
    m_form_over_blank = false;
    struct BlankReset {
        bool& blank;
        ~BlankReset() { blank = false; }
    } blank_reset{m_target_blank};
    // The target's box of set bytes comes back widened by the composite
    // below, however the group ends; the content's own target is the layer.
    struct TargetBox {
        PageRenderContext& ctx;
        bool boxed;
        PixelBox box;
        ~TargetBox() {
            ctx.m_target_boxed = boxed;
            ctx.m_target_box = box;
        }
    } target_box{*this, m_target_boxed && !m_separation_planes, m_target_box};
    m_target_boxed = false;

    // 1. The layer box: the current clip rectangle in whole pixels, inside
    // the target.
    Rect box = m_clip_stack.TopRect();
    box.Normalize();
    const double fx0 = std::max(std::floor(box.x1), 0.0), fy0 = std::max(std::floor(box.y1), 0.0);
    const double fx1 = std::min(std::ceil(box.x2), double(m_rbuf.width));
    const double fy1 = std::min(std::ceil(box.y2), double(m_rbuf.height));
    if (!(fx1 > fx0 && fy1 > fy0)) return false;
    const Int32 x0 = Int32(fx0), y0 = Int32(fy0), x1 = Int32(fx1), y1 = Int32(fy1);
    const Int32 w = x1 - x0, h = y1 - y0;
    const Int32 page_ps = Int32(m_pixf.m_pix_width);
    if (layer_pixel_size < 2 || layer_pixel_size > 5 || layer_pixel_size == 3) layer_pixel_size = page_ps;
    const Int64 stride = LayerStride(w, layer_pixel_size);

    // What the form's state asks of the finished layer, read before the
    // reader moves into the form.
    const GState& gs = element.GetGState();
    const double fill_alpha = gs.GetFillAlpha();
    const UInt8 constant_alpha = fill_alpha > 1 ? 255 : UInt8(std::floor(255 * std::max(fill_alpha, 0.0) + 0.5));
    const int blend_mode = gs.GetBlendMode();
    const bool has_soft_mask = gs.GetSoftMask() != nullptr;

    // 2. The layer's pixel layout; the paint state comes back at the end.
    BlendRestore blend_restore{m_pixf, m_pixf.m_blend_op, m_pixf.m_blend};
    PixFmtStateScope state(m_pixf);
    UInt8* const parent_shape = m_pixf.m_shape;
    UInt8* const saved_alternate = m_pixf.m_knockout;
    PlaneList* const parent_plates = m_pixf.m_planes;
    const RenderingBuffer parent_rbuf = m_rbuf;
    m_pixf.SetLayout(UInt32(layer_pixel_size - 1));

    // 3. The layer and its record on the stack.
    GroupBuffer layer(*this);
    layer.Allocate(UInt64(h) * UInt64(stride));
    m_group_layers.push_back(GroupEntry());
    struct PopLayer {
        std::vector<GroupEntry>& layers;
        ~PopLayer() { layers.pop_back(); }
    } pop_layer{m_group_layers};
    m_group_layers.back().m_group = Describe(UInt32(h), UInt32(w), UInt32(layer_pixel_size), stride, layer.Data());

    // 5. A fresh start for the group's planes.
    m_pixf.m_knockout = nullptr;
    m_pixf.m_group_alpha = nullptr;
    m_pixf.m_mask = nullptr;
    GroupBuffer shape(*this);
    m_pixf.m_shape = (parent_shape || knockout) ? shape.Allocate(UInt64(w) * UInt64(h)) : nullptr;
    if (m_flattener_mode) m_pixf.m_owner = nullptr;
    // With overprint simulation the group collects plates of its own.
    PlaneList group_plates;
    if (m_separation_planes) m_pixf.m_planes = &group_plates;

    // 6. The soft mask of the finished layer.
    bool masked_out = false;
    if (has_soft_mask) {
        ResetSoftMaskState(*this, gs);
        masked_out = !PrepareSoftMask(*this, *gs.GetSoftMask(), element, page_mtx);
    }

    // 7, 8. The content.
    GroupBuffer knockout_buffer(*this);
    GroupBuffer alpha(*this);
    // The box of the non-isolated group's coverage, once its backdrop is
    // taken out: the result is 0 outside it.
    PixelBox covered;
    UInt8* composite_bits = layer.Data();
    bool composite = false;
    GroupUtilArgs args;
    args.layer = layer.Data();
    args.w = w;
    args.h = h;
    args.x0 = x0;
    args.y0 = y0;
    args.stride = stride;
    args.blend_mode = blend_mode;
    args.gs = &gs;
    args.parent_ps = UInt32(page_ps);
    args.parent_plates = parent_plates;
    args.group_plates = m_separation_planes ? &group_plates : nullptr;
    // The content with a fresh group alpha plane; the result lands in
    // composite_bits.
    const auto draw_content = [&](bool blank) {
        m_pixf.m_group_alpha = alpha.Allocate(UInt64(w) * UInt64(h));
        args.result = composite_bits;
        args.alpha = alpha.Data();
        m_target_blank = blank;
        const Int32 r = RenderGroupUtil(*this, forms, args, page_mtx);
        m_target_blank = false;
        m_pixf.m_knockout = nullptr;
        m_pixf.m_group_alpha = nullptr;
        return r;
    };
    if (isolated) {
        if (knockout) {
            m_pixf.m_knockout = knockout_buffer.Allocate(UInt64(h) * UInt64(stride));
            composite_bits = knockout_buffer.Data();
        }
        // The layer starts cleared.
        const Int32 r = draw_content(true);
        composite = r != kNothingDrawn;
    } else {
        GroupEntry& entry = m_group_layers.back();
        entry.m_source = Describe(UInt32(h), UInt32(w), UInt32(page_ps), parent_rbuf.stride,
                                  parent_rbuf.RowPtr(y0) + Int64(x0) * page_ps);
        // Over a blank target there is nothing to copy: the layer and the
        // knockout copy come zero-filled.
        entry.m_pending = !over_blank;
        entry.m_zeroed = true;
        // Over a blank target the layer and its coverage start at 0, and the
        // content's writes are recorded: the backdrop is then taken out only
        // where it wrote. Overprint simulation and the analysis write beside
        // the pixel format's runs; only RGB layers are recorded.
        RowInk layer_ink;
        const bool record =
            over_blank && !knockout && !m_separation_planes && !m_flattener_mode && layer_pixel_size == 4;
        if (record) {
            layer_ink.Reset(w, h);
            args.layer_ink = &layer_ink;
        }
        if (knockout) {
            UInt8* copy = knockout_buffer.Allocate(UInt64(h) * UInt64(stride));
            entry.m_second = Describe(UInt32(h), UInt32(w), UInt32(layer_pixel_size), stride, copy);
            m_pixf.m_knockout = copy;
            composite_bits = copy;
        }
        const Int32 r = draw_content(over_blank);
        args.layer_ink = nullptr;
        composite = saved_alternate != nullptr;
        if (r == 0) {
            const BitmapDescription view =
                Describe(UInt32(h), UInt32(w), UInt32(layer_pixel_size), stride, composite_bits);
            layer_ink.SetValid(record);
            const RowInk* written = layer_ink.Usable() ? &layer_ink : nullptr;
            if (RemoveBackdropFromGroup(*this, view, x0, y0, alpha.Data(), w, &covered, written)) composite = true;
        }
        if (covered.m_known) {
            // Nothing writes the coverage or the result from here on, and
            // the result's uncovered pixels are now 0 through.
            const auto dirt = [&](UInt64 row_bytes, UInt64 col0, UInt64 col1) {
                GroupLayerDirt d = GroupLayerDirt::Nowhere();
                if (covered.Empty()) return d;
                d.m_stride = row_bytes;
                d.m_row0 = UInt64(covered.m_y0);
                d.m_row1 = UInt64(covered.m_y1);
                d.m_col0 = col0;
                d.m_col1 = col1;
                return d;
            };
            alpha.KeepOnlySetIn(dirt(UInt64(w), UInt64(covered.m_x0), UInt64(covered.m_x1)));
            const UInt64 ps = UInt64(layer_pixel_size);
            if (ps == 2 || ps == 4 || ps == 5) {
                // Bytes past a row's pixels are not cleared: then whole rows.
                const bool packed = UInt64(stride) == UInt64(w) * ps;
                GroupBuffer& result = composite_bits == layer.Data() ? layer : knockout_buffer;
                result.KeepOnlySetIn(packed ? dirt(UInt64(stride), covered.m_x0 * ps, covered.m_x1 * ps)
                                            : dirt(UInt64(stride), 0, UInt64(stride)));
            }
        }
    }

    // 9. The layer onto the target.
    if (composite && !masked_out) {
        m_pixf.PopState();
        m_pixf.PushState();
        if (has_soft_mask) {
            // A mask without pixels leaves its default value everywhere.
            static const UInt8 kNoPlane = 0;
            const SoftMaskPlane& sm = m_soft_mask;
            m_pixf.m_mask = sm.mp_plane ? sm.mp_plane : &kNoPlane;
            m_pixf.m_mask_width = sm.mp_plane ? sm.m_width : 0;
            m_pixf.m_mask_height = sm.mp_plane ? sm.m_height : 0;
            m_pixf.m_mask_stride = UInt64(std::max(sm.m_stride, 0));
            m_pixf.m_mask_x = -sm.m_x0;
            m_pixf.m_mask_y = -sm.m_y0;
            m_pixf.m_mask_outside = sm.m_default_value;
        } else {
            m_pixf.m_mask = nullptr;
        }
        // The layer's blend function for the page's channels; after a plate
        // composition, Normal with planes.
        SetBlendMode(blend_mode);
        if (args.kind == e_blend_separation_normal) {
            m_pixf.m_blend_op = e_blend_separation_normal;
            m_pixf.SetBlendFunctionForCode(e_blend_separation_normal);
        }
        // The layer's rectangle as the coverage to paint, the rasteriser
        // armed for the clip in use.
        Int32 bx0 = x0, by0 = y0, bx1 = x1, by1 = y1;
        const auto load_box = [&] {
            m_clip_stack.ArmRasterizer(m_ras);
            m_ras.MoveTo(bx0, by0);
            m_ras.LineTo(bx1, by0);
            m_ras.LineTo(bx1, by1);
            m_ras.LineTo(bx0, by1);
            m_ras.ClosePolygon();
        };
        load_box();
        struct ClipDepth {
            PageRenderContext& ctx;
            UInt32 depth;
            ~ClipDepth() { ctx.m_clip_stack.PopTo(ctx.m_ras, depth); }
        } clip_depth{*this, m_clip_stack.Depth()};
        if (m_pixf.m_shape && shape.Data()) {
            if (saved_alternate) {
                m_pixf.m_shape_table = shape.Data();
                m_pixf.m_shape_x = -x0;
                m_pixf.m_shape_y = -y0;
                m_pixf.m_shape_width = w;
                m_pixf.m_shape_height = h;
            } else {
                m_clip_stack.Push();
                m_clip_stack.ResolveDeferredClips();
                CoverageBitmap bits;
                bits.data = shape.Data();
                bits.width = UInt32(w);
                bits.rows = UInt32(h);
                bits.x = x0;
                bits.y = y0;
                m_clip_stack.PushClip(bits, nullptr, nullptr, m_clip_stack.Depth() - 1);
                load_box();
            }
        }
        const bool saved_alpha_in_colour = m_pixf.m_alpha_in_colour;
        const UInt8 saved_constant_alpha = m_pixf.m_const_alpha;
        struct PaintRestore {
            PixFmt& pixf;
            bool in_colour;
            UInt8 ca;
            ~PaintRestore() {
                pixf.m_alpha_in_colour = in_colour;
                pixf.m_const_alpha = ca;
                pixf.m_shape_table = nullptr;
                pixf.m_shape_x = pixf.m_shape_y = pixf.m_shape_width = pixf.m_shape_height = 0;
            }
        } paint_restore{m_pixf, saved_alpha_in_colour, saved_constant_alpha};
        m_pixf.m_alpha_in_colour = false;
        m_pixf.m_const_alpha = constant_alpha;

        // The layer in the page's layout, converted first when its pixels
        // differ.
        const UInt8* bits = composite_bits;
        Int64 bits_stride = stride;
        GroupBuffer converted(*this);
        if (layer_pixel_size != page_ps) {
            bits_stride = LayerStride(w, page_ps);
            RenderBufferOutput out;
            out.buffer = converted.Allocate(UInt64(h) * UInt64(bits_stride));
            out.width = w;
            out.height = h;
            out.stride = bits_stride;
            out.format = page_ps;
            RenderBufferSource in;
            in.buffer = composite_bits;
            in.width = w;
            in.height = h;
            in.stride = stride;
            in.format = layer_pixel_size;
            RenderBufferOptions options;
            options.internal_form = true;
            bits = ConvertRenderBuffer(out, in, options) ? converted.Data() : nullptr;
        }
        // Without a shape plane and spot paint, a pixel of alpha 0 paints
        // nothing: only the box of the layer's other pixels is painted.
        if (bits && !m_pixf.m_shape && m_pixf.m_paint_mode != PixFmt::e_paint_spot && !m_flattener_mode &&
            m_pixf.m_num_channels == UInt32(page_ps - 1)) {
            // Outside the coverage box the result's alphas are 0: only the
            // box is looked through.
            Int32 ox = 0, oy = 0, ow = w, oh = h;
            if (covered.m_known && bits == composite_bits) {
                ox = covered.m_x0, oy = covered.m_y0;
                ow = covered.m_x1 - covered.m_x0, oh = covered.m_y1 - covered.m_y0;
            }
            if (ow > 0 && oh > 0 &&
                LayerPaintedBox(bits + Int64(oy) * bits_stride + Int64(ox) * page_ps, ow, oh, bits_stride, page_ps,
                                bx0, by0, bx1, by1)) {
                bx0 += x0 + ox, bx1 += x0 + ox, by0 += y0 + oy, by1 += y0 + oy;
                load_box();
            }
        }
        if (bits) {
            // Only the box's pixels are painted; one more on each side.
            if (target_box.boxed)
                target_box.box.Include(std::max(bx0 - 1, 0), std::max(by0 - 1, 0), std::min(bx1 + 1, m_rbuf.width),
                                       std::min(by1 + 1, m_rbuf.height));
            BitmapSpanSource source;
            source.x_offset = -x0;
            source.y_offset = -y0;
            source.components = page_ps - 1;
            source.has_alpha = true;
            source.pixel_size = page_ps;
            source.bitmap.Attach(const_cast<UInt8*>(bits), w, h, bits_stride);
            FillCoverage(*this, source, true, false, nullptr, nullptr, 3, &m_ras);
        }
    }

    // 10. The flattener's entry of this element; the rest is undone by the
    // scopes.
    if (m_flattener_mode && mp_element_states && m_z_id >= 0 && UInt64(m_z_id) < m_element_state_count)
        mp_element_states[m_z_id] = 0;
    return composite;
}

}  // namespace kzr::PDF
