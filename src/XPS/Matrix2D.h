#pragma once
// kzr::xps::Matrix2D: an affine matrix that is also a resource
// (MatrixTransform). Written as an attribute value it is six plain "%.8g"
// numbers, or a static-resource reference when keyed; as an element it
// always carries its six numbers.
#include <string>

#include "Common/Matrix2D.h"
#include "XPS/ResourceElement.h"

namespace kzr::xps {

class Matrix2D : public Common::Matrix2D, public ResourceElement {
public:
    Matrix2D() = default;
    explicit Matrix2D(const Common::Matrix2D& m) : Common::Matrix2D(m) {}
    Matrix2D(const Matrix2D&) = default;
    Matrix2D& operator=(const Matrix2D&) = default;
    Matrix2D& operator=(const Common::Matrix2D& m) {
        Common::Matrix2D::operator=(m);
        return *this;
    }
    ~Matrix2D() override;

    int GetResourceType() const override { return e_Matrix; }
    std::string GetKey() const override { return m_key; }
    void SetKey(const std::string& key) { m_key = key; }
    std::unique_ptr<ResourceElement> Clone() const override;
    // <MatrixTransform Matrix="a,b,c,d,h,v" x:Key="key"/>
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    // "{StaticResource key}" when keyed, else "a,b,c,d,h,v"; with quotes.
    void WriteReference(XPSContext& context, Filters::FilterWriter& out) const override;

    // The six numbers as "a,b,c,d,h,v" (plain "%.8g", markup-safe).
    std::string NumbersText() const;
    // Reads up to six comma-separated numbers of a Matrix or RenderTransform
    // text into this matrix; missing ones are those of the identity. The key
    // is left as it is.
    void SetFromText(const char* text);

private:
    std::string m_key;
};

}  // namespace kzr::xps
