#pragma once
// A content handler that draws paths into an 8-bit coverage sink instead of
// writing PDF: each path is collected in layout units and rendered (fill,
// then stroke) when the drawing state changes, text or an image arrives, a
// page begins or ends, or the clip changes. Pixels hold how opaquely the
// content covers them, weighted by the alpha of the colour drawn with.
//
// Images, gradients, dashes, arcs, clips, transforms and the rest only flush
// the pending path or do nothing. A path still pending when the handler is
// destroyed is not drawn: end content with an operation that flushes
// (EndPage, for example).
//
// The colour output is a 32-bit sink, borrowed (AttachColorSink) or the
// handler's own page canvases (AttachPageCanvases). With one attached, pages
// are cleared to white and glyph runs are drawn into it in the text colour
// (at the text state's size, kept to the clip rectangle as paths are);
// paths still go to the coverage sink only.
#include <memory>
#include <optional>
#include <vector>

#include "FontSupport/ShapedGlyph.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/AGGRendererAlpha.h"
#include "Layout/Stream/LayoutBitmapSink.h"
#include "Layout/Stream/RasterPath.h"
#include "Layout/Stream/iAlphaSink.h"
#include "Layout/Stream/iBGRASink.h"

namespace kzr::FT {
class FreeTypeFace;
class FreeTypeLibrary;
}  // namespace kzr::FT

namespace kzr::Layout {

// Key to array index, open addressing over a power-of-two table: empty slots
// hold the key -1 (never a real key), probe i looks at key + i(i+1)/2, and
// the table doubles before an insertion once it is half full less one.
class BitmapFontInstanceMap {
public:
    static constexpr UInt64 kEmptyKey = ~UInt64{0};

    // Room for `entries` keys: twice as many slots, a power of two.
    explicit BitmapFontInstanceMap(UInt32 entries);

    // The index stored for key, or -1.
    Int32 Find(UInt64 key) const noexcept;
    // Stores (or replaces) key's index; the empty key is refused.
    void Insert(UInt64 key, Int32 index);
    void Clear() noexcept;

    UInt32 Count() const noexcept { return m_count; }
    size_t Slots() const noexcept { return m_keys.size(); }

private:
    size_t SlotOf(UInt64 key) const noexcept;
    void Grow();

    std::vector<UInt64> m_keys;
    std::vector<Int32> m_values;
    UInt32 m_count = 0;
};

// A face drawn at the bitmap handler's resolution and one text size, with
// the glyph run it drew last.
struct BitmapFontInstance {
    UInt64 m_key = BitmapFontInstanceMap::kEmptyKey;
    std::unique_ptr<FT::FreeTypeFace> mp_face;
    std::vector<FT::ShapedGlyph> m_glyphs;  // 1/64 device pixel
    Int32 m_pen_x = 0, m_pen_y = 0;
    UInt32 m_color = 0;

    BitmapFontInstance();
    ~BitmapFontInstance();
};

// Owned font instances by key; a free list keeps indices of dropped ones.
class BitmapFontInstanceCache {
public:
    explicit BitmapFontInstanceCache(UInt32 entries) : m_map(entries) {}

    BitmapFontInstance* Find(UInt64 key) noexcept;
    // Stores the face under the key (which must be absent).
    BitmapFontInstance& Add(UInt64 key, std::unique_ptr<FT::FreeTypeFace> face);
    // Drops every instance (their indices go to the free list).
    void Clear() noexcept;
    UInt32 Count() const noexcept { return m_map.Count(); }

private:
    std::vector<std::unique_ptr<BitmapFontInstance>> m_instances;
    std::vector<Int32> m_free;
    BitmapFontInstanceMap m_map;
};

class BitmapWritingContentStream : public NullContentStream {
public:
    // Layout units (1/2880 inch) to device pixels at `dpi`.
    static constexpr double kUnitsPerInchInverse = 0.000347222222222;

    // The sink is borrowed; clip in device pixels, or null.
    BitmapWritingContentStream(iAlphaSink* sink, const PixelRect* clip, double dpi);
    ~BitmapWritingContentStream() override;

    // Flushes, keeps the rectangle (or none) and resets the drawing state.
    void SetClipRect(const PixelRect* clip);

    // The colour output: a borrowed sink (null detaches it and drops owned
    // canvases), or the handler's own page canvases, which are returned.
    // Flushes first; takes effect for what follows (the next BeginPage
    // clears to white).
    void AttachColorSink(iBGRASink* sink);
    LayoutBitmapSink& AttachPageCanvases();
    LayoutBitmapSink* PageCanvases() const noexcept { return mp_canvas.get(); }

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const CurveSegment& curve) override;
    void QuadTo(const QuadSegment& quad) override;
    void ClosePath() override;
    void SetLineWidth(Int32 width) override;
    void SetStrokeGradient(const GradientFill& gradient) override;
    void SetStrokeColor(UInt32 color) override;
    void SetFillColor(UInt32 color) override;
    void SetFillGradient(const GradientFill& gradient) override;
    void SetLineStartCap(Int32 cap) override;
    void SetLineEndCap(Int32 cap) override;
    void SetLineJoin(Int32 join) override;
    void SetMiterLimit(double limit) override;
    void SetDash(const Int32* lengths, UInt32 count) override;
    void SetFillRule(Int32 rule) override;
    void SetTextState(const TextState& state) override;
    void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) override;
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override;
    void OnImage(const ImageDescription& image) override;
    void BeginPage(Int32 width, Int32 height) override;
    void EndPage() override;

    Int32 PageCount() const noexcept { return m_page_count; }
    UInt32 TextColor() const noexcept { return m_text_color; }
    Int32 DotsPerInch() const noexcept { return m_dpi; }
    UInt32 FontInstanceCount() const noexcept { return m_fonts.Count(); }

private:
    // Renders the path when it holds something to draw.
    void FlushPending();
    void FlushPath();
    // Limits the rasteriser to where the sink holds pixels of the path (and
    // to the clip); false when no pixel of it can be written.
    bool ClipToSink();
    void ResetDrawingState();
    void StartSegment();
    void MovePen(Int32 dx, Int32 dy) noexcept;
    BitmapFontInstance* GetFontInstance();
    void DrawRun(BitmapFontInstance& font);

    Int32 m_pen_x = 0, m_pen_y = 0;
    Int32 m_start_x = 0, m_start_y = 0;
    Int32 m_last_x = 0, m_last_y = 0;
    Int32 m_segments = 0;
    std::unique_ptr<LayoutBitmapSink> mp_canvas;
    iBGRASink* mp_color_sink = nullptr;
    iAlphaSink* mp_sink;
    UInt32 m_text_color = 0xFF000000u;
    std::unique_ptr<FT::FreeTypeLibrary> mp_library;
    BitmapFontInstanceCache m_fonts;
    Int32 m_dpi;
    BitmapFontInstance* mp_font = nullptr;
    FreeTypeFace* mp_face = nullptr;
    Int32 m_font_size = 0;  // of the text state, layout units
    Int32 m_dpi64;
    RasterPath m_path;
    AGGRendererAlpha m_renderer;
    std::optional<PixelRect> m_clip;
    Int32 m_page_count = 0;
    Int32 m_line_width = 0;
    double m_miter_limit = 10.0;
};

}  // namespace kzr::Layout
