/*
 * Holds one content element at a time, together with the stack of graphics states it is drawn
 * under, and answers questions about that element. An operator call sets m_element_type and
 * m_ready; ResetElement later clears what belonged to the element and returns to e_null, or moves
 * on to text still waiting. Reset goes further and starts everything over from a given graphics
 * state. Image queries draw on two sources, the samples and parameters stored for an inline image
 * or the XObject, and IsInline chooses between them.
 */
#include "PDF/Content/ElementBuilderImpl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Content/ContentLimits.h"
#include "PDF/Image/Image.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr std::size_t kPathPointsReserve = 1024;
constexpr std::size_t kPathTypesReserve = 256;
constexpr std::size_t kInlineDataReserve = 1024;

// Accepts a null dictionary, so callers can pass the result of GetXObject() without testing it.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) { return dict ? dict->FindObj(SDF::Name(key)) : nullptr; }

// Only warns: q and Q go on afterwards and replace the element that was still there.
void BadContentStream(const char* function) {
    Common::Warn(KZR_SITE("!m_ready && m_element_type == e_null", function), "Bad content stream");
}

}  // namespace

void OwnedObjRelease::operator()(SDF::Obj* obj) const noexcept { SDF::ReleaseObj(obj); }

ElementBuilderHolder::~ElementBuilderHolder() {
    if (m_owned) delete mp_builder;
}

ElementBuilderImpl::ElementBuilderImpl()
    : m_cmyk_space(ColorSpace::CreateDeviceCMYK()),
      m_rgb_space(ColorSpace::CreateDeviceRGB()),
      m_gray_space(ColorSpace::CreateDeviceGray()) {
    // Starting capacities, not limits. Clearing a vector keeps its memory, so later elements reuse
    // these buffers.
    m_path_points.reserve(kPathPointsReserve);
    m_path_types.reserve(kPathTypesReserve);
    m_inline_data.reserve(kInlineDataReserve);
}

ElementBuilderImpl::~ElementBuilderImpl() = default;

ElementBuilderImpl* ElementBuilderImpl::CreateNew(ElementBuilderHolder& holder) {
    // The unique_ptr keeps the new element until the holder takes it, so if Reset throws, it is
    // freed and the holder still has its old one. On success an element the holder owned is
    // deleted, and pointers to it become invalid.
    auto builder = std::make_unique<ElementBuilderImpl>();
    builder->Reset();
    if (holder.m_owned) delete holder.mp_builder;
    holder.mp_builder = builder.release();
    holder.m_owned = true;
    return holder.mp_builder;
}

// Lifecycle ----------------------------------------------------------------------------

void ElementBuilderImpl::Reset(const GStateImpl* initial) { Reset(initial, nullptr); }

void ElementBuilderImpl::Reset(const GStateImpl* initial, const Common::Matrix2D* ctm) {
    // The initial state may be one of ours, which Clear releases: copy first.
    const GStateImpl base = initial ? *initial : GStateImpl();
    m_gstates.Clear();
    m_gstates.Push(base);
    m_unsaved_q = 0;
    // Set after the push, so it changes the state on the stack and not the one the caller passed
    // in.
    if (ctm) m_gstates.Current()->SetCTM(*ctm);

    mp_struct_parents = nullptr;
    mp_properties = nullptr;
    m_element_type = e_null;
    m_ready = false;
    m_oc_visible = true;
    m_operator_index = 0;
    m_is_text_obj = false;
    m_has_text_state = false;
    m_pos_adjust = 0;
    m_extra_adjust = 0;
    m_last_pos_adjust = 0;
    m_pending_text = false;
    mp_text_run = nullptr;
    m_text_copy.clear();
    m_tj_count = 0;
    m_tj_next = 0;
    m_run_continued = false;
    m_has_text_matrix = false;
    ClearRunAttributes();
    m_clip = false;
    m_stroke = false;
    m_fill = false;
    m_inline_data.clear();
    m_path_types.clear();
    m_path_points.clear();
    m_path_aside = false;
    m_aside_types.clear();
    m_aside_points.clear();
    m_code_lengths.clear();
    // Undoes SetDefaultColorSpace: the flag, the object pointers and the three spaces go back
    // together, so no default space from earlier resources stays in force.
    m_default_cs = false;
    mp_default_cmyk = nullptr;
    mp_default_rgb = nullptr;
    mp_default_gray = nullptr;
    m_cmyk_space = ColorSpace::CreateDeviceCMYK();
    m_rgb_space = ColorSpace::CreateDeviceRGB();
    m_gray_space = ColorSpace::CreateDeviceGray();
}

