#pragma once
// kzr::xps::Brush: the base of every paint. Holds what all brushes share (an
// instance number, the resource key and the opacity); the concrete brushes
// add their own properties and markup.
#include <memory>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "XPS/ResourceElement.h"
#include "XPS/ValueFormats.h"

namespace kzr::xps {

class Color;
class FixedPageReader;
class Matrix2D;
class Package;
class URI;
class VisualData;
class XPSParser;
struct GradientStop;

class Brush : public ResourceElement {
public:
    // Brush kinds, as GetBrushType answers (not the resource-type numbering).
    enum BrushType : int { e_Image = 0, e_LinearGradient = 1, e_RadialGradient = 2, e_SolidColor = 3, e_Visual = 4 };

    Brush();
    // A copy takes a new instance number.
    Brush(const Brush& other);
    Brush& operator=(const Brush&) = delete;
    ~Brush() override;

    std::string GetKey() const override { return m_key; }
    virtual int GetBrushType() const = 0;
    virtual void SetKey(const std::string& key) { m_key = key; }
    virtual double GetOpacity() const { return m_opacity; }
    virtual void SetOpacity(double opacity) { m_opacity = opacity; }
    virtual bool HasKey() const { return !m_key.empty(); }
    virtual Int32 GetID() const { return m_id; }

    // Reads the brush from the element at which the parser stands (the
    // reading constructors call it after setting the initial values).
    virtual void parse(XPSParser& parser, FixedPageReader& page);

    // The operations of particular brushes; on any other brush they throw
    // "<operation> is not valid for this Brush" (or "... is only valid for ...").
    virtual const URI& GetImageSource() const;
    virtual void SetImageSource(const URI& uri);
    // Null when the image has no colour profile.
    virtual const URI* GetICCSource() const;
    virtual void SetICCSource(const URI* uri);
    virtual bool HasImageSmoothing() const;
    virtual void SetImageSmoothing(bool on);
    virtual int GetTileMode() const;
    virtual void SetTileMode(int mode);
    virtual Rect GetViewBox() const;
    virtual void SetViewBox(const Rect& rect);
    virtual Rect GetViewPort() const;
    virtual void SetViewPort(const Rect& rect);
    // The shared transform when one is set, else the one held by value.
    virtual const Matrix2D& GetTransformationMatrix() const;
    // A keyed matrix is shared (not owned, not copied); an unkeyed one is copied.
    virtual void SetTransform(Matrix2D* matrix);
    // With `normalise`, offsets are brought into 0..1 (see Brushes.cpp);
    // `profiles` opens colour-profile parts for that and may then not be null.
    virtual std::vector<GradientStop> GetGradientStops(Package* profiles, bool normalise) const;
    virtual void SetGradientStops(const std::vector<GradientStop>& stops);
    virtual Point GetGradientOrigin() const;
    virtual void SetGradientOrigin(const Point& point);
    virtual Point GetGradientEnd() const;
    virtual void SetGradientEnd(const Point& point);
    virtual double GetRadialXRadius() const;
    virtual void SetRadialXRadius(double radius);
    virtual double GetRadialYRadius() const;
    virtual void SetRadialYRadius(double radius);
    virtual int GetSpreadType() const;
    virtual void SetSpreadType(int spread);
    virtual VisualData* GetVisualData() const;
    // The brush takes ownership.
    virtual void SetVisualData(std::unique_ptr<VisualData> visual);
    // The brush does not own it.
    virtual void SetVisualData(VisualData* visual);
    virtual void SetVisualKey(const std::string& key);
    virtual const Color& GetColor() const;
    virtual void SetColor(const Color& color);

    // Wraps the six numbers in an unkeyed matrix and sets it.
    void SetTransform(const Common::Matrix2D& matrix);

protected:
    Int32 m_id;
    std::string m_key;
    double m_opacity = 1.0;
};

}  // namespace kzr::xps
