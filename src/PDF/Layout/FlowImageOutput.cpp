/*
 * Draw takes one image from its description to the page: it gets the bytes, places them, obtains
 * an XObject from the cache or the import, and writes it as one element or as a rectangle filled
 * with a tiling pattern. Marked content and the save of a crop are opened on the way and closed at
 * the end, also after a failure that was turned into a warning. Graphics state shared with later
 * content is changed only inside an ImageStateScope. The cache, the policy and the warning sink
 * stay from one image to the next.
 */
#include "PDF/Layout/FlowImageOutput.h"

#include <optional>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/iDataProvider.h"
#include "Layout/Stream/RunInfoSink.h"
#include "Layout/Stream/StreamContent.h"
#include "Layout/Style/ImageDescription.h"
#include "PDF/Annot.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Image/Image.h"
#include "PDF/Layout/FlowImagePlacement.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/Page.h"
#include "PDF/PatternColor.h"
#include "PDF/Rect.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

// A raster XObject the import made; other kinds never reach the cache.
SDF::Obj* ImportRaster(SDF::SDFDoc& doc, const UInt8* data, UInt64 size) {
    return Image::Create(doc, std::make_unique<Filters::ExtBufInputFilter>(data, size), nullptr);
}

// The image element's state takes the image's opacity and the path state's
// blend mode; the builder's state is shared with later paths, so the old
// values come back afterwards.
class ImageStateScope {
public:
    // Reads the old values before it changes one, and sets only what differs. Both alphas are set
    // and restored together, even if just one of them differed. A negative blend mode leaves the
    // current one in place.
    ImageStateScope(GState& gs, double opacity, int blend_mode)
        : m_gs(gs), m_fill(gs.GetFillAlpha()), m_stroke(gs.GetStrokeAlpha()), m_blend(gs.GetBlendMode()) {
        m_alpha_set = m_fill != opacity || m_stroke != opacity;
        if (m_alpha_set) {
            gs.SetFillAlpha(opacity);
            gs.SetStrokeAlpha(opacity);
        }
        m_blend_set = blend_mode >= 0 && blend_mode != m_blend;
        if (m_blend_set) gs.SetBlendMode(blend_mode);
    }
    ~ImageStateScope() {
        if (m_alpha_set) {
            m_gs.SetFillAlpha(m_fill);
            m_gs.SetStrokeAlpha(m_stroke);
        }
        if (m_blend_set) m_gs.SetBlendMode(m_blend);
    }
    ImageStateScope(const ImageStateScope&) = delete;
    ImageStateScope& operator=(const ImageStateScope&) = delete;

private:
    GState& m_gs;
    double m_fill;
    double m_stroke;
    int m_blend;
    // These tell the destructor what to put back; while false, that part of the state was never
    // touched.
    bool m_alpha_set = false;
    bool m_blend_set = false;
};

// Opaque without the flag. NaN is the one value that fails v == v and counts as opaque too; the
// rest is clamped, so -0.5 gives 0 and 3 gives 1.
double ImageOpacity(const Layout::ImageDescription& image) {
    if (!(image.m_content_flags & Layout::eImageOpacity)) return 1.0;
    const double v = image.m_opacity;
    if (!(v == v)) return 1.0;
    return v < 0 ? 0.0 : v > 1 ? 1.0 : v;
}

// The clip of a cropped image: the whole box, turned with the image, in the
// image's unit space; written with the image matrix.
void WriteCropClip(const FlowImagePlacement& p, ElementBuilder& builder, ElementWriter& writer) {
    // Takes a corner of the unit square through the box matrix and back through the inverse of the
    // image matrix. If the image is twice as wide as the box and starts at the same left edge, the
    // clip runs from 0 to 0.5 in x.
    const Common::Matrix2D to_unit = p.image.Inverse() * p.box;
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ElementBuilderImpl& b = builder.GetBuilder();
    b.ResetElement();
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0], y = corners[i][1];
        to_unit.Mult(x, y);
        if (i == 0) b.MoveTo(x, y);
        else b.l(x, y);
    }
    b.h();
    // The path only clips; with stroke or fill on, the box itself would show.
    b.SetPathClip(true);
    b.SetPathStroke(false);
    b.SetPathFill(false);
    b.MarkReady();
    b.GetGState().SetLocalTransform(p.image);
    writer.WriteElement(b);
}

