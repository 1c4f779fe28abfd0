#pragma once
// A brush for tests of the element writers: a colour written as attribute
// value ("#AARRGGBB") when referenceable, else as a SolidColorBrush element;
// it can pose as any brush type and counts its live instances.
#include <memory>
#include <string>

#include "Filters/FilterWriter.h"
#include "XPS/Brush.h"
#include "XPS/ValueFormats.h"

namespace kzr::xps::testing {

class TestBrush : public Brush {
public:
    explicit TestBrush(std::string color = "#FF000000", int type = e_SolidColor, bool referenceable = true)
        : m_color(std::move(color)), m_type(type), m_referenceable(referenceable) {
        ++s_live;
    }
    TestBrush(const TestBrush& other)
        : Brush(other), m_color(other.m_color), m_type(other.m_type), m_referenceable(other.m_referenceable) {
        ++s_live;
    }
    ~TestBrush() override { --s_live; }

    int GetResourceType() const override { return e_SolidColorBrush; }
    int GetBrushType() const override { return m_type; }
    std::unique_ptr<ResourceElement> Clone() const override { return std::make_unique<TestBrush>(*this); }
    void Write(XPSContext&, Filters::FilterWriter& out) const override {
        out.WriteStringRef("<SolidColorBrush Color=\"" + m_color + "\"");
        if (!m_key.empty()) WriteEscapedAttribute(out, "x:Key", m_key);
        out.WriteStringRef("/>\n");
    }
    void WriteReference(XPSContext& context, Filters::FilterWriter& out) const override {
        if (!m_key.empty()) {
            Brush::WriteReference(context, out);
            return;
        }
        out.WriteStringRef("\"" + m_color + "\"");
    }
    bool IsReferenceable(const XPSContext&) const override { return m_referenceable || !m_key.empty(); }

    static int s_live;

private:
    std::string m_color;
    int m_type;
    bool m_referenceable;
};

inline int TestBrush::s_live = 0;

inline std::unique_ptr<Brush> Solid(const std::string& color = "#FF000000") {
    return std::make_unique<TestBrush>(color);
}

}  // namespace kzr::xps::testing
