#pragma once
// kzr::xps::Canvas writes the start tag of a Canvas with its attributes and
// property elements (opacity mask, resources, clip, in that order) and leaves
// it open; kzr::xps::CanvasEnd writes the end tag that closes the most recent
// one. The writer does not count or check the nesting.
#include "XPS/Element.h"
#include "XPS/ResourceDictionary.h"

namespace kzr::xps {

class Canvas : public Element {
public:
    Canvas() = default;
    ~Canvas() override;

    std::unique_ptr<Element> Clone() const override;
    int GetType() const override { return e_Canvas; }
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    ResourceDictionary& GetResourceDictionary() override { return m_resources; }
    void Reset() override;

    void SetEdgeMode(const std::string& mode) { m_edge_mode = mode; }
    void SetAutomationName(const std::string& name) { m_automation_name = name; }
    void SetAutomationHelpText(const std::string& text) { m_automation_help_text = text; }

private:
    Canvas(const Canvas& other) = default;

    std::string m_edge_mode;
    std::string m_automation_name;
    std::string m_automation_help_text;
    ResourceDictionary m_resources;
};

class CanvasEnd : public Element {
public:
    CanvasEnd() = default;
    std::unique_ptr<Element> Clone() const override { return std::make_unique<CanvasEnd>(); }
    int GetType() const override { return e_EndMarker; }
    // "</Canvas>" and a line feed.
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
};

}  // namespace kzr::xps
