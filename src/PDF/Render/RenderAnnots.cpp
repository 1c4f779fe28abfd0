#include "PDF/Render/RenderAnnots.h"

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "PDF/Annot.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Annots/XFANotice.h"
#include "PDF/Field.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/FileStream.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

constexpr const char* kRenderAnnotsSource = "PDF/Render/RenderAnnots";

// The one way the target's bits per component are passed on: a value the
// drawing does not know becomes -16.
UInt32 TargetBitsPerComponent(UInt32 bits) {
    switch (bits) {
        case 0: case 1: case 2: case 4: case 8: case 16: return bits;
        default: return static_cast<UInt32>(-16);
    }
}

Rect AnnotDeviceBox(const Rect& rect, const Common::Matrix2D& m) {
    Rect box = rect;
    RasterizerBase::TransformRect(box, m);
    return box;
}

bool IsUsableForm(SDF::Obj* ap) { return ap && !(ap->IsIndirect() && ap->IsFree()) && ap->IsStream(); }

// Whether the annotation is shown in the pass's mode: never when hidden;
// in print mode by its print flag, else unless it has the no-view flag.
bool IsShown(const Annot& annot, bool print_mode) {
    if (annot.GetFlag(Annot::e_hidden)) return false;
    return print_mode ? annot.GetFlag(Annot::e_print) : !annot.GetFlag(Annot::e_no_view);
}

struct AnnotPass {
    RasterizerBase& rasterizer;
    const Rect& area;
    const void* context;
    const BitmapDescription& target;
    const Common::Matrix2D& transform;
    IPDFElementReader& reader;
    Int32 resolution;
    UInt8 option;
    Int32 extra;
    const CancelFlag* cancel;
    SDF::SDFDoc& scratch;
};

// Called before each highlight or border drawn into the target: the page's
// record of what it wrote does not see these, so the page is read whole.
// An appearance is drawn through the page renderer, which keeps the record.
void TargetWritten(const AnnotPass& pass) {
    if (RowInk* ink = pass.rasterizer.GetPageInk()) ink->SetValid(false);
}

void DrawLinkBorder(const AnnotPass& pass, const Annot& annot, const Rect& rect) {
    const BorderStyle border = annot.GetBorderStyle();
    if (!(border.m_width > 0) || pass.context || !pass.target.mp_data) return;
    Common::ColorComponents color = annot.GetColorAsRGB();
    color.Set(3, 1);
    TargetWritten(pass);
    // The stroke is centred on the rectangle's edge: inset, a thick border
    // of a rectangle drawn tight around a link's text would cover the text.
    pass.rasterizer.DrawBorder(rect, pass.target, pass.transform, color, border,
                               AnnotDeviceBox(pass.area, pass.transform), false);
}

void DrawFieldHighlight(const AnnotPass& pass, const Annot& annot, const Rect& rect) {
    const Annots::WidgetHighlightInfo info = Annots::GetWidgetHighlightInfo(annot);
    if (info.kind == 0) return;
    const Common::ColorComponents& color = pass.rasterizer.GetFieldHighlightColor(info.kind == 2 ? 1 : 0);
    const BorderStyle border = annot.GetBorderStyle();
    Rect fill = rect;
    Rect outline = rect;
    if (info.required) outline.Inflate(1);
    if (border.m_width > 0 && Annots::GetMKColorComponentCount(annot.GetSDFObj(), "BC") >= 1) {
        fill.Inflate(-border.m_width);
    }
    Rect::IntersectRect(fill, fill, pass.area);
    if (!pass.target.mp_data) return;
    const UInt32 mark = pass.rasterizer.GetFieldHighlightDetail() && info.combo ? 1u : 0u;
    TargetWritten(pass);
    pass.rasterizer.FillHighlight(fill, pass.target, pass.transform, color, mark, pass.resolution / 72.0);
    if (!info.required) return;
    const bool radio = Annots::Widget(annot).GetField().GetType() == Field::e_radio;
    BorderStyle solid;
    solid.m_style = BorderStyle::e_solid;
    solid.m_width = 2;
    pass.rasterizer.DrawBorder(rect, pass.target, pass.transform, pass.rasterizer.GetFieldHighlightColor(2), solid,
                               AnnotDeviceBox(outline, pass.transform), radio);
}

// A generated appearance in the scratch document, so that the page's own
// document stays as it is. False (with a warning) when it cannot be made.
bool MakePlaceholder(const AnnotPass& pass, const Annot& annot, SDF::Obj*& ap, Rect& rect, Rect& clip) {
    try {
        SDF::Obj* target =
            ap ? pass.scratch.ImportObj(ap, true) : SDF::CreateIndirectStream(pass.scratch, StringRef(" "));
        annot.RefreshAppearanceForRendering(true, target);
        ap = target;
        SDF::Obj* box = target->FindObj(SDF::Name("AnnotBBox"));
        rect = box && box->IsArray() ? Rect(box) : annot.GetRect();
        Rect::IntersectRect(clip, rect, pass.area);
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kRenderAnnotsSource, "RenderAnnotsImpl"},
                     "Failed to create a placeholder for an annotation without an appearance stream.");
        return false;
    }
}

