#pragma once
// PageRenderContext: the state of one rasterisation. The built-in rasterizer
// owns one for its life, mirrors its settings into it and draws every page
// through it; the page renderer, the fills and the scanline renderers work
// on its members, which are public for them. A copy serves a pattern or
// shading paint that must not disturb the page's state.
//
// What it trusts: nothing of the page. The own output image is sized in 64
// bits and refused ("Requested output dimensions too high.") above
// kMaxOutputImageBytes before anything is allocated; element ids stop at
// m_max_z_elements ("Document has too many elements for flattener"); path
// data that claims more numbers than it has is refused ("Path data is
// inconsistent"). Failures are kzr::Common::Exception reports.
//
// Ownership: members noted "owned" are released by the destructor; the
// settings owner, the image renderer in use, the element reader, the output
// buffer and the hinter in use are borrowed. Objects whose classes live in
// the layers above (the image renderer, the path hinter) are held in
// OwnedSlot, whose deleter their creator supplies.
//
// One rendering at a time, on the caller's thread; the output mutex guards
// the reallocation of the own output image.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Font/GlyphOutline.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/AggScanlineBin.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillPaintSetup.h"
#include "PDF/Render/PDFAGG/FillSetup.h"
#include "PDF/Render/PDFAGG/GroupLayerList.h"
#include "PDF/Render/PDFAGG/GroupRenderSupport.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"
#include "PDF/Render/PDFAGG/SoftMaskRender.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Element;
class IElementReader;
class ImageRenderer;
class ParallelImageRenderer;
class PathHinter;
class EnhancedPathHinter;
class PageRenderJob;
// The rasterizer whose settings a context serves: opaque at this layer.
class RasterizerBase;

// An owned object of a class defined above this layer: whoever creates it
// hands over the deleter with it. An empty slot holds no deleter.
template <class T>
using OwnedSlot = std::unique_ptr<T, void (*)(T*)>;

template <class T>
OwnedSlot<T> EmptySlot() noexcept {
    return OwnedSlot<T>(nullptr, nullptr);
}

// The largest own output image: height times the rounded row size.
constexpr UInt64 kMaxOutputImageBytes = 0xFFFFFFFEu;

// The element-id limit a rendering uses when none was set.
constexpr Int32 kDefaultMaxZElements = 0xA00000;

// The most bytes the buffers of the transparency groups open at one time on
// a page may take (layers, knockout copies, alpha and shape planes); a group
// that would pass it is reported and not drawn.
constexpr UInt64 kMaxGroupBytesPerPage = UInt64{512} << 20;

// Surface and source of a pattern or shading paint.
struct PaintRecord {
    std::vector<UInt8> m_pixels;
    // Where the last pattern cell drawn in m_pixels may have left bytes
    // that are not 0.
    GroupLayerDirt m_pixels_dirt;
    BitmapDescription m_bitmap;
    // The pattern or shading painted with; borrowed.
    SDF::Obj* mp_paint = nullptr;
    bool m_flag_a = false;
    bool m_flag_b = false;
};

// A block of bytes whose start is 64-byte aligned, for the own output
// image.
class AlignedImageBuffer {
public:
    AlignedImageBuffer() noexcept = default;
    AlignedImageBuffer(const AlignedImageBuffer&) = delete;
    AlignedImageBuffer& operator=(const AlignedImageBuffer&) = delete;
    ~AlignedImageBuffer() { Free(); }

    // Frees the present block, then takes one for size bytes (nothing for
    // 0): the size rounded up to 64 with 64 bytes of slack. A failed
    // allocation is kzr::Common::BadAllocException "Bad Allocation" and
    // leaves the buffer empty. size must not pass kMaxOutputImageBytes.
    void Allocate(UInt64 size);
    void Free() noexcept;

    UInt8* GetData() const noexcept { return mp_data; }
    UInt64 GetSize() const noexcept { return m_size; }

private:
    UInt8* mp_block = nullptr;
    UInt8* mp_data = nullptr;
    UInt64 m_size = 0;
};

class PageRenderContext {
public:
    // settings_owner may be null (a context outside a rasterizer).
    explicit PageRenderContext(RasterizerBase* settings_owner);
    // A fresh context that shares the source's settings owner, hinter and
    // second object and copies its mirrored switches; nothing of its
    // rendering state.
    PageRenderContext(const PageRenderContext& source);
    PageRenderContext& operator=(const PageRenderContext&) = delete;
    ~PageRenderContext();

