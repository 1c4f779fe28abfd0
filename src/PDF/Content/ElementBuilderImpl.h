#pragma once
// kzr::PDF::ElementBuilderImpl: the one concrete content element, filled
// operator by operator. The content reader keeps one per content level and
// returns it as the element; the builder facade, the EMF converter, the
// annotation appearances and the flow layout fill it directly.
//
// Operations follow the content operators: paths (ElementBuilderImplPath),
// text (ElementBuilderImplText), the q/Q stack and the lifecycle (here),
// colours, XObjects and marked content (ElementBuilderImplColor). Painting
// and showing operators complete an element (m_ready); ResetElement clears
// it for the next one, keeping what describes the stream (state, text
// matrix and positions).
//
// Operand values are stored as given; misuse (a path segment outside path
// mode, text outside a text object, q or Q with an element pending) makes
// the warning report and goes on. The only throws are "Bad xobj"
// (SetXObject), "Not an e_form" (GetFormXObj), the font's "Bad font" for
// text without a usable font, and failures of the object layer.
//
// The builder owns its arrays, the operands taken over from the reader, the
// form part and three colour-space handles; COS objects otherwise belong to
// their document. Reset must run before the first operator.
#include <memory>
#include <utility>
#include <vector>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ExtGState.h"
#include "PDF/Content/GStateStack.h"

namespace kzr::PDF {

class ElementBuilderImpl;
class PatternColor;

// Releases an object taken over from the reader (SDF::ReleaseObj).
struct OwnedObjRelease {
    void operator()(SDF::Obj* obj) const noexcept;
};
using OwnedObj = std::unique_ptr<SDF::Obj, OwnedObjRelease>;

// A builder and whether the holder deletes it (CreateNew).
struct ElementBuilderHolder {
    ElementBuilderHolder() noexcept = default;
    ElementBuilderHolder(const ElementBuilderHolder&) = delete;
    ElementBuilderHolder& operator=(const ElementBuilderHolder&) = delete;
    ~ElementBuilderHolder();

    ElementBuilderImpl* mp_builder = nullptr;
    bool m_owned = false;
};

class ElementBuilderImpl final : public Element, private iFontSelection {
public:
    // No state: Reset comes first.
    ElementBuilderImpl();
    ElementBuilderImpl(const ElementBuilderImpl&) = delete;
    ElementBuilderImpl& operator=(const ElementBuilderImpl&) = delete;
    ~ElementBuilderImpl() override;

    // A new builder, reset, owned by the holder.
    static ElementBuilderImpl* CreateNew(ElementBuilderHolder& holder);

    // Lifecycle ---------------------------------------------------------------------

    // A new stream: one base state (a copy of initial, or the defaults), no
    // element, no text object. Text matrix and positions, the xobject, the
    // form part and the level data stay.
    void Reset(const GStateImpl* initial = nullptr);
    // Reset, then the base state's CTM := ctm when one is given.
    void Reset(const GStateImpl* initial, const Common::Matrix2D* ctm);
    // Clears the finished element for the next one; may turn the builder
    // into the next run of a TJ array or the run of a ' or ".
    void ResetElement();

    // q: saves the state; e_group_begin. Beyond kMaxGStateDepth the
    // element comes but no state is saved (the matching Q restores none).
    int q();
    // Q: 0 with e_group_end, or 1 and nothing when no q is open.
    int Q();
    // The element becomes a Q that restores nothing of this builder's (it
    // closes a level opened before the builder began).
    void MarkGroupEnd() noexcept {
        m_element_type = e_group_end;
        m_ready = true;
    }
    // The depth of the q/Q stack, the base state included.
    Int32 GetGStateDepth() const noexcept { return m_gstates.Depth(); }
    Int32 GetGStatePoolSize() const noexcept { return m_gstates.PoolSize(); }
    GStateImpl& GetGStateImpl() const noexcept { return *m_gstates.Current(); }

