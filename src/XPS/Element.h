#pragma once
// kzr::xps::Element: the base of the fixed-page markup elements (Canvas,
// CanvasEnd, Path, Glyphs, KzrGlyphs, Type3End), and VisibleElement, which
// adds fill and stroke. Elements do not form a tree in memory: a Canvas
// writes its start tag and stays open until a CanvasEnd closes it, so the
// writer of a page balances canvases itself.
//
// Every element offers the whole virtual interface; an operation that an
// element does not support throws kzr::Common::Exception ("<op> is not valid
// for this Element") and leaves it unchanged.
//
// Ownership: a brush handed over as std::unique_ptr (fill, stroke, opacity
// mask) belongs to the element and is deleted when replaced, on Reset and
// with the element; a brush handed over as a plain pointer stays the
// caller's. Keyed matrices and geometries (resources) are referenced, never
// owned; unkeyed ones are copied in.
#include <memory>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "XPS/Matrix2D.h"
#include "XPS/PathGeometry.h"
#include "XPS/ValueFormats.h"

namespace kzr::Filters {
class FilterWriter;
}

namespace kzr::xps {

class Brush;
class ResourceDictionary;
class XPSContext;

// One glyph of a glyph run; advance and offsets in hundredths of the em size.
struct GlyphIndexEntry {
    UInt8 hasIndex = 0;
    UInt8 hasAdvance = 0;
    UInt16 codeUnits = 1;
    UInt16 glyphCount = 1;
    UInt16 glyphIndex = 0;
    double advance = 0.0;
    double uOffset = 0.0;
    double vOffset = 0.0;
};

class Element {
public:
    // GetType codes; 1 marks an end marker.
    enum Type : int { e_Canvas = 0, e_EndMarker = 1, e_Glyphs = 2, e_Path = 3, e_KzrGlyphs = 4 };

    Element() = default;
    Element& operator=(const Element&) = delete;
    virtual ~Element();

    virtual std::unique_ptr<Element> Clone() const = 0;
    virtual int GetType() const = 0;

    virtual double GetOpacity() const { return m_opacity; }
    virtual void SetOpacity(double opacity) { m_opacity = opacity; }
    virtual std::string GetName() const { return m_name; }
    virtual void SetName(const std::string& name) { m_name = name; }

    virtual bool IsPathEdgesAliased() const;
    virtual void SetPathEdgesAliased(bool aliased);
    virtual PathGeometry* GetPathData();
    virtual void SetPathData(PathGeometry* data);

    virtual Brush* GetStroke() const { return nullptr; }
    virtual void SetStroke(Brush* stroke);
    virtual void SetStroke(std::unique_ptr<Brush> stroke);

    // The common attributes; concrete elements write their tag first.
    virtual void Write(XPSContext& context, Filters::FilterWriter& out) const;

    virtual int GetStrokeEndLineCap() const;
    virtual void SetStrokeEndLineCap(int cap);
    virtual int GetStrokeStartLineCap() const;
    virtual void SetStrokeStartLineCap(int cap);
    virtual int GetStrokeDashCap() const;
    virtual void SetStrokeDashCap(int cap);
    virtual double GetStrokeDashOffset() const;
    virtual void SetStrokeDashOffset(double offset);
    virtual int GetStrokeLineJoin() const;
    virtual void SetStrokeLineJoin(int join);
    virtual double GetStrokeMiterLimit() const;
    virtual void SetStrokeMiterLimit(double limit);
    virtual double GetStrokeThickness() const;
    virtual void SetStrokeThickness(double thickness);
    virtual std::vector<double>& GetStrokeDashArray();
    virtual void SetStrokeDashArray(const std::vector<double>& dashes);

    virtual Brush* GetFill() const;
    virtual void SetFill(Brush* fill);
    virtual void SetFill(std::unique_ptr<Brush> fill);

    virtual UString GetText() const;
    virtual void SetText(const UString& text);
    virtual double GetFontRenderingEmSize() const;
    virtual void SetFontRenderingEmSize(double size);
    virtual Point GetFontOrigin() const;
    virtual void SetFontOrigin(const Point& origin);
    virtual std::vector<GlyphIndexEntry>& GetIndices();
    virtual void SetIndices(const std::vector<GlyphIndexEntry>& indices);
    virtual int GetBidiLevel() const;
    virtual void SetBidiLevel(int level);
    virtual bool IsSideways() const;
    virtual void SetSideways(bool sideways);
    virtual UString GetDeviceFontName() const;
    virtual void SetDeviceFontName(const UString& name);
    virtual int GetStyleSimulations() const;
    virtual void SetStyleSimulations(int simulations);
    virtual const std::string& GetFontUri() const;
    virtual void SetFontUri(const std::string& uri);

    virtual void SetBlendMode(const std::string& mode) { m_blend_mode = mode; }
    virtual ResourceDictionary& GetResourceDictionary();

