#pragma once
// The adapter of the drawing object: it binds an element reader to a
// built-in rasterizer and hands pages to the page entry. Objects it tracks
// (kind 3 in the rasterizer's object map) are left out of the annotation
// drawing.
#include <memory>

#include "Common/Matrix2D.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Rect.h"
#include "PDF/Render/BuiltInRasterizer.h"

namespace kzr { namespace PDF {

class Page;

class PDFRasterizer {
public:
    enum Type : Int32 { e_builtin = 0, e_gdiplus = 1 };
    // The colour post-process modes of the rasterizer (SetPostProcessMode).
    enum PostProcessMode : Int32 {
        e_postprocess_none = RasterizerBase::e_postprocess_none,
        e_postprocess_invert = RasterizerBase::e_postprocess_invert,
        e_postprocess_colour_map = RasterizerBase::e_postprocess_colour_map,
        e_postprocess_night_mode = RasterizerBase::e_postprocess_night_mode,
    };

    // Pages are read from their content streams until SetDispListCaching.
    PDFRasterizer(bool internal_use, Int32 type);
    PDFRasterizer(const PDFRasterizer&) = delete;
    PDFRasterizer& operator=(const PDFRasterizer&) = delete;

    virtual void TrackObject(SDF::Obj* obj);
    virtual void UntrackObject(SDF::Obj* obj);

    // A negative stride draws the page upside down into the buffer with the
    // positive stride.
    bool Rasterize(const Page& page, UInt8* buffer, Int32 width, Int32 height, Int32 stride, Int32 components,
                   bool layered, const Common::Matrix2D& device_mtx, const Rect* region, SDF::Obj* annot_source,
                   const CancelFlag* cancel, const OutputSubRect* sub_rect);

    // The reader switch: true reads pages from their display lists where the
    // document's display cache gives them (a new hybrid reader), false from
    // their content streams (a new content reader). The old reader goes.
    void SetDispListCaching(bool on);

    BuiltInRasterizer& GetRasterizer() noexcept { return *mp_rasterizer; }
    IPDFElementReader& GetReader() noexcept { return *mp_reader; }

private:
    bool m_internal_use;
    std::unique_ptr<IPDFElementReader> mp_reader;
    std::unique_ptr<BuiltInRasterizer> mp_rasterizer;
};

}}  // namespace kzr::PDF
