#pragma once
// kzr::tesselink::TesselinkImpl: turns one PDF document into one XPS or
// OpenXPS package. The driver constructs it, sets the callback and the
// settings, calls BeginPackage, ConvertPage once per selected page in
// page-list order, then Finish, and destroys it.
//
// The markup is written element by element; a canvas stays open until a
// canvas end closes it, so the converter counts the canvases every PDF
// graphics level (q) and form level opened and closes exactly those.
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "PDF/Page.h"
#include "PDF/Rect.h"
#include "PDF/Text/TextExtractorLite.h"
#include "SDF/SDFFwd.h"
#include "Tesselink/PartWriter.h"
#include "Tesselink/RenderBuffer.h"
#include "Tesselink/ResourceSet.h"
#include "XPS/XPSContext.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::Filters {
class Filter;
class FilterWriter;
namespace zipencode {
class ZIPEncode;
}  // namespace zipencode
}  // namespace kzr::Filters

namespace kzr::PDF {
class Annot;
class CharIterator;
class Element;
class ElementReader;
class Font;
class Function;
class GState;
class OCGContext;
class PatternColor;
class PDFRasterizer;
class Shading;
class SoftMask;
}  // namespace kzr::PDF

namespace kzr::xps {
class Brush;
class Element;
class ElementFactory;
class PathGeometry;
class SolidColorBrush;
class VisualData;
}  // namespace kzr::xps

namespace kzr::tesselink {

// Called for every failure the converter absorbs; the text is temporary.
using ErrorCallback = void (*)(const char* message, void* data);

class FontResourceCache;
class ImageResourceCache;
class XPSFont;
class XPSResource;
class XPSXObject;
// One glyph run of a text object; defined with the text translation.
struct GlyphRun;

class TesselinkImpl : private iPartWriter {
public:
    TesselinkImpl();
    ~TesselinkImpl();
    TesselinkImpl(const TesselinkImpl&) = delete;
    TesselinkImpl& operator=(const TesselinkImpl&) = delete;

    void SetErrorCallback(ErrorCallback callback, void* data);
    // Called for what the converter repairs without loss (the conversion
    // still counts as complete); without a callback these go unsaid.
    void SetWarningCallback(ErrorCallback callback, void* data);
    void SetResolution(int dpi);
    // Rendering of what XPS cannot express (off with --norender).
    void SetRenderingAllowed(bool allowed);
    // Output flavour, for the converter and its writing context.
    void SetOpenXPS(bool openxps);
    void SetPrintMode(bool printmode);
    void SetThinLineEnhancement(bool enhance);
    // Masks and coloured pattern cells written inline into every brush that
    // uses them (the default: some readers resolve no visual referred to by
    // key), or once under their key.
    void SetInlineVisuals(bool inline_visuals) { m_inline_visuals = inline_visuals; }
    // Pages read through a hybrid reader, from their display lists where the
    // document's display cache gives them, or (the default) from their
    // content streams. Off by default while lists keep their operands as
    // floats: read from them, numbers of a package can differ in their last
    // digits from the same package read from content. Between pages only.
    void SetDisplayListReading(bool on);

    // Opens the package file at the path. page_map[i] is the fixed-page
    // number of PDF page i (0: not converted); it must outlive the converter.
    void BeginPackage(SDF::SDFDoc& doc, const UString& output_path, const std::vector<Int32>* page_map);
    // Writes the package into the filter, which the converter owns from now on.
    void BeginPackage(SDF::SDFDoc& doc, std::unique_ptr<Filters::Filter> output, const std::vector<Int32>* page_map);
    void ConvertPage(const PDF::Page& page);
    void Finish();

    xps::XPSContext& GetContext();

private:
    friend class TesselinkTestAccess;
    friend class RasterFallbackTestAccess;

    using UsedResourceSet = ResourceSet;
    struct PageEntry {
        std::string m_part_name;  // with its leading "/"
        double m_width = 0;
        double m_height = 0;
    };
    // Package parts (TesselinkImpl.cpp).
    void PartBegin(const std::string& part_name) override;
    Filters::FilterWriter& CurrentWriter() override;
    void PartEnd() override;
    // Drops the part being written (its entry and what was written of it).
    bool PartDiscard() override;
    void AddPageContent(const std::string& part_name, double width, double height);
    void WriteRequiredResources(const UsedResourceSet& resources);
    void WriteXMLDeclaration();
    // Opens a markup part: the declaration and the root's start tag.
    Filters::FilterWriter& BeginMarkupPart(const std::string& part_name, const char* root, const char* xmlns);
    void WriteFixedDocument();
    void WriteDocumentSequence();
    void WriteContentTypes();
    void WriteCorePropertiesPart();
    void WriteDocumentStructureParts();
    void WritePackageRelationships();
    const char* BaseNamespace() const;
    // Deletes an unfinished package file; never throws.
    void AbandonPackageFile() noexcept;

