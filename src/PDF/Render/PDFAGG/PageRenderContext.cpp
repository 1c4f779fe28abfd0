/*
 * Builds, copies and trims the state that one page rasterisation draws through, with the path
 * tests and matrix helpers its renderers call. A context first links its pixel format to its own
 * buffers and then takes its settings; a copy borrows the hinter, group pool and nested-draw
 * counter of its source, which must therefore outlive it. Render transforms, reader levels, clip
 * levels and the hinter's mirror of them are separate stacks that have to stay in step, so scope
 * objects undo them in their destructors, also when an exception passes. For the flattener, ids
 * are handed out in content order and later used to mark an element together with those beneath
 * it.
 */
#include "PDF/Render/PDFAGG/PageRenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/FormXObj.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/ImageRenderer.h"
#include "PDF/Render/PDFAGG/PathHinter.h"

namespace kzr::PDF {

namespace {

// The sources the reports of these operations name.
constexpr const char* kRenderPageSource = "PDF/Render/PDFAGG/RenderPage";
constexpr const char* kRenderPathSource = "PDF/Render/PDFAGG/RenderPath";

// Closes the reader levels AssignZIds opened, also when an id fails.
class OpenLevels {
public:
    explicit OpenLevels(IElementReader& reader) noexcept : m_reader(reader) {}
    OpenLevels(const OpenLevels&) = delete;
    OpenLevels& operator=(const OpenLevels&) = delete;
    // A destructor must not let an exception out, least of all while another one is unwinding, so
    // a failing End is swallowed and the remaining levels are still closed.
    ~OpenLevels() {
        for (; m_count > 0; --m_count) {
            try {
                m_reader.End();
            } catch (...) {
                // A level that fails to close leaves nothing to undo here.
            }
        }
    }
    void Open() {
        m_reader.FormBegin();
        // Counted after FormBegin has returned: if it throws, the destructor does not end a level
        // that was never opened.
        ++m_count;
    }
    // Closes the innermost level; true when none of ours remains.
    bool Close() {
        // The count drops before End is called, so an End that throws is not repeated by the
        // destructor for the same level.
        --m_count;
        m_reader.End();
        return m_count == 0;
    }

private:
    IElementReader& m_reader;
    UInt64 m_count = 0;
};

// The two flags are demanded by GetTransparencyGroup and dropped here; just its return value
// matters to the callers.
bool IsTransparencyGroup(SDF::Obj* form) {
    bool isolated = false;
    bool knockout = false;
    return FormXObj(form).GetTransparencyGroup(isolated, knockout);
}

}  // namespace

// AlignedImageBuffer ----------------------------------------------------------------

void AlignedImageBuffer::Allocate(UInt64 size) {
    // The old block goes before the new one is taken, so the two never take up memory together.
    // The old contents are lost even when the allocation below fails.
    Free();
    if (size == 0) return;
    // Callers keep size within kMaxOutputImageBytes, so the block fits.
    const UInt64 block_bytes = ((size + 63) & ~UInt64{63}) + 64;
    // A size of 100 asks for 128 + 64 = 192 bytes. Moving the start up to a 64-byte boundary uses
    // at most 63 of the extra 64, so the rounded size still fits behind it.
    void* allocated_array = std::malloc(static_cast<std::size_t>(block_bytes));
    if (allocated_array == 0) {
        Common::ReportText<Common::BadAllocException>(
            {"allocated_array == 0", 223, "Common/AlignedBuffer", "Allocate(UInt32 num_bytes)"}, "Bad Allocation",
            static_cast<int>(static_cast<UInt32>(block_bytes)));
    }
    mp_block = static_cast<UInt8*>(allocated_array);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mp_block);
    // A block at 0x1010 gives 0x1040, so the data begins 48 bytes into the block; a start already
    // on a boundary stays where it is.
    const std::uintptr_t aligned = (start + 63) & ~std::uintptr_t{63};
    mp_data = mp_block + (aligned - start);
    m_size = size;
}

// The pointer malloc returned is the one to release, not the aligned one inside the block. Freeing
// null does nothing, so repeated calls and an empty buffer are fine.
void AlignedImageBuffer::Free() noexcept {
    std::free(mp_block);
    mp_block = nullptr;
    mp_data = nullptr;
    m_size = 0;
}

// Construction -------------------------------------------------------------------