// Ends the current element. Usually nothing is left afterwards (e_null, not ready), but the two
// early returns leave a new, ready text element: the next string of a TJ array, or the text that
// was waiting behind a new line.
void ElementBuilderImpl::ResetElement() {
    m_gstates.Current()->ClearLocalTransform();
    ClearRunAttributes();
    // Marked content between two runs must not lose the adjustment left over from the first, so
    // only other kinds clear it. The range test needs the marked-content kinds to stand together
    // in the enum, from begin to point.
    if (m_element_type < e_marked_content_begin || m_element_type > e_marked_content_point) {
        m_last_pos_adjust = 0;
    }
    switch (m_element_type) {
        case e_path:
            // A path that is not ready keeps its points and clip flag. m_stroke and m_fill are not
            // cleared in either case, so the next path starts with the old painting flags.
            if (m_ready) {
                m_path_types.clear();
                m_path_points.clear();
                m_clip = false;
                // Inside a text object the position goes back to the start of the text line, not
                // to where the path ended.
                if (m_is_text_obj) {
                    m_cur_x = m_line_x;
                    m_cur_y = m_line_y;
                }
            }
            break;
        case e_text:
            m_has_text_matrix = false;
            m_path_points.clear();
            m_path_types.clear();
            m_code_lengths.clear();
            m_pos_adjust = 0;
            // While operands of a TJ array remain, the next run becomes the element, and returning
            // here keeps it from being cleared below. m_pos_adjust is zeroed first so that it
            // holds only what this step adds.
            if (m_tj_next < m_tj_count && GetTJRun()) return;
            // An adjustment gathered without a run to apply it to, as from numbers at the end of
            // the array, is kept in m_last_pos_adjust for later.
            if (m_pos_adjust != 0) {
                m_last_pos_adjust = m_pos_adjust;
                m_pos_adjust = 0;
            }
            break;
        case e_text_new_line:
            m_has_text_matrix = false;
            // One operator can both move to the next line and show text, as ' and " do. The new
            // line was the first element; now the text becomes the second, starting at the
            // position the move has reached.
            if (m_pending_text) {
                m_pending_text = false;
                m_element_type = e_text;
                m_start_x = m_cur_x;
                m_start_y = m_cur_y;
                m_ready = true;
                UpdateTextMetrics();
                return;
            }
            break;
        case e_inline_image: m_inline_data.clear(); break;
        case e_marked_content_end:
        case e_marked_content_point:
            // Done for an end or a point but not for a begin, so the properties of a begin stay
            // readable, for GetStructMCID among others, while the content after it is built.
            mp_properties = nullptr;
            mp_owned_properties.reset();
            mp_owned_tag.reset();
            mp_tag = nullptr;
            break;
        default: break;
    }
    m_ready = false;
    m_element_type = e_null;
}

int ElementBuilderImpl::q() {
    if (m_ready || m_element_type != e_null) BadContentStream("q");
    // Once one q has found no room, later ones are only counted, even if asked for again and
    // again, so that each Q undoes the right one. After two uncounted-for levels m_unsaved_q is 2:
    // two Qs bring it back to 0 and the third pops a real state. Only the first of them warns.
    if (m_unsaved_q > 0 || !m_gstates.Push(*m_gstates.Current())) {
        // Too deep: the group element comes, its state is the one in force.
        if (m_unsaved_q == 0) {
            Common::Warn(KZR_SITE("depth < kMaxGStateDepth", "q"), "q nesting deeper than %d levels",
                         static_cast<int>(kMaxGStateDepth));
        }
        if (m_unsaved_q < INT32_MAX) ++m_unsaved_q;
    }
    m_element_type = e_group_begin;
    m_ready = true;
    return 0;
}