    // Element ids of the flattener's analysis --------------------------------

    // m_z_id + 1; throws "Document has too many elements for flattener" when
    // that reaches m_max_z_elements (m_z_id keeps the failing value).
    void IncrementZId();
    // Gives the elements of a skipped form the ids they would get when drawn
    // (nested forms first, then the form element's own id); a transparency
    // group gets none. The element reader's current element must be the
    // form's element; the levels opened here are closed again, also when an
    // id fails.
    void AssignZIds(SDF::Obj* form);
    // Marks element id with state, first marking with -7 every element it
    // painted over (through the overlap map) that is not negative yet. An
    // element already negative, or an id outside the state array, is left.
    void MarkElement(Int32 id, Int8 state);

    // The pixel format's blend kind and function for a graphics-state
    // blend mode (Normal while blend modes are off; nothing is blended in
    // the flattener's analysis); a mode above 16 changes nothing.
    void SetBlendMode(int blend_mode);

    // Geometry ------------------------------------------------------------

    // Sets the device quadrilateral to the four corners of rect under m
    // ((x1, y1), (x2, y1), (x2, y2), (x1, y2)) and rect to their box.
    void TransformRect(Rect& rect, const Common::Matrix2D& m);

    // The own output image: height rows of (width x components) bytes
    // rounded up to 4, allocated under the output mutex. Throws
    // "Requested output dimensions too high." before allocating anything
    // when that passes kMaxOutputImageBytes. Widths or heights below 1 give
    // an empty image.
    void AllocateOutputImage(Int32 width, Int32 height, Int32 components);
    static UInt64 OutputImageBytes(Int32 width, Int32 height, Int32 components) noexcept;

    // Fill and stroke set-up (PageRenderContextFill.cpp) -----------------

    // Resets ras and loads the element's fill outline: the hinter's device
    // path when it gives one (hinted with the render matrix when hint is
    // set), else the element's path through the render matrix.
    void PrepareFill(const Element& element, AggRasterizer& ras, bool hint);
    // Resets ras and loads the element's stroke outline, with the width
    // given (or the graphics state's), widened by the thin-line rules and
    // dashed when the dash array allows. The render matrix is replaced by
    // the identity for a hinted stroke and put back only with
    // restore_matrix. min_width_factor below 1 narrows widened strokes.
    void PrepareStroke(const Element& element, AggRasterizer& ras, bool hint, bool restore_matrix,
                       const double* width_override, double min_width_factor);
    // Marks the current element (-2) when more than the coverage-test
    // threshold of its outline (the fill outline when curve, else the
    // stroke outline, as last set up) lies outside the clip.
    void TestClipCoverage(bool curve);

    // The page render (RenderPage.cpp) ---------------------------------------