    // Errors, and what the page could not express.
    void ReportError(const char* message);
    void ReportWarning(const char* message);
    void ReportException(const char* prefix, const char* message);
    void ReportPageNotes(UInt32 page_number);

    // The page (TesselinkImpl.cpp).
    void ResetPageStacks(const PDF::Rect& crop_box);
    void OverprintSimulationForPage();
    // Whether the page's annotations are drawn over a rendered image, which
    // shows highlights through their blend mode: the pass they are drawn in.
    bool RendersAnnotations() const;

    // Raster fallback (RasterFallback.cpp).
    // For a page whose state asks for it (render mode 2), renders the page
    // with and without the effects XPS cannot express and chooses: 2 keep
    // the translation and lay the differing pixels over it, 0 replace the
    // page by the rendered one (the overlay covers nearly all of it), 1 keep
    // the translation alone (nothing differs). A rendering that fails keeps
    // the translation (mode 1), reported for the page. The image is encoded
    // here, before the page is finished.
    void RenderPageImage(const PDF::Page& page, const Common::Matrix2D& page_matrix, int& render_mode);
    void RenderAndCompare(const PDF::Page& page, const Common::Matrix2D& page_matrix, int& render_mode);
    // The image path over the current page; matrix maps its rectangle to
    // the page's XPS space.
    void AddImageOverlay(const XPSXObject& image, const Common::Matrix2D& matrix);
    void WriteImagePart(const XPSXObject& image);
    // Writes "<n>-rendered.fpage", its relationships and the image, and
    // registers it in place of the translated page.
    void WriteRenderedPage(const PDF::Page& page, const XPSXObject& image, const Common::Matrix2D& matrix);
    void ReleasePageImage();
    // The converter's rasteriser, made on first use and kept; its switches
    // are set to their defaults for every use.
    PDF::PDFRasterizer& GetRasterizer();
    PDF::PDFRasterizer* ResourceRasterizer() override { return &GetRasterizer(); }
    std::unique_ptr<PDF::PDFRasterizer> mp_rasterizer;
    // Whether it reads pages from their display lists (the page renders'
    // choice, made on their first use).
    bool m_rasterizer_reads_lists = false;
    // Bytes all pixel buffers of one page's renders may hold together; a
    // page that needs more is rendered at a lower resolution, reported.
    static constexpr UInt64 kMaxFallbackBytes = UInt64(1) << 30;
    UInt64 m_max_fallback_bytes = kMaxFallbackBytes;
    // The two renders and the overlay are kept for the next page while the
    // three hold at most this many bytes; the overlay is all zero between
    // pages.
    static constexpr UInt64 kKeepFallbackBytes = UInt64(64) << 20;
    RenderBuffer m_fallback_first;
    RenderBuffer m_fallback_second;
    RenderBuffer m_fallback_overlay;
    // Put on a page without a group while it renders with overprint.
    std::unique_ptr<SDF::Obj> mp_page_group;
    // The page's rendered image, its PNG bytes and the transform of its path.
    XPSXObject* mp_page_image = nullptr;
    std::string m_page_image_png;
    Common::Matrix2D m_page_image_transform;
    // Tests make renders fail through it (it throws).
    void (*mp_render_fault)() = nullptr;
    // end raster fallback