PageRenderContext::PageRenderContext(RasterizerBase* settings_owner)
    : mp_settings_owner(settings_owner), mp_paint(std::make_unique<PaintRecord>()) {
    ConnectPixelFormat();
    // The context's own hinter; copies share it so that every rendering of
    // a page keeps one set of snapping decisions.
    mp_own_hinter = OwnedSlot<EnhancedPathHinter>(new EnhancedPathHinter(), [](EnhancedPathHinter* h) { delete h; });
    mp_hinter = mp_own_hinter.get();
}

PageRenderContext::PageRenderContext(const PageRenderContext& source)
    : mp_settings_owner(source.mp_settings_owner), mp_paint(std::make_unique<PaintRecord>()) {
    // The pixel format and renderers hold addresses inside their own context. A copy has to link
    // its own, or it would draw into the buffer of its source.
    ConnectPixelFormat();
    m_anti_aliasing = source.m_anti_aliasing;
    m_image_smoothing = source.m_image_smoothing;
    m_image_resampling = source.m_image_resampling;
    m_caching = source.m_caching;
    m_thin_line_scale = source.m_thin_line_scale;
    m_thin_line_hinting = source.m_thin_line_hinting;
    // The thin-stroke switch is the page's own.
    m_thin_stroke_adjustment = false;
    m_path_hinting = source.m_path_hinting;
    m_parallel_render = source.m_parallel_render;
    m_black_images = source.m_black_images;
    m_thread_count = source.m_thread_count;
    // Shared with the source, which keeps owning them.
    mp_hinter = source.mp_hinter;
    mp_second_object = source.mp_second_object;
    // Groups drawn in a pattern cell or a soft mask count against the
    // page's group limit with the groups they are drawn inside.
    m_group_bytes = source.m_group_bytes;
    mp_group_pool = source.mp_group_pool;
    // Content drawn in a copy counts against the page's nested-draw budget.
    mp_nested_draws = source.mp_nested_draws;
}

PageRenderContext::~PageRenderContext() = default;

// Stores addresses of members, so the links hold just as long as the context stays at its place in
// memory.
void PageRenderContext::ConnectPixelFormat() noexcept {
    m_pixf.m_rbuf = &m_rbuf;
    m_pixf.m_overlap = &m_overlaps;
    m_base_renderer.Attach(m_pixf);
    m_multi_clip_renderer.Attach(m_pixf);
}

// Scratch memory ------------------------------------------------------------------

void PageRenderContext::TrimScratchMemory(UInt64 requested_bytes) {
    m_ras.Reset();
    m_ras.Cells().TrimScratch(requested_bytes);
    // The request is 64 bits wide but vector sizes are size_t; where that is narrower, a large
    // request is capped instead of losing its upper bits and trimming too much.
    const size_t request = size_t(std::min<UInt64>(requested_bytes, SIZE_MAX));
    TrimScratch(m_glyph_ops, request);
    TrimScratch(m_glyph_coords, request);
    TrimScratch(m_text_clip_ops, request);
    TrimScratch(m_text_clip_coords, request);
    TrimScratch(m_scratch_a, request);
    TrimScratch(m_scratch_b, request);
    TrimScratch(m_work_a, request);
    TrimScratch(m_work_b, request);
    TrimScratch(m_paint_work, request);
    m_spare_group_layers.Trim(requested_bytes);
}

void PageRenderContext::SetBlendMode(int blend_mode) { m_pixf.SelectBlendOp(blend_mode, m_blend_modes_off); }

// Element ids -------------------------------------------------------------------

void PageRenderContext::IncrementZId() {
    // In 64 bits: a context whose id sits at the top of the range must
    // still fail the test rather than wrap.
    const Int64 next = Int64{m_z_id} + 1;
    // The new id is stored before the test. With a limit of 10, going from 8 to 9 passes and going
    // from 9 to 10 throws; with the initial limit of 0 the very first id, 0, already throws, so
    // the limit has to be set before ids are given.
    m_z_id = static_cast<Int32>(next);
    if (next >= m_max_z_elements) {
        Common::ReportText({"m_z_id < signed32(m_max_z_elements)", 226, kRenderPageSource, "IncrementZId"},
                           "Document has too many elements for flattener");
    }
}

