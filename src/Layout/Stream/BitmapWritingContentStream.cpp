/*
 * Turns a stream of relative drawing calls into pixels held by two sinks. Path calls add segments
 * to m_path in layout units and move the pen; the path is painted into the alpha sink only on a
 * flush, so a call that changes how paths are painted, the clip or the page flushes first, while
 * the old state still holds. Glyph runs skip the path: AddGlyphs flushes, converts positions to
 * 1/64 pixel and lets DrawRun have the face render into the colour sink. Faces opened at the
 * drawing size live in a cache, found through an open-addressing hash map from a 64-bit key to an
 * index.
 */
#include "Layout/Stream/BitmapWritingContentStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

namespace {
// Text sizes beyond this draw nothing: the outlines of one glyph would span
// more raster lines than any page has.
constexpr Int32 kBitmapMaxTextSize = 5000 * 40;
// Instances kept before the cache starts again (each holds an open face).
constexpr UInt32 kBitmapMaxFontInstances = 4096;
// Bytes of the copy a run cut on the left is drawn into.
constexpr Int64 kBitmapMaxScratchBytes = Int64{64} << 20;

// Doubles from 16, so the result is a power of two, as SlotOf's mask needs: 0 gives 16, 2048 gives
// 2048, 2049 gives 4096. The second condition ends the doubling at 2^40.
size_t BitmapPowerOfTwoAtLeast(UInt64 n) {
    size_t size = 16;
    while (size < n && size < (size_t{1} << 40)) size <<= 1;
    return size;
}

// The shifts of h make the order of mixing matter: the same values fed in another order give
// another key.
UInt64 BitmapMixKey(UInt64 h, UInt64 v) noexcept {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}
}  // namespace

// Twice the expected entries keeps the table at most about half full: 1024 entries give 2048
// slots. The values take their size from m_keys, which therefore has to be the member declared
// first.
BitmapFontInstanceMap::BitmapFontInstanceMap(UInt32 entries)
    : m_keys(BitmapPowerOfTwoAtLeast(UInt64{entries} * 2), kEmptyKey), m_values(m_keys.size(), -1) {}

// Returns the slot holding the key or, when it is absent, the empty slot where it belongs; callers
// tell the two apart by comparing the key again. The loop ends only because Insert keeps empty
// slots in the table.
size_t BitmapFontInstanceMap::SlotOf(UInt64 key) const noexcept {
    // Triangular steps visit every slot of a power-of-two table.
    const size_t mask = m_keys.size() - 1;
    // With 16 slots, key 5 probes slots 5, 6, 8, 11 and 15: each step is taken from the key
    // itself, not from the slot before.
    size_t slot = static_cast<size_t>(key) & mask;
    for (size_t i = 1; m_keys[slot] != key && m_keys[slot] != kEmptyKey; ++i)
        slot = static_cast<size_t>(key + i * (i + 1) / 2) & mask;
    return slot;
}

Int32 BitmapFontInstanceMap::Find(UInt64 key) const noexcept {
    if (key == kEmptyKey) return -1;
    const size_t slot = SlotOf(key);
    return m_keys[slot] == key ? m_values[slot] : -1;
}

// Doubles the table and places each key anew, since its slot depends on the mask. The stored
// indices and m_count stay as they are.
void BitmapFontInstanceMap::Grow() {
    std::vector<UInt64> keys(m_keys.size() * 2, kEmptyKey);
    std::vector<Int32> values(keys.size(), -1);
    // After the swaps the locals hold the old entries and the members the larger, empty table, so
    // SlotOf below already probes the new one.
    keys.swap(m_keys);
    values.swap(m_values);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == kEmptyKey) continue;
        const size_t slot = SlotOf(keys[i]);
        m_keys[slot] = keys[i];
        m_values[slot] = values[i];
    }
}