    // Element loop, forms and canvases (ProcessElements.cpp).
    void ProcessElements();
    void DispatchElement(PDF::Element& element);
    bool IsElementVisible(PDF::Element& element);
    static bool AddsToClip(PDF::Element& element);
    void ProcessForm(PDF::Element& element);
    void PushGraphicsLevel();
    void PopGraphicsLevel();
    void DropGraphicsLevel();
    void CloseGraphicsLevel(bool allow_last);
    void PushFormLevel(bool open_visible_area);
    void PopFormLevel();
    // Canvases open around the next element.
    Int64 NestingDepth() const;
    // Counts one more canvas opened at the current graphics level.
    void CountCanvas();
    xps::Element& NewCanvas(std::unique_ptr<xps::Element>& owner);
    xps::Element& NewPath(std::unique_ptr<xps::Element>& owner);
    xps::Element& NewGlyphs(int kind, std::unique_ptr<xps::Element>& owner);
    void EmitElement(xps::Element& element, std::unique_ptr<xps::Element>& owner);
    void WriteCanvasEnd();
    void WriteType3End();
    void ApplyPendingTransform(xps::Element& element);
    static bool IsIdentity(const Common::Matrix2D& m);
    void IntersectClipBoxes(const PDF::Rect& rect);
    void IntersectClipBoxesWithElement(PDF::Element& element);
    void PushClipBoxes(bool open_element_box, bool open_visible_area);
    void PushOpenVisibleArea();
    void PopClipBoxes();
    // The set that collects the resources of the markup being written.
    void AddUsedResource(XPSResource* resource);

    // Graphics-state changes (GStateChanges.cpp).
    void ProcessGStateChanges(PDF::Element& element);
    bool GStateChangesNeedCanvas(PDF::Element& element);
    bool CheckPageGroup(SDF::Obj* dict, bool& plain_group);

    // Paths and clips (ProcessPath.cpp).
    void AddPathData(xps::ElementFactory& builder, const double* values, Int64 value_count, const UInt8* ops,
                     Int64 op_count, bool nonzero);
    xps::PathGeometry& GetPathData(PDF::Element& element, bool nonzero);
    void ProcessPath(PDF::Element& element);
    static bool IsFillVisible(PDF::Element& element);
    static bool IsStrokeVisible(PDF::Element& element);
    void ApplyFill(xps::Element& target, PDF::GState& gs);
    void ApplyStroke(xps::Element& target, PDF::GState& gs, const Common::Matrix2D& ctm);
    void BeginPatternResources(PDF::GState& gs, bool fill_is_pattern, bool stroke_is_pattern);
    void EndPatternResources(PDF::GState& gs, bool fill_is_pattern, bool stroke_is_pattern);

    // Annotations (ProcessAnnotations.cpp). Pass 8 draws the highlights,
    // pass 28 every annotation the mode shows (highlights only when the
    // page is rendered); one failing annotation is reported and skipped.
    void ProcessAnnotations(const PDF::Page& page, int pass);
    // The passes: the highlight type, and the unknown type for any type.
    static constexpr int kAnnotPassHighlights = 8;
    static constexpr int kAnnotPassAll = 28;
    bool IsAnnotationShown(const PDF::Annot& annot) const;
    void DrawAnnotation(const PDF::Page& page, const PDF::Annot& annot);
    void DrawAppearance(const PDF::Annot& annot, SDF::Obj* form, const Common::Matrix2D& matrix,
                        const PDF::Rect& box);
    // Back to the levels open before the appearance, its canvas closed.
    void CloseAppearance(size_t form_levels, size_t graphics_levels);
    void EmitLink(const PDF::Annot& annot);

    // Images (ProcessImage.cpp).
    void ProcessImage(PDF::Element& element);
    // images
    // The parts an image element is drawn with.
    struct ImageResources {
        XPSResource* image = nullptr;
        XPSResource* mask = nullptr;  // a separate opacity mask
        double width = 0;             // the image's view box
        double height = 0;
        double mask_width = 0;
        double mask_height = 0;
        bool pattern_mask = false;  // a stencil painted with the fill pattern
        bool rgba = false;          // the mask is merged into the image
        bool own_mask = false;      // the image has /SMask or /Mask
        double paint_alpha = 1;     // a stencil's luminosity inside a luminosity mask
    };
    // False when nothing is to be drawn; throws when a resource cannot be made.
    bool ChooseImageResources(PDF::Element& element, ImageResources& out);
    // The PDF page number of the page being converted.
    UInt32 CurrentPdfPageNumber() const;
    // end images