    // Sets up one render into buffer: mode 0 and 1 draw into the caller's
    // buffer, mode 2 into the own output image of internal_components; the
    // pixel format, the clip stack (the clip rectangle under page_mtx, in
    // whole pixels, within the buffer) and the cancel flag. False when the
    // clip leaves no pixel. A negative stride draws bottom-up.
    bool Initialize(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 components,
                    Int32 internal_components, Int32 mode, const Common::Matrix2D& page_mtx, const Rect& clip,
                    const CancelFlag* cancel, bool keep_planes);
    // Initialize with the element source; null when nothing is to be drawn.
    std::unique_ptr<PageRenderJob> BeginRender(UInt8* buffer, Int32 width, Int32 height, Int64 stride,
                                               Int32 components, Int32 internal_components, Int32 mode,
                                               bool demultiply, IElementReader* reader,
                                               const Common::Matrix2D& page_mtx, const Rect& clip,
                                               const CancelFlag* cancel, bool keep_planes);
    // The whole render of one content stream: BeginRender, the steps until
    // the content ends or the render is cancelled, FinishRender.
    void RenderContent(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 components,
                       Int32 internal_components, Int32 mode, bool demultiply, IElementReader* reader,
                       const Common::Matrix2D& page_mtx, const Rect& clip, const CancelFlag* cancel,
                       bool keep_planes);
    void FinishRender(Int32 mode, bool demultiply);
    // Converts the own output image into the caller's buffer (mode 2):
    // composite puts it on the paper, demultiply divides the colours by
    // the alpha. Unless full, only while rows are pending. With
    // mark_waiting the waiting flag is raised while the mutex is sought.
    // False when nothing was converted, also once the output is complete.
    bool FlushOutput(bool composite, bool demultiply, bool full, bool mark_waiting);
    // A page driven from outside the rasterizer: empties the render
    // transforms and resets the hinter's page state; EndPage drops the top
    // transform, when there is one, without a warning.
    void BeginPage();
    void EndPage();
    // Between renders: every scratch buffer the renders keep (the cell
    // store, the glyph and text-clip outlines, the work arrays, the spare
    // group buffers) is freed unless it is no larger than requested_bytes
    // and kScratchKeepLimit (TrimScratch); 0 frees them all.
    void TrimScratchMemory(UInt64 requested_bytes);
    // Hands one element to the renderer of its kind; true when it was.
    // Failures go to the error callback as "Error: " and the message.
    bool DrawElement(std::set<SDF::Obj*>& forms, Element& element, const Common::Matrix2D& page_mtx, bool cull,
                     bool nested);
    // Draws an image element with the active image renderer: once, or with
    // multi-clip on once per box of the multi-clip renderer, each time
    // inside a clip level narrowed to the box. Multi-clip is off while the
    // boxes are drawn and on again afterwards, also after an exception.
    // True when any drawing was.
    bool RenderImageClipped(const Common::Matrix2D& page_mtx, Element& element);
    // Draws the text object whose text begin the reader gave last: reads
    // its elements up to and including the text end, draws each glyph as a
    // path in the run's render mode, Type3 glyphs as nested content, and
    // applies the outlines of the clipping modes as one clip at the text
    // end. Failures pass to the caller with the paint state restored.
    // Given a text run met outside any text object, draws from that run
    // as if a text object had opened before it: up to the next text end,
    // where a text begin opens the real one.
    void DrawText(const Common::Matrix2D& page_mtx, std::set<SDF::Obj*>& forms, bool cull, bool nested,
                  Element* stray_run = nullptr);
    // The element loop of nested content: the OR of the DrawElement results.
    bool RenderElements(std::set<SDF::Obj*>& forms, const Common::Matrix2D& page_mtx, bool cull, bool nested);
    bool IsRenderCancelled() const noexcept { return IsCancelled(mp_cancel); }
    // Calls the error callback with text, when one is set.
    void ReportRenderError(const char* text) const;

    // Settings -----------------------------------------------------------------

    // Turns the cache switch on or off; off empties the cache.
    void SetCaching(bool on);
    void ClearCache();
    // Worker tokens of an image renderer built now: 1 while "parallel
    // render" is on, else the "threads" count, 2 for 0.
    Int32 ImageRendererTokenCount() const noexcept;
    // The image renderer for the current settings: its option flags and
    // thread count; the previous owned renderer goes.
    void ResetImageRenderer();
    // The coverage gamma table of the rasteriser (256 entries, 0..255).
    void SetGammaTable(const Int32 (&table)[256]);
    Int32 GetGammaEntry(int index) const noexcept;

    // The settings owner (opaque here) --------------------------------------
    RasterizerBase* mp_settings_owner;

    // Anti-aliasing core ---------------------------------------------------
    // The rasteriser of every fill and clip path; the rasterizer's gamma
    // setting writes its table.
    AggRasterizer m_ras;
    AggScanlineBin m_aliased_scanline;
    AggScanlineP8 m_scanline;
    // The clip's and the shape's rows of the clipped solid and shading
    // fills. Kept between fills: each fill sizes them to the clip's width,
    // and a mesh shading fills thousands of small triangles. The
    // combination resets them before it reads them.
    AggScanlineP8 m_clip_row;
    AggScanlineP8 m_shape_row;
    std::vector<UInt8> m_scratch_a;
    std::vector<UInt8> m_scratch_b;
    ClipStack m_clip_stack;