// A key already present only gets its index replaced and is not counted again.
void BitmapFontInstanceMap::Insert(UInt64 key, Int32 index) {
    // An empty-key entry would look like a free slot, so it is refused here; GetFontInstance maps
    // such a key to 0 beforehand.
    KZR_VERIFY(key != kEmptyKey, "key != -1");
    // At half full less one the next insertion doubles the table, so that
    // probes always reach an empty slot.
    size_t slot = SlotOf(key);
    if (m_keys[slot] == kEmptyKey) {
        // With 16 slots the limit is 7: the eighth distinct key grows the table to 32 before it is
        // stored.
        if (m_count >= m_keys.size() / 2 - 1) {
            Grow();
            // The slot found earlier belongs to the old mask and means nothing in the grown table.
            slot = SlotOf(key);
        }
        m_keys[slot] = key;
        ++m_count;
    }
    m_values[slot] = index;
}

// Keeps the table at its grown size, so refilling it needs no rehash up to the same count.
void BitmapFontInstanceMap::Clear() noexcept {
    std::fill(m_keys.begin(), m_keys.end(), kEmptyKey);
    std::fill(m_values.begin(), m_values.end(), -1);
    m_count = 0;
}

BitmapFontInstance::BitmapFontInstance() = default;
BitmapFontInstance::~BitmapFontInstance() = default;

// The cache keeps ownership. The pointer stays valid while further instances are added, because
// the vector holds unique pointers and growing it does not move the instances; Clear() ends it.
BitmapFontInstance* BitmapFontInstanceCache::Find(UInt64 key) noexcept {
    const Int32 index = m_map.Find(key);
    return index < 0 ? nullptr : m_instances[size_t(index)].get();
}

// Takes over the face and files it under a key the caller has looked up without success. Indices
// released by Clear() are used again before the vector grows.
BitmapFontInstance& BitmapFontInstanceCache::Add(UInt64 key, std::unique_ptr<FT::FreeTypeFace> face) {
    auto instance = std::make_unique<BitmapFontInstance>();
    instance->m_key = key;
    instance->mp_face = std::move(face);
    Int32 index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
        m_instances[size_t(index)] = std::move(instance);
    } else {
        index = static_cast<Int32>(m_instances.size());
        m_instances.push_back(std::move(instance));
    }
    m_map.Insert(key, index);
    return *m_instances[size_t(index)];
}

// Destroys the instances but keeps their places for reuse; pointers handed out by Find or Add are
// dead afterwards.
void BitmapFontInstanceCache::Clear() noexcept {
    for (size_t i = 0; i < m_instances.size(); ++i) {
        // A null place is already in m_free. Pushing its index again would hand one place to two
        // keys.
        if (!m_instances[i]) continue;
        m_instances[i].reset();
        m_free.push_back(static_cast<Int32>(i));
    }
    m_map.Clear();
}

// The resolution is kept twice: m_dpi as a whole number for text, m_dpi64 in 1/64 steps for page
// sizes and curve approximation. SetClipRect comes last because it ends in ResetDrawingState,
// which puts path and renderer into their starting state.
BitmapWritingContentStream::BitmapWritingContentStream(iAlphaSink* sink, const PixelRect* clip, double dpi)
    : mp_sink(sink), mp_library(std::make_unique<FT::FreeTypeLibrary>(UString(), nullptr)), m_fonts(1024),
      m_dpi(RoundHalfEvenSaturated(dpi)), m_dpi64(RoundHalfEvenSaturated(dpi * 64.0)), m_renderer(&m_path) {
    m_path.MoveTo(0, 0);
    m_renderer.SetScale(dpi * kUnitsPerInchInverse);
    m_renderer.SetApproximationScale(1.0);
    SetClipRect(clip);
}

BitmapWritingContentStream::~BitmapWritingContentStream() = default;

void BitmapWritingContentStream::AttachColorSink(iBGRASink* sink) {
    FlushPending();
    // An owned canvas is dropped unless it is the very sink being attached; a reference returned
    // by AttachPageCanvases ends with it.
    if (sink != mp_canvas.get()) mp_canvas.reset();
    mp_color_sink = sink;
}

// The canvas is created once, and later calls return the same one until AttachColorSink replaces
// it.
LayoutBitmapSink& BitmapWritingContentStream::AttachPageCanvases() {
    FlushPending();
    if (!mp_canvas) mp_canvas = std::make_unique<LayoutBitmapSink>();
    mp_color_sink = mp_canvas.get();
    return *mp_canvas;
}