    // Soft masks (ProcessOpacity.cpp).
    void ProcessSoftMask(const PDF::SoftMask& mask, const Common::Matrix2D& matrix);
    void ApplySoftMask(xps::Element& target, const Common::Matrix2D& matrix);
    // soft masks
    // The pixel size a luminosity mask over the box is rendered at: the
    // output resolution, lowered until the render fits kMaxMaskRenderBytes.
    void MaskRasterSize(const PDF::Rect& box, UInt32& width, UInt32& height) const;
    // Translates the mask group into a keyed visual held by a new canvas.
    void TranslateMaskGroup(const PDF::SoftMask& mask, const Common::Matrix2D& m, const PDF::Rect& form_box,
                            bool luminosity);
    // While a luminosity mask's content is translated (without rendering),
    // every paint becomes black whose alpha is the paint's luminosity
    // (through the transfer).
    std::unique_ptr<xps::SolidColorBrush> MaskPaint(std::unique_ptr<xps::SolidColorBrush> brush) const;
    double MaskLuminosity(double r, double g, double b) const;
    // An image (not a stencil) inside a luminosity mask translated without
    // rendering: false when it is drawn as it is.
    bool ChooseLuminosityImage(PDF::Element& element, ImageResources& out);
    // Reports a mask that is left out, with the page it is on.
    void ReportMaskFault(const char* message);
    // Masks nested deeper than this inside mask content are left out.
    static constexpr Int32 kMaxSoftMaskDepth = 8;
    Int32 m_soft_mask_depth = 0;
    bool m_luminosity_paint = false;
    std::shared_ptr<const PDF::Function> mp_mask_transfer;
    // Every mask's visual by key, for the brushes that carry it inline (some
    // readers resolve no keyed visual); the elements inlined so far per key.
    std::map<std::string, std::unique_ptr<xps::VisualData>> m_mask_visuals;
    std::map<std::string, size_t> m_mask_inlined;
    // Past this many elements written inline for one mask, brushes refer to
    // the keyed visual instead, so a large mask over many elements cannot
    // multiply the page.
    static constexpr size_t kMaxInlinedMaskElements = 50000;
    // end soft masks

    // Tiling patterns (pending): they set a transparent brush and count.
    // A pattern that fails to convert is reported and gives the element a
    // transparent brush: it costs that element, not the rest of the page.
    void ProcessPattern(xps::Element& target, PDF::GState& gs, const Common::Matrix2D& ctm, const PDF::Rect& bbox,
                        bool has_bbox, const Common::Matrix2D& extra, bool fill);
    // ProcessPattern without that guard.
    void ConvertPattern(xps::Element& target, PDF::GState& gs, const Common::Matrix2D& ctm, const PDF::Rect& bbox,
                        bool has_bbox, const Common::Matrix2D& extra, bool fill);
    void FillWithPattern(xps::Element& target, PDF::Element& element, const Common::Matrix2D& extra);
    void StrokeWithPattern(xps::Element& target, PDF::Element& element, const Common::Matrix2D& extra);
    // tiling patterns
    // Elements of coloured cells copied inline into this page's brushes;
    // past the bound, brushes refer to the cell in its dictionary part.
    size_t m_inlined_pattern_elements = 0;
    bool m_inline_visuals = true;
    // The path whose pattern fill is being converted, which its caller emits
    // next: a tessellated shading may draw itself before it instead of
    // becoming its brush.
    xps::Element* mp_pending_fill_path = nullptr;
    // Whether the fill of target may be drawn before it in canvases of its
    // own: the plain path its caller writes next.
    bool CanFillBeforePath(xps::Element& target) const;
    // Opens the two canvases that place such a fill: the path's transform,
    // the opacity and blend mode, then the path's geometry as clip.
    void OpenPathFillCanvases(xps::Element& target, double opacity);
    // Writes an element made here, or adds it to the captured list.
    void EmitOwned(std::unique_ptr<xps::Element> element);
    static constexpr size_t kMaxInlinedPatternElements = 50000;
    // Draws the cell into the current element list; with a step clip the
    // cell is cut to one step instead of showing its neighbours' overlap.
    void DrawPatternCell(const PDF::PatternColor& pattern, const Common::Matrix2D& pattern_matrix, Int32 nx, Int32 ny,
                         const PDF::Rect* step_clip = nullptr);
    // A cell whose box overlaps more copies of its neighbours than this is
    // cut to one step (each copy is one Path).
    static constexpr Int64 kMaxCellCopies = 1024;
    // Cells drawn (and elements cloned) below one outermost pattern use;
    // beyond it nested patterns paint nothing.
    static constexpr Int64 kMaxPatternWork = 100000;
    // Coloured patterns whose cell is being drawn: a use inside its own
    // cell paints nothing.
    std::set<SDF::Obj*> m_patterns_drawing;
    Int32 m_pattern_depth = 0;
    Int64 m_pattern_work = 0;
    // Dictionary canvases each BeginPatternResources opened, for its End.
    std::vector<Int32> m_pattern_resource_canvases;
    // end tiling patterns

