#pragma once
// kzr::PDF::ImageRenderer: what the page render calls to draw its image
// elements. The parallel image renderer implements it; the page render
// context holds the active one.
#include "Common/Types.h"

namespace kzr::Common { class Matrix2D; }

namespace kzr::PDF {

class Element;
class IElementReader;

class ImageRenderer {
public:
    virtual ~ImageRenderer();

    // Draws one image element; matrix maps its user space to device space.
    virtual bool RenderImage(const Common::Matrix2D& matrix, Element& element) = 0;
    // The reader that delivers the elements (and caches decoded images).
    virtual ImageRenderer* SetElementSource(IElementReader* reader) = 0;
    virtual ImageRenderer* GetImpl() = 0;
    virtual const char* GetName() const = 0;
    // Frees the pooled buffers not in use, or all of them.
    virtual void TrimMemory() = 0;
    virtual void ReleaseMemory() = 0;
    // Sets the bits of mask in the option flags when on, else clears them.
    virtual void SetFlag(UInt32 mask, bool on);

    UInt32 GetFlags() const noexcept { return m_flags; }

protected:
    ImageRenderer() = default;
    explicit ImageRenderer(UInt32 flags) : m_flags(flags) {}
    ImageRenderer(const ImageRenderer&) = default;
    ImageRenderer& operator=(const ImageRenderer&) = default;

    UInt32 m_flags = 0;
};

}  // namespace kzr::PDF
