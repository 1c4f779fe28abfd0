#pragma once
// kzr::xps::Path: paints a geometry with a fill and a stroke. Data, fill,
// stroke, clip and opacity mask are attributes when they can be written as
// attribute values, else property elements.
#include "XPS/Element.h"

namespace kzr::xps {

class Path : public VisibleElement {
public:
    Path() = default;
    ~Path() override;

    std::unique_ptr<Element> Clone() const override;
    int GetType() const override { return e_Path; }
    // The data reference when set, else the own data (never null).
    PathGeometry* GetPathData() override { return m_data_ref ? m_data_ref : &m_data; }
    // Keyed: referenced. Unkeyed: copied into the own data; the reference stays.
    void SetPathData(PathGeometry* data) override;
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    void Reset() override;

    void SetAutomationName(const std::string& name) { m_automation_name = name; }
    void SetAutomationHelpText(const std::string& text) { m_automation_help_text = text; }

private:
    Path(const Path& other) = default;

    PathGeometry m_data;
    PathGeometry* m_data_ref = nullptr;
    std::string m_automation_name;
    std::string m_automation_help_text;
};

}  // namespace kzr::xps
