#pragma once
// kzr::xps::Brush: the base of every paint. Holds what all brushes share (an
// instance number, the resource key and the opacity); the concrete brushes
// add their own properties and markup.
#include <string>

#include "Common/Types.h"
#include "XPS/ResourceElement.h"

namespace kzr::xps {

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

protected:
    Int32 m_id;
    std::string m_key;
    double m_opacity = 1.0;
};

}  // namespace kzr::xps
