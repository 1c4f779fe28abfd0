#pragma once
// Something drawn around and behind a rectangular area of laid-out content.
// The area is four distances from the handlers' pen to the left, top, right
// and bottom edges (y grows downward). What lies beneath the content goes to
// the under handler, what lies over it to the over handler; the caller draws
// the content between the two.
namespace kzr::Layout {

class iContentHandler;
class PaddingX4;

class iDrawableBox {
public:
    virtual ~iDrawableBox() = default;
    virtual void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const = 0;
};

}  // namespace kzr::Layout
