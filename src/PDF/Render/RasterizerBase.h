#pragma once
// kzr::PDF::RasterizerBase: the public object of page rasterisation. It
// holds every setting of a rendering behind one virtual interface and
// offers the page entry (RasterizePage) with its preparation (RastBegin).
// kzr::PDF::BuiltInRasterizer (PDF/Render/BuiltInRasterizer.h) is the one
// implementation: it owns the render context and mirrors the settings into
// it.
//
// What it trusts: nothing of the page or of the caller's sizes. RastBegin
// checks the component count and the output size; the page entry reports
// every kzr::Common::Exception of a drawing through the message callback
// and answers false. Other exceptions (kzr::PDF::InterruptedException
// among them) pass through.
//
// One rendering at a time. The settings mutex guards the object map only.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "Common/AlignedBuffer.h"
#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class IPDFElementReader;
class OCGContext;
class Page;
struct BorderStyle;

// What RastBegin prepares for the page renderer and the page finishing.
struct RastBeginResult {
    // The page box ∩ the region, normalised.
    Rect m_clip;
    // The page's box of the rasterizer's kind, with its array.
    Rect m_page_box;
    Int32 m_requested_components = 0;
    Int32 m_blending_components = 0;
    // 0: straight into the caller's buffer; 2: through a layer of the
    // render context composed into the output at the end.
    Int32 m_render_kind = 0;
};

// A bitmap of its own that an annotation appearance is drawn into instead
// of the page raster (4 components), and where it lies on the device.
struct AnnotBitmapEntry {
    UInt8* mp_pixels = nullptr;
    Int32 m_width = 0;
    Int32 m_height = 0;
    // 0: width x 4.
    Int64 m_stride = 0;
    double m_offset_x = 0;
    double m_offset_y = 0;
    bool m_used = false;
};

// Hands out the bitmap of an appearance: form_area is the visible part in
// form space, device the form-to-device matrix. Null: nothing to draw into.
class iAnnotBitmapProvider {
public:
    virtual ~iAnnotBitmapProvider() = default;
    virtual AnnotBitmapEntry* GetEntry(const Rect& form_area, const Common::Matrix2D& device) = 0;
};

// What a layer set-up of the page renderer tells its caller.
struct RenderLayerResult {
    // The output was set up already and the layer was composed into it.
    bool m_composed = false;
};

class RowInk;

class RasterizerBase {
public:
    // Post-process modes (m_post_process_mode).
    enum PostProcessMode : Int32 {
        e_postprocess_none = 0,
        e_postprocess_invert = 1,
        e_postprocess_colour_map = 2,
        e_postprocess_night_mode = 3,
    };
    enum RasterizerType : Int32 { e_builtin = 0 };

    // An object of the object map: its document and kind (3 keeps an
    // annotation from being drawn).
    using ObjectMap = std::map<const SDF::Obj*, std::pair<SDF::SDFDoc*, Int32>>;

    RasterizerBase();
    RasterizerBase(const RasterizerBase&) = delete;
    RasterizerBase& operator=(const RasterizerBase&) = delete;
    virtual ~RasterizerBase();

    // The page entry: prepares the page (RastBegin), has the page renderer
    // draw it unless the document needs rendering or only an annotation is
    // drawn, and finishes it (annotations, colour post-process). True when
    // the page was drawn; false when RastBegin declined or an error was
    // reported through the message callback. stride 0 means width x
    // components; the stride used is rounded up to a multiple of 4. annot,
    // region, annot_source, cancel and sub_rect may be null.
    bool RasterizePage(IPDFElementReader& reader, const Page& page, SDF::Obj* annot, Int32 annot_value,
                       UInt8* buffer, Int32 width, Int32 height, Int32 stride, Int32 components, bool layered,
                       const Common::Matrix2D& device_mtx, const Rect* region, SDF::Obj* annot_source,
                       const CancelFlag* cancel, const OutputSubRect* sub_rect, bool final_flag);

    // Validates the request and prepares the page: optional content, the
    // document identity, page box and clip, overprint, the blending space,
    // the reader's begin and the render kind. False, after the earlier steps
    // took effect, when the region does not meet the page box.
    bool RastBegin(IPDFElementReader& reader, const Page& page, const UInt8* buffer, Int32 width, Int32 height,
                   Int32 components, bool layered, const Rect* region, const CancelFlag* cancel,
                   RastBeginResult& out);