    // Back to the defaults of a new element (each class resets its own fields too).
    virtual void Reset();

    std::string GetKey() const { return m_key; }
    void SetKey(const std::string& key) { m_key = key; }
    void SetNavigateUri(const std::string& uri) { m_navigate_uri = uri; }
    void SetNavigateFragment(const std::string& fragment) { m_navigate_fragment = fragment; }
    const std::string& GetLanguage() const { return m_language; }
    void SetLanguage(const std::string& language) { m_language = language; }
    const std::string& GetBlendMode() const { return m_blend_mode; }

    // The reference when set, else the element's own matrix.
    const Matrix2D& GetRenderTransform() const;
    // Keyed: referenced (not owned). Unkeyed: numbers and key copied, reference cleared.
    void SetRenderTransform(Matrix2D* matrix);
    // The numbers into the own matrix (no key); the reference stays.
    void SetRenderTransform(const Common::Matrix2D& matrix);

    // The reference, else the own geometry when it has numbers, else null.
    const PathGeometry* GetClip() const;
    // Keyed: referenced. Unkeyed: copied into the own clip; the reference stays.
    void SetClip(PathGeometry* clip);

    Brush* GetOpacityMask() const { return m_opacity_mask; }
    void SetOpacityMask(std::unique_ptr<Brush> mask);
    // A mask owned elsewhere (a resource the element refers to).
    void SetOpacityMask(Brush* mask);

protected:
    Element(const Element& other);  // for Clone: brushes cloned, references shared

    [[noreturn]] void NotValid(const char* operation) const;
    // Whether the opacity mask is written as a property element.
    bool MaskNeedsElement(const XPSContext& context) const;
    bool ClipNeedsElement(const XPSContext& context) const;

    std::string m_navigate_uri;
    std::string m_navigate_fragment;
    std::string m_language;
    std::string m_key;
    double m_opacity = 1.0;
    std::string m_name;
    std::string m_blend_mode;
    Matrix2D* m_render_transform_ref = nullptr;
    Matrix2D m_render_transform;
    PathGeometry m_clip;
    PathGeometry* m_clip_ref = nullptr;
    Brush* m_opacity_mask = nullptr;
    bool m_owns_opacity_mask = true;
};

class VisibleElement : public Element {
public:
    VisibleElement() = default;
    ~VisibleElement() override;

    Brush* GetStroke() const override { return m_stroke; }
    void SetStroke(Brush* stroke) override;
    void SetStroke(std::unique_ptr<Brush> stroke) override;
    Brush* GetFill() const override { return m_fill; }
    void SetFill(Brush* fill) override;
    void SetFill(std::unique_ptr<Brush> fill) override;

    int GetStrokeEndLineCap() const override { return m_end_line_cap; }
    void SetStrokeEndLineCap(int cap) override { m_end_line_cap = cap; }
    int GetStrokeStartLineCap() const override { return m_start_line_cap; }
    void SetStrokeStartLineCap(int cap) override { m_start_line_cap = cap; }
    int GetStrokeDashCap() const override { return m_dash_cap; }
    void SetStrokeDashCap(int cap) override { m_dash_cap = cap; }
    double GetStrokeDashOffset() const override { return m_dash_offset; }
    void SetStrokeDashOffset(double offset) override { m_dash_offset = offset; }
    int GetStrokeLineJoin() const override { return m_line_join; }
    void SetStrokeLineJoin(int join) override { m_line_join = join; }
    double GetStrokeMiterLimit() const override { return m_miter_limit; }
    void SetStrokeMiterLimit(double limit) override { m_miter_limit = limit; }
    double GetStrokeThickness() const override { return m_thickness; }
    void SetStrokeThickness(double thickness) override { m_thickness = thickness; }
    std::vector<double>& GetStrokeDashArray() override { return m_dash_array; }
    void SetStrokeDashArray(const std::vector<double>& dashes) override { m_dash_array = dashes; }

    void Reset() override;

    // Caps, join, miter limit, thickness, Stroke (when write_stroke) and dashes.
    void WriteStrokeAttributes(XPSContext& context, Filters::FilterWriter& out, bool write_stroke) const;

protected:
    VisibleElement(const VisibleElement& other);
    bool FillNeedsElement(const XPSContext& context) const;

    Brush* m_fill = nullptr;
    bool m_owns_fill = true;
    Brush* m_stroke = nullptr;
    bool m_owns_stroke = true;
    std::vector<double> m_dash_array;
    int m_dash_cap = 0;
    double m_dash_offset = 0.0;
    int m_end_line_cap = 0;
    int m_start_line_cap = 0;
    int m_line_join = 0;
    double m_miter_limit = 10.0;
    double m_thickness = 1.0;
};

}  // namespace kzr::xps
