#pragma once
// The five concrete brushes of the XPS model: image, linear and radial
// gradient, solid colour and visual brush. Each writes its exact markup,
// copies itself (a copy takes a new instance number; a shared transform
// stays shared; a visual brush clones and owns its visual) and reads itself
// from markup (its reading constructor: the initial values, then parse).
#include <memory>
#include <string>
#include <vector>

#include "XPS/Brush.h"
#include "XPS/Color.h"
#include "XPS/Matrix2D.h"
#include "XPS/URI.h"
#include "XPS/ValueFormats.h"

namespace kzr::xps {

class VisualData;
class XPSParser;
class FixedPageReader;

// What image, gradient and visual brushes share: a transform held by value
// and an optional shared (keyed, not owned) one that takes its place.
class TransformedBrush : public Brush {
public:
    const Matrix2D& GetTransformationMatrix() const override {
        return m_shared_transform ? *m_shared_transform : m_transform;
    }
    void SetTransform(Matrix2D* matrix) override;
    using Brush::SetTransform;

protected:
    TransformedBrush() = default;
    TransformedBrush(const TransformedBrush&) = default;
    // The Transform attribute (reference or numbers) and the
    // <Name>.Transform property element, read for the brush called `name`.
    void ReadTransformAttribute(XPSParser& parser, FixedPageReader& page, const char* name);
    void ReadTransformElement(XPSParser& parser);
    // " Transform=..." unless the effective transform is the identity
    // (image brushes) or, for the others, unless no shared transform is set
    // and the own one is the identity.
    void WriteTransform(XPSContext& context, Filters::FilterWriter& out, bool effective_only) const;

    Matrix2D m_transform;
    Matrix2D* m_shared_transform = nullptr;
};

class ImageBrush : public TransformedBrush {
public:
    ImageBrush();
    ImageBrush(XPSParser& parser, FixedPageReader& page);
    ImageBrush(const ImageBrush&) = default;

    int GetResourceType() const override { return e_ImageBrush; }
    int GetBrushType() const override { return e_Image; }
    std::unique_ptr<ResourceElement> Clone() const override;
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    void parse(XPSParser& parser, FixedPageReader& page) override;

    const URI& GetImageSource() const override { return m_image_source; }
    void SetImageSource(const URI& uri) override { m_image_source = uri; }
    const URI* GetICCSource() const override;
    void SetICCSource(const URI* uri) override;
    bool HasImageSmoothing() const override { return m_smoothing; }
    void SetImageSmoothing(bool on) override { m_smoothing = on; }
    int GetTileMode() const override { return m_tile_mode; }
    void SetTileMode(int mode) override { m_tile_mode = mode; }
    Rect GetViewBox() const override { return m_viewbox; }
    void SetViewBox(const Rect& r) override { m_viewbox = r; }
    Rect GetViewPort() const override { return m_viewport; }
    void SetViewPort(const Rect& r) override { m_viewport = r; }

private:
    bool m_smoothing = true;
    Rect m_viewbox;
    Rect m_viewport;
    int m_tile_mode = e_TileNone;
    URI m_image_source;
    URI m_icc_source{"/none"};
};

// Linear and radial gradients share their stops, spread method and
// interpolation mode.
class GradientBrush : public TransformedBrush {
public:
    std::vector<GradientStop> GetGradientStops(Package* profiles, bool normalise) const override;
    void SetGradientStops(const std::vector<GradientStop>& stops) override { m_stops = stops; }
    int GetSpreadType() const override { return m_spread; }
    void SetSpreadType(int spread) override { m_spread = spread; }
    const std::string& GetColorInterpolationMode() const { return m_interpolation; }
    void SetColorInterpolationMode(const std::string& mode) { m_interpolation = mode; }

protected:
    GradientBrush() = default;
    GradientBrush(const GradientBrush&) = default;
    // Everything but the geometry attributes; `tag` is the element name.
    void WriteStart(XPSContext& context, Filters::FilterWriter& out, const char* tag) const;
    void WriteStops(XPSContext& context, Filters::FilterWriter& out, const char* tag) const;
    void ParseCommon(XPSParser& parser, FixedPageReader& page, const char* tag);
    // The children: <tag>.Transform and <tag>.GradientStops.
    void ParseChildren(XPSParser& parser, const char* tag, bool strict_stops);