    // Drawing straight into a caller's buffer (a built-in rasterizer's
    // context only; nothing otherwise). bitmap gives the height, width,
    // stride (negative: the rows run bottom-up in memory) and pixels; its
    // pixel size is the context's last one, 4 when it never rendered. mtx
    // maps the caller's space to the buffer's pixels. Both leave the context
    // pointing at the buffer with a reset clip and no separations; a later
    // page render sets them again. color is red, green, blue and alpha.
    //
    // The outline of rect (of a circle in it, or of its bottom side for the
    // underline style) in the style's width and dashes, inside clip (in
    // pixels): a width that the matrix shrinks below 1e-10 draws nothing.
    void DrawBorder(const Rect& rect, const BitmapDescription& bitmap, const Common::Matrix2D& mtx,
                    const Common::ColorComponents& color, const BorderStyle& style, const Rect& clip, bool circle);
    // rect filled by multiplying with color; flags bit 0 adds a black
    // drop-down arrow at its right end, sized by arrow_scale (1 when not
    // above 0).
    void FillHighlight(const Rect& rect, const BitmapDescription& bitmap, const Common::Matrix2D& mtx,
                       const Common::ColorComponents& color, UInt32 flags, double arrow_scale);

    // Annotations ---------------------------------------------------------------

    // The appearance state an annotation is drawn in: 0 normal, 1 rollover,
    // 2 down, 3 not drawn. 3 for null; the object map's kind when it holds
    // the object for the object's own document; 0 otherwise. Takes the
    // settings mutex.
    Int32 GetAnnotationState(SDF::Obj* annot);
    // Places the appearance form on the page: its /BBox through its
    // /Matrix fitted into rect (normalised), with the annotation's no-zoom
    // and no-rotate flags and the fixed size of sticky notes, clipped to
    // clip (page space). The form is opened on the reader; with mode
    // non-null it is closed again undrawn, else drawn into the raster (or
    // the provider's bitmap). flag and extra go to RasterizeContent as its
    // demultiply flag and internal components. False, with nothing opened,
    // when the placed form has no area or lies outside the clip. unused and
    // unused2 are not read.
    bool DrawAnnotAppearance(IPDFElementReader& reader, const void* mode, const void* unused,
                             const BitmapDescription& raster, bool flag, const Common::Matrix2D& ctm,
                             const void* unused2, const Rect& clip, Int32 extra, SDF::Obj* annot, const Rect& rect,
                             SDF::Obj* form, iAnnotBitmapProvider* provider = nullptr);
    // rect becomes the bounding box of its four corners under m.
    static void TransformRect(Rect& rect, const Common::Matrix2D& m);
    // Points to device pixels for what is drawn at a fixed size (sticky
    // notes, no-zoom annotations): the resolution / 72.
    void SetAnnotationIconScale(double scale) noexcept { m_annot_icon_scale = scale; }

    // The virtual interface ----------------------------------------------------

    // Draws the content the reader has open (up to the end of its level)
    // through mtx into the buffer, within clip (in the content's space).
    // Nothing in the base.
    virtual void RasterizeContent(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 components,
                                  Int32 internal_components, Int32 mode, bool demultiply, IPDFElementReader& reader,
                                  const Common::Matrix2D& mtx, const Rect& clip, const CancelFlag* cancel);

    virtual Int32 GetRasterizerType() const = 0;
    virtual void FinishOutput(bool flag) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void ReleaseRenderMemory() = 0;
    // reserved is always null.
    virtual void RenderPage(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 out_components,
                            Int32 blend_components, Int32 render_kind, bool layered, IPDFElementReader& reader,
                            const Common::Matrix2D& device_mtx, const Rect& clip, void* reserved,
                            const CancelFlag* cancel, const OutputSubRect* sub_rect, bool final_flag) = 0;
    virtual RenderLayerResult BeginRenderLayer(UInt8* buffer, Int32 width, Int32 height, Int64 stride,
                                               Int32 out_components, Int32 blend_components, Int32 render_kind,
                                               bool layered, IPDFElementReader& reader,
                                               const Common::Matrix2D& device_mtx, const Rect& clip,
                                               void* reserved, const CancelFlag* cancel,
                                               const OutputSubRect* sub_rect, bool final_flag) = 0;
    virtual void DrawIntoBitmap(const BitmapDescription& bitmap, IPDFElementReader& reader,
                                const Common::Matrix2D& device_mtx, const Rect& clip, const CancelFlag* cancel) = 0;
    virtual void DrawFieldHighlight(const BitmapDescription& bitmap, const Rect& rect,
                                    const Common::ColorComponents& color, double scale, bool detail) = 0;