    // Level data the content reader sets.
    void SetOCVisible(bool visible) noexcept { m_oc_visible = visible; }
    void SetOperatorIndex(Int32 index) noexcept { m_operator_index = index; }
    void SetLevel(const Common::Matrix2D& matrix, Int32 kind, Int32 index) noexcept;
    const Common::Matrix2D& GetLevelMatrix() const noexcept { return m_level_matrix; }
    Int32 GetLevelKind() const noexcept { return m_level_kind; }
    Int32 GetLevelIndex() const noexcept { return m_level_index; }
    void SetStructParents(SDF::Obj* parents) noexcept { mp_struct_parents = parents; }
    // A /DefaultGray, /DefaultRGB or /DefaultCMYK space of the level (cs
    // its space, obj its COS object): components 1, 3 or 4 pick the slot.
    void SetDefaultColorSpace(int components, const ColorSpace& cs, SDF::Obj* obj);
    bool HasDefaultColorSpaces() const noexcept { return m_default_cs; }

    // Paths (ElementBuilderImplPath.cpp) -------------------------------------------

    int MoveTo(double x, double y);
    int l(double x, double y);
    int c(double x1, double y1, double x2, double y2, double x3, double y3);
    int v(double x2, double y2, double x3, double y3);
    int y(double x1, double y1, double x3, double y3);
    int h();
    int re(double x, double y, double width, double height);
    int S();
    int f();
    int f_star();
    int B();
    int B_star();
    int n();
    int W();
    int W_star();
    // The path under construction is no part of the elements that come
    // between its operators (text objects labelling its vertices, q/Q): the
    // reader sets it aside before every other operator and takes it back,
    // with its start and current point, before the next path operator.
    // Each does nothing when there is no such path.
    void SetPathAside();
    void TakePathBack();
    // Feeds stored path data through the construction operators; stops at
    // an operator whose points are missing.
    static void ReplayPath(ElementBuilderImpl& builder, const UInt8* types, Int32 type_count,
                           const double* points, Int32 point_count);

    // Text (ElementBuilderImplText.cpp) ------------------------------------------

    int BT();
    int ET();
    // Tf: keeps a pending TJ adjustment the same distance at the new size.
    int SetFont(const Font& font, double size);
    // Tf and an ExtGState's Font entry on the font dictionary: SetFont with
    // the font made on it. Always true.
    bool SetTextFont(SDF::Obj* font_dict, double size);
    // The string (borrowed); TjOwned takes it over.
    int Tj(SDF::Obj* str);
    int TjOwned(OwnedObj str);
    int TJ(SDF::Obj* array);
    int TJOwned(OwnedObj array);
    // The next run of the TJ array: nonzero when it made one.
    int GetTJRun();
    int TD(double tx, double ty);
    int Td(double tx, double ty);
    int TT();
    // ': the new-line element first, then (after ResetElement) the run.
    int Quote(OwnedObj str);
    // ": word and character spacing, then as '. The borrowed form keeps
    // the string the document's.
    int DoubleQuote(double aw, double ac, SDF::Obj* str);
    int DoubleQuoteOwned(double aw, double ac, OwnedObj str);
    int Tm(double a, double b, double c, double d, double e, double f);
    int d0(double wx, double wy);
    int d1(double wx, double wy, double llx, double lly, double urx, double ury);

    // The glyph positions ((x, y) pairs, text space) and, for Type0 fonts,
    // code lengths of the element's run from (start_x, start_y); x and y
    // receive the position after it, consumed the bytes walked (it passes
    // the data size when the last code is cut short). Returns the sum of
    // the advances. Fails with "Bad font" without a font. font: the font of
    // the element's state when the caller holds it, else null.
    static double CalcGlyphPositions(const Element& element, std::vector<double>& positions,
                                     std::vector<Int32>& code_lengths, double& x, double& y,
                                     UInt32* consumed, double start_x, double start_y,
                                     const Font* font = nullptr);

    // Colours, XObjects, marked content (ElementBuilderImplColor.cpp) -------------

