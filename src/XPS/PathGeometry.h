#pragma once
// kzr::xps::PathGeometry: the geometry of a path or clip as one-letter
// operations with a parallel list of numbers, close to the abbreviated path
// syntax. Letters (upper case absolute, lower case relative): M/m move (x y),
// L/l line (x y), H/h (x), V/v (y), C/c cubic (x1 y1 x2 y2 x y), S/s smooth
// cubic (x2 y2 x y), Q/q quadratic (x1 y1 x y), A/a arc (sx sy angle large
// sweep x y), Z/z close, F fill rule (1 NonZero, 0 EvenOdd), x IsStroked and
// y IsFilled of what follows (1 or 0).
//
// Written as an attribute value (abbreviated text), as a PathGeometry element
// with a Figures attribute, or, when some figure is unfilled or some segment
// unstroked, in the verbose form with PathFigure and segment elements.
// Operations whose numbers run past the end of the list are not written.
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "XPS/Matrix2D.h"
#include "XPS/ResourceElement.h"

namespace kzr::xps {

class PathGeometry : public ResourceElement {
public:
    PathGeometry() = default;
    PathGeometry(const PathGeometry&) = default;
    PathGeometry& operator=(const PathGeometry&) = default;
    ~PathGeometry() override;

    int GetResourceType() const override { return e_PathGeometry; }
    std::string GetKey() const override { return m_key; }
    void SetKey(const std::string& key) { m_key = key; }
    std::unique_ptr<ResourceElement> Clone() const override;
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    // With a key "{StaticResource key}", else the abbreviated text; in quotes.
    void WriteReference(XPSContext& context, Filters::FilterWriter& out) const override;
    // Filled, stroked, untransformed and unkeyed.
    bool IsReferenceable(const XPSContext& context) const override;

    // Empty lists, filled and stroked, identity transform, no key.
    void Reset();
    bool IsEmpty() const { return m_operations.empty(); }

    // Appends an operation with its numbers.
    void Append(char operation, std::initializer_list<double> numbers);
    // Removes a trailing M or m with its two numbers.
    void DropTrailingMove();

    // The abbreviated text of a Figures or Data attribute into this geometry
    // (starts with y 1 and x 1, identity transform).
    void ParseAbbreviatedGeometry(StringRef text);

    // The verbose PathGeometry element; throws "Invalid PathGeometry" when empty.
    void WriteVerbose(XPSContext& context, Filters::FilterWriter& out) const;
    // The abbreviated text without quotes.
    std::string AbbreviatedText() const;

    std::vector<char> m_operations;
    std::vector<double> m_points;
    bool m_all_filled = true;
    bool m_all_stroked = true;
    Matrix2D m_transform;
    std::string m_key;
};

// How many numbers an operation letter takes (0 for Z and unknown letters).
int OperationArity(char operation) noexcept;

}  // namespace kzr::xps
