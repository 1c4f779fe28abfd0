#pragma once
// kzr::PDF::PixFmt: the pixel format of a page render, the one object
// through which fills, image spans, pattern spans and shading spans reach
// the output pixels.
//
// It knows the pixel layout (n premultiplied colour channels followed by one
// alpha byte: 2, 4 or 5 bytes on a page, 5-byte pixels holding the four
// process inks as complements), the blend function of the current blend
// kind, and the per-page and per-group state that changes what painting a
// colour means: soft mask, constant alpha, the planes of an enclosing
// transparency group (knockout result, group alpha, shape), spot-colour and
// overprint painting, extra colorant planes and the element-overlap
// analysis. BlendPixel and BlendHLine are the only ways pixels change.
//
// The record is configured field by field by the page renderer before each
// element; every buffer and plane it points at is borrowed and must cover
// the rendering buffer (one byte, or one 32-bit id, per pixel, indexed by
// column + row x width). The soft mask and the shape table are read within
// their own extents only. Nothing is reported while blending; a layout that
// cannot be held (more than 32 channels) is the error report of SetLayout.
//
// One thread at a time: per-worker renderers own copies made by the copy
// constructor, which copies the stacks and the colorant mapping and shares
// every buffer and plane.

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/BlendFunctions.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace kzr { namespace Common { class ColorComponents; } }

namespace kzr { namespace PDF {

class ColorSpace;
class PlaneList;
class ScopedPixFmtState;

// For each element, the tracked elements it was painted over.
using OverlapMap = std::map<Int32, std::set<Int32>>;

class PixFmt
{
public:
    // The painting modes: spot colours, and the overprint variants the page
    // renderer chooses (SelectOverprintMode).
    enum PaintMode : Int32 {
        e_paint_spot = 1,
        e_paint_normal = 2,
        e_paint_copy = 4,
        e_paint_cmyk_overprint = 8,
        e_paint_overprint = 16
    };

    // Element states of the overlap analysis and the marks it gives.
    static constexpr Int8 kTracked = 1;
    static constexpr Int8 kMarkCovered = -7;  // an element above it was marked

    // Defaults: 4-byte pixels of 3 channels, Normal, no buffer.
    PixFmt();
    // The buffer, the blend kind and n channels (pixel size n + 1).
    PixFmt(RenderingBuffer* rbuf, UInt8 blend_op, UInt32 channels);
    PixFmt(const PixFmt&) = default;
    PixFmt& operator=(const PixFmt&) = default;
    ~PixFmt();

    // n colour channels, pixel size n + 1; the blend function is chosen
    // again for the current kind. n outside 1 .. 32 is the error report.
    void SetLayout(UInt32 channels);
    // Attaches the output and clears the position cache. A buffer whose
    // stride cannot hold a row of pixels is the error report.
    void Attach(RenderingBuffer* rbuf);

    // --- Blending -----------------------------------------------------

    // One colour into the pixel at p (a pointer into the rendering buffer)
    // with coverage 0..255, through the mask, the constant alpha, the group
    // planes, overprint or spot painting and the overlap analysis.
    void BlendPixel(UInt8* p, const NColor* colour, UInt8 cover);
    // count >= 1 pixels from (x, y) to the right with one colour and one
    // coverage; inline plain blending in fast copy mode.
    void BlendHLine(Int32 x, Int32 y, Int32 count, const NColor* colour, UInt8 cover);
    // count pixels from (x, y) to the right, pixel i taking colours[i x step]
    // (step 0: one colour for all) at covers[i] (cover when covers is null):
    // the pixels of BlendPixel on each in turn, the painting state read once
    // per run. count <= 0 does nothing.
    void BlendSpan(Int32 x, Int32 y, Int32 count, const NColor* colours, UInt32 step, const UInt8* covers,
                   UInt8 cover);
    // The fast copy mode's rule over a run of colours (one per pixel) at
    // covers[i] or cover: an opaque colour at full cover is copied, a clear
    // one or no cover leaves the pixel, any other takes BlendPixelPlain.
    void BlendPlainSpan(Int32 x, Int32 y, Int32 count, const NColor* colours, const UInt8* covers, UInt8 cover);
    // The same rule for one colour over the run. 4-byte pixels under Normal
    // take the plain blend written out (in vectors where the level allows);
    // the others go pixel by pixel.
    void BlendPlainRun(Int32 x, Int32 y, Int32 count, const UInt8* colour, const UInt8* covers, UInt8 cover);
    // The same for count colour records of record_bytes bytes (at most
    // 33) at one coverage, each read as an NColor zero past the record.
    void BlendRecordSpan(Int32 x, Int32 y, Int32 count, const UInt8* records, UInt32 record_bytes, UInt8 cover);
    // The plain blend of the fast copy mode: scales the colour by the
    // coverage, copies into an empty pixel, blends into another.
    void BlendPixelPlain(UInt8* p, const UInt8* colour, UInt8 cover);
    // The image renderers' name for the plain blend.
    void BlendPixelCover(UInt8* p, const UInt8* colour, UInt8 cover) { BlendPixelPlain(p, colour, cover); }
    // count colour records of tRecordBytes bytes (4 or 5; instantiated for
    // those) from (x, y) to the right with one coverage: through BlendPixel,
    // or inline in fast copy mode (an opaque record at full coverage is
    // copied, any other takes the plain blend; the records are then pixels
    // of this format's size). count <= 0 does nothing.
    template <UInt32 tRecordBytes>
    void BlendColorHSpan(Int32 x, Int32 y, Int32 count, const UInt8* records, UInt8 cover);
    // count 4-byte records: copied as they are in fast copy mode with 4-byte
    // pixels, else BlendColorHSpan<4> with coverage 255.
    void CopyColorHSpan(Int32 x, Int32 y, Int32 count, const UInt8* records);