    int RG(double r, double g, double b);
    int rg(double r, double g, double b);
    int K(double c, double m, double y, double k);
    int k(double c, double m, double y, double k);
    int G(double gray);
    int g(double gray);
    int CS(ColorSpace cs);
    int cs(ColorSpace cs);
    // SCN / scn with a pattern: the pattern object, the colour of an
    // uncoloured pattern and the reader's identifier of the resource.
    int SetStrokePattern(SDF::Obj* pattern, const Common::ColorComponents& color, int displist_id);
    int SetFillPattern(SDF::Obj* pattern, const Common::ColorComponents& color, int displist_id);
    int w(double width);
    int j(int join);
    int J(int cap);
    // gs: the ExtGState dictionary applied to the current state.
    int ApplyExtGState(SDF::Obj* ext_gstate);
    // Do: e_image, e_form, or nothing (result 1) for anything else.
    int SetXObjectType(SDF::Obj* xobject);
    // Places an XObject with a matrix: the CTM gains it, then Do.
    static int CreateFormWithMatrix(ElementBuilderImpl& builder, SDF::Obj* xobject, double a, double b,
                                    double c, double d, double h, double v);
    // sh: the shading object.
    int Sh(SDF::Obj* shading);
    int BMC(OwnedObj tag);
    int MP(OwnedObj tag);
    int EMC();
    // BDC / DP: borrowed properties (a /Properties resource) win over the
    // owned inline dictionary.
    int BDC(OwnedObj tag, OwnedObj properties, SDF::Obj* borrowed_properties);
    int DP(OwnedObj tag, OwnedObj properties, SDF::Obj* borrowed_properties);
    // The /Contents of a page dictionary, else none.
    static SDF::Obj* GetPageContents(SDF::Obj* page);
    // The default-space substitution, applied in place.
    void SubstituteDefaultSpace(ColorSpace& cs) const;
    // BI ... ID ... EI: reads (consumes) height x row bytes of samples from data.
    int SetInlineImage(int components, int height, int bits_per_component, int width, Filters::Filter& data,
                       SDF::Obj* cs, OwnedObj owned_cs, SDF::Obj* decode, OwnedObj owned_decode, bool image_mask,
                       bool interpolate, int intent);

    // Element ------------------------------------------------------------------------

    Filters::FilterPtr GetImageData() const override;
    Int32 GetImageDataSize() const override;
    ColorSpace GetImageColorSpace() const override;
    int GetImageWidth() const override;
    int GetImageHeight() const override;
    SDF::Obj* GetDecodeArray() const override;
    int GetBitsPerComponent() const override;
    int GetComponentNum() const override;
    bool IsImageMask() const override;
    bool IsImageInterpolate() const override;
    SDF::Obj* GetMask() const override;
    int GetImageRenderingIntent() const override;

    int GetType() const override { return m_element_type; }
    bool IsReady() const noexcept { return m_ready; }
    // Completes the element as it stands (the builder facade's paths).
    void MarkReady() noexcept { m_ready = true; }
    bool IsRunContinued() const override;
    bool ContinueRun() override;
    GState& GetGState() const override { return *m_gstates.Current(); }
    Common::Matrix2D GetCTM() const override { return m_gstates.Current()->GetCTM(); }
    SElement GetParentStructElement() const override;
    int GetStructMCID() const override;
    bool IsOCVisible() const override { return m_oc_visible; }
    bool IsClippingPath() const override;
    bool IsStroked() const override;
    bool IsFilled() const override;
    bool IsWindingFill() const override { return m_winding_fill; }
    bool IsClipWindingFill() const override { return m_clip_winding; }
    const UInt8* GetPathTypes() const override { return m_path_types.empty() ? nullptr : m_path_types.data(); }
    Int32 GetPathTypesCount() const override { return static_cast<Int32>(m_path_types.size()); }
    const double* GetPathPoints() const override { return m_path_points.empty() ? nullptr : m_path_points.data(); }
    Int32 GetPathPointCount() const override { return static_cast<Int32>(m_path_points.size()); }
    void SetPathClip(bool on) override { m_clip = on; }
    void SetPathStroke(bool on) override { m_stroke = on; }
    void SetPathFill(bool on) override { m_fill = on; }
    void SetWindingFill(bool on) override { m_winding_fill = on; }
    void SetClipWindingFill(bool on) override { m_clip_winding = on; }
    void SetPathPoints(const double* points, Int32 count) override;
    void SetPathTypes(const UInt8* types, Int32 count) override;
    SDF::Obj* GetXObject() const override;
    int SetXObject(SDF::Obj* xobject) override;