    // Shadings (ProcessShading.cpp). m maps shading space to page space, o
    // page space to the XPS page; without a target a new path is emitted.
    void ProcessShadingElement(PDF::Element& element);
    void ProcessShading(xps::Element* target, const PDF::Shading& shading, const Common::Matrix2D& m,
                        const Common::Matrix2D& o, bool is_fill);
    // shadings
    friend class ShadingTestAccess;
    // Pieces one tessellated shading is drawn with at most.
    static constexpr UInt32 kMaxShadingPieces = 20000;
    // Times patches are flattened four times more coarsely to fit those pieces.
    static constexpr int kMaxPatchCoarsening = 4;
    // Runs a conversion, turning its failure into a report.
    template <class Convert>
    void GuardShading(Convert&& convert);
    // ProcessShading without that guard.
    void ConvertShading(xps::Element* target, const PDF::Shading& shading, const Common::Matrix2D& m,
                        const Common::Matrix2D& o, bool is_fill);
    // A shading no gradient can show: an image brush over the box, the
    // shading rendered into its image part after the last page.
    void DrawShadingImage(xps::Element* target, const PDF::Shading& shading, const Common::Matrix2D& m,
                          const Common::Matrix2D& o, const PDF::Rect& box, double opacity, bool is_fill);
    static bool IsVectorGradient(const PDF::Shading& shading);
    static bool IsDrawableShading(const PDF::Shading& shading);
    std::unique_ptr<xps::Brush> MakeLinearGradientBrush(const PDF::Shading& shading, const Common::Matrix2D& matrix,
                                                        int depth, double opacity);
    std::unique_ptr<xps::Brush> MakeRadialGradientBrush(const PDF::Shading& shading, const Common::Matrix2D& matrix,
                                                        int depth, double opacity);
    void BuildGradientStops(xps::Brush& brush, const PDF::Shading& shading, int depth, bool reversed,
                            double start_offset);
    // end shadings

    // Text (ProcessText.cpp): ProcessText reads from the text-begin element
    // to its text end. Given a text run met outside any text object, it
    // reads from that run as if a text object had opened before it, up to
    // the next text end; a text begin there opens the real one.
    void ProcessText(PDF::Element* stray_run = nullptr);
    bool StartGlyphRun(GlyphRun& run, PDF::Element& element, const Common::Matrix2D& ctm, double x, double y);
    bool CanExtendGlyphRun(GlyphRun& run, PDF::GState& gs, const Common::Matrix2D& text_matrix, double x, double y);
    void AddHorizontalGlyph(GlyphRun& run, XPSFont* font, PDF::Element& element, const PDF::CharIterator& chr,
                            double font_size);
    void AddVerticalGlyph(GlyphRun& run, XPSFont* font, const PDF::CharIterator& chr, double x, double y,
                          double font_size);
    bool FlushGlyphRun(GlyphRun& run, xps::PathGeometry& clip);
    void SetGlyphsAttributes(xps::Element& glyphs, GlyphRun& run, const Common::Matrix2D& render_transform,
                             double origin_x, double origin_y);
    void ResetGlyphRun(GlyphRun& run);
    // The font's part; null when none can be made, with the reason in
    // failure (reported with the outlines its text is drawn as). Running
    // out of memory or room is thrown on.
    XPSFont* FontResourceFor(const PDF::Font& font, std::string& failure);
    // Warns once per Type0 font whose CIDFont has no usable descriptor.
    void ReportSubstitutedDescendant(const PDF::Font& font);

    // text
    // One text element of a font that is not Type3.
    void ProcessTextElement(GlyphRun& run, PDF::Element& element);
    // Type3 text: every glyph procedure converted as nested content.
    void ProcessType3Text(PDF::Element& element);
    // Writes the pending run (when it has glyphs), keeps whether it added
    // clip outlines, and empties it.
    void FlushPendingRun(GlyphRun& run);
    // The run's glyph outlines into the builder, in the text space of the
    // run's start (the pending transform not applied).
    bool AddGlyphOutlines(GlyphRun& run, xps::ElementFactory& builder, bool nonzero);
    bool FlushGlyphRun(GlyphRun& run);
    // Glyph procedures nested deeper than this are not drawn.
    static constexpr Int32 kMaxType3Depth = 32;
    // Fonts already reported as drawn from outlines.
    std::set<SDF::Obj*> m_outline_fonts_reported;
    std::set<SDF::Obj*> m_substitute_fonts_reported;