// A new tiling pattern of doc whose cell holds the image once, or twice
// with every second copy mirrored. Pattern space is the unit square of one
// tile: the image's own for an uncropped image; for a cropped one that of
// the visible tile, each copy showing the cropped part only, so that the
// crop repeats with the tiles.
SDF::Obj* MakeTilePattern(const FlowImagePlacement& p, SDF::Obj* xobject, const Common::Matrix2D& page_matrix,
                          SDF::SDFDoc& doc) {
    // A mirrored axis repeats after two tiles, not one, so the cell is two units long on that
    // axis.
    const int kx = p.mirror_every_second_x ? 2 : 1;
    const int ky = p.mirror_every_second_y ? 2 : 1;
    // For a cropped image this maps the image's unit square into the unit square of the visible
    // tile, where it can reach past the edges.
    const Common::Matrix2D inner = p.cropped ? p.tile.Inverse() * p.image : Common::Matrix2D();
    ElementWriter cell;
    cell.Begin(doc, true);
    ElementBuilder builder;
    for (int i = 0; i < kx; ++i) {
        for (int j = 0; j < ky; ++j) {
            // Column 1 is the mirrored one whatever the count across. Rows depend on the count
            // down: 4 tiles mirror row 0 of the cell, 3 tiles mirror row 1.
            const bool flip_x = i == 1;
            // With an even count down, the tile at the box's bottom is a
            // mirrored one, so the mirrored row of the cell is the first.
            const bool flip_y = (ky == 2 && p.tiles_y % 2 == 0) ? j % 2 == 0 : j % 2 == 1;
            // Works from the last step to the first: the unit square is centred on 0, mirrored
            // there, and moved to the middle of its place in the cell. In column 1 a mirrored copy
            // takes x = 0 to 2 and x = 1 to 1, so it still fills 1 to 2.
            Common::Matrix2D m(1, 0, 0, 1, i + 0.5, j + 0.5);
            m.Scale(flip_x ? -1 : 1, flip_y ? -1 : 1);
            m.Translate(-0.5, -0.5);
            // A cropped copy would spill over its neighbours, so it is clipped to its own unit
            // square. The save around it ends the clip before the next copy is written.
            if (p.cropped) {
                cell.WriteElement(builder.CreateSaveState());
                Element& clip = builder.CreateRect(i, j, 1, 1);
                clip.SetPathClip(true);
                clip.SetPathFill(false);
                clip.SetPathStroke(false);
                cell.WriteElement(clip);
            }
            Element& e = builder.CreateXObject(xobject);
            e.GetGState().SetLocalTransform(m * inner);
            cell.WriteSave(e);
            if (p.cropped) cell.WriteElement(builder.CreateGroupEnd());
        }
    }
    SDF::Obj* pattern = cell.End();
    SDF::PutName(*pattern, "Type", "Pattern");
    SDF::PutNumberByName(*pattern, "PatternType", 1);
    SDF::PutNumberByName(*pattern, "PaintType", 1);
    SDF::PutNumberByName(*pattern, "TilingType", 1);
    // The box equals the steps set below, so the cells meet without gap or overlap.
    SDF::PutRect(*pattern, "BBox", 0, 0, kx, ky);
    // A pattern ignores the transformations in force where it is used, so the page matrix has to
    // be part of its own matrix.
    SDF::PutMatrix(*pattern, "Matrix", page_matrix * (p.cropped ? p.tile : p.image));
    SDF::PutNumberByName(*pattern, "XStep", kx);
    SDF::PutNumberByName(*pattern, "YStep", ky);
    return pattern;
}

void WriteLink(const FlowImagePlacement& p, const std::string& uri, SDF::SDFDoc& doc, SDF::Obj* page) {
    Annot link = Annot::Create(doc, Annot::e_Link,
                               Rect(p.image_x, p.image_y, p.image_x + p.image_width, p.image_y + p.image_height));
    SDF::Obj& dict = *link.GetSDFObj();
    dict.Put(SDF::Name("A"), FlowToPDFStream::CreateURIAction(uri));
    // The third number is the line width; 0 keeps viewers from drawing a frame around the image.
    SDF::Array* border = SDF::PutArray(dict, "Border");
    for (int i = 0; i < 3; ++i) border->PushBack(new SDF::Number(0));
    Page::AnnotPushBack(page, link);
}

// How a message names the image.
std::string ImageName(const Layout::ImageDescription& image) {
    return image.m_path.empty() ? std::string("in the content") : image.m_path;
}

}  // namespace