    // Overprint and spot-colour stores, by painting mode. CopyOverprint
    // stores into an empty pixel; BlendOverprint composites into a
    // non-empty one with the colorant mapping; CompositeOver is their
    // source-over step. In spot mode the colour is k inverted tints with
    // the alpha at byte k.
    void CopyOverprint(UInt8* p, const UInt8* colour);
    void BlendOverprint(UInt8* p, const UInt8* colour);
    void CompositeOver(UInt8* p, const UInt8* colour);

    // The extra colorant planes in use lose the source alpha at pixel index
    // idx: 0 for alpha 255, byte - mul(byte, alpha) otherwise.
    void KnockOutPlanes(UInt64 idx, UInt8 alpha);

    // The column and row of a pixel pointer, through the position cache.
    void PixelPosition(const UInt8* p, Int32& x, Int32& y);
    void ClearPositionCache();

    // --- Set-up ---------------------------------------------------------

    // The kind and blend function of a graphics-state blend mode 0..16
    // (GState::BlendMode); every mode is Normal while blend modes are off.
    // Modes outside 0..16 change nothing. With an owner map the function
    // is BlendPixNone.
    void SelectBlendOp(int blend_mode, bool blend_modes_off = false);
    // The blend function of kind code for this format's channel count; the
    // kind itself is left as it is (group composition sets code 32 so).
    void SetBlendFunctionForCode(UInt8 code) { m_blend = GetBlendRowFunction(code, m_num_channels); }
    // The overprint painting mode for a colour space: 2 for 4-byte pixels,
    // 4 for sizes other than 4 and 5; for 5-byte pixels 8 when the space
    // (the base of an Indexed one) is DeviceCMYK and a > 2, else 16.
    Int32 SelectOverprintMode(const ColorSpace& cs, int a) const;
    // Rebuilds the colorant mapping for the colorants of cs (of its base
    // when Indexed): each colorant's plane of the extra plane list or, for
    // 5-byte pixels, its process channel. Set the overprint flag first: an
    // overprinting paint leaves the channels it does not name.
    void SetupColorantMapping(const ColorSpace& cs);
    // The same for the colorants that the planes of sources name, in their
    // order: the plates of a nested render taken over without a colour
    // space.
    void SetupColorantMapping(const PlaneList& sources);
    // The colorants of cs the page keeps for spot painting: 0 unless
    // overprint is enabled and not suppressed and no knockout buffer is
    // set; Separation 1, DeviceN its count (for 4-byte pixels only without
    // a process-colour map); 0 for other kinds.
    Int32 SpotColorantCount(const ColorSpace& cs) const;
    // --- Device colour --------------------------------------------------

    // A colour of cs (the palette entry of an Indexed one) as the bytes of
    // one pixel: the process components in the pixel's order, CMYK as
    // 255 - ink, premultiplied by the coverage byte at index n; or, when cs
    // paints spot colorants (SpotColorantCount), k tint bytes (from
    // sep_values and *sep_count when given) and the coverage at index k.
    // scratch receives the converted process values. Records the painting
    // mode (for record_kind through SelectOverprintMode with paint_kind)
    // and, for spot output, k in m_spot_count. Returns 0, or k.
    // In line: the function shading converts every pixel that changes colour.
    Int32 ConvertColor(const ColorSpace& cs, const Common::ColorComponents& colour, Common::ColorComponents& scratch,
                       UInt8* out, bool record_kind, double coverage, Int32 paint_kind,
                       const Common::ColorComponents* sep_values, const Int32* sep_count)
    {
        return ConvertColorWithPolarity(cs, colour, scratch, out, record_kind, coverage, paint_kind, true, sep_values,
                                        sep_count);
    }
    // The same with CMYK stored as ink (and premultiplied as 255 - ink)
    // unless inverted_cmyk.
    Int32 ConvertColorWithPolarity(const ColorSpace& cs, const Common::ColorComponents& colour,
                                   Common::ColorComponents& scratch, UInt8* out, bool record_kind, double coverage,
                                   Int32 paint_kind, bool inverted_cmyk, const Common::ColorComponents* sep_values,
                                   const Int32* sep_count);

