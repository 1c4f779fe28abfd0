#pragma once
// kzr::xps::ResourceElement: the base of everything that can stand in a
// resource dictionary (brushes, matrices, path geometries, visual data). A
// resource writes itself as a full element, as a dictionary entry, or, when
// IsReferenceable says so, as an attribute value.
//
// Every write takes the writing context first and the output second; write
// failures are the FilterWriter's exceptions.
#include <memory>
#include <string>

namespace kzr::Filters {
class FilterWriter;
}

namespace kzr::xps {

class XPSContext;

class ResourceElement {
public:
    // Resource kinds, as GetResourceType answers.
    enum Type : int {
        e_ImageBrush = 0,
        e_LinearGradientBrush = 1,
        e_RadialGradientBrush = 2,
        e_VisualBrush = 3,
        e_SolidColorBrush = 4,
        e_Matrix = 5,
        e_PathGeometry = 6,
        e_VisualData = 7
    };

    ResourceElement() = default;
    ResourceElement(const ResourceElement&) = default;
    ResourceElement& operator=(const ResourceElement&) = default;
    virtual ~ResourceElement();

    virtual int GetResourceType() const = 0;
    virtual std::string GetKey() const = 0;
    // A deep copy; the caller owns it.
    virtual std::unique_ptr<ResourceElement> Clone() const = 0;
    // The complete element.
    virtual void Write(XPSContext& context, Filters::FilterWriter& out) const = 0;
    // The element as a dictionary entry; by default Write.
    virtual void WriteResource(XPSContext& context, Filters::FilterWriter& out) const;
    // An attribute value with its double quotes: "{StaticResource key}".
    virtual void WriteReference(XPSContext& context, Filters::FilterWriter& out) const;
    // Whether WriteReference may stand for the element; by default: keyed.
    virtual bool IsReferenceable(const XPSContext& context) const;
};

// A clone of a resource of a known class (Clone keeps the class).
template <class T>
std::unique_ptr<T> CloneAs(const T& resource) {
    return std::unique_ptr<T>(static_cast<T*>(resource.Clone().release()));
}

}  // namespace kzr::xps