    // The page text extractor, restarted at every page (no clip, every
    // flag); nothing of the translation is read from it.
    PDF::TextExtractorLite m_text_extractor;

    // The writing context comes before the caches: they are made with it.
    xps::XPSContext m_context;
    xps::XPSContext* mp_context = &m_context;

    Int32 m_type3_depth = 0;
    std::vector<PageEntry> m_page_list;
    // The package file's stream, made from its exclusive creation; closed
    // after the file filter over it is gone, so declared before mp_zip.
    struct StreamCloser {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    std::unique_ptr<std::FILE, StreamCloser> mp_package_stream;
    std::unique_ptr<Filters::zipencode::ZIPEncode> mp_zip;
    std::unique_ptr<Filters::FilterWriter> mp_package_writer;
    std::vector<Filters::FilterWriter*> m_writer_stack;
    Filters::FilterWriter* mp_current_writer = nullptr;
    ErrorCallback m_error_callback = nullptr;
    void* mp_callback_data = nullptr;
    ErrorCallback m_warning_callback = nullptr;
    void* mp_warning_data = nullptr;
    UInt32 m_pattern_counter = 0;
    UInt32 m_image_counter = 0;
    Int32 m_soft_mask_counter = 0;
    std::unique_ptr<FontResourceCache> mp_fonts;
    std::unique_ptr<ImageResourceCache> mp_images;
    bool m_openxps = false;
    // With change tracking; over a hybrid reader with SetDisplayListReading.
    std::unique_ptr<PDF::ElementReader> mp_reader;

    // Per graphics level (one entry each; a form level pushes one too).
    std::vector<Common::Matrix2D> m_transform_stack;
    std::vector<double> m_stroke_opacity_stack;
    std::vector<double> m_fill_opacity_stack;
    std::vector<std::string> m_soft_mask_stack;
    std::vector<PDF::Rect> m_soft_mask_bounds_stack;
    std::vector<std::string> m_blend_mode_stack;
    std::vector<char> m_group_flag_stack;
    bool m_blend_in_group = false;
    // Capture targets; the page level holds a null entry.
    std::vector<xps::VisualData*> m_element_list_stack;
    std::vector<Int64> m_form_canvas_base_stack;
    // Per form level, one canvas counter per open graphics level.
    std::vector<std::vector<Int32>> m_canvas_counter_stack;
    std::vector<PDF::Rect> m_clip_box_stack;
    std::vector<PDF::Rect> m_visible_area_stack;
    std::vector<double> m_dash_scratch;

    bool m_thin_lines = false;
    bool m_in_colored_cell = false;
    bool m_capture_elements = false;
    std::unique_ptr<PDF::OCGContext> mp_ocg;
    bool m_overprint_simulation = false;
    std::vector<UsedResourceSet*> m_used_resource_stack;
    UsedResourceSet m_page_resources;
    PDF::Page m_current_page;
    SDF::SDFDoc* mp_doc = nullptr;
    Int32 m_element_count = 0;
    std::vector<std::unique_ptr<xps::ElementFactory>> m_factory_stack;
    xps::ElementFactory* mp_factory = nullptr;
    // Counted: appearance generation wraps the document in page-layer
    // handles, which take and drop references of their own.
    Common::CountedRef<SDF::SDFDoc> mp_scratch_doc;
    const std::vector<Int32>* mp_page_map = nullptr;
    bool m_has_outline = false;
    // A link leads to a page of the package: the pages get link targets.
    bool m_has_page_links = false;
    bool m_print_mode = false;
    char m_text_buffer[128] = {};

    // The package file: written beside its final name, renamed in Finish.
    std::string m_final_path;
    std::string m_partial_path;
    bool m_finished = false;
    // The DOS date and time of every entry of the package.
    UInt32 m_entry_time = 0;
    // The PDF page number of the page being converted, for reports.
    UInt32 m_pdf_page_number = 0;
    bool m_needs_rendering_reported = false;
};

}  // namespace kzr::tesselink
