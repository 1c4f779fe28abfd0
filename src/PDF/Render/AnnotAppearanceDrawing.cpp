// The placement of an annotation's appearance form on the page raster and
// its drawing, and the appearance state the rasterizer draws it in.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/DocSupport.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// The size sticky notes and fixed-size icons are drawn at, in points.
constexpr double kIconSide = 20.0;

double SignOfScale(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// A sticky note showing the "Comment" icon (its /Name as a name or text).
bool IsCommentIcon(SDF::Obj* annot) {
    SDF::Obj* name = annot->FindObj(SDF::Name("Name"));
    if (!name) return false;
    if (name->IsName()) return std::string(name->GetName()) == "Comment";
    return name->IsString() && name->GetAsPDFText() == "Comment";
}

// The overprint simulation is switched off while an appearance is drawn
// and comes back however the drawing ends.
class OverprintOff {
public:
    explicit OverprintOff(RasterizerBase& rasterizer)
        : m_rasterizer(rasterizer), m_saved(rasterizer.GetOverprintActive()) {
        m_rasterizer.SetOverprintActive(false);
    }
    OverprintOff(const OverprintOff&) = delete;
    OverprintOff& operator=(const OverprintOff&) = delete;
    ~OverprintOff() { m_rasterizer.SetOverprintActive(m_saved); }

private:
    RasterizerBase& m_rasterizer;
    bool m_saved;
};

}  // namespace

void RasterizerBase::TransformRect(Rect& rect, const Common::Matrix2D& m) {
    double xs[4] = {rect.x1, rect.x2, rect.x2, rect.x1};
    double ys[4] = {rect.y1, rect.y1, rect.y2, rect.y2};
    for (int i = 0; i < 4; ++i) m.Mult(xs[i], ys[i]);
    rect.Set(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
             *std::max_element(ys, ys + 4));
}

Int32 RasterizerBase::GetAnnotationState(SDF::Obj* annot) {
    if (!annot) return 3;
    std::lock_guard<std::mutex> lock(m_settings_mutex);
    const auto it = m_object_map.find(annot);
    if (it == m_object_map.end() || it->second.first != annot->GetDoc()) return 0;
    return it->second.second;
}