void PageRenderContext::AssignZIds(SDF::Obj* form) {
    if (IsTransparencyGroup(form)) return;
    if (!mp_reader) return;
    IElementReader& reader = *mp_reader;
    // Nested forms are walked with an explicit count of open levels, so a
    // deep chain of forms costs no stack.
    OpenLevels levels(reader);
    levels.Open();
    for (;;) {
        Element* element = reader.Next();
        if (!element) {
            // A null element means the innermost open form has ended. When that was the form
            // passed in, the walk returns without an id for it; a nested form gets its id here. A
            // form holding one path and a nested form with two paths thus uses four ids: one, two
            // for the nested paths, and one for the nested form.
            if (levels.Close()) return;
            // The element of the form whose content just ended.
            IncrementZId();
            continue;
        }
        // A nested transparency group is not entered. It falls through and takes a single id as
        // one element, whatever it contains.
        if (element->GetType() == Element::e_form &&
            !IsTransparencyGroup(element->GetFormXObj().GetSDFObj())) {
            levels.Open();
            continue;
        }
        IncrementZId();
    }
}

void PageRenderContext::MarkElement(Int32 id, Int8 state) {
    Int8* states = mp_element_states;
    const UInt64 count = m_element_state_count;
    // Ids can be -1 or lie past the state array, so both ends are checked before indexing; with no
    // array, no id is valid.
    auto valid = [&](Int32 k) { return states && k >= 0 && static_cast<UInt64>(k) < count; };
    if (!valid(id) || states[id] < 0) return;

    // Depth first, each element taking its state after the elements beneath
    // it; an element already on the way is not entered again, so a map that
    // points back at an element cannot loop.
    struct Frame {
        Int32 id;
        Int8 state;
        // These iterators point into the sets of m_overlaps, or into kNone, which is static for
        // that reason. The overlap map must not change while the walk runs.
        std::set<Int32>::const_iterator next;
        std::set<Int32>::const_iterator end;
    };
    static const std::set<Int32> kNone;
    auto beneath = [&](Int32 k) -> const std::set<Int32>& {
        // Looked up with find, since indexing the map would insert an empty set for each element
        // that covers nothing.
        const auto it = m_overlaps.find(k);
        return it == m_overlaps.end() ? kNone : it->second;
    };
    std::vector<Frame> stack;
    std::set<Int32> on_way;
    const std::set<Int32>& first = beneath(id);
    stack.push_back({id, state, first.begin(), first.end()});
    on_way.insert(id);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next != top.end) {
            const Int32 below = *top.next;
            // Advanced before anything is pushed: push_back may move the stack's storage, after
            // which top no longer refers to a live frame.
            ++top.next;
            if (valid(below) && states[below] >= 0 && !on_way.count(below)) {
                const std::set<Int32>& under = beneath(below);
                stack.push_back({below, -7, under.begin(), under.end()});
                on_way.insert(below);
            }
            continue;
        }
        // Reached once everything beneath has been handled. If 5 covers 3 and 3 covers 1, then 1
        // takes -7, 3 takes -7, and last 5 takes the state asked for. An element reached again by
        // a second route is negative by then and is skipped.
        states[top.id] = top.state;
        on_way.erase(top.id);
        stack.pop_back();
    }
}

// Geometry --------------------------------------------------------------------

void PageRenderContext::TransformRect(Rect& rect, const Common::Matrix2D& m) {
    const double xs[4] = {rect.x1, rect.x2, rect.x2, rect.x1};
    const double ys[4] = {rect.y1, rect.y1, rect.y2, rect.y2};
    for (int k = 0; k < 4; ++k) {
        double x = xs[k];
        double y = ys[k];
        m.Mult(x, y);
        m_device_quad[k][0] = x;
        m_device_quad[k][1] = y;
    }
    // All four corners count, because a turn can leave two opposite ones in line. The unit square
    // turned by 45 degrees has corners (0, 0) and (0, 1.41), which alone span no width, while the
    // other two reach from -0.71 to 0.71 in x.
    double min_x = m_device_quad[0][0];
    double max_x = min_x;
    double min_y = m_device_quad[0][1];
    double max_y = min_y;
    for (int k = 1; k < 4; ++k) {
        min_x = std::min(min_x, m_device_quad[k][0]);
        max_x = std::max(max_x, m_device_quad[k][0]);
        min_y = std::min(min_y, m_device_quad[k][1]);
        max_y = std::max(max_y, m_device_quad[k][1]);
    }
    rect.x1 = min_x;
    rect.y1 = min_y;
    rect.x2 = max_x;
    rect.y2 = max_y;
}

// The own output image ----------------------------------------------------------