// Flushes before m_clip changes, since ClipToSink reads it for the pending path. A null clip
// removes the limit. Either way the pen, colours, line width, caps and joins return to their
// defaults.
void BitmapWritingContentStream::SetClipRect(const PixelRect* clip) {
    FlushPending();
    if (clip)
        m_clip = *clip;
    else
        m_clip.reset();
    ResetDrawingState();
}

void BitmapWritingContentStream::FlushPending() {
    if (m_path.HasDrawing()) FlushPath();
}

// Paints what has been collected, then restarts the path at the pen, so a contour interrupted by a
// style change goes on from where it stood. The path is emptied even when nothing of it can reach
// the sink.
void BitmapWritingContentStream::FlushPath() {
    m_renderer.SetSink(mp_sink);
    m_path.Rewind();
    if (ClipToSink()) {
        // The fill goes first so that the stroke lies on top of it. A width of zero or less means
        // no stroke.
        m_renderer.FillPath();
        if (m_line_width > 0) m_renderer.StrokePath();
    }
    m_path.RemoveAll();
    m_path.MoveTo(0, 0);
    m_path.MoveTo(m_pen_x, m_pen_y);
    m_segments = 0;
    m_renderer.ResetRasterizer();
}

// Limits the renderer to the pixels this path can touch and the sink can hold. False means there
// is nothing to paint.
bool BitmapWritingContentStream::ClipToSink() {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!mp_sink || !m_path.Bounds(&x0, &y0, &x1, &y1)) return false;
    // A stroke reaches half its width out, a miter up to the limit times that.
    const double miter = std::isfinite(m_miter_limit) && m_miter_limit > 1.0 ? m_miter_limit : 1.0;
    const double reach = m_line_width > 0 ? m_line_width * 0.5 * miter * 1.5 : 0.0;
    const double s = m_renderer.Scale();
    // Bounds of 2^29 either way keep the differences right - left and bottom - top within 32 bits.
    auto device = [](double v) { return std::clamp(v, -536870912.0, 536870912.0); };
    const double left = std::floor(device((x0 - reach) * s)) - 2, top = std::floor(device((y0 - reach) * s)) - 2;
    const double right = std::ceil(device((x1 + reach) * s)) + 2, bottom = std::ceil(device((y1 + reach) * s)) + 2;
    // Without this, a path far larger than the sink would have every cell of
    // it swept: huge coordinates in the content must not cost memory or time
    // beyond the pixels that can be written.
    PixelRect box{static_cast<Int32>(left), static_cast<Int32>(top), static_cast<Int32>(right - left),
                  static_cast<Int32>(bottom - top)};
    if (m_clip) {
        const PixelRect& c = *m_clip;
        box = IntersectPixelRect(box, Int64(c.m_x) - 1, Int64(c.m_y) - 1, Int64(c.m_width) + 2,
                                 Int64(c.m_height) + 2);
    }
    const PixelRegion region = mp_sink->GetRegion(box);
    if (region.Empty()) return false;
    // One pixel of margin around what the sink holds, inside the box.
    const PixelRect cut = IntersectPixelRect(box, Int64(region.m_x) - 1, Int64(region.m_y) - 1,
                                             Int64(region.m_width) + 2, Int64(region.m_height) + 2);
    // Takes corners, not a size, and stands in for the wider clip box that ResetDrawingState set.
    m_renderer.SetClipBox(cut.m_x, cut.m_y, Int64(cut.m_x) + cut.m_width, Int64(cut.m_y) + cut.m_height);
    return true;
}

// Flushes under the old settings, then restores the defaults. The font and the text size are left
// alone.
void BitmapWritingContentStream::ResetDrawingState() {
    FlushPending();
    m_pen_x = m_pen_y = 0;
    m_segments = 0;
    m_path.RemoveAll();
    m_path.MoveTo(0, 0);
    m_renderer.SetLineJoin(AGGRendererBase::kMiterJoinRevert);
    m_renderer.SetLineCap(AGGRendererBase::kButtCap);
    m_renderer.SetMiterLimit(10.0);
    m_miter_limit = 10.0;
    // At 96 dpi m_dpi64 is 6144, which gives 96 / 72 = 1.333.
    m_renderer.SetApproximationScale(m_dpi64 / 64.0 / 72.0);
    if (m_clip) {
        // One pixel of margin on every side.
        const PixelRect& c = *m_clip;
        m_renderer.SetClipBox(double(c.m_x) - 1, double(c.m_y) - 1, double(c.m_x) + c.m_width + 1,
                              double(c.m_y) + c.m_height + 1);
    } else {
        m_renderer.ClearClipBox();
        m_renderer.ResetRasterizer();
    }
    m_text_color = 0;
    m_line_width = 0;
    m_renderer.SetFillColor(0);
    m_renderer.SetStrokeColor(0);
}

