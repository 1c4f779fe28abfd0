#pragma once
// kzr::PDF::FlowImageOutput: draws the images of a flow output. Each distinct
// image becomes one XObject of the target document (the cache compares the
// bytes, FlowImageCache.h), placed with one matrix, clipped when cropped,
// filled in as a tiling pattern when repeated, tagged and linked.
//
// Image names come from untrusted content: every file or URL is read through
// the resource policy (nothing by default) and stops at its byte cap. A name
// is read at every use and its bytes compared with the cache's, so a file
// that changed, or another provider's file of that name, is another image. An
// image that cannot be read, is not understood or fails to convert is left
// out, with a warning (severity 3) in the run information, and whatever was
// opened for it (marked content, save) is closed. Metafiles and SVG are not
// converted here; they are left out with their own warnings. Running out of
// memory still passes through.
#include <string>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/ResourcePolicy.h"
#include "PDF/Layout/FlowImageCache.h"
#include "SDF/SDFFwd.h"

namespace kzr::Layout {
struct ImageDescription;
class RunInfoSink;
class StructTreeBuilder;
}  // namespace kzr::Layout

namespace kzr::PDF {

class ElementBuilder;
class ElementWriter;

// The codes of the warnings the image output reports.
enum FlowImageMessage : UInt32 {
    e_image_not_read = 2401,     // the policy refused the name, or nothing is there
    e_image_empty = 2402,        // read, but no bytes
    e_image_too_large = 2403,    // past the byte cap
    e_image_not_converted = 2404, // the image import failed on the bytes
    e_image_metafile = 2405,     // EMF or WMF: no converter
    e_image_svg = 2406           // SVG: no converter
};

// Where one image goes: borrowed from the output handler for the call.
struct FlowImageTarget {
    SDF::SDFDoc* doc = nullptr;
    ElementWriter* writer = nullptr;
    // Paths and the image element; marked content and the crop's save.
    ElementBuilder* builder = nullptr;
    ElementBuilder* marker_builder = nullptr;
    // The page that takes a link annotation (null: no link is made).
    SDF::Obj* page = nullptr;
    // Marked content when the tree has an open element (null: untagged).
    Layout::StructTreeBuilder* tags = nullptr;
    // Page space of the content: the top of the transform stack.
    Common::Matrix2D page_matrix;
    // Blend mode of the path state (a GState::BlendMode; -1: the one the
    // builder carries from the paths written before).
    int blend_mode = -1;
    // The link of the next image; cleared by the image.
    std::string* image_uri = nullptr;
    double pen_x = 0;
    double pen_y = 0;
};

class FlowImageOutput {
public:
    enum Result : int { e_nothing, e_drawn, e_left_out };

    void SetPolicy(const Layout::ResourcePolicy& policy) { m_policy = policy; }
    const Layout::ResourcePolicy& GetPolicy() const noexcept { return m_policy; }
    // The sink of the warnings (borrowed; null: the toolkit's warning report).
    void SetRunInfo(Layout::RunInfoSink* sink) noexcept { mp_run_info = sink; }

    // Draws the image at the target's pen. e_nothing for an image without
    // data and path (nothing is written), e_left_out when it was reported.
    Result Draw(const Layout::ImageDescription& image, FlowImageTarget& target);

    const FlowImageCache& GetCache() const noexcept { return m_cache; }

private:
    // The XObject for the bytes, from the cache or made now; null when it
    // was reported.
    SDF::Obj* ObtainXObject(const std::string& key, const UInt8* data, UInt64 size, SDF::SDFDoc& doc,
                            const Layout::ImageDescription& image);
    void Warn(FlowImageMessage code, Int32 line, const std::string& text);

    FlowImageCache m_cache;
    Layout::ResourcePolicy m_policy;
    Layout::RunInfoSink* mp_run_info = nullptr;
};

}  // namespace kzr::PDF