UInt64 PageRenderContext::OutputImageBytes(Int32 width, Int32 height, Int32 components) noexcept {
    if (width <= 0 || height <= 0 || components <= 0) return 0;
    // Below 2^31 each, so the row fits 62 bits and the product 93: the
    // product is taken only when it cannot pass 64 bits.
    const UInt64 row = ((UInt64(UInt32(width)) * UInt64(UInt32(components))) + 3) & ~UInt64{3};
    const UInt64 rows = UInt64(UInt32(height));
    // The largest value stands for a product that does not fit and lies above
    // kMaxOutputImageBytes, so the caller refuses it like any other excess. In the normal case 5
    // pixels of 3 components make a row of 15 bytes, rounded to 16, and 10 rows make 160.
    if (row > UINT64_MAX / rows) return UINT64_MAX;
    return row * rows;
}

void PageRenderContext::AllocateOutputImage(Int32 width, Int32 height, Int32 components) {
    const UInt64 img_buf_sz = OutputImageBytes(width, height, components);
    // Tested before the mutex is taken, so a refused size leaves the present image and its valid
    // flag as they were.
    if (img_buf_sz > kMaxOutputImageBytes) {
        Common::ReportText({"img_buf_sz <= UInt32_Max", __LINE__, "PDF/Render/PDFAGG/PageRenderContext",
                            "AllocateOutputImage"},
                           "Requested output dimensions too high.");
    }
    // Raised before the wait and lowered once the mutex is held, so that a flush holding it can
    // see the request and give way.
    m_lock_request = true;
    std::lock_guard<std::mutex> lock(m_output_mutex);
    m_lock_request = false;
    // Cleared before Allocate, which frees the old pixels first and may then throw; the flag must
    // not vouch for an image that is gone.
    m_image_valid = false;
    m_output_image.Allocate(img_buf_sz);
}

// Settings --------------------------------------------------------------------

void PageRenderContext::SetCaching(bool on) {
    if (on == m_caching) return;
    m_caching = on;
    if (!on) ClearCache();
}

void PageRenderContext::ClearCache() { m_glyph_outlines = FontOutlineCache(); }

Int32 PageRenderContext::ImageRendererTokenCount() const noexcept {
    if (m_parallel_render) return 1;
    return m_thread_count == 0 ? 2 : m_thread_count;
}

void PageRenderContext::SetGammaTable(const Int32 (&table)[256]) { m_ras.SetGammaTable(table); }

// The index goes straight into a table of 256 entries, so callers must keep it within 0 to 255.
Int32 PageRenderContext::GetGammaEntry(int index) const noexcept { return m_ras.GammaTable()[index]; }

// Render transforms -------------------------------------------------------------

void PushRenderTfmMatrix(PageRenderContext& ctx, const Common::Matrix2D& m) {
    ctx.m_render_transforms.push_back(m);
}

void PopRenderTfmMatrix(PageRenderContext& ctx) {
    // pop_back on an empty vector is undefined, so an unmatched pop ends in a warning. It must not
    // throw, since FormScope calls it from its destructor.
    if (ctx.m_render_transforms.empty()) {
        Common::Warn({"false", 3787, kRenderPageSource, "PopRenderTfmMatrix"}, "bad pop");
        return;
    }
    ctx.m_render_transforms.pop_back();
}

FormScope::FormScope(PageRenderContext& ctx) noexcept
    : m_ctx(ctx), m_clip_stack(ctx.m_clip_stack), mp_reader(ctx.mp_reader), m_clip_depth(ctx.m_clip_stack.Depth()) {}

// The reader was remembered at opening, so End goes to the same one even if the context has been
// given another since. The clip levels are popped last, and still are when End throws.
FormScope::~FormScope() {
    PopRenderTfmMatrix(m_ctx);
    // The form renderers push the hinter's offset before the scope opens.
    if (m_ctx.mp_hinter) m_ctx.mp_hinter->PopOffset();
    if (mp_reader) {
        try {
            mp_reader->End();
        } catch (...) {
            // The scope may be ending for an exception; End only tidies the
            // reader's stacks.
        }
    }
    m_clip_stack.PopTo(m_ctx.m_ras, m_clip_depth);
}

HintedClipLevel::HintedClipLevel(PageRenderContext& ctx) : m_ctx(ctx), m_depth(ctx.m_clip_stack.Depth()) {
    // The depth was read before this push, so popping back to it removes this level too.
    ctx.m_clip_stack.Push();
    if (ctx.mp_hinter) ctx.mp_hinter->PushClip();
}

HintedClipLevel::~HintedClipLevel() {
    m_ctx.m_clip_stack.PopTo(m_ctx.m_ras, m_depth);
    if (m_ctx.mp_hinter) m_ctx.mp_hinter->PopClip();
}