// Adds in 64 bits and holds the sum at the int32 limits, so a pen at the edge stays there instead
// of wrapping round.
void BitmapWritingContentStream::MovePen(Int32 dx, Int32 dy) noexcept {
    m_pen_x = SaturateToInt32(Int64(m_pen_x) + dx);
    m_pen_y = SaturateToInt32(Int64(m_pen_y) + dy);
}

// Remembers the pen as the point ClosePath returns to, but only for the first segment since the
// last close, flush or reset. It has to run before the pen moves.
void BitmapWritingContentStream::StartSegment() {
    if (m_segments == 0) {
        m_start_x = m_pen_x;
        m_start_y = m_pen_y;
    }
    // Stops at the maximum: wrapping round could bring the count back to 0 and overwrite the start
    // point.
    if (m_segments < INT32_MAX) ++m_segments;
}

// Leaves m_segments alone, so a move between segments keeps the start point. From pen (0, 0), a
// line by (10, 0), a move by (5, 5), a line by (0, 10) and a close bring the pen back to (0, 0),
// not to (15, 5).
void BitmapWritingContentStream::MoveTo(Int32 dx, Int32 dy) {
    MovePen(dx, dy);
    m_path.MoveTo(m_pen_x, m_pen_y);
}

void BitmapWritingContentStream::LineTo(Int32 dx, Int32 dy) {
    StartSegment();
    // The path gets the unsaturated sum in double; only the pen is held to int32.
    m_path.LineTo(double(m_pen_x) + dx, double(m_pen_y) + dy);
    MovePen(dx, dy);
    m_last_x = m_pen_x;
    m_last_y = m_pen_y;
}

// All three points are offsets from the pen at the start of the curve, not from one another: with
// the pen at x = 100, offsets 10, 20 and 30 give 110, 120 and 130.
void BitmapWritingContentStream::CurveTo(const CurveSegment& c) {
    StartSegment();
    const double x = m_pen_x, y = m_pen_y;
    m_path.CubicTo(x + c.m_x1, y + c.m_y1, x + c.m_x2, y + c.m_y2, x + c.m_x3, y + c.m_y3);
    MovePen(c.m_x3, c.m_y3);
    m_last_x = m_pen_x;
    m_last_y = m_pen_y;
}

void BitmapWritingContentStream::QuadTo(const QuadSegment& q) {
    StartSegment();
    const double x = m_pen_x, y = m_pen_y;
    m_path.QuadTo(x + q.m_x1, y + q.m_y1, x + q.m_x2, y + q.m_y2);
    MovePen(q.m_x2, q.m_y2);
    m_last_x = m_pen_x;
    m_last_y = m_pen_y;
}

void BitmapWritingContentStream::ClosePath() {
    // Without a segment to close, no close is added, yet the pen still goes back below.
    if (!m_path.PendingMove() && !m_path.Empty()) m_path.Close();
    // The pen goes back to where the first segment since the last close
    // began, which is not always the start of the subpath just closed.
    m_pen_x = m_start_x;
    m_pen_y = m_start_y;
    m_last_x = m_pen_x;
    m_last_y = m_pen_y;
    m_segments = 0;
}

void BitmapWritingContentStream::SetLineWidth(Int32 width) {
    FlushPending();
    // FlushPath and ClipToSink read this copy, to decide on a stroke and its reach; the renderer's
    // own width shapes the outline.
    m_line_width = width;
    m_renderer.SetStrokeWidth(width);
}

void BitmapWritingContentStream::SetStrokeGradient(const GradientFill&) { FlushPending(); }

void BitmapWritingContentStream::SetStrokeColor(UInt32 color) {
    // Setting the same colour again must not flush, or it would split a path that is still being
    // built.
    if (color == m_renderer.StrokeColor()) return;
    FlushPending();
    m_renderer.SetStrokeColor(color);
}

