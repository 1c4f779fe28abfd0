#pragma once
// The annotation pass of a page render: after the page's content, each
// annotation of the list is drawn through its appearance in the state the
// rasterizer was told to use, or through a placeholder generated into a
// scratch document when it has none, links as a plain border, and form
// fields with the rasterizer's highlight on top. An annotation that fails
// (kzr::Common::Exception) is left out and the pass goes on; resource
// failures and exceptions of other kinds pass through.
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class IPDFElementReader;
class RasterizerBase;

// annots (count entries) in drawing order; cancel may be null and stops
// the pass before the next annotation; area is the part of the page drawn
// (page space); context, when set, keeps link borders from being drawn and
// goes to the appearance drawing as its mode; transform maps page space to
// target's pixels; resolution is in dots per inch. option and extra go to
// the appearance drawing unchanged.
void RenderAnnotsImpl(RasterizerBase& rasterizer, SDF::Obj* const* annots, UInt32 count, const CancelFlag* cancel,
                      const Rect& area, const void* context, const BitmapDescription& target,
                      const Common::Matrix2D& transform, IPDFElementReader& reader, Int32 resolution, UInt8 option,
                      Int32 extra);

// The notice drawn for a document that wraps an XML form: a stamp made in
// a scratch document over crop (the page's crop box) and drawn like an
// annotation appearance when it meets area. The page's document is left
// as it is.
void RenderXFANoticeImpl(RasterizerBase& rasterizer, const Rect& crop, const CancelFlag* cancel, const Rect& area,
                         const BitmapDescription& target, const Common::Matrix2D& transform,
                         IPDFElementReader& reader, Int32 extra);

}  // namespace kzr::PDF
