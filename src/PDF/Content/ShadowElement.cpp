/*
 * Lays client changes over a wrapped element without writing to it. Each setter stores its value
 * in the shadow and marks it as set, and the matching getter picks the stored value or asks the
 * wrapped element. Reset clears the marks so that the same shadow can serve the next element. Text
 * metrics are the one derived override: they stay the wrapped element's until UpdateTextMetrics
 * computes them from the shadow's current text and state.
 */
#include "PDF/Content/ShadowElement.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Shading/Shading.h"

namespace kzr::PDF {

namespace {

// With no element the state is null and the matrix a default one, so a shadow can be constructed
// before Reset gives it an element.
GState* StateOf(Element* element) { return element ? &element->GetGState() : nullptr; }
Common::Matrix2D CTMOf(Element* element) { return element ? element->GetCTM() : Common::Matrix2D(); }

template <class T>
void CopyInto(std::vector<T>& out, const T* from, Int32 count) {
    // A null array or a count of 0 or less is caught before the pointer arithmetic below. The
    // vector becomes empty, while the caller's flag still marks the override as set.
    if (!from || count <= 0) {
        out.clear();
        return;
    }
    out.assign(from, from + count);
}

// Counts are reported as Int32, so a larger size is held at INT32_MAX instead of wrapping to a
// negative number.
Int32 SizeOf(std::size_t size) { return size > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : Int32(size); }

}  // namespace

ShadowElement::ShadowElement(Element* element)
    : mp_element(element), m_gstate(StateOf(element), CTMOf(element)) {}

// Clearing a flag is enough to drop a plain value, because getters read the value only behind its
// flag. A new override needs its flag cleared here too, or it would leak into the next element.
void ShadowElement::Reset(Element* element) {
    mp_element = element;
    m_gstate.Reset(StateOf(element), CTMOf(element));
    m_text_matrix_set = false;
    m_clip.set = false;
    m_stroke.set = false;
    m_fill.set = false;
    m_winding_fill.set = false;
    m_clip_winding.set = false;
    m_points_set = false;
    m_points.clear();
    m_types_set = false;
    m_types.clear();
    mp_xobject = nullptr;
    m_text_set = false;
    m_text.clear();
    m_pos_adjust_set = false;
    m_line_offset_set = false;
    m_metrics_set = false;
    m_glyph_positions.clear();
    m_code_lengths.clear();
}

Shading ShadowElement::GetShading() const { return mp_element->GetShading(); }

Common::Matrix2D ShadowElement::GetCTM() const {
    // A matrix held by the state shadow wins; otherwise the wrapped element is asked directly.
    return m_gstate.HasCTM() ? m_gstate.GetCTM() : mp_element->GetCTM();
}

// Paths ---------------------------------------------------------------------------------

bool ShadowElement::IsClippingPath() const { return m_clip.set ? m_clip.value : mp_element->IsClippingPath(); }
bool ShadowElement::IsStroked() const { return m_stroke.set ? m_stroke.value : mp_element->IsStroked(); }
bool ShadowElement::IsFilled() const { return m_fill.set ? m_fill.value : mp_element->IsFilled(); }

bool ShadowElement::IsWindingFill() const {
    return m_winding_fill.set ? m_winding_fill.value : mp_element->IsWindingFill();
}

bool ShadowElement::IsClipWindingFill() const {
    return m_clip_winding.set ? m_clip_winding.value : mp_element->IsClipWindingFill();
}

// An override set to an empty array answers null with a count of 0. It does not fall back to the
// wrapped element's types, so a client can remove the path data.
const UInt8* ShadowElement::GetPathTypes() const {
    if (!m_types_set) return mp_element->GetPathTypes();
    return m_types.empty() ? nullptr : m_types.data();
}

Int32 ShadowElement::GetPathTypesCount() const {
    return m_types_set ? SizeOf(m_types.size()) : mp_element->GetPathTypesCount();
}

const double* ShadowElement::GetPathPoints() const {
    if (!m_points_set) return mp_element->GetPathPoints();
    return m_points.empty() ? nullptr : m_points.data();
}

// Counts doubles, not coordinate pairs: three x,y points set as six numbers answer 6.
Int32 ShadowElement::GetPathPointCount() const {
    return m_points_set ? SizeOf(m_points.size()) : mp_element->GetPathPointCount();
}

void ShadowElement::SetPathPoints(const double* points, Int32 count) {
    m_points_set = true;
    CopyInto(m_points, points, count);
}

void ShadowElement::SetPathTypes(const UInt8* types, Int32 count) {
    m_types_set = true;
    CopyInto(m_types, types, count);
}

// XObjects ------------------------------------------------------------------------------

SDF::Obj* ShadowElement::GetXObject() const { return mp_xobject ? mp_xobject : mp_element->GetXObject(); }

int ShadowElement::SetXObject(SDF::Obj* xobject) {
    // There is no separate flag: a non-null pointer is itself the mark of an override.
    mp_xobject = xobject;
    return 0;
}

// Text ----------------------------------------------------------------------------------

const UInt8* ShadowElement::GetTextData() const {
    if (!m_text_set) return mp_element->GetTextData();
    return m_text.empty() ? nullptr : m_text.data();
}

Int32 ShadowElement::GetTextDataSize() const {
    return m_text_set ? SizeOf(m_text.size()) : mp_element->GetTextDataSize();
}

// Metrics already computed are left as they are, so UpdateTextMetrics has to run after the text
// changes for positions and length to match it.
void ShadowElement::SetTextData(const UInt8* bytes, Int32 length) {
    m_text_set = true;
    CopyInto(m_text, bytes, length);
}

Common::Matrix2D ShadowElement::GetTextMatrix() const {
    return m_text_matrix_set ? m_text_matrix : mp_element->GetTextMatrix();
}

bool ShadowElement::HasTextMatrix() const { return m_text_matrix_set || mp_element->HasTextMatrix(); }

void ShadowElement::SetTextMatrix(double a, double b, double c, double d, double h, double v) {
    m_text_matrix_set = true;
    m_text_matrix.Set(a, b, c, d, h, v);
}

double ShadowElement::GetPosAdjustment() const {
    return m_pos_adjust_set ? m_pos_adjust : mp_element->GetPosAdjustment();
}

void ShadowElement::SetPosAdjustment(double adjust) {
    m_pos_adjust_set = true;
    m_pos_adjust = adjust;
}

std::pair<double, double> ShadowElement::GetNewTextLineOffset() const {
    return m_line_offset_set ? m_line_offset : mp_element->GetNewTextLineOffset();
}

void ShadowElement::SetNewTextLineOffset(double dx, double dy) {
    m_line_offset_set = true;
    m_line_offset = {dx, dy};
}

CharIterator ShadowElement::GetCharIterator() const {
    if (!m_metrics_set) return mp_element->GetCharIterator();
    // Positions are stored as x,y pairs, so 10 doubles make 5 glyphs. If only 4 code lengths
    // exist, the count drops to 4 so that neither array is read past its end.
    std::size_t count = m_glyph_positions.size() / 2;
    const Int32* lengths = nullptr;
    if (!m_code_lengths.empty()) {
        count = std::min(count, m_code_lengths.size());
        lengths = m_code_lengths.data();
    }
    // The iterator is given pointers into the shadow's own vectors, which Reset, SetTextData and
    // UpdateTextMetrics modify.
    return CharIterator(SizeOf(count), m_glyph_positions.empty() ? nullptr : m_glyph_positions.data(), lengths,
                        GetTextData(), GetTextDataSize());
}

double ShadowElement::GetTextLength() const { return m_metrics_set ? m_text_length : mp_element->GetTextLength(); }

std::pair<double, double> ShadowElement::GetCurrentPosition() const {
    return m_metrics_set ? m_current_position : mp_element->GetCurrentPosition();
}

void ShadowElement::UpdateTextMetrics() {
    const std::pair<double, double> start = GetStartPosition();
    // x and y begin at the start position and are passed as the running position; what they hold
    // after the call becomes the current position. The unchanged start is passed separately.
    double x = start.first;
    double y = start.second;
    // The positions are made before the flag is set, so the computation
    // reads the shadow's text and state, never its previous metrics.
    m_text_length = ElementBuilderImpl::CalcGlyphPositions(*this, m_glyph_positions, m_code_lengths, x, y, nullptr,
                                                           start.first, start.second);
    m_current_position = {x, y};
    m_metrics_set = true;
}

}  // namespace kzr::PDF