void BitmapWritingContentStream::SetFillColor(UInt32 color) {
    if (color == m_renderer.FillColor()) return;
    FlushPending();
    m_renderer.SetFillColor(color);
}

void BitmapWritingContentStream::SetFillGradient(const GradientFill&) { FlushPending(); }

namespace {
// Handler cap codes (1 round, 2 butt, 3 square) to the stroker's; others keep
// the current cap.
bool BitmapStrokeCap(Int32 cap, Int32* out) {
    switch (cap) {
        case 1: *out = AGGRendererBase::kRoundCap; return true;
        case 2: *out = AGGRendererBase::kButtCap; return true;
        case 3: *out = AGGRendererBase::kSquareCap; return true;
        default: return false;
    }
}
// Codes 1 round, 2 miter, 3 bevel; for others the result is false and the caller keeps the current
// join.
bool BitmapStrokeJoin(Int32 join, Int32* out) {
    switch (join) {
        case 1: *out = AGGRendererBase::kRoundJoin; return true;
        case 2: *out = AGGRendererBase::kMiterJoinRevert; return true;
        case 3: *out = AGGRendererBase::kBevelJoin; return true;
        default: return false;
    }
}
}  // namespace

void BitmapWritingContentStream::SetLineStartCap(Int32 cap) {
    FlushPending();
    Int32 code = 0;
    if (BitmapStrokeCap(cap, &code)) m_renderer.SetLineCap(code);
}

// The renderer has one cap for both ends, so the later of the two calls decides.
void BitmapWritingContentStream::SetLineEndCap(Int32 cap) { SetLineStartCap(cap); }

void BitmapWritingContentStream::SetLineJoin(Int32 join) {
    FlushPending();
    Int32 code = 0;
    if (BitmapStrokeJoin(join, &code)) m_renderer.SetLineJoin(code);
}

void BitmapWritingContentStream::SetMiterLimit(double limit) {
    FlushPending();
    // Kept here as well because ClipToSink needs the limit to estimate how far a stroke reaches.
    m_miter_limit = limit;
    m_renderer.SetMiterLimit(limit);
}

void BitmapWritingContentStream::SetDash(const Int32*, UInt32) { FlushPending(); }

void BitmapWritingContentStream::SetFillRule(Int32 rule) {
    // Only 2 selects even-odd; any other value turns it off.
    const bool even_odd = rule == 2;
    if (even_odd == m_renderer.EvenOdd()) return;
    FlushPending();
    m_renderer.SetEvenOdd(even_odd);
}

// Does not flush, since nothing here affects how a pending path is painted.
void BitmapWritingContentStream::SetTextState(const TextState& state) {
    m_text_color = state.m_fill_color;
    // The layout's faces are at its measuring size: the drawing size is the
    // text state's, and a new one needs another instance.
    if (state.m_font_size != m_font_size) {
        m_font_size = state.m_font_size;
        mp_font = nullptr;
    }
    // Colour is not part of the cache key, so an instance shared by several text states has to be
    // given the current one.
    if (BitmapFontInstance* font = GetFontInstance()) font->m_color = m_text_color;
}

// Only stores the pointer, which must stay valid while this face is in use; the instance is looked
// up when text next needs it.
void BitmapWritingContentStream::SetFont(FontRequest&, const Int32*, FreeTypeFace* face) {
    mp_face = face;
    mp_font = nullptr;
}