int ElementBuilderImpl::Q() {
    if (m_ready || m_element_type != e_null) BadContentStream("Q");
    if (m_unsaved_q > 0) {
        --m_unsaved_q;
    } else if (!m_gstates.Pop()) {
        // Nothing to restore: returns without making an element, and leaves it to the caller
        // whether one is still wanted.
        return 1;
    }
    m_element_type = e_group_end;
    m_ready = true;
    return 0;
}

void ElementBuilderImpl::SetLevel(const Common::Matrix2D& matrix, Int32 kind, Int32 index) noexcept {
    m_level_matrix = matrix;
    m_level_kind = kind;
    m_level_index = index;
}

// The component count picks the space: 1 gray, 3 RGB, 4 CMYK. Any other count changes nothing, not
// even the flag. obj is kept as a plain pointer, so it must live until it is replaced or Reset
// runs.
void ElementBuilderImpl::SetDefaultColorSpace(int components, const ColorSpace& cs, SDF::Obj* obj) {
    switch (components) {
        case 1:
            m_gray_space = cs;
            mp_default_gray = obj;
            break;
        case 3:
            m_rgb_space = cs;
            mp_default_rgb = obj;
            break;
        case 4:
            m_cmyk_space = cs;
            mp_default_cmyk = obj;
            break;
        default: return;
    }
    m_default_cs = true;
}

// Images -------------------------------------------------------------------------------

int ElementBuilderImpl::SetInlineImage(int components, int height, int bits_per_component, int width,
                                       Filters::Filter& data, SDF::Obj* cs, OwnedObj owned_cs,
                                       SDF::Obj* decode, OwnedObj owned_decode, bool image_mask,
                                       bool interpolate, int intent) {
    m_element_type = e_inline_image;
    m_inline_components = components;
    m_inline_height = height;
    m_inline_bpc = bits_per_component;
    m_inline_width = width;
    mp_owned_inline_cs = std::move(owned_cs);
    // An owned object is preferred to a borrowed one. The member is tested and not the parameter,
    // which is empty after the move. The decode array below follows the same rule.
    mp_inline_cs = mp_owned_inline_cs ? mp_owned_inline_cs.get() : cs;
    mp_owned_inline_decode = std::move(owned_decode);
    mp_inline_decode = mp_owned_inline_decode ? mp_owned_inline_decode.get() : decode;
    m_inline_image_mask = image_mask;
    m_inline_interpolate = interpolate;
    m_inline_intent = intent;
    // Sizes come from the stream: checked in 64 bits, and read in blocks so
    // that a claimed size larger than the data allocates only what arrives.
    UInt64 size = 0;
    // A dimension of zero or less leaves size at 0, and the image then has no data.
    if (width > 0 && height > 0 && bits_per_component > 0 && components > 0) {
        size = CheckedImageDataSize(width, height, bits_per_component, components);
    }
    m_inline_data.clear();
    constexpr UInt64 kBlock = 64 * 1024;
    Filters::FilterReader reader(&data);
    // A size of 150000 is read as 65536, 65536 and 18928 bytes. After a short read the buffer is
    // cut to what arrived and the loop ends, so the data may be smaller than the dimensions call
    // for.
    while (m_inline_data.size() < size) {
        const UInt64 want = std::min<UInt64>(kBlock, size - m_inline_data.size());
        const std::size_t at = m_inline_data.size();
        m_inline_data.resize(at + want);
        const UInt64 got = reader.Read(m_inline_data.data() + at, want);
        m_inline_data.resize(at + got);
        if (got < want) break;
    }
    // The bytes read are taken from data, so that the content reader goes
    // on after the samples, not inside them.
    reader.Commit();
    m_ready = true;
    return 0;
}

Filters::FilterPtr ElementBuilderImpl::GetImageData() const {
    if (IsInline()) return std::make_unique<Filters::ExtBufInputFilter>(m_inline_data.data(), m_inline_data.size());
    return mp_xobject ? mp_xobject->GetDecodedStream() : nullptr;
}