// Asks the cache before it looks at the kind, so a repeated image costs neither detection nor
// import. Metafiles and SVG are not recorded, so each use of one warns again. If the import
// throws, nothing is added and Draw's handler reports it.
SDF::Obj* FlowImageOutput::ObtainXObject(const std::string& key, const UInt8* data, UInt64 size, SDF::SDFDoc& doc,
                                         const Layout::ImageDescription& image) {
    if (SDF::Obj* cached = m_cache.Find(key, data, size)) return cached;
    switch (DetectFlowImageKind(data, size)) {
        case FlowImageKind::e_emf:
        case FlowImageKind::e_wmf:
            Warn(e_image_metafile, __LINE__, "The metafile image " + ImageName(image) + " is not supported and was left out.");
            return nullptr;
        case FlowImageKind::e_svg:
            Warn(e_image_svg, __LINE__, "The SVG image " + ImageName(image) + " is not supported and was left out.");
            return nullptr;
        case FlowImageKind::e_raster: break;
    }
    SDF::Obj* made = ImportRaster(doc, data, size);
    m_cache.Add(key, data, size, made);
    return made;
}

// Without a sink the code and line are dropped and only the text goes out. It is passed through
// "%s" because it holds image names, whose percent signs must not be read as a format.
void FlowImageOutput::Warn(FlowImageMessage code, Int32 line, const std::string& text) {
    if (mp_run_info) mp_run_info->Report(text, code, line, __FILE__, 3);
    else Common::Warn(KZR_SITE("false", "Draw"), "%s", text.c_str());
}