    // Turns the fast copy mode on (when enable and nothing but plain
    // Normal painting is set up) or off.
    void UpdateFastRowMode(bool enable);

    // --- State stack ----------------------------------------------------

    // Saves the channel count, pixel size, constant alpha, the mask flags
    // and out-of-range value, the seven group and analysis pointers and the
    // extra plane list; PopState restores the last save and clears the
    // position cache. A pop without a save changes nothing.
    void PushState();
    void PopState();
    // Pops only when owner made the push (and disarms it).
    void PopState(ScopedPixFmtState& owner);

    // --- Overlap analysis -----------------------------------------------

    // Marks an element still undecided (state 1 or more): every undecided
    // element beneath it in the overlap map, transitively, gets -7, then
    // the element gets mark. Decided elements (state 0 or below) change
    // nothing. Returns id.
    Int32 MarkElement(Int32 id, Int8 mark);

    // --- Separation merge (SeparationMerge.cpp) -------------------------

    // Separations are painted into planes: overprint simulation is on and
    // neither a soft mask nor a knockout layer is being drawn.
    bool KeepsSeparations() const { return m_overprint_enabled && !m_overprint_suppressed && !m_knockout; }
    // Readies every plane with pixels and a colorant for merge mode 3 (BGR)
    // or 4 (CMYK), exact tints while overprint simulation is on; true, and
    // the mode recorded, when any plane was readied.
    bool InitSeparationsForMerge(Int32 mode);
    // The colour the planes give the pixel of index idx and alpha 1..255 in
    // the recorded mode: 4 bytes red, green, blue, 255 (mode 3) or 5 bytes
    // four inks, 255 (mode 4). False when no plane paints there.
    bool GetSeparationTint(UInt8* out, UInt64 idx, UInt8 alpha);
    // Merges the planes into buffer (null: the attached one; the attached
    // geometry either way) and empties the list; into 5-byte pixels with
    // keep_spot only the planes of process names are merged and the others
    // stay listed.
    void MergeSeparations(UInt8* buffer, bool keep_spot);
    Int32 m_merge_mode = -1;

    // Whether the kind or function counts as plain source over for the
    // overprint and spot stores.
    bool IsPlainMode() const;

    // --- Layout ---------------------------------------------------------
    RenderingBuffer* m_rbuf = nullptr;
    UInt32 m_pix_width = 4;     // bytes per pixel, n + 1
    UInt32 m_num_channels = 3;  // n, also the index of the alpha byte
    UInt8 m_blend_op = e_blend_normal;
    BlendFunction m_blend = BlendPixSrcOver3;  // null: nothing goes into a non-empty pixel
    UInt8 m_const_alpha = 255;
    UInt32 m_fast_copy = 0;  // 0 off, else the pixel size (2, 4, 5) or 6

    // --- Soft mask ------------------------------------------------------
    const UInt8* m_mask = nullptr;
    Int32 m_mask_x = 0;  // added to the pixel's column
    Int32 m_mask_y = 0;  // added to the pixel's row
    Int32 m_mask_width = 0;
    Int32 m_mask_height = 0;
    UInt64 m_mask_stride = 0;
    UInt8 m_mask_outside = 0;  // the value outside the mask, and of an empty mask
    bool m_pre_apply = false;        // mask and constant alpha scale the coverage first
    bool m_alpha_in_colour = true;   // the constant alpha is already in the colour
    bool m_clamp = false;            // coverage clamps channels to the new alpha
    bool m_overprint_suppressed = false;  // while a soft mask is drawn

    // --- Group ----------------------------------------------------------
    UInt8* m_knockout = nullptr;      // knockout results, same offsets as the pixels
    UInt8* m_group_alpha = nullptr;   // group alpha, one byte per pixel
    UInt8* m_second_alpha = nullptr;  // copies of the group alpha in spot mode
    UInt8* m_shape = nullptr;         // group shape, one byte per pixel
    const UInt8* m_shape_table = nullptr;  // per-object shape of knockout compositing
    Int32 m_shape_x = 0;
    Int32 m_shape_y = 0;
    Int32 m_shape_width = 0;
    Int32 m_shape_height = 0;
    bool m_shape_from_alpha = false;  // with a shape table: the colour's alpha is the shape