    // Set when the rendering is restricted to a region: fills draw through
    // the multi-clip renderer, images once per clip rectangle.
    bool m_multi_clip = false;
    Rect m_region;
    const CancelFlag* mp_cancel = nullptr;
    // Cleared while a rendering into the own output image has not been
    // delivered by the output stream.
    bool m_output_delivered = true;
    RasterErrorReportProc mp_error_proc = nullptr;
    void* mp_error_data = nullptr;
    Rect m_work_rect_a;
    Rect m_work_rect_b;
    // The corners written by TransformRect.
    double m_device_quad[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The device box of the element last tested for culling; the thin-fill
    // reinforcement reads whether it has an area.
    Rect m_element_box;
    // When it holds 256 entries, copied back into the rasteriser's gamma
    // table after an element.
    std::vector<Int32> m_saved_gamma;
    std::unique_ptr<PaintRecord> mp_paint;
    double m_fill_color[4] = {0, 0, 0, 0};
    bool m_fill_color_set = false;
    Common::ColorComponents m_color_value;
    // The device colour of the solid fill in progress, as the renderers
    // paint it.
    NColor m_device_color{};
    // The device colour of the last plain solid fill while a text run's
    // glyphs are painted (RunColourScope), and what it was converted from.
    struct RunColour {
        bool armed = false;
        bool valid = false;
        // Held, so that no other space takes its implementation's place.
        ColorSpace cs;
        Common::ColorComponents colour;
        double alpha = 0;
        UInt32 channels = 0;
        Int32 paint_mode = 0;
        UInt8 bytes[5] = {};
    } m_run_colour;
    // The separation set-up of the solid fill in progress: the plane list
    // is the pixel format's, the channel table is emptied when the fill
    // ends.
    SeparationOutput m_separations;

    // Image drawing and content ---------------------------------------------
    OwnedSlot<ParallelImageRenderer> mp_own_image_renderer = EmptySlot<ParallelImageRenderer>();
    ImageRenderer* mp_image_renderer = nullptr;
    // What the image renderer is built with (ResetImageRenderer): 1 image
    // smoothing, 2 overprint simulation, 4 flattener mode; and its thread
    // count, which "threads" changes while a renderer exists.
    UInt32 m_image_renderer_flags = 0;
    Int32 m_image_thread_count = 2;
    IElementReader* mp_reader = nullptr;

    // Output ------------------------------------------------------------------
    BitmapDescription m_output_bitmap;
    UInt8* mp_output_buffer = nullptr;
    // The raster output file's name.
    UString m_name;
    // The bitmap of the flow layout's output and its offset.
    BitmapDescription* mp_secondary_bitmap = nullptr;
    Int32 m_secondary_x = 0;
    Int32 m_secondary_y = 0;
    // As given to the rendering's set-up.
    Int32 m_geometry_width = 0;
    Int32 m_geometry_height = 0;
    Int64 m_geometry_stride = 0;
    Int32 m_geometry_components = -1;
    // The page's separation planes; m_pixf refers to them.
    PlaneList m_planes;
    // 1 while a thread waits for the output mutex; a flush in progress
    // reads it as a request to stop.
    CancelFlag m_lock_request = 0;
    // The own output image holds a rendering.
    bool m_image_valid = false;
    std::mutex m_output_mutex;
    AlignedImageBuffer m_output_image;
    // Of the buffer in use.
    Int32 m_output_width = 0;
    Int32 m_output_height = 0;
    Int32 m_output_stride = 0;
    Int32 m_output_components = -1;
    // The row format of the output; refers to m_rbuf, m_planes, the element
    // states and m_overlaps.
    PixFmt m_pixf;
    RenderingBuffer m_rbuf;

    // The renderers over m_pixf: one clip box, and the list of boxes used
    // while multi-clip is in use.
    RendererBase m_base_renderer;
    RendererMClip m_multi_clip_renderer;
    UInt8 m_background[4] = {255, 255, 255, 255};

    // Mirrored settings ------------------------------------------------------
    bool m_checkerboard = false;
    // The checkerboard's first column and row are -x and -y.
    Int32 m_checkerboard_x = 0;
    Int32 m_checkerboard_y = 0;
    // Overprint in force for the page: switches the separation planes on.
    bool m_separation_planes = false;
    bool m_annotation_pass = false;
    bool m_anti_aliasing = true;
    bool m_image_smoothing = true;
    bool m_image_resampling = false;
    bool m_caching = true;
    // Stored as an absolute value; zero-width strokes are 0.35 of it.
    double m_thin_line_scale = 1.0;
    bool m_thin_line_hinting = false;
    bool m_thin_stroke_adjustment = true;
    bool m_path_hinting = true;
    bool m_parallel_render = false;
    bool m_black_images = false;
    // "threads"; 0 means 2.
    Int32 m_thread_count = 0;
    std::vector<UInt8> m_work_a;
    std::vector<UInt8> m_work_b;

    // Path hinting ------------------------------------------------------------
    PathHinter* mp_hinter = nullptr;
    void* mp_second_object = nullptr;
    OwnedSlot<EnhancedPathHinter> mp_own_hinter = EmptySlot<EnhancedPathHinter>();
    Int32 m_number_a = 0;
    Int32 m_number_b = 0;
    std::vector<UInt8> m_paint_work;

    // Text (RenderText.cpp) ---------------------------------------------------
    // The current glyph's outline, and the outlines a text object collects
    // for its clip; kept between glyphs and renders for their storage.
    std::vector<UInt8> m_glyph_ops;
    std::vector<double> m_glyph_coords;
    std::vector<UInt8> m_text_clip_ops;
    std::vector<double> m_text_clip_coords;
    // Untransformed glyph outlines per font, used while m_caching is on.
    FontOutlineCache m_glyph_outlines;
    // Type3 glyphs being drawn inside one another.
    Int32 m_type3_depth = 0;

    // Flattener analysis ----------------------------------------------------
    // Per pixel: the id of the element that last painted it, -1 (all bits
    // set) for none.
    std::vector<Int32> m_element_ids;
    Int32 m_z_id = -1;
    std::vector<UInt32> m_element_values_a;
    std::vector<UInt32> m_element_values_b;
    std::vector<UInt8> m_element_pixel_bytes;
    std::vector<Int8> m_element_state_buffer;
    double m_value_a = 0;
    Int32 m_value_b = 0;
    // One state byte per element (usually m_element_state_buffer's).
    Int8* mp_element_states = nullptr;
    UInt64 m_element_state_count = 0;
    // Element id to the earlier ids whose pixels it painted over.
    OverlapMap m_overlaps;
    Rect m_page_rect;
    double m_flattener_numbers[3] = {0, 0, 0};
    bool m_flattener_options[3] = {false, false, false};
    Int32 m_max_z_elements = 0;

    // The current render matrix of the path pipeline.
    Common::Matrix2D m_render_matrix;
    // The rest of the path pipeline: path source, curve and stroke sources,
    // stroke parameters and dash values.
    FillSetup m_fill;
    std::vector<Common::Matrix2D> m_render_transforms;

    bool m_image_mode = false;
    bool m_blend_modes_off = false;
    bool m_group_flags_off = false;
    bool m_flattener_mode = false;

    // Soft masks (SoftMaskRender.cpp) ------------------------------------------
    // The mask of the element being painted and its plane, reset for every
    // painted element; the storage stays for the next mask.
    SoftMaskPlane m_soft_mask;
    // Bytes of soft-mask group buffers held by the masks this context is
    // drawn inside (copied into the context that draws a mask group).
    UInt64 m_soft_mask_bytes_outer = 0;

    // Elements of kinds this renderer does not draw yet (text, images,
    // shadings, groups, soft masks), counted per render and named in one
    // warning at its end.
    UInt32 m_skipped_elements = 0;
    // Set for mode 2 renders until their output has been delivered.
    bool m_output_complete = true;
    bool m_rows_pending = false;
    // A caller's buffer of negative stride is drawn with its rows in memory
    // order and the page turned upside down by this matrix (identity
    // otherwise), applied after the page matrix; the pixel format keeps
    // rows that grow upwards in memory.
    Common::Matrix2D m_row_flip;

    // Shading spans ------------------------------------------------------------
    // The colours of one span, shared by every shading fill of the renders;
    // a copy of the context starts with its own, empty buffer.
    SpanColorAllocator m_span_colours;

    // Transparency groups (RenderTransGroup.cpp) ---------------------------

    // Draws a transparency-group form element: its content into a layer
    // bitmap of the current clip box (layer_pixel_size bytes a pixel; a
    // non-isolated group starts from a copy of its backdrop, a knockout
    // group paints each element against that start), then the layer onto
    // the target with the form's constant alpha, blend mode and soft mask.
    // True when the group drew anything. Buffers past
    // kMaxGroupBytesPerPage are the error report "Transparency groups of
    // the page need more memory than allowed".
    bool RenderGroupForm(std::set<SDF::Obj*>& forms, Element& element, bool isolated, bool knockout,
                         Int32 layer_pixel_size, const Common::Matrix2D& page_mtx);
    // The open groups, innermost last; the dispatch copies a pending
    // backdrop of the last before the next element paints.
    std::vector<GroupEntry> m_group_layers;
    // Bytes the open groups' buffers take, and the most they took at once.
    UInt64 m_group_bytes = 0;
    UInt64 m_group_bytes_peak = 0;
    // Buffers of finished groups, taken again by the next groups.
    GroupLayerPool m_spare_group_layers;
    // The pool the groups take from and give back to: the context's own,
    // or for a copy (a pattern cell, a soft mask) the one of the context it
    // was copied from, which outlives it; each cell of a page full of
    // patterns would otherwise start from fresh buffers.
    GroupLayerPool* mp_group_pool = &m_spare_group_layers;
    // The current target holds only zero bytes: nothing has been drawn into
    // it since it was cleared. Every element but a marked-content bracket
    // takes it back on dispatch; a non-isolated group over such a target
    // has no backdrop to copy.
    bool m_target_blank = false;
    // Set by the caller of the next render whose buffer holds only zero
    // bytes (a pattern cell); that render takes it and puts it back. After
    // the render m_target_blank tells whether the buffer still does.
    bool m_caller_target_blank = false;
    // Whether the target was blank before the form element being drawn.
    bool m_form_over_blank = false;
    // While m_target_boxed: the target holds zero bytes outside
    // m_target_box. It was blank, and only group composites, each inside
    // its box, were drawn into it since; any other element ends it.
    bool m_target_boxed = false;
    PixelBox m_target_box;
    // The same as m_caller_target_blank for the box.
    bool m_caller_target_boxed = false;
    // Set by the caller of the next render into its own buffer that keeps
    // a record of what the render writes; that render takes it.
    RowInk* mp_caller_ink = nullptr;

    // Nested content (RenderPage.cpp) ----------------------------------------
    // Content streams drawn inside a render's content: forms, group forms,
    // soft-mask groups, Type 3 glyph procedures and pattern cells. Each level
    // may draw the next many times, so nesting multiplies them; past
    // kMaxNestedDraws in one render of the page nothing more nested is drawn
    // (one error) and the page still finishes. Copies of the context count
    // on the counter of the context they were copied from. Real pages need a
    // few hundred; the limit stays above the copies one outermost tiling
    // fill may draw (kMaxPatternWork), which meets its own limit first.
    static constexpr UInt64 kMaxNestedDraws = 100000;
    // One more nested content stream; false once the budget is spent.
    bool TakeNestedDraw();
    UInt64 m_nested_draws = 0;
    UInt64* mp_nested_draws = &m_nested_draws;

    // Tiling patterns (RenderPattern.cpp) ------------------------------------
    // Bytes of the pattern cells held while this context draws a pattern's
    // content (0 on a page): cells drawn inside one another stop at
    // kMaxPatternCellBytes.
    UInt64 m_pattern_cell_bytes = 0;
    // Copies of pattern content drawn under the outermost pattern fill in
    // progress, shared by the contexts of the patterns inside it; null
    // while none is in progress.
    UInt64* mp_pattern_work = nullptr;

private:
    // Points the pixel format at this context's rendering buffer and
    // overlap map.
    void ConnectPixelFormat() noexcept;
};

// One content-stream render: its context, the forms being drawn, the page
// matrix, the buffer mode and the demultiply flag.
class PageRenderJob {
public:
    PageRenderJob(PageRenderContext& ctx, const Common::Matrix2D& page_mtx, Int32 mode, bool demultiply)
        : m_ctx(ctx), m_page_mtx(page_mtx), m_mode(mode), m_demultiply(demultiply) {}
    // Draws the next element; false when the content has ended (or reading
    // it failed, which is reported).
    bool Step();