    const UInt8* GetTextData() const override;
    Int32 GetTextDataSize() const override;
    Common::Matrix2D GetTextMatrix() const override;
    CharIterator GetCharIterator() const override;
    double GetTextLength() const override;
    double GetPosAdjustment() const override;
    const double* GetRunOffset() const override;
    SDF::Obj* GetRunObject() const override;
    std::pair<double, double> GetNewTextLineOffset() const override;
    bool HasTextMatrix() const override { return m_has_text_matrix; }
    using Element::SetTextData;
    void SetTextData(const UInt8* bytes, Int32 length) override;
    using Element::SetTextMatrix;
    void SetTextMatrix(double a, double b, double c, double d, double h, double v) override;
    void SetPosAdjustment(double adjust) override { m_pos_adjust = adjust; }
    std::pair<double, double> GetCurrentPosition() const override { return {m_cur_x, m_cur_y}; }
    std::pair<double, double> GetStartPosition() const override { return {m_start_x, m_start_y}; }
    void UpdateTextMetrics() override;
    void SetNewTextLineOffset(double dx, double dy) override;

    Shading GetShading() const override;
    SDF::Obj* GetMCPropertyDict() const override { return mp_properties; }
    SDF::Obj* GetMCTag() const override { return mp_tag; }
    Int32 GetOperatorIndex() const override { return m_operator_index; }
    FormXObj GetFormXObj() const override;
    void SetExtraPosAdjustment(double adjust) override { m_extra_adjust = adjust; }
    // Cleared with each element. The ActualText string is borrowed: it
    // must outlive the element's writing.
    bool IsPositionedRun() const override { return m_positioned_run; }
    bool GetRunPosition(double& x, double& y) const override;
    SDF::Obj* GetActualText() const override { return mp_actual_text; }
    void SetPositionedRun(bool on) override { m_positioned_run = on; }
    void SetRunPosition(double x, double y) override;
    void ClearRunPosition() override { m_has_run_position = false; }
    void SetActualText(SDF::Obj* text) override { mp_actual_text = text; }

    // Text-object state, for the reader and the writer.
    bool IsInTextObject() const noexcept { return m_is_text_obj; }
    std::pair<double, double> GetLineStart() const noexcept { return {m_line_x, m_line_y}; }
    void EnsureTextState();
    double GetLastPosAdjustment() const noexcept { return m_last_pos_adjust; }

private:
    // iFontSelection: /Font of an ExtGState selects as Tf does.
    void SelectFont(const Font& font, double size) override { SetFont(font, size); }
    void ClearRunAttributes() noexcept {
        m_positioned_run = false;
        m_has_run_position = false;
        m_run_x = 0;
        m_run_y = 0;
        mp_actual_text = nullptr;
    }

    void Paint(bool stroke, bool fill, bool winding);
    // A segment operator outside path mode: the warning, and a move-to at
    // the current point when the path is empty.
    void CleanPathError();
    void NewLine(double dx, double dy);
    void StartRun(SDF::Obj* run);
    // Tj: false when no run was made.
    bool ShowTextOperand(SDF::Obj* str);
    void TakeTextOperand(OwnedObj operand);
    PatternColor MakePattern(SDF::Obj* pattern, int displist_id) const;
    void SetDeviceColor(bool stroke, const ColorSpace& space, const double* values, int count);
    int MarkedContentWithProperties(int kind, OwnedObj tag, OwnedObj properties, SDF::Obj* borrowed);
    bool IsInline() const noexcept { return m_element_type == e_inline_image; }