// Returns the cached face for the current font, size and resolution, opening it on first use. Null
// when there is no usable face or the size is out of range, and the text is then skipped.
BitmapFontInstance* BitmapWritingContentStream::GetFontInstance() {
    if (mp_font) return mp_font;
    if (!mp_face || !mp_face->GetFTFace() || !mp_face->GetFontData() || mp_face->IsBoxFont()) return nullptr;
    if (m_font_size <= 0 || m_font_size > kBitmapMaxTextSize || m_dpi <= 0) return nullptr;
    // 26.6 points from 1/40 pt.
    const UInt32 char_size = static_cast<UInt32>((Int64(m_font_size) * 8 + 2) / 5);
    const FT::FaceSizeKey size_key(char_size, static_cast<UInt32>(m_dpi));
    // The font data is identified by address and length, not by content. The face name is mixed in
    // too, as one file can hold several faces.
    UInt64 key = BitmapMixKey(reinterpret_cast<std::uintptr_t>(mp_face->GetFontData()), mp_face->GetFontDataLength());
    for (const char c : mp_face->GetFaceSource().GetFaceName()) key = BitmapMixKey(key, UInt8(c));
    key = BitmapMixKey(key, size_key.packed);
    if (key == BitmapFontInstanceMap::kEmptyKey) key = 0;
    BitmapFontInstance* font = m_fonts.Find(key);
    if (!font) {
        // Clears the whole cache at once. mp_font is null here, as the function returns early
        // otherwise, so it cannot be left dangling.
        if (m_fonts.Count() >= kBitmapMaxFontInstances) m_fonts.Clear();
        // The copy shares the face's data; borrowed data is built in and
        // outlives every face.
        std::unique_ptr<FT::FreeTypeFace> copy;
        if (const FT::FontDataPtr owner = mp_face->GetDataOwner())
            copy = std::make_unique<FT::FreeTypeFace>(*mp_library, owner, mp_face->GetFaceSource(), size_key);
        else
            copy = std::make_unique<FT::FreeTypeFace>(*mp_library, mp_face->GetFontData(),
                                                      mp_face->GetFontDataLength(), mp_face->GetFaceSource(),
                                                      size_key);
        font = &m_fonts.Add(key, std::move(copy));
    }
    font->m_color = m_text_color;
    mp_font = font;
    return font;
}

namespace {
// Layout units to 1/64 device pixel at `dpi`, held to int32.
Int32 BitmapGlyphUnits(Int32 value, Int32 dpi) {
    // The factor is 64 / 2880: at 96 dpi, 2880 units (one inch) become 6144, or 96 pixels. The
    // clamp comes before llround, whose result is unspecified for values out of range.
    return SaturateToInt32(std::llround(
        std::clamp(double(value) * dpi * 0.022222222222222223, -2147483648.0, 2147483647.0)));
}
}  // namespace

// The flush puts earlier paths down before the text. The run is kept in the font instance,
// replacing the previous one, together with the pen it starts from.
void BitmapWritingContentStream::AddGlyphs(const PositionedGlyphSpan& glyphs) {
    FlushPending();
    BitmapFontInstance* font = GetFontInstance();
    if (!font || !glyphs.m_data) return;
    const Int32 f = font->mp_face->GetResolution() ? Int32(font->mp_face->GetResolution()) : m_dpi;
    font->m_glyphs.clear();
    font->m_glyphs.reserve(glyphs.m_count);
    for (UInt32 i = 0; i < glyphs.m_count; ++i) {
        const PositionedGlyph& g = glyphs.m_data[i];
        // Dropping a glyph does not shift the rest, since each carries its own position in the
        // run.
        if (g.m_glyph < 0) continue;
        FT::ShapedGlyph& out = font->m_glyphs.emplace_back();
        out.x = BitmapGlyphUnits(g.m_x, f);
        // Layout y grows downwards, the face's upwards.
        out.y = BitmapGlyphUnits(SaturateToInt32(-Int64(g.m_y)), f);
        out.advance = BitmapGlyphUnits(g.m_advance, f);
        out.glyph = UInt32(g.m_glyph);
        out.codepoint = g.m_character < 0 ? 0u : UInt32(g.m_character);
        out.cluster_length = g.m_byte_count < 0 ? 0u : UInt32(g.m_byte_count);
    }
    font->m_pen_x = m_pen_x;
    font->m_pen_y = m_pen_y;
    // The top byte of the colour is its alpha, so a fully transparent run is not drawn.
    if (!mp_color_sink || font->m_glyphs.empty() || (font->m_color >> 24) == 0) return;
    DrawRun(*font);
}

