#pragma once
// kzr::PDF::ShadowElement: an element shown on top of another one, for a
// client that changes an element before it is written again or drawn. Every
// query answers what the client set on the shadow, else what the wrapped
// element answers; its graphics state is a GStateShadow over the wrapped
// element's state. The wrapped element and its state are never changed
// through the shadow (but see GStateShadow on the change list).
//
// The content reader keeps one shadow for its life and points it at each
// element in turn (Reset); the rasteriser keeps arrays of them for altered
// copies of a path. A shadow owns its arrays, colour values and handles;
// the wrapped element and every COS object belong to others. A shadow must
// wrap an element before it is queried.
//
// The box (GetBBox), the soft mask, the image object, the text string and
// the XObject reference are computed by the element defaults through the
// shadow's own answers, so every override takes part.
#include <utility>
#include <vector>

#include "PDF/Content/Element.h"
#include "PDF/Content/GStateShadow.h"

namespace kzr::PDF {

class ShadowElement final : public Element {
public:
    // Wraps element (may be null only until Reset names one).
    explicit ShadowElement(Element* element = nullptr);
    ShadowElement(ShadowElement&& other) noexcept = default;
    ShadowElement& operator=(ShadowElement&& other) noexcept = default;
    ShadowElement(const ShadowElement&) = delete;
    ShadowElement& operator=(const ShadowElement&) = delete;
    ~ShadowElement() override = default;

    // Wraps another element: every override of the shadow and of its state
    // is dropped; arrays keep their storage for the next element.
    void Reset(Element* element);
    Element* GetWrapped() const noexcept { return mp_element; }
    GStateShadow& GetGStateShadow() noexcept { return m_gstate; }

    // ImageBase and the other queries without an override: the wrapped
    // element's.
    Filters::FilterPtr GetImageData() const override { return mp_element->GetImageData(); }
    Int32 GetImageDataSize() const override { return mp_element->GetImageDataSize(); }
    ColorSpace GetImageColorSpace() const override { return mp_element->GetImageColorSpace(); }
    int GetImageWidth() const override { return mp_element->GetImageWidth(); }
    int GetImageHeight() const override { return mp_element->GetImageHeight(); }
    SDF::Obj* GetDecodeArray() const override { return mp_element->GetDecodeArray(); }
    int GetBitsPerComponent() const override { return mp_element->GetBitsPerComponent(); }
    int GetComponentNum() const override { return mp_element->GetComponentNum(); }
    bool IsImageMask() const override { return mp_element->IsImageMask(); }
    bool IsImageInterpolate() const override { return mp_element->IsImageInterpolate(); }
    SDF::Obj* GetMask() const override { return mp_element->GetMask(); }
    int GetImageRenderingIntent() const override { return mp_element->GetImageRenderingIntent(); }
    int GetType() const override { return mp_element->GetType(); }
    SElement GetParentStructElement() const override { return mp_element->GetParentStructElement(); }
    int GetStructMCID() const override { return mp_element->GetStructMCID(); }
    bool IsOCVisible() const override { return mp_element->IsOCVisible(); }
    Shading GetShading() const override;
    SDF::Obj* GetMCPropertyDict() const override { return mp_element->GetMCPropertyDict(); }
    SDF::Obj* GetMCTag() const override { return mp_element->GetMCTag(); }
    FormXObj GetFormXObj() const override { return mp_element->GetFormXObj(); }
    std::pair<double, double> GetStartPosition() const override { return mp_element->GetStartPosition(); }

    // A shadow is one element: it continues no run and has no place in the
    // operator sequence.
    bool IsRunContinued() const override { return false; }
    bool ContinueRun() override { return false; }
    const double* GetRunOffset() const override { return nullptr; }
    SDF::Obj* GetRunObject() const override { return nullptr; }
    Int32 GetOperatorIndex() const override { return 0; }
    void SetExtraPosAdjustment(double) override {}

    GState& GetGState() const override { return m_gstate; }
    Common::Matrix2D GetCTM() const override;

    bool IsClippingPath() const override;
    bool IsStroked() const override;
    bool IsFilled() const override;
    bool IsWindingFill() const override;
    bool IsClipWindingFill() const override;
    void SetPathClip(bool on) override { Store(m_clip, on); }
    void SetPathStroke(bool on) override { Store(m_stroke, on); }
    void SetPathFill(bool on) override { Store(m_fill, on); }
    void SetWindingFill(bool on) override { Store(m_winding_fill, on); }
    void SetClipWindingFill(bool on) override { Store(m_clip_winding, on); }
    const UInt8* GetPathTypes() const override;
    Int32 GetPathTypesCount() const override;
    const double* GetPathPoints() const override;
    Int32 GetPathPointCount() const override;
    // A negative count, or no array, sets an empty path array.
    void SetPathPoints(const double* points, Int32 count) override;
    void SetPathTypes(const UInt8* types, Int32 count) override;

    SDF::Obj* GetXObject() const override;
    // Any object, of any kind, for an element of any kind; null drops the
    // override. Answers 0.
    int SetXObject(SDF::Obj* xobject) override;

    const UInt8* GetTextData() const override;
    Int32 GetTextDataSize() const override;
    using Element::SetTextData;
    void SetTextData(const UInt8* bytes, Int32 length) override;
    Common::Matrix2D GetTextMatrix() const override;
    bool HasTextMatrix() const override;
    using Element::SetTextMatrix;
    void SetTextMatrix(double a, double b, double c, double d, double h, double v) override;
    double GetPosAdjustment() const override;
    void SetPosAdjustment(double adjust) override;
    std::pair<double, double> GetNewTextLineOffset() const override;
    void SetNewTextLineOffset(double dx, double dy) override;
    // After UpdateTextMetrics: the shadow's own glyph positions, current
    // position and length; before, the wrapped element's.
    CharIterator GetCharIterator() const override;
    double GetTextLength() const override;
    std::pair<double, double> GetCurrentPosition() const override;
    // The glyph positions of the shadow's text with the shadow's state,
    // from the wrapped element's start position.
    void UpdateTextMetrics() override;

private:
    struct Flag {
        bool set = false;
        bool value = false;
    };
    static void Store(Flag& flag, bool value) noexcept {
        flag.set = true;
        flag.value = value;
    }

    Element* mp_element;
    mutable GStateShadow m_gstate;
    bool m_text_matrix_set = false;
    Common::Matrix2D m_text_matrix;
    Flag m_clip;
    Flag m_stroke;
    Flag m_fill;
    Flag m_winding_fill;
    Flag m_clip_winding;
    bool m_points_set = false;
    std::vector<double> m_points;
    bool m_types_set = false;
    std::vector<UInt8> m_types;
    SDF::Obj* mp_xobject = nullptr;
    bool m_text_set = false;
    std::vector<UInt8> m_text;
    bool m_pos_adjust_set = false;
    double m_pos_adjust = 0;
    bool m_line_offset_set = false;
    std::pair<double, double> m_line_offset{0, 0};
    bool m_metrics_set = false;
    std::pair<double, double> m_current_position{0, 0};
    double m_text_length = 0;
    std::vector<double> m_glyph_positions;
    std::vector<Int32> m_code_lengths;
};

}  // namespace kzr::PDF
