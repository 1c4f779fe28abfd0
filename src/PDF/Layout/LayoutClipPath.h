#pragma once
// kzr::PDF::ClippingPath: takes a clip region in the layout's path form
// (1/40 point, relative moves, y down) element by element and builds it in
// the element builder as a PDF clipping path. The first element writes a q
// through the writer, so that the region can be ended with a Q; a region
// that received no element wrote nothing and must not be ended.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::PDF {

class ElementBuilder;
class ElementWriter;

class ClippingPath : public Layout::iPathContentHandler {
public:
    // builder and writer are borrowed; (x, y) is the pen in PDF points.
    ClippingPath(ElementBuilder& builder, ElementWriter& writer, double x, double y, StringRef name = StringRef());
    ClippingPath(const ClippingPath&) = delete;
    ClippingPath& operator=(const ClippingPath&) = delete;
    ~ClippingPath() override = default;

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const Layout::CurveSegment& curve) override;
    void QuadTo(const Layout::QuadSegment& quad) override;
    void ArcTo(const Layout::ArcSegment& arc) override;
    // The pen does not move.
    void Rect(Int32 x, Int32 y, Int32 width, Int32 height) override;
    // A clip path is closed anyway.
    void ClosePath() override {}

    // Writes the path built as a clip (W n) when it received elements.
    void WriteClip();
    // Writes the Q of the q the first element wrote; nothing when none was.
    void WriteRestore();

    Int32 GetElementCount() const noexcept { return m_count; }
    bool WroteSave() const noexcept { return m_count > 0; }
    const std::string& GetName() const noexcept { return m_name; }
    double GetX() const noexcept { return m_x; }
    double GetY() const noexcept { return m_y; }

private:
    // Before the first element: the q.
    void Open();

    ElementBuilder& m_builder;
    ElementWriter& m_writer;
    double m_x;
    double m_y;
    Int32 m_count = 0;
    bool m_restored = false;
    std::string m_name;
};

}  // namespace kzr::PDF
