#include "XPS/Matrix2D.h"

#include "Filters/FilterWriter.h"
#include "XPS/ValueFormats.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

Matrix2D::~Matrix2D() = default;

std::unique_ptr<ResourceElement> Matrix2D::Clone() const { return std::make_unique<Matrix2D>(*this); }

std::string Matrix2D::NumbersText() const {
    std::string text;
    const double n[6] = {a, b, c, d, h, v};
    for (int i = 0; i < 6; ++i) {
        if (i) text += ',';
        text += FormatPlainNumber(n[i]);
    }
    return text;
}

void Matrix2D::Write(XPSContext&, Filters::FilterWriter& out) const {
    out.WriteStringRef("<MatrixTransform");
    WriteRawAttribute(out, "Matrix", NumbersText());
    if (!m_key.empty()) WriteEscapedAttribute(out, "x:Key", m_key);
    out.WriteStringRef("/>\n");
}

void Matrix2D::WriteReference(XPSContext& context, Filters::FilterWriter& out) const {
    if (!m_key.empty() && context.IsPackage()) {
        WriteStaticResourceValue(out, m_key);
        return;
    }
    out.WriteUChar('"');
    out.WriteStringRef(NumbersText());
    out.WriteUChar('"');
}

void Matrix2D::SetFromText(const char* text) {
    double n[6] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    ReadNumberList(text, n, 6);
    Set(n[0], n[1], n[2], n[3], n[4], n[5]);
}

}  // namespace kzr::xps
