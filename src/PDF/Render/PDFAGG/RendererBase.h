#pragma once
// The renderers that scanline rendering paints through: RendererBase is the
// pixel format with one clip box; RendererMClip adds a list of clip boxes,
// each run being painted once per box it meets (a pixel in two overlapping
// boxes is painted twice). Boxes are inclusive on all four sides; a box with
// x1 > x2 or y1 > y2 holds nothing. With no boxes in its list RendererMClip
// paints through its own box.

#include <cstdint>
#include <vector>

namespace kzr { namespace PDF {

class PixFmt;
struct NColor;
struct RenderingBuffer;

struct RendererBox
{
    int32_t x1, y1, x2, y2;
    bool HasRow(int32_t y) const { return y >= y1 && y <= y2; }
};

class RendererBase
{
public:
    // No pixel format, box (1, 1, 0, 0): paints nothing.
    RendererBase() = default;
    // The box is the whole buffer of the pixel format.
    explicit RendererBase(PixFmt& pixf);

    void Attach(PixFmt& pixf);
    PixFmt* GetPixFmt() const { return mp_pixf; }

    // The box, ordered and cut to the buffer; false (and an empty box) when
    // nothing of it lies on the buffer.
    bool SetClipBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The whole buffer when visible, else nothing.
    void ResetClipping(bool visible);
    const RendererBox& GetClipBox() const { return m_box; }
    // A box taken from GetClipBox, or one inside it, set as it is.
    void RestoreClipBox(const RendererBox& box) { m_box = box; }

    int32_t Width() const;
    int32_t Height() const;

    // len colours into row y from column x, cut to the box's columns (the
    // row is the caller's to keep inside the box); with covers one coverage
    // byte a pixel, else cover for all. A run the box removes, or len < 1,
    // paints nothing.
    void BlendColorHSpan(int32_t x, int32_t y, int32_t len, const NColor* colours, const uint8_t* covers,
                         uint8_t cover);
    void BlendColorHSpanOneCover(int32_t x, int32_t y, int32_t len, const NColor* colours, uint8_t cover);
    // One colour into pixels x1 .. x2 (inclusive, either order) of row y,
    // cut to the whole box.
    void BlendHLine(int32_t x1, int32_t y, int32_t x2, const NColor& colour, uint8_t cover);

    // Blends len (gray, alpha) pairs into row y of a gray buffer of one
    // byte per pixel from column x on, cut to the box's columns (the row is
    // the caller's to keep inside): with covers one coverage byte a pixel,
    // else the uniform cover for all.
    void BlendColorHSpanGray(const RenderingBuffer& gray, int32_t x, int32_t y, int32_t len,
                             const uint8_t* colours, const uint8_t* covers, uint8_t cover) const;

private:
    PixFmt* mp_pixf = nullptr;
    RendererBox m_box{1, 1, 0, 0};
};

class RendererMClip
{
public:
    RendererMClip() = default;
    explicit RendererMClip(PixFmt& pixf) : m_ren(pixf) {}

    void Attach(PixFmt& pixf) { m_ren.Attach(pixf); }
    RendererBase& GetRenderer() { return m_ren; }
    const RendererBase& GetRenderer() const { return m_ren; }
    PixFmt* GetPixFmt() const { return m_ren.GetPixFmt(); }

    // Empties the list; the own box becomes the whole buffer or nothing.
    void ResetClipping(bool visible);
    // Appends the box cut to the buffer (nothing when none of it lies on
    // it) and widens the bounds.
    void AddClipBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    uint32_t GetBoxCount() const { return static_cast<uint32_t>(m_boxes.size()); }
    const RendererBox& GetBox(uint32_t i) const { return m_boxes[i]; }
    // The boxes a run is painted through: the list, or the own box when it
    // is empty.
    const RendererBox* BoxesBegin() const { return m_boxes.empty() ? &m_ren.GetClipBox() : m_boxes.data(); }
    const RendererBox* BoxesEnd() const { return BoxesBegin() + (m_boxes.empty() ? 1 : m_boxes.size()); }
    // The box around every box added; (1, 1, 0, 0) while there is none.
    const RendererBox& GetBounds() const { return m_bounds; }

    // The blends of RendererBase, repeated for every box of the list that
    // holds row y (the own box when the list is empty); none of them
    // changes a box.
    void BlendColorHSpan(int32_t x, int32_t y, int32_t len, const NColor* colours, const uint8_t* covers,
                         uint8_t cover);
    void BlendColorHSpanOneCover(int32_t x, int32_t y, int32_t len, const NColor* colours, uint8_t cover);
    void BlendHLine(int32_t x1, int32_t y, int32_t x2, const NColor& colour, uint8_t cover);

private:
    RendererBase m_ren;
    std::vector<RendererBox> m_boxes;
    RendererBox m_bounds{1, 1, 0, 0};
};

}}  // namespace kzr::PDF