    // --- Colour ---------------------------------------------------------
    bool m_overprint_enabled = false;
    bool m_overprint = false;
    Int32 m_paint_mode = e_paint_normal;
    Int32 m_spot_count = -1;  // k, the tints of a spot colour
    bool m_no_colorant_mapping = false;  // in spot mode nothing is painted while set
    bool m_separate_alpha = false;  // mode 8: channels of 255 take the alpha (overprint mode 1)
    bool m_union = false;  // spot stores unite the alpha into the process channels
    // The colorant mapping. Per target plane j: its plane bytes (null for a
    // process channel), its offset in the pixel (-1: a separate plane), its
    // mode (1 untouched, 2 remembered for the unpainted planes, 0 painted
    // or knocked out) and how many source colorants paint it. Per source
    // colorant i: its target plane, -1 for none.
    std::vector<UInt8*> m_cm_planes;
    std::vector<Int32> m_cm_offsets;
    std::vector<Int32> m_cm_modes;
    std::vector<Int32> m_cm_covered;
    std::vector<Int32> m_cm_source;
    PlaneList* m_planes = nullptr;  // extra colorant planes

    // --- Overlap analysis -----------------------------------------------
    Int32* m_owner = nullptr;        // element that last painted each pixel, -1 none
    UInt8* m_result_flags = nullptr; // 1 painted without conflict, 255 with one
    Int32 m_element = -1;            // element being painted
    Int8* m_states = nullptr;        // per element: 1 tracked, < 0 marked, else untracked
    UInt32* m_painted = nullptr;     // per element: pixels painted
    UInt32* m_covered = nullptr;     // per element: pixels painted over later
    Int32 m_element_count = 0;
    OverlapMap* m_overlap = nullptr;
    bool m_painted_on_empty = false;
    bool m_overprinted = false;
    UInt8 m_last_cover = 0;
    double m_ratio_threshold = std::numeric_limits<double>::infinity();
    double m_count_threshold = std::numeric_limits<double>::infinity();

    // --- Working state, valid within one call ---------------------------
    const UInt8* m_pos_ptr = nullptr;
    Int32 m_pos_x = 0;
    Int32 m_pos_y = 0;
    UInt8 m_colour[36] = {};
    UInt8 m_pixel_copy[8] = {};
    UInt8 m_inverted[NColor::kMaxChannels + 1] = {};
    UInt8 m_mask_value = 255;
    UInt8 m_shape_value = 0;

    // --- Save stacks ----------------------------------------------------
    std::vector<UInt8> m_byte_stack;
    std::vector<void*> m_pointer_stack;
    std::vector<PlaneList*> m_plane_stack;

    // The mask plane's value at device pixel (x, y): 255 without a plane,
    // the out-of-range value outside it.
    UInt8 MaskValue(Int32 x, Int32 y) const;

private:
    // Whether runs take the span blend: not in spot or overprint painting,
    // without extra colorant planes and the overlap analysis.
    bool RunsTakeSpanBlend() const;
    template <class ColourAt>
    void BlendRun(Int32 x, Int32 y, Int32 count, ColourAt colour_at, const UInt8* covers, UInt8 cover);
    void MapColorantNames(const std::vector<std::string>& names);
    void Knockout(UInt8* p, const UInt8* colour, UInt32 ai, UInt8 cover, UInt64 idx, Int32 x, Int32 y);
    void Analyse(UInt64 idx, UInt8 source_alpha, UInt8 cover);
    bool ValidElement(Int32 id) const { return id >= 0 && id < m_element_count && m_states; }
    void CopyPixel(UInt8* dst, const UInt8* src) const;
    bool HasExtraPlanes() const;
    BlendFunction OneChannelBlend() const;
};

// Holds one pushed state of a pixel format and restores it once, at the
// latest when it goes out of scope.
class ScopedPixFmtState
{
public:
    ScopedPixFmtState() = default;
    explicit ScopedPixFmtState(PixFmt& pixf) { Push(pixf); }
    ScopedPixFmtState(const ScopedPixFmtState&) = delete;
    ScopedPixFmtState& operator=(const ScopedPixFmtState&) = delete;
    ~ScopedPixFmtState() { Restore(); }

    void Push(PixFmt& pixf);
    void Restore();
    bool IsArmed() const { return m_armed; }

private:
    friend class PixFmt;
    PixFmt* m_pixf = nullptr;
    bool m_armed = false;
};

}}  // namespace kzr::PDF