    virtual void SetThinLineScale(double scale);
    virtual void SetRasterOutputFile(const UString& path);
    virtual void SetAntiAliasing(bool on);
    virtual void SetThinLineAdjustment(bool hinting, bool stroke_adjustment);
    virtual void SetImageSmoothing(bool smoothing, bool resampling);
    virtual void SetPathHinting(bool on);
    virtual void GetThinLineAdjustment(bool& hinting, bool& stroke_adjustment) const;
    virtual bool GetThinLineHinting() const;
    virtual bool GetThinStrokeAdjustment() const;
    virtual bool GetPathHinting() const;
    virtual bool GetAntiAliasing() const;
    virtual bool GetImageSmoothing() const;
    virtual bool GetImageResampling() const;
    virtual double GetGamma() const;
    virtual void SetCaching(bool on);
    virtual void SetErrorReportProc(RasterErrorReportProc proc, void* data);
    virtual void SetGamma(double power);
    virtual void SetLinkBordersOff(bool off);
    // Not checked.
    virtual void SetPostProcessMode(Int32 mode);
    virtual void SetNightModeParameters(double a, double b, double c);
    // A 256-entry map from the second colour (entry 0) towards the first.
    virtual void SetPostProcessColors(UInt32 first, UInt32 second);
    // Takes the image source over (the holder is left empty).
    virtual void SetPostProcessMapFromImage(Filters::FilterPtr& image);
    // Copies count BGRA entries and selects mode 2.
    virtual void SetPostProcessMap(const UInt32* entries, UInt32 count);
    // The opaque colour (r, g, b in 0..1) after the post-process, as four
    // components 0..1 (red, green, blue, alpha).
    virtual Common::ColorComponents GetPostProcessedColor(double r, double g, double b);
    virtual Int32 GetPostProcessMode() const;
    virtual Int32 GetOverprintMode() const;
    // 0, 1 or 2; other values are ignored.
    virtual void SetOverprintMode(Int32 mode);
    virtual void SetOverprintActive(bool active);
    // Uses ctx (borrowed; may be null) and switches automatic optional
    // content off.
    virtual void SetOCGContext(OCGContext* ctx);
    virtual void SetDrawAnnotations(bool on);
    virtual bool GetDrawAnnotations() const;
    virtual void SetHighlightFields(bool on);
    virtual void SetFieldHighlightDetail(bool on);
    virtual void SetAnnotationPrintMode(bool on);
    virtual void SetKeptFlags(bool a, bool b, bool c);
    virtual bool GetAnnotationPrintMode() const;
    virtual void SetBackgroundColor(UInt8 red, UInt8 green, UInt8 blue, UInt8 opacity);
    virtual void SetCheckerboard(bool on);
    virtual void SetCheckerboardOrigin(Int32 x, Int32 y) = 0;
    virtual void SetAnnotationPass(bool on) = 0;
    virtual void SetGroupFlags(bool on);
    virtual void SetBlendModes(bool on);
    virtual void SetFlattenerMode(bool on);
    // -1 without element ids.
    virtual Int32 GetElementIdAt(Int32 x, Int32 y) const;
    // Nothing in the base.
    virtual void GetElementStates(const Int8*& states, Int32& z_id) const;
    // The textual options "parallel render", "threads" and "black images";
    // false for an unknown name or an unparsable text. False in the base.
    virtual bool SetRasterizerOption(StringRef name, StringRef text);

    // Settings read by the page entry, the page finishing and the annotation
    // drawing ------------------------------------------------------------------