bool RasterizerBase::DrawAnnotAppearance(IPDFElementReader& reader, const void* mode, const void*,
                                         const BitmapDescription& raster, bool flag, const Common::Matrix2D& ctm,
                                         const void*, const Rect& clip, Int32 extra, SDF::Obj* annot_obj,
                                         const Rect& rect, SDF::Obj* form, iAnnotBitmapProvider* provider) {
    const Annot annot(annot_obj);
    // The form's box and matrix.
    Rect box = rect;
    if (SDF::Obj* bbox = form->FindObj(SDF::Name("BBox"))) {
        box = bbox->IsNull() ? Rect(0, 0, 0, 0) : Rect(bbox);
        box.Normalize();
    }
    FormMatrix form_matrix;
    MatrixFromArrayInto(form_matrix, form->FindObj(SDF::Name("Matrix")));
    const Common::Matrix2D& m = form_matrix.m_matrix;

    Rect placed = box;
    TransformRect(placed, m);
    const double w_box = placed.x2 - placed.x1;
    const double h_box = placed.y2 - placed.y1;
    if (w_box == 0 || h_box == 0) return false;

    const bool no_zoom = annot.GetFlag(Annot::e_no_zoom);
    const bool no_rotate = annot.GetFlag(Annot::e_no_rotate);
    const bool sticky_note = annot.GetType() == Annot::e_Text;

    Common::Matrix2D scale, shear, rotation, translation;
    ctm.Decompose(scale, shear, rotation, translation);

    const double rw = rect.x2 - rect.x1;
    const double rh = rect.y2 - rect.y1;
    // The form turned and skewed by its matrix, its box's lower-left corner
    // moved to the origin: the no-zoom and no-rotate drawings scale this, so
    // the form keeps its own turn and skew.
    const Common::Matrix2D form_to_box = Common::Matrix2D(1, 0, 0, 1, -placed.x1, -placed.y1) * m;
    const Common::Matrix2D placement = Common::Matrix2D(rw / w_box, 0, 0, rh / h_box, rect.x1, rect.y1) * form_to_box;

    // The anchor: the point of the form box that stays where the full
    // placement puts it, taken on the turned box (the rectangle's corner)
    // and brought back into form space.
    const Point anchor = GetNoZoomRotateAnchor(annot);
    double px = std::min(box.x1, box.x2) + box.Width() * anchor.x;
    double py = std::min(box.y1, box.y2) + box.Height() * anchor.y;
    if (m.a * m.d - m.b * m.c != 0) {
        px = placed.x1 + w_box * anchor.x;
        py = placed.y1 + h_box * anchor.y;
        m.Inverse().Mult(px, py);
    }
    double tx = px, ty = py;
    (ctm * placement).Mult(tx, ty);

    double w = rw, h = rh;
    if (sticky_note) {
        const bool fitted = !IsCommentIcon(annot_obj) &&
                            (annot_obj->FindObj(SDF::Name("Popup")) != nullptr || (no_zoom && no_rotate));
        if (!fitted) w = h = kIconSide;
    }
    const double sx = w / w_box;
    const double sy = h / h_box;
    if (sx == 0 || sy == 0) return false;
    const double z = m_annot_icon_scale;
    const Common::Matrix2D fixed(z * sx, 0, 0, -z * sy, 0, 0);

    Common::Matrix2D device;
    const bool fixed_size = (no_zoom && no_rotate) || sticky_note;
    if (fixed_size) {
        device = fixed;
        if (std::fabs(scale.a) < 1 && std::fabs(scale.d) < 1) {
            device.a *= std::fabs(scale.a);
            device.d *= std::fabs(scale.d);
        }
    } else if (no_rotate) {
        device = Common::Matrix2D(std::fabs(scale.a) * sx, 0, 0, -std::fabs(scale.d) * sy, 0, 0);
    } else if (no_zoom) {
        const Common::Matrix2D signs(SignOfScale(scale.a * fixed.a), 0, 0, SignOfScale(scale.d * fixed.d), 0, 0);
        device = rotation * signs.Inverse() * fixed;
    } else {
        device = ctm * placement;
    }
    if (fixed_size || no_rotate || no_zoom) device = device * form_to_box;
    double dx = px, dy = py;
    device.Mult(dx, dy);
    device.h += tx - dx;
    device.v += ty - dy;

    // The visible part of the form.
    Rect visible;
    if (!no_zoom && !no_rotate && !sticky_note) {
        Rect area = clip;
        TransformRect(area, placement.Inverse());
        if (!Rect::IntersectRect(visible, box, area)) return false;
    } else {
        Rect area = clip;
        TransformRect(area, ctm);
        Rect drawn = box;
        TransformRect(drawn, device);
        Rect both;
        if (!Rect::IntersectRect(both, area, drawn)) return false;
        // Under a turned or skewed form the corners alone do not bound it.
        TransformRect(both, device.Inverse());
        if (!Rect::IntersectRect(visible, box, both)) return false;
    }

    OCGContext* ocg = mp_ocg;
    ElementReaderGuard level = reader.ScopedBegin(form, nullptr, ocg, true);
    // The reader's begin starts the context afresh (no open section, its
    // base visibility); the annotation's own membership then governs all
    // that the form draws.
    if (ocg) {
        SDF::Obj* oc = annot_obj->FindObj(SDF::Name("OC"));
        if (oc && oc->IsDict()) ocg->PushMembership(oc);
    }
    if (mode) return true;

    {
        OverprintOff overprint(*this);
        UInt8* buffer = raster.mp_data;
        Int32 width = static_cast<Int32>(raster.m_width);
        Int32 height = static_cast<Int32>(raster.m_height);
        Int32 components = static_cast<Int32>(raster.m_components);
        Int64 stride = raster.m_stride;
        AnnotBitmapEntry* entry = provider ? provider->GetEntry(visible, device) : nullptr;
        if (provider) {
            buffer = entry ? entry->mp_pixels : nullptr;
            if (entry) {
                device.PostTranslate(entry->m_offset_x, entry->m_offset_y);
                width = entry->m_width;
                height = entry->m_height;
                components = 4;
                stride = entry->m_stride != 0 ? entry->m_stride : Int64{entry->m_width} * 4;
                stride = (stride + 3) & ~Int64{3};
            }
        }
        if (buffer) {
            RasterizeContent(buffer, width, height, stride, components, extra, 1, flag, reader, device, visible,
                             nullptr);
        }
        if (entry) entry->m_used = true;
    }
    return true;
}

void RasterizerBase::RasterizeContent(UInt8*, Int32, Int32, Int64, Int32, Int32, Int32, bool, IPDFElementReader&,
                                      const Common::Matrix2D&, const Rect&, const CancelFlag*) {}

}  // namespace kzr::PDF