FlowImageOutput::Result FlowImageOutput::Draw(const Layout::ImageDescription& image, FlowImageTarget& t) {
    const bool has_data = image.m_data && image.m_data_size;
    if (!has_data && image.m_path.empty()) return e_nothing;
    KZR_VERIFY(t.doc && t.writer && t.builder && t.marker_builder, "The image output has no target.");
    ElementWriter& writer = *t.writer;
    // Nothing of a box without area shows: nothing is read for it.
    if (PlaceFlowImage(image, t.pen_x, t.pen_y, false).Empty()) return e_nothing;

    bool tagged = false;
    if (t.tags) {
        // Decorative content becomes an artifact and gets no id. Otherwise the open element
        // records a new id and the marked content carries the same one, which ties the two
        // together. Without an open element nothing is begun, and tagged stays false so that
        // nothing is ended.
        if (t.tags->Top() && t.tags->InsideDecorative()) {
            writer.WriteElement(t.marker_builder->CreateArtifactBegin());
            tagged = true;
        } else if (Layout::StructElement* node = t.tags->Top()) {
            const UInt32 mcid = t.tags->NextMarkedContentId();
            node->AddMarkedContentId(mcid);
            auto* properties = new SDF::Dict();
            SDF::PutNumberByName(*properties, "MCID", mcid);
            writer.WriteElement(t.marker_builder->CreateMarkedContentBeginInlineProperties("Div", properties));
            tagged = true;
        }
    }
    std::string uri;
    // Taken only after the early returns, and emptied for the caller: from here on the link is
    // spent, even if this image is left out, and cannot end up on the next one.
    if (t.image_uri) uri.swap(*t.image_uri);

    Result result = e_left_out;
    bool saved = false;
    try {
        // Owns the bytes read through the policy. data points into it, so it has to live until the
        // image is written.
        std::string read;
        const UInt8* data = image.m_data;
        UInt64 size = image.m_data_size;
        if (!has_data) {
            // m_package holds the provider's address as an integer, and is taken as one only when
            // the flag says so.
            Filters::iDataProvider* provider =
                (image.m_content_flags & Layout::eImageProvider)
                    ? reinterpret_cast<Filters::iDataProvider*>(static_cast<std::uintptr_t>(image.m_package))
                    : nullptr;
            std::optional<std::string> bytes;
            bool too_large = false;
            try {
                // The inner try sets the byte cap apart from other failures: a LayoutException
                // gets the warning for size, while other exceptions go on to the outer handler.
                bytes = m_policy.Read(image.m_path, provider);
            } catch (const Layout::LayoutException&) {
                too_large = true;  // the policy's byte cap
            }
            if (too_large) {
                Warn(e_image_too_large, __LINE__,
                     "The image " + image.m_path + " is larger than the byte cap and was left out.");
            } else if (!bytes) {
                Warn(e_image_not_read, __LINE__, "The image " + image.m_path + " could not be read and was left out.");
            } else if (bytes->empty()) {
                Warn(e_image_empty, __LINE__, "The image " + image.m_path + " is empty and was left out.");
            } else if (bytes->size() > 0xFFFFFFFFull) {
                Warn(e_image_too_large, __LINE__, "The image " + image.m_path + " is larger than 4 GiB and was left out.");
            } else {
                read.swap(*bytes);
                data = reinterpret_cast<const UInt8*>(read.data());
                size = read.size();
            }
            // Each of the warnings above leaves read empty. Clearing data then skips the drawing,
            // and the result stays e_left_out.
            if (read.empty()) data = nullptr;
        }
        if (data) {
            // Placed again because the JPEG flag needs the bytes, which were not read yet at the
            // first placement. The flag is set only for data read here, not for data that came
            // with the description.
            const FlowImagePlacement p =
                PlaceFlowImage(image, t.pen_x, t.pen_y, !has_data && IsJPEGData(data, size));
            if (p.Empty()) {
                result = e_nothing;
            } else if (SDF::Obj* xobject = ObtainXObject(FlowImageCacheKey(image.m_path, data, size), data, size,
                                                         *t.doc, image)) {
                // Written only once the XObject exists, so an image refused by ObtainXObject
                // leaves no link behind.
                if (!uri.empty() && t.page) WriteLink(p, uri, *t.doc, t.page);
                // Tiles of a cropped image carry their own clips.
                if (p.cropped && !p.Tiled()) {
                    writer.WriteElement(t.marker_builder->CreateSaveState());
                    // Set as soon as the save is written, so a failure in the clip or the image
                    // still gets its closing element.
                    saved = true;
                    WriteCropClip(p, *t.builder, writer);
                }
                const double opacity = ImageOpacity(image);
                if (!p.Tiled()) {
                    Element& e = t.builder->CreateXObject(xobject);
                    // Must live past WriteSave: the element is written with the changed state, and
                    // the old values return at the end of this block.
                    ImageStateScope state(e.GetGState(), opacity, t.blend_mode);
                    // A cropped image gets no matrix here, since WriteCropClip has already written
                    // the clip with the image matrix inside the open save.
                    if (!p.cropped) e.GetGState().SetLocalTransform(p.image * e.GetGState().GetLocalTransform());
                    writer.WriteSave(e);
                } else {
                    SDF::Obj* pattern = MakeTilePattern(p, xobject, t.page_matrix, *t.doc);
                    // A builder of its own: the shared one keeps its fill
                    // colour for the paths and text that follow.
                    ElementBuilder tiles;
                    // Measured in tiles: 3 across and 2 down give a rectangle of 3 by 2. Its
                    // transform below is the same matrix that MakeTilePattern puts into the
                    // pattern, so cell edges fall on tile edges.
                    Element& e = tiles.CreateRect(0, 0, double(p.tiles_x), double(p.tiles_y));
                    e.SetPathFill(true);
                    e.SetPathStroke(false);
                    e.SetPathClip(false);
                    GState& gs = e.GetGState();
                    // The blend mode the shared builder carries from the paths.
                    const int blend =
                        t.blend_mode >= 0 ? t.blend_mode : t.builder->GetBuilder().GetGState().GetBlendMode();
                    ImageStateScope state(gs, opacity, blend);
                    gs.SetFillColorSpace(ColorSpace::CreatePattern());
                    gs.SetFillPattern(PatternColor(pattern, -1));
                    gs.SetLocalTransform(p.cropped ? p.tile : p.image);
                    writer.WriteSave(e);
                }
                result = e_drawn;
            }
        }
    } catch (const Common::Exception& e) {
        // Resource failures go on to the caller. Other toolkit exceptions become a warning, and
        // control reaches the closing steps below.
        if (Common::IsResourceFailure(e)) throw;
        Warn(e_image_not_converted, __LINE__,
             "The image " + ImageName(image) + " was left out: " + e.GetMessage());
        result = e_left_out;
    }
    // Closed in the reverse order of opening, as the save lies inside the marked content.
    if (saved) writer.WriteElement(t.marker_builder->CreateGroupEnd());
    if (tagged) writer.WriteElement(t.marker_builder->CreateMarkedContentEnd());
    return result;
}

}  // namespace kzr::PDF