bool PageRenderContext::RenderImageClipped(const Common::Matrix2D& page_mtx, Element& element) {
    if (!mp_image_renderer) return false;
    if (!m_multi_clip) return mp_image_renderer->RenderImage(page_mtx, element);
    // Off while the boxes are drawn, so that the drawing does not loop again.
    struct MultiClipBack {
        bool& flag;
        // Setting true restores the old value, because this point is reached only with multi-clip
        // on.
        ~MultiClipBack() { flag = true; }
    } back{m_multi_clip};
    m_multi_clip = false;
    // The boxes the fills paint through: the list, or the own box when it
    // is empty.
    const std::vector<RendererBox> boxes(m_multi_clip_renderer.BoxesBegin(), m_multi_clip_renderer.BoxesEnd());
    bool drawn = false;
    for (const RendererBox& box : boxes) {
        // A level for each box: narrowing one shared level would intersect the boxes with each
        // other, and separate boxes would leave nothing. A box from 10 to 19 becomes a clip from
        // 10 to 20.
        HintedClipLevel level(*this);
        // The boxes are inclusive, the clip rectangle is not.
        m_clip_stack.IntersectTopRect(m_ras, Rect(box.x1, box.y1, double(box.x2) + 1, double(box.y2) + 1));
        if (mp_image_renderer->RenderImage(page_mtx, element)) drawn = true;
    }
    return drawn;
}

HinterClipBalance::~HinterClipBalance() {
    if (!m_ctx.mp_hinter) return;
    // Only reads the clip stack's depth and leaves its levels in place. Opened at depth 2 and
    // ended at depth 4, it pops the hinter twice.
    for (UInt32 d = m_ctx.m_clip_stack.Depth(); d > m_depth; --d) m_ctx.mp_hinter->PopClip();
}

// Path tests ---------------------------------------------------------------------

bool IsPathGoodForDash(const Element& path, double& period) {
    std::vector<double> dashes;
    path.GetGState().GetDashArray(dashes);
    double sum = 0;
    for (double d : dashes) sum += d;
    period = std::fabs(sum);
    // A period of 1 keeps the divisions below defined; the length limit is then 100,000 path
    // units.
    if (dashes.empty() || period == 0) period = 1;

    const UInt8* ops = path.GetPathTypes();
    const Int32 op_count = ops ? path.GetPathTypesCount() : 0;
    if (op_count <= 0) return true;
    const double* points = path.GetPathPoints();
    // Counts numbers, not points. With no point array it is 0, so the first operator that needs
    // coordinates is reported instead of reading through null.
    const Int64 points_count = points ? std::max<Int32>(path.GetPathPointCount(), 0) : 0;

    auto need = [&](Int64 point_no, Int64 n, const char* condition, int line) {
        if (point_no + n > points_count) {
            Common::ReportText({condition, line, kRenderPathSource, "IsPathGoodForDash"},
                               "Path data is inconsistent");
        }
    };
    // Too long when either extent passes 100,000 periods.
    auto too_long = [&](double dx, double dy) {
        return std::fabs(dx / period) > 100000.0 || std::fabs(dy / period) > 100000.0;
    };

    Int64 point_no = 0;
    double cx = 0;
    double cy = 0;
    for (Int32 k = 0; k < op_count; ++k) {
        switch (ops[k]) {
        case Element::e_moveto:
            need(point_no, 2, "point_no + 2 <= points_count", 80);
            // The jump to a new subpath draws nothing, so its length is not tested.
            cx = points[point_no];
            cy = points[point_no + 1];
            point_no += 2;
            break;
        case Element::e_lineto:
        case Element::e_cubicto:
        case Element::e_conicto: {
            const Int64 n = ops[k] == Element::e_lineto ? 2 : ops[k] == Element::e_cubicto ? 6 : 4;
            if (n == 2) {
                need(point_no, 2, "point_no + 2 <= points_count", 87);
            } else if (n == 6) {
                need(point_no, 6, "point_no + 6 <= points_count", 103);
            } else {
                need(point_no, 4, "point_no + 4 <= points_count", 103);
            }
            // Just the end point is used, the last pair of the operator's numbers. A cubic
            // starting at index 2 reads its end from 6 and 7 and the next operator begins at 8.
            // The test therefore measures the chord of a curve, not its control points.
            const double x = points[point_no + n - 2];
            const double y = points[point_no + n - 1];
            point_no += n;
            if (too_long(x - cx, y - cy)) return false;
            cx = x;
            cy = y;
            break;
        }
        case Element::e_rect:
            need(point_no, 4, "point_no + 4 <= points_count", 126);
            // A rectangle is stored as corner, width and height, so the extents are taken
            // directly, and negative ones count by their size. The current point becomes the
            // corner.
            if (too_long(points[point_no + 2], points[point_no + 3])) return false;
            cx = points[point_no];
            cy = points[point_no + 1];
            point_no += 4;
            break;
        // Other operators take no numbers and leave the current point where it is.
        default:
            break;
        }
    }
    return true;
}