// Measures the run, asks the sink for the pixels it covers, and renders with an offset that
// matches the region actually handed out.
void BitmapWritingContentStream::DrawRun(BitmapFontInstance& font) {
    FT::FreeTypeFace& face = *font.mp_face;
    const Int64 f = face.GetResolution() ? Int64(face.GetResolution()) : m_dpi;
    // Pen in 1/64 pixel: 100 units at 96 dpi give 213, which is 3 pixels and 21/64.
    const Int64 gx = f * font.m_pen_x * 64 / 2880, gy = f * font.m_pen_y * 64 / 2880;
    // The fraction in y is negated because the face's y grows upwards: for 213 it is 43, and 213 +
    // 43 = 256 is exactly row 4. The masks also give 0..63 for a negative pen.
    const Int32 fx = static_cast<Int32>(gx & 63), fy = static_cast<Int32>(-gy & 63);
    const UInt64 offset = UInt64(UInt32(fx)) | UInt64(UInt32(fy)) << 32;
    FT::GlyphRunPixelBox box;
    try {
        box = face.MeasureGlyphs(font.m_glyphs.data(), static_cast<UInt32>(font.m_glyphs.size()), offset);
    } catch (const FT::FreeTypeException&) {
        // A glyph the face cannot load (an index it does not have) is left
        // out; the rest of the run still draws.
        std::vector<FT::ShapedGlyph>& run = font.m_glyphs;
        run.erase(std::remove_if(run.begin(), run.end(),
                                 [&face](const FT::ShapedGlyph& g) {
                                     // Measures each glyph alone to find the ones that throw. They
                                     // leave the stored run itself, so the rendering below does
                                     // not meet them again.
                                     try {
                                         face.MeasureGlyphs(&g, 1, 0);
                                         return false;
                                     } catch (const FT::FreeTypeException&) {
                                         return true;
                                     }
                                 }),
                  run.end());
        if (run.empty()) return;
        box = face.MeasureGlyphs(run.data(), static_cast<UInt32>(run.size()), offset);
    }
    // A run without ink, such as spaces only, ends here.
    if (box.width <= 0 || box.height <= 0) return;
    // Raster line 0 is the device row above the point the offset fy puts
    // the pen at: (gy + fy) / 64 is a whole row, the line ends on it.
    const Int64 rx = (gx >> 6) + box.left;
    const Int64 ry = ((gy + fy) >> 6) - 1 - (Int64(box.bottom) + box.height);
    const Int64 rw = Int64(box.width) + 1, rh = Int64(box.height) + 1;
    // The box must fit the int32 fields of PixelRect; a run further out is not drawn.
    if (rx < INT32_MIN || ry < INT32_MIN || rx + rw > INT32_MAX || ry + rh > INT32_MAX) return;
    PixelRect want{Int32(rx), Int32(ry), Int32(rw), Int32(rh)};
    if (m_clip) {
        // Text keeps to the clip as paths do, with the same pixel of margin.
        const PixelRect& c = *m_clip;
        want = IntersectPixelRect(want, Int64(c.m_x) - 1, Int64(c.m_y) - 1, Int64(c.m_width) + 2,
                                  Int64(c.m_height) + 2);
        if (want.m_width <= 0 || want.m_height <= 0) return;
    }
    const PixelRegion region = mp_color_sink->GetRegion(want);
    if (region.Empty()) return;
    // The sink may hand out only part of the box: the run moves so that the
    // region's first pixel is the box pixel it stands for.
    const Int64 dx = -Int64(box.left) * 64 + fx - (Int64(region.m_x) - rx) * 64;
    // Up is positive here, so a row cut off at the top adds 64 where a column cut off at the left
    // subtracts 64.
    const Int64 dy = -(Int64(box.bottom) + box.height) * 64 + fy + (Int64(region.m_y) - ry) * 64;
    // The face leaves out spans that start left of the bitmap, so a region
    // cut on the left would lose the parts of glyphs crossing its edge:
    // those rows are drawn into a copy reaching further left, within reason.
    const Int64 cut = Int64(region.m_x) - rx;
    const Int64 em = Int64(m_font_size) * f / 2880;
    // At 12 pt and 96 dpi an em is 16 pixels, so the copy reaches at most 64 pixels left. With
    // only 10 columns cut it reaches 10, and with none the run is drawn straight into the region.
    const Int64 reach = std::min<Int64>(cut, std::max<Int64>(64, em * 4));
    const UInt32 count = static_cast<UInt32>(font.m_glyphs.size());
    if (reach > 0 && (reach + region.m_width) * 4 * region.m_height <= kBitmapMaxScratchBytes) {
        const Int64 width = reach + region.m_width;
        std::vector<UInt32> scratch(size_t(width * region.m_height));
        // The sink's present pixels go in first, so the glyphs are drawn over what is already
        // there; the extra columns on the left start as zero.
        for (Int32 row = 0; row < region.m_height; ++row)
            std::memcpy(&scratch[size_t(row * width + reach)], region.mp_data + Int64(row) * region.m_stride,
                        size_t(region.m_width) * 4);
        FT::GlyphBitmap bitmap;
        bitmap.pixels = scratch.data();
        bitmap.width = static_cast<Int32>(width);
        bitmap.height = region.m_height;
        bitmap.stride = static_cast<Int32>(width * 4);
        // Shifts the run right by the extra columns, so that it lands on the same sink pixels as
        // before.
        face.RenderGlyphs(font.m_glyphs.data(), count, bitmap, static_cast<Int32>(dx + reach * 64),
                          static_cast<Int32>(dy), font.m_color);
        // Only the region's own columns go back; the extra ones are thrown away with the copy.
        for (Int32 row = 0; row < region.m_height; ++row)
            std::memcpy(region.mp_data + Int64(row) * region.m_stride, &scratch[size_t(row * width + reach)],
                        size_t(region.m_width) * 4);
        return;
    }
    FT::GlyphBitmap bitmap;
    bitmap.pixels = reinterpret_cast<UInt32*>(region.mp_data);
    bitmap.width = region.m_width;
    bitmap.height = region.m_height;
    bitmap.stride = region.m_stride;
    face.RenderGlyphs(font.m_glyphs.data(), count, bitmap, static_cast<Int32>(dx), static_cast<Int32>(dy),
                      font.m_color);
}