    std::string m_interpolation = "SRgbLinearInterpolation";
    int m_spread = e_Pad;
    std::vector<GradientStop> m_stops;
};

class LinearGradientBrush : public GradientBrush {
public:
    LinearGradientBrush() = default;
    LinearGradientBrush(XPSParser& parser, FixedPageReader& page);
    LinearGradientBrush(const LinearGradientBrush&) = default;

    int GetResourceType() const override { return e_LinearGradientBrush; }
    int GetBrushType() const override { return e_LinearGradient; }
    std::unique_ptr<ResourceElement> Clone() const override;
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    void parse(XPSParser& parser, FixedPageReader& page) override;

    Point GetGradientOrigin() const override { return m_start; }
    void SetGradientOrigin(const Point& p) override { m_start = p; }
    Point GetGradientEnd() const override { return m_end; }
    void SetGradientEnd(const Point& p) override { m_end = p; }

private:
    Point m_start;
    Point m_end;
};

class RadialGradientBrush : public GradientBrush {
public:
    RadialGradientBrush() = default;
    RadialGradientBrush(XPSParser& parser, FixedPageReader& page);
    RadialGradientBrush(const RadialGradientBrush&) = default;

    int GetResourceType() const override { return e_RadialGradientBrush; }
    int GetBrushType() const override { return e_RadialGradient; }
    std::unique_ptr<ResourceElement> Clone() const override;
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    void parse(XPSParser& parser, FixedPageReader& page) override;

    Point GetGradientOrigin() const override { return m_origin; }
    void SetGradientOrigin(const Point& p) override { m_origin = p; }
    Point GetGradientEnd() const override { return m_center; }
    void SetGradientEnd(const Point& p) override { m_center = p; }
    double GetRadialXRadius() const override { return m_rx; }
    void SetRadialXRadius(double r) override { m_rx = r; }
    double GetRadialYRadius() const override { return m_ry; }
    void SetRadialYRadius(double r) override { m_ry = r; }

private:
    Point m_center;
    Point m_origin;
    double m_rx = 0.0;
    double m_ry = 0.0;
};

class SolidColorBrush : public Brush {
public:
    SolidColorBrush() = default;
    // The colour's alpha becomes the brush opacity; the stored colour is opaque.
    explicit SolidColorBrush(const Color& color);
    SolidColorBrush(XPSParser& parser, FixedPageReader& page);
    SolidColorBrush(const SolidColorBrush&) = default;

    int GetResourceType() const override { return e_SolidColorBrush; }
    int GetBrushType() const override { return e_SolidColor; }
    std::unique_ptr<ResourceElement> Clone() const override;
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    void WriteReference(XPSContext& context, Filters::FilterWriter& out) const override;
    bool IsReferenceable(const XPSContext&) const override { return true; }
    void parse(XPSParser& parser, FixedPageReader& page) override;

    const Color& GetColor() const override { return m_color; }
    void SetColor(const Color& color) override { m_color = color; }

private:
    Color m_color;
};

class VisualBrush : public TransformedBrush {
public:
    VisualBrush();
    VisualBrush(XPSParser& parser, FixedPageReader& page);
    // Clones the source's visual and owns the clone.
    VisualBrush(const VisualBrush& other);
    ~VisualBrush() override;

    int GetResourceType() const override { return e_VisualBrush; }
    int GetBrushType() const override { return e_Visual; }
    std::unique_ptr<ResourceElement> Clone() const override;
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    void parse(XPSParser& parser, FixedPageReader& page) override;

    int GetTileMode() const override { return m_tile_mode; }
    void SetTileMode(int mode) override { m_tile_mode = mode; }
    Rect GetViewBox() const override { return m_viewbox; }
    void SetViewBox(const Rect& r) override { m_viewbox = r; }
    Rect GetViewPort() const override { return m_viewport; }
    void SetViewPort(const Rect& r) override { m_viewport = r; }
    VisualData* GetVisualData() const override { return m_visual; }
    void SetVisualData(std::unique_ptr<VisualData> visual) override;
    void SetVisualData(VisualData* visual) override;
    void SetVisualKey(const std::string& key) override;

private:
    Rect m_viewbox;
    Rect m_viewport;
    int m_tile_mode = e_TileNone;
    VisualData* m_visual = nullptr;
    bool m_owns_visual = false;
};

// A brush element at which the parser stands, by its name in the page's
// namespace; null for any other element.
std::unique_ptr<Brush> ReadBrush(XPSParser& parser, FixedPageReader& page);

}  // namespace kzr::xps