Int32 ElementBuilderImpl::GetImageDataSize() const {
    // The bytes actually held, which can be fewer than the dimensions imply.
    if (IsInline()) return static_cast<Int32>(m_inline_data.size());
    // 32-bit as the callers store it; the arithmetic wraps rather than
    // overflowing as signed.
    const UInt32 w = static_cast<UInt32>(GetImageWidth());
    // Each row is rounded up to whole bytes: 10 pixels of one 1-bit component take (10 + 7) / 8 =
    // 2 bytes, so 4 rows take 8.
    const UInt32 row =
        (w * static_cast<UInt32>(GetBitsPerComponent()) * static_cast<UInt32>(GetComponentNum()) + 7) / 8;
    return static_cast<Int32>(row * static_cast<UInt32>(GetImageHeight()));
}

ColorSpace ElementBuilderImpl::GetImageColorSpace() const {
    ColorSpace cs;
    if (IsInline()) {
        if (mp_inline_cs) cs = ColorSpace(mp_inline_cs);
    } else if (mp_xobject) {
        cs = Image(mp_xobject).GetImageColorSpace();
    }
    if (!cs.IsEmpty()) {
        // A space named by the image itself goes through the default spaces as well, not only one
        // that is implied.
        SubstituteDefaultSpace(cs);
        return cs;
    }
    // Images of one bit, stencil masks among them, may come without a colour space and count as
    // gray. At other depths nothing can be assumed, so the call fails.
    if (GetBitsPerComponent() == 1) return m_gray_space;
    Common::ReportText(KZR_SITE("false", "GetImageColorSpace"), "Bad cs");
}

int ElementBuilderImpl::GetImageWidth() const {
    if (IsInline()) return m_inline_width;
    return mp_xobject ? Image(mp_xobject).GetImageWidth() : 0;
}

int ElementBuilderImpl::GetImageHeight() const {
    if (IsInline()) return m_inline_height;
    return mp_xobject ? Image(mp_xobject).GetImageHeight() : 0;
}

SDF::Obj* ElementBuilderImpl::GetDecodeArray() const {
    if (IsInline()) return mp_inline_decode;
    return mp_xobject ? Image(mp_xobject).GetDecodeArray() : nullptr;
}

int ElementBuilderImpl::GetBitsPerComponent() const {
    // A mask has 1 bit whatever value was stored with it.
    if (IsInline()) return m_inline_image_mask ? 1 : m_inline_bpc;
    return mp_xobject ? Image(mp_xobject).BitsPerComponent() : 0;
}

int ElementBuilderImpl::GetComponentNum() const {
    if (IsInline()) return m_inline_components;
    return mp_xobject ? Image(mp_xobject).ComponentNum() : 0;
}

bool ElementBuilderImpl::IsImageMask() const {
    if (IsInline()) return m_inline_image_mask;
    return mp_xobject && Image(mp_xobject).IsImageMask();
}

bool ElementBuilderImpl::IsImageInterpolate() const {
    if (IsInline()) return m_inline_interpolate;
    return mp_xobject && Image(mp_xobject).IsImageInterpolate();
}

SDF::Obj* ElementBuilderImpl::GetMask() const {
    if (IsInline()) return nullptr;
    return Entry(GetXObject(), "Mask");
}

int ElementBuilderImpl::GetImageRenderingIntent() const {
    if (IsInline()) return m_inline_intent;
    SDF::Obj* intent = Entry(mp_xobject, "Intent");
    // Without an /Intent of its own the image takes the one in the graphics state; an /Intent that
    // is not a name gives e_other_intent.
    if (!intent) return GetGState().GetRenderingIntent();
    return intent->IsName() ? GStateImpl::RenderingIntentFromName(intent->GetName()) : GState::e_other_intent;
}

// Kinds and flags ------------------------------------------------------------------------

bool ElementBuilderImpl::IsRunContinued() const { return m_element_type == e_text && m_ready && m_run_continued; }

// If there is no continued run, the element is left alone. Otherwise ResetElement has run by the
// time this returns, so the old element is gone even when the result is false.
bool ElementBuilderImpl::ContinueRun() {
    if (!IsRunContinued()) return false;
    ResetElement();
    return IsRunContinued();
}