    RasterErrorReportProc GetErrorReportProc() const noexcept { return mp_error_proc; }
    void* GetErrorReportData() const noexcept { return mp_error_data; }
    // Hands the text to the message callback, when there is one.
    void ReportMessage(const char* message) const;
    OCGContext* GetOCGContext() const noexcept { return mp_ocg; }
    bool GetAutomaticOCG() const noexcept { return m_auto_ocg; }
    const UString& GetRasterOutputFile() const noexcept { return m_raster_output_file; }
    Int32 GetPageBoxKind() const noexcept { return m_page_box; }
    // The map's entries and their count.
    const UInt32* GetPostProcessMap() const noexcept;
    UInt32 GetPostProcessMapCount() const noexcept { return m_post_process_map_bytes / 4; }
    void GetNightModeParameters(double& a, double& b, double& c) const noexcept;
    std::mutex& GetSettingsMutex() noexcept { return m_settings_mutex; }
    // Guarded by the settings mutex.
    ObjectMap& GetObjectMap() noexcept { return m_object_map; }
    bool GetLinkBordersOff() const noexcept { return m_link_borders_off; }
    double GetAnnotationIconScale() const noexcept { return m_annot_icon_scale; }
    const std::array<UInt8, 16>& GetDocumentIdentity() const noexcept { return m_doc_identity; }
    const UInt8* GetBackgroundColor() const noexcept { return m_background; }
    // 0 fill, 1 alternative fill, 2 border.
    const Common::ColorComponents& GetFieldHighlightColor(int which) const noexcept {
        return m_field_highlight[which];
    }
    double GetThinLineScale() const noexcept { return m_thin_line_scale; }
    bool GetHighlightFields() const noexcept { return m_highlight_fields; }
    bool GetFieldHighlightDetail() const noexcept { return m_field_highlight_detail; }
    bool GetOverprintActive() const noexcept { return m_overprint_active; }
    bool GetCaching() const noexcept { return m_caching; }
    void GetKeptFlags(bool& a, bool& b, bool& c) const noexcept;
    bool GetCheckerboard() const noexcept { return m_checkerboard; }
    bool GetBlendModesOff() const noexcept { return m_blend_modes_off; }
    bool GetGroupFlagsOff() const noexcept { return m_group_flags_off; }
    bool GetFlattenerMode() const noexcept { return m_flattener_mode; }
    Int32 GetElementLimit() const noexcept { return m_element_limit; }
    // The record of what the next pages write into the caller's buffer
    // (borrowed; null for none). A page marks it valid only when drawn
    // with it attached all through and nothing else wrote.
    void SetPageInk(RowInk* ink) noexcept
    {
        mp_page_ink = ink;
        mp_page_ink_buffer = nullptr;
    }
    RowInk* GetPageInk() const noexcept { return mp_page_ink; }

protected:
    RowInk* mp_page_ink = nullptr;
    // The buffer of the page the record is attached to, once it is.
    const UInt8* mp_page_ink_buffer = nullptr;
    RasterErrorReportProc mp_error_proc = nullptr;
    void* mp_error_data = nullptr;
    // In use; not owned.
    OCGContext* mp_ocg = nullptr;
    std::unique_ptr<OCGContext> mp_own_ocg;
    bool m_auto_ocg = true;
    UString m_raster_output_file;
    // A box kind of Page::GetBox; no setter.
    Int32 m_page_box = 1;
    double m_gamma = -1.0;
    Int32 m_post_process_mode = e_postprocess_none;
    // 16-byte aligned; m_post_process_map_bytes of it are the map.
    AlignedBuffer<16> m_post_process_map;
    UInt32 m_post_process_map_bytes = 0;
    std::mutex m_settings_mutex;
    bool m_link_borders_off = false;
    ObjectMap m_object_map;
    double m_annot_icon_scale = 4.0 / 3.0;
    std::array<UInt8, 16> m_doc_identity{};
    UInt8 m_background[4] = {255, 255, 255, 255};
    Int32 m_overprint_mode = 2;
    Common::ColorComponents m_field_highlight[3];
    double m_night_mode[3] = {-1.0, -1.0, -1.0};
    double m_thin_line_scale = 1.0;
    bool m_draw_annotations = true;
    bool m_highlight_fields = false;
    bool m_field_highlight_detail = false;
    bool m_annot_print_mode = false;
    bool m_overprint_active = false;
    bool m_anti_aliasing = true;
    bool m_thin_line_hinting = false;
    bool m_thin_stroke_adjustment = true;
    bool m_path_hinting = true;
    bool m_image_smoothing = true;
    bool m_image_resampling = false;
    bool m_caching = true;
    bool m_kept_flags[3] = {true, false, false};
    bool m_checkerboard = false;
    bool m_blend_modes_off = false;
    bool m_group_flags_off = false;
    bool m_flattener_mode = false;
    // Copied into the context's m_max_z_elements before each page; 0 lets
    // the page renderer choose. No setter.
    Int32 m_element_limit = 0;
};

// The object stored under key in the trailer's "Info" dictionary; null
// when trailer is null, has no "Info" dictionary, or lacks the key.
SDF::Obj* FindDictEntry(SDF::Obj* trailer, const char* key);

// The catalog's "NeedsRendering" is true and the document has exactly one
// page: the page entry draws no content for it.
bool IsNeedsRenderingDocument(SDF::SDFDoc& doc);

// 4 or 5 components of the page's blending space: the fallback (5 with
// overprint, 4 without) without colour management, without a page, or
// when the page's /Group is missing, a free object or not a dictionary, has
// no /CS, or its colour space cannot be read; otherwise the group's space
// decides (DeviceRGB and 3-component ICCBased 4, DeviceCMYK and other
// ICCBased 5, any other kind the fallback). Resource failures pass.
Int32 GetPageGroupComponentCount(SDF::Obj* page, bool overprint);

}  // namespace kzr::PDF
