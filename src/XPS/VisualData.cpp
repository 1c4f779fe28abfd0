/*
 * Keeps a visual's elements as a flat list of raw pointers with mixed ownership. Ordinary elements
 * belong to the list, while end markers are recognised by IsMarker and never deleted through it,
 * as one marker may appear many times. Copying and destruction both depend on that rule.
 */
#include "XPS/VisualData.h"

#include "XPS/Canvas.h"
#include "XPS/Element.h"
#include "XPS/Glyphs.h"

namespace kzr::xps {

namespace {
Int32 g_next_visual_id = 0;

bool IsMarker(const Element* e) { return e->GetType() == 1; }
}  // namespace

VisualData::VisualData()
    : m_id(g_next_visual_id++), m_canvas_end(std::make_unique<CanvasEnd>()), m_type3_end(std::make_unique<Type3End>()) {}

// Markers in the given list stay the caller's and must outlive this object, because the destructor
// still asks them for their type.
VisualData::VisualData(const std::vector<Element*>& elements) : VisualData() { m_elements = elements; }

VisualData::VisualData(const VisualData& other)
    : ResourceElement(other),
      m_id(other.m_id),
      m_canvas_end(std::make_unique<CanvasEnd>()),
      m_type3_end(std::make_unique<Type3End>()),
      m_key(other.m_key) {
    // With the space reserved, push_back cannot fail to allocate, so a clone just released from
    // its owner is not lost.
    m_elements.reserve(other.m_elements.size());
    try {
        for (const Element* e : other.m_elements) {
            // The copy's markers are its own held ones, so that the destructor's rule holds.
            if (IsMarker(e)) {
                m_elements.push_back(e->GetType() == 1 && dynamic_cast<const CanvasEnd*>(e)
                                         ? static_cast<Element*>(m_canvas_end.get())
                                         : static_cast<Element*>(m_type3_end.get()));
                continue;
            }
            m_elements.push_back(e->Clone().release());
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the clones made so far are
        // deleted here.
        for (Element* e : m_elements)
            if (!IsMarker(e)) delete e;
        throw;
    }
}

VisualData::~VisualData() {
    // The held markers are members and are destroyed only after this body, so IsMarker can still
    // be called on them.
    for (Element* e : m_elements)
        if (!IsMarker(e)) delete e;
}

std::string VisualData::GetKey() const { return m_elements.empty() ? m_key : m_elements.front()->GetKey(); }

std::unique_ptr<ResourceElement> VisualData::Clone() const { return std::make_unique<VisualData>(*this); }

void VisualData::Write(XPSContext& context, Filters::FilterWriter& out) const {
    for (const Element* e : m_elements) e->Write(context, out);
}

void VisualData::AddElement(std::unique_ptr<Element> element) {
    // Stored before it is released: if push_back throws, the unique_ptr still owns the element.
    m_elements.push_back(element.get());
    Element* e = element.release();
    // From now on GetKey asks the first element, so that element must receive the visual's key.
    if (m_elements.size() == 1) e->SetKey(m_key);
}

void VisualData::AddCanvasEnd() { m_elements.push_back(m_canvas_end.get()); }
void VisualData::AddType3End() { m_elements.push_back(m_type3_end.get()); }

void VisualData::SetKey(const std::string& key) {
    m_key = key;
    if (!m_elements.empty()) m_elements.front()->SetKey(key);
}

}  // namespace kzr::xps