bool IsRectanglePath(const UInt8* ops, Int32 op_count, const double* points, Int32 point_count) {
    // Eight numbers are needed for four points. A path with a fifth operator, such as a closing
    // one, is not recognised.
    if (!ops || op_count != 4 || !points || point_count < 8) return false;
    if (ops[0] != Element::e_moveto || ops[1] != Element::e_lineto || ops[2] != Element::e_lineto ||
        ops[3] != Element::e_lineto) {
        return false;
    }
    auto eq = [](double a, double b) { return std::fabs(a - b) <= 0.01; };
    const double x0 = points[0], y0 = points[1];
    const double x1 = points[2], y1 = points[3];
    const double x2 = points[4], y2 = points[5];
    const double x3 = points[6], y3 = points[7];
    // First edge vertical, as in (0, 0), (0, 5), (10, 5), (10, 0). The two unequal tests demand a
    // real height and width, so a rectangle collapsed to a line or a point fails.
    if (eq(x0, x1)) {
        return !eq(y0, y1) && !eq(x3, x0) && eq(y3, y0) && eq(y2, y1) && eq(x2, x3);
    }
    // First edge horizontal, as in (0, 0), (10, 0), (10, 5), (0, 5). That x0 and x1 differ is
    // already known from the branch above.
    return eq(y0, y1) && eq(x3, x0) && !eq(y3, y0) && eq(y2, y3) && eq(x2, x1);
}

Rect RectanglePathBounds(const double* points) {
    double min_x = points[0];
    double max_x = min_x;
    double min_y = points[1];
    double max_y = min_y;
    for (int k = 1; k < 4; ++k) {
        min_x = std::min(min_x, points[2 * k]);
        max_x = std::max(max_x, points[2 * k]);
        min_y = std::min(min_y, points[2 * k + 1]);
        max_y = std::max(max_y, points[2 * k + 1]);
    }
    return Rect(min_x, min_y, max_x, max_y);
}

bool NeedsStrokeFillGroup(const Element& path) {
    if (!path.IsStroked() || !path.IsFilled()) return false;
    const GState& gs = path.GetGState();
    // Relies on the blend mode values: whatever is numbered above e_bl_normal counts as a real
    // blend.
    if (gs.GetBlendMode() > GState::e_bl_normal) return true;
    // A stroke overlaps the fill along the outline, so a stroke at 0.5 over a visible fill would
    // show the fill through its inner half. An opaque stroke hides the fill, and a fill of opacity
    // 0 has nothing to show.
    if (gs.GetFillAlpha() != 0 && gs.GetStrokeAlpha() != 1) return true;
    return gs.GetSoftMask() != nullptr;
}

Common::Matrix2D AxialGradientMatrix(const Common::Matrix2D& m, double x1, double y1, double x2, double y2,
                                     double span_length) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // The start and end must differ and span_length must not be 0, or the matrix built here has no
    // inverse. For an axis from (0, 0) to (0, 50) and a span of 100 the scale is 0.5 and the angle
    // 90 degrees; with m the identity, the device point (0, 25) then maps to (50, 0), halfway
    // along the span.
    const double scale = std::sqrt(dx * dx + dy * dy) / span_length;
    const double angle = std::atan2(dy, dx);
    const double ca = std::cos(angle);
    const double sa = std::sin(angle);
    // Scale, then turn onto the axis, then move to its start, then m.
    Common::Matrix2D t(scale, 0, 0, scale, 0, 0);
    t = Common::Matrix2D(ca, sa, -sa, ca, 0, 0) * t;
    t = Common::Matrix2D(1, 0, 0, 1, x1, y1) * t;
    // Up to here t leads from the gradient's axis to the device. The fill needs the way back, from
    // a pixel to its place on the axis, hence the inverse.
    t = m * t;
    return t.Inverse();
}

}  // namespace kzr::PDF