    PageRenderContext& m_ctx;
    std::set<SDF::Obj*> m_forms;
    Common::Matrix2D m_page_mtx;
    Int32 m_mode;
    bool m_demultiply;
};

// Pushes the pixel format's paint state for the life of the scope.
class PixFmtStateScope {
public:
    explicit PixFmtStateScope(PixFmt& p) : m_pixf(p) { m_pixf.PushState(); }
    ~PixFmtStateScope() { m_pixf.PopState(); }
    PixFmtStateScope(const PixFmtStateScope&) = delete;
    PixFmtStateScope& operator=(const PixFmtStateScope&) = delete;

private:
    PixFmt& m_pixf;
};

// Clears the pixel format's soft-mask state before an element paints.
void ResetSoftMask(PixFmt& pixf) noexcept;

// Draws one path element: its fill, its stroke and its clip. paint_nothing
// leaves only the clip; glyph_outline turns hinting off; is_part fills the
// path whole, without looking for shapes in it to draw apart.
void RenderPathElement(PageRenderContext& ctx, const Common::Matrix2D& base, Element& element, bool paint_nothing,
                       bool glyph_outline, bool is_part);

// Whether the device quadrilateral's corners are an axis-aligned rectangle
// in one of its two orientations (exact comparisons).
bool DeviceQuadIsAxisAligned(const double (&q)[4][2]);
// Intersects the clip stack's top level with the device quadrilateral's
// coverage.
void ClipToDeviceQuad(PageRenderContext& ctx);

// Render transforms -------------------------------------------------------------

// Appends m to the context's render transforms.
void PushRenderTfmMatrix(PageRenderContext& ctx, const Common::Matrix2D& m);
// Removes the last render transform; with none, the warning "bad pop".
void PopRenderTfmMatrix(PageRenderContext& ctx);

// Closes what a form drawing opened, however it ends: the render transform
// it pushed, the reader's level of the form and the clip levels above the
// depth at which the scope was opened. Opened before the form's FormBegin
// and PushRenderTfmMatrix.
class FormScope {
public:
    explicit FormScope(PageRenderContext& ctx) noexcept;
    FormScope(const FormScope&) = delete;
    FormScope& operator=(const FormScope&) = delete;
    ~FormScope();

private:
    PageRenderContext& m_ctx;
    ClipStack& m_clip_stack;
    IElementReader* mp_reader;
    UInt32 m_clip_depth;
};

// One clip level with its mirror in the hinter, both undone with the scope
// (levels left open inside go with it).
class HintedClipLevel {
public:
    explicit HintedClipLevel(PageRenderContext& ctx);
    HintedClipLevel(const HintedClipLevel&) = delete;
    HintedClipLevel& operator=(const HintedClipLevel&) = delete;
    ~HintedClipLevel();

private:
    PageRenderContext& m_ctx;
    UInt32 m_depth;
};

// Pops the hinter's mirror of every clip level opened in the scope and still
// open at its end (before a FormScope opened earlier pops the levels).
class HinterClipBalance {
public:
    explicit HinterClipBalance(PageRenderContext& ctx) noexcept : m_ctx(ctx), m_depth(ctx.m_clip_stack.Depth()) {}
    HinterClipBalance(const HinterClipBalance&) = delete;
    HinterClipBalance& operator=(const HinterClipBalance&) = delete;
    ~HinterClipBalance();

private:
    PageRenderContext& m_ctx;
    UInt32 m_depth;
};

// Path tests ------------------------------------------------------------------

// Whether dashing the element's path is safe: no segment is more than
// 100,000 dash periods long in x or y. period receives the absolute sum of
// the dash array (1 for none or 0). Path data short of an operator's
// numbers throws "Path data is inconsistent".
bool IsPathGoodForDash(const Element& path, double& period);
// The operators are exactly move to and three line tos and the four points
// form an axis-parallel rectangle (within 0.01).
bool IsRectanglePath(const UInt8* ops, Int32 op_count, const double* points, Int32 point_count);
// The box around the four points (eight numbers), unbound.
Rect RectanglePathBounds(const double* points);
// The element is stroked and filled and its state asks for the two to be
// composed together (a blend mode other than Normal, both opacities in
// play, or a soft mask).
bool NeedsStrokeFillGroup(const Element& path);
// The transform that maps device points onto an axial gradient's axis,
// which runs from 0 to span_length along x.
Common::Matrix2D AxialGradientMatrix(const Common::Matrix2D& m, double x1, double y1, double x2, double y2,
                                     double span_length);

}  // namespace kzr::PDF