// For text, this and the two queries below read the PDF text render mode: 6 answers true to all
// three, 7 only clips, and 3 does none of them.
bool ElementBuilderImpl::IsClippingPath() const {
    if (m_element_type == e_path) return m_clip;
    if (m_element_type == e_text) {
        const int mode = GetGState().GetTextRenderMode();
        return mode >= 4 && mode <= 7;
    }
    return false;
}

bool ElementBuilderImpl::IsStroked() const {
    if (m_element_type == e_path) return m_stroke;
    if (m_element_type == e_text) {
        const int mode = GetGState().GetTextRenderMode();
        return mode == 1 || mode == 2 || mode == 5 || mode == 6;
    }
    return false;
}

bool ElementBuilderImpl::IsFilled() const {
    if (m_element_type == e_path) return m_fill;
    if (m_element_type == e_text) {
        const int mode = GetGState().GetTextRenderMode();
        return mode == 0 || mode == 2 || mode == 4 || mode == 6;
    }
    return false;
}

// count is in doubles, so a point of x and y counts as 2. The values are copied, and points must
// not lie inside m_path_points, because assign cannot take its own elements.
void ElementBuilderImpl::SetPathPoints(const double* points, Int32 count) {
    if (count <= 0 || !points) {
        m_path_points.clear();
        return;
    }
    m_path_points.assign(points, points + count);
}

void ElementBuilderImpl::SetPathTypes(const UInt8* types, Int32 count) {
    if (count <= 0 || !types) {
        m_path_types.clear();
        return;
    }
    m_path_types.assign(types, types + count);
}

// Structure ------------------------------------------------------------------------------

int ElementBuilderImpl::GetStructMCID() const {
    // -1 stands for no usable id: no property dictionary, no /MCID in it, or one that is not a
    // number.
    if (!mp_properties || !mp_properties->IsDict()) return -1;
    SDF::Obj* mcid = Entry(mp_properties, "MCID");
    if (!mcid || !mcid->IsNumber()) return -1;
    return TruncateToInt(mcid->GetNumber());
}

SElement ElementBuilderImpl::GetParentStructElement() const {
    if (!mp_struct_parents || !mp_struct_parents->IsArray()) return SElement();
    const int mcid = GetStructMCID();
    // The id comes from the content and is used as an index, so it is checked at both ends. The
    // sign goes first, since -1 as unsigned would be 4294967295.
    if (mcid < 0 || static_cast<UInt32>(mcid) >= mp_struct_parents->Size()) return SElement();
    SDF::Obj* parent = mp_struct_parents->GetAt(static_cast<UInt32>(mcid));
    if (!parent || !(parent->IsDict() || parent->IsStream())) return SElement();
    return SElement(parent);
}

// XObjects -------------------------------------------------------------------------------

SDF::Obj* ElementBuilderImpl::GetXObject() const {
    // ResetElement leaves mp_xobject as it was, so the pointer may belong to an earlier element;
    // the kind tells whether it counts now.
    if (m_element_type == e_image || m_element_type == e_shading || m_element_type == e_form) return mp_xobject;
    return nullptr;
}

int ElementBuilderImpl::SetXObject(SDF::Obj* xobject) {
    if (!xobject || (m_element_type != e_image && m_element_type != e_form)) {
        Common::ReportText(
            KZR_SITE("xobject && (m_element_type == e_image || m_element_type == e_form)", "SetXObject"),
            "Bad xobj");
    }
    // Back to the empty state in which CreateXObject also calls SetXObjectType, which then decides
    // the kind again from the new stream: an image can become a form. The rest of what
    // ResetElement clears, such as the local transform, is kept.
    m_ready = false;
    m_element_type = e_null;
    return SetXObjectType(xobject);
}

FormXObj ElementBuilderImpl::GetFormXObj() const {
    if (m_element_type != e_form) {
        Common::ReportText(KZR_SITE("m_element_type == e_form", "GetFormXObj"), "Not an e_form");
    }
    return m_form;
}

}  // namespace kzr::PDF