void RenderAnnot(const AnnotPass& pass, SDF::Obj* obj) {
    RasterizerBase& rasterizer = pass.rasterizer;
    const Annot annot(obj);
    if (!annot.IsValid()) return;
    const Int32 state = rasterizer.GetAnnotationState(obj);
    if (state == 3) return;
    if (obj->FindObj(SDF::Name("removed"))) return;
    if (SDF::Obj* oc = annot.GetOptionalContent()) {
        if (OCGContext* ocg = rasterizer.GetOCGContext()) {
            bool on = true;
            if (ocg->GetOCGState(oc, on) && !on) return;
        }
    }
    const int type = annot.GetType();
    if (type == Annot::e_Text && obj->FindObj(SDF::Name("IRT"))) return;
    if (!IsShown(annot, rasterizer.GetAnnotationPrintMode())) return;

    Rect rect = annot.GetRect();
    Rect clip;
    // A generated appearance is placed where it says it draws (text markup
    // by its quadrilaterals), which a wrong /Rect may miss: only a stored
    // appearance is skipped for a rectangle off the area.
    const bool on_area = Rect::IntersectRect(clip, rect, pass.area);

    SDF::Obj* ap = annot.GetAppearance(state);
    if ((state == Annot::e_rollover || state == Annot::e_down) && !IsUsableForm(ap)) ap = annot.GetAppearance();
    const bool highlight = rasterizer.GetHighlightFields();
    if (highlight && type == Annot::e_Widget && Annots::GetWidgetHighlightInfo(annot).combo) ap = nullptr;

    if (!IsUsableForm(ap)) {
        if (type == Annot::e_Popup || annot.GetFlag(Annot::e_invisible)) return;
        if (type == Annot::e_Link && !rasterizer.GetLinkBordersOff()) {
            if (!on_area) return;
            DrawLinkBorder(pass, annot, rect);
            ap = nullptr;
        } else if (!MakePlaceholder(pass, annot, ap, rect, clip)) {
            return;
        }
    } else if (!on_area) {
        return;
    }

    // These may reach outside their rectangle.
    if (annot.GetFlag(Annot::e_no_zoom) || annot.GetFlag(Annot::e_no_rotate) || type == Annot::e_Text) {
        clip = pass.area;
    }
    if (ap && !rasterizer.DrawAnnotAppearance(pass.reader, pass.context, nullptr, pass.target, pass.option != 0,
                                              pass.transform, pass.cancel, clip, pass.extra, obj, rect, ap)) {
        return;
    }
    if (highlight && type == Annot::e_Widget) DrawFieldHighlight(pass, annot, rect);
}

}  // namespace

void RenderAnnotsImpl(RasterizerBase& rasterizer, SDF::Obj* const* annots, UInt32 count, const CancelFlag* cancel,
                      const Rect& area, const void* context, const BitmapDescription& target,
                      const Common::Matrix2D& transform, IPDFElementReader& reader, Int32 resolution, UInt8 option,
                      Int32 extra) {
    if (count == 0) return;
    // Placeholders are made here and go with the pass.
    auto scratch = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    BitmapDescription buffer = target;
    buffer.m_bits_per_component = TargetBitsPerComponent(target.m_bits_per_component);
    const AnnotPass pass{rasterizer, area,   context, buffer, transform, reader,
                         resolution, option, extra,   cancel, *scratch};
    for (UInt32 i = 0; i < count; ++i) {
        if (IsCancelled(cancel)) return;
        try {
            RenderAnnot(pass, annots[i]);
        } catch (const Common::Exception& e) {
            // One annotation that cannot be drawn leaves the others.
            if (Common::IsResourceFailure(e)) throw;
        }
    }
}

void RenderXFANoticeImpl(RasterizerBase& rasterizer, const Rect& crop, const CancelFlag* cancel, const Rect& area,
                         const BitmapDescription& target, const Common::Matrix2D& transform,
                         IPDFElementReader& reader, Int32 extra) {
    auto scratch = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    Annot stamp = Annots::CreateXFANoticeStamp(*scratch, crop);
    Rect rect = stamp.GetRect();
    rect.Normalize();
    Rect clip;
    if (!Rect::IntersectRect(clip, rect, area)) return;
    BitmapDescription buffer = target;
    buffer.m_bits_per_component = TargetBitsPerComponent(target.m_bits_per_component);
    rasterizer.DrawAnnotAppearance(reader, nullptr, nullptr, buffer, false, transform, cancel, clip, extra,
                                   stamp.GetSDFObj(), rect, stamp.GetAppearance());
}

}  // namespace kzr::PDF