    GStateStack m_gstates;
    // q operators beyond kMaxGStateDepth that saved no state.
    Int32 m_unsaved_q = 0;
    Int32 m_element_type = e_null;
    bool m_ready = false;
    bool m_oc_visible = true;
    Int32 m_operator_index = 0;
    std::vector<UInt8> m_inline_data;
    Common::ColorComponents m_color;
    std::vector<UInt8> m_path_types;
    std::vector<double> m_path_points;  // for text: the glyph positions
    double m_cur_x = -999;
    double m_cur_y = -999;
    double m_start_x = -999;
    double m_start_y = -999;
    // The path set aside (SetPathAside) and its start and current point.
    bool m_path_aside = false;
    std::vector<UInt8> m_aside_types;
    std::vector<double> m_aside_points;
    double m_aside_start[2] = {0, 0};
    double m_aside_cur[2] = {0, 0};
    bool m_clip = false;
    bool m_stroke = false;
    bool m_fill = false;
    bool m_winding_fill = false;
    bool m_clip_winding = false;
    SDF::Obj* mp_xobject = nullptr;
    Common::Matrix2D m_level_matrix;
    Int32 m_level_kind = 3;
    Int32 m_level_index = -1;
    Common::Matrix2D m_text_matrix;
    double m_line_x = -999;
    double m_line_y = -999;
    bool m_is_text_obj = false;
    // Whether BT or Tm has set the text position since Reset; text shown
    // or moved before either starts from an identity text matrix.
    bool m_has_text_state = false;
    bool m_pending_text = false;
    double m_new_line_dx = -999;
    double m_new_line_dy = -999;
    double m_pos_adjust = -999;
    double m_run_offset[2] = {0, 0};
    bool m_has_run_offset = false;
    SDF::Obj* mp_run_object = nullptr;
    double m_last_pos_adjust = 0;
    double m_extra_adjust = 0;
    OwnedObj mp_owned_text;
    bool m_run_continued = false;
    double m_run_length = 0;
    SDF::Obj* mp_text_operand = nullptr;
    SDF::Obj* mp_text_run = nullptr;
    // Zero-padded copy of the run's bytes when its last code is cut short.
    std::vector<UInt8> m_text_copy;
    Int32 m_tj_count = -1;
    Int32 m_tj_next = -1;
    double m_text_length = -999;
    std::vector<Int32> m_code_lengths;
    bool m_has_text_matrix = false;
    bool m_positioned_run = false;
    bool m_has_run_position = false;
    double m_run_x = 0;
    double m_run_y = 0;
    SDF::Obj* mp_actual_text = nullptr;
    Int32 m_inline_width = -1;
    Int32 m_inline_height = -1;
    Int32 m_inline_bpc = -1;
    Int32 m_inline_components = -1;
    SDF::Obj* mp_inline_cs = nullptr;
    SDF::Obj* mp_inline_decode = nullptr;
    OwnedObj mp_owned_inline_cs;
    OwnedObj mp_owned_inline_decode;
    bool m_inline_image_mask = false;
    bool m_inline_interpolate = false;
    Int32 m_inline_intent = 4;
    OwnedObj mp_owned_tag;
    OwnedObj mp_owned_properties;
    SDF::Obj* mp_properties = nullptr;
    SDF::Obj* mp_tag = nullptr;
    SDF::Obj* mp_struct_parents = nullptr;
    FormXObj m_form;
    bool m_default_cs = false;
    SDF::Obj* mp_default_cmyk = nullptr;
    ColorSpace m_cmyk_space;
    SDF::Obj* mp_default_rgb = nullptr;
    ColorSpace m_rgb_space;
    SDF::Obj* mp_default_gray = nullptr;
    ColorSpace m_gray_space;
};

}  // namespace kzr::PDF
