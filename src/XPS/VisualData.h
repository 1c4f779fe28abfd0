#pragma once
// kzr::xps::VisualData: the content of a visual brush, a flat list of page
// elements (canvases, paths, glyph runs and the end markers that close
// canvases) written in order. It owns every element of its list except the
// end markers, which are the two it holds itself and may appear many times.
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "XPS/ResourceElement.h"

namespace kzr::xps {

class Element;
class CanvasEnd;
class Type3End;
class XPSParser;
class FixedPageReader;

class VisualData : public ResourceElement {
public:
    VisualData();
    // Takes the elements that are not end markers.
    explicit VisualData(const std::vector<Element*>& elements);
    // Reads the content of a VisualBrush.Visual property element (the parser
    // has entered it); canvases are flattened into start, content and end marker.
    VisualData(XPSParser& parser, FixedPageReader& page);
    // A copy keeps the id and clones every element (markers included).
    VisualData(const VisualData& other);
    VisualData& operator=(const VisualData&) = delete;
    ~VisualData() override;

    int GetResourceType() const override { return e_VisualData; }
    // The first element's key when there is one, else the visual's own.
    std::string GetKey() const override;
    std::unique_ptr<ResourceElement> Clone() const override;
    // Every element in order; nothing else.
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;

    void AddElement(std::unique_ptr<Element> element);
    void AddCanvasEnd();
    void AddType3End();
    void SetKey(const std::string& key);
    Int32 GetID() const noexcept { return m_id; }
    const std::vector<Element*>& GetElements() const noexcept { return m_elements; }

private:
    std::vector<Element*> m_elements;
    Int32 m_id;
    std::unique_ptr<CanvasEnd> m_canvas_end;
    std::unique_ptr<Type3End> m_type3_end;
    std::string m_key;
};

}  // namespace kzr::xps