void BitmapWritingContentStream::OnImage(const ImageDescription&) { FlushPending(); }

void BitmapWritingContentStream::BeginPage(Int32 width, Int32 height) {
    // The pending path belongs to the page before, so it must be painted before another page is
    // selected.
    FlushPending();
    // Drops the fraction of the resolution: 96.7 dpi counts as 96 for the page size.
    const double e = std::trunc(m_dpi64 / 64.0);
    // Adding just under one half before rounding takes a fraction up to the next pixel but leaves
    // whole sizes alone: at 96 dpi, 100 units are 3.33 pixels and give 4, while 24480 units give
    // exactly 816.
    const Int32 w = SaturateToInt32(std::llround(std::clamp(width * e * kUnitsPerInchInverse + 0.499999999999999,
                                                            -2147483648.0, 2147483647.0)));
    const Int32 h = SaturateToInt32(std::llround(std::clamp(height * e * kUnitsPerInchInverse + 0.499999999999999,
                                                            -2147483648.0, 2147483647.0)));
    if (mp_canvas) {
        // Uses the count before it goes up, so pages are numbered from 0. Page and size are set
        // before the region is requested below.
        mp_canvas->SelectPage(m_page_count);
        mp_canvas->SetPageSize(w, h);
    }
    if (m_page_count < INT32_MAX) ++m_page_count;
    // Every byte 0xFF makes the page opaque white. Rows are filled one at a time because the
    // stride may be larger than the row.
    if (mp_color_sink) {
        const PixelRegion r = mp_color_sink->GetRegion(PixelRect{0, 0, w, h});
        for (Int32 row = 0; row < r.m_height; ++row)
            std::memset(r.mp_data + Int64(row) * r.m_stride, 0xFF, size_t(r.m_width) * 4);
    }
    // The alpha sink has one byte per pixel, hence no factor 4.
    if (mp_sink) {
        const PixelRegion r = mp_sink->GetRegion(PixelRect{0, 0, w, h});
        for (Int32 row = 0; row < r.m_height; ++row)
            std::memset(r.mp_data + Int64(row) * r.m_stride, 0xFF, size_t(r.m_width));
    }
    m_pen_x = m_pen_y = 0;
    m_path.MoveTo(0, 0);
}

// Paints what is left while this page is still the selected one.
void BitmapWritingContentStream::EndPage() { FlushPending(); }

}  // namespace kzr::Layout
