// The page entry of the rasterizer and its preparation of a page.
#include <cstring>

#include "Common/Exception.h"
#include "CMS/LittleCMS.h"
#include "PDF/Color/BlendColorModel.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/FinishPage.h"
#include "PDF/Render/GraphicsStateVisitor.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/DocIdentity.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

constexpr const char* kRasterizerSource = "PDF/Render/RasterizerBase";

// A string entry of the document information that holds text.
bool HasNonEmptyString(SDF::Obj* trailer, const char* key) {
    SDF::Obj* value = FindDictEntry(trailer, key);
    return value && value->IsString() && value->Size() > 0;
}

bool IsOverprintDocument(SDF::SDFDoc* doc) {
    SDF::Obj* trailer = doc ? doc->GetTrailer() : nullptr;
    // Either entry alone is enough, and an empty string counts as absent. This is asked only in
    // overprint mode 2.
    return HasNonEmptyString(trailer, "GTS_PDFXConformance") || HasNonEmptyString(trailer, "GTS_PDFXVersion");
}

}  // namespace

// Looks the key up in the Info dictionary of the trailer, not in the trailer itself. A null
// trailer, a missing Info or one that is no dictionary gives null, so callers have a single result
// to test.
SDF::Obj* FindDictEntry(SDF::Obj* trailer, const char* key) {
    if (!trailer) return nullptr;
    SDF::Obj* info = trailer->FindObj(SDF::Name("Info"));
    if (!info || !info->IsDict()) return nullptr;
    return info->FindObj(SDF::Name(key));
}

// True only for a document of exactly one page whose root holds NeedsRendering as a true boolean.
// RasterizePage then leaves out the page content and goes straight to FinishPage.
bool IsNeedsRenderingDocument(SDF::SDFDoc& doc) {
    SDF::Obj* flag = doc.GetRoot()->FindObj(SDF::Name("NeedsRendering"));
    if (!flag || !flag->IsBool() || !flag->GetBool()) return false;
    return PDFDoc::GetPageCount(doc) == 1;
}

Int32 GetPageGroupComponentCount(SDF::Obj* page, bool overprint) {
    // The fallback serves a page without a usable group colour space: no page object, no Group, a
    // freed or non-dictionary Group, or no CS entry.
    const Int32 fallback = overprint ? 5 : 4;
    if (!CMS::LittleCMS::GetInstance() || !page) return fallback;
    try {
        SDF::Obj* group = page->FindObj(SDF::Name("Group"));
        if (!group || (group->IsIndirect() && group->IsFree()) || !group->IsDict()) return fallback;
        SDF::Obj* cs = group->FindObj(SDF::Name("CS"));
        if (!cs) return fallback;
        return GetBlendColorModel(ColorSpace(cs), overprint);
    } catch (const Common::Exception& e) {
        // A group colour space that cannot be read leaves the fallback.
        if (Common::IsResourceFailure(e)) throw;
        // Resource failures have been thrown on by now; taking the fallback for them would draw
        // the page in another blending space just because memory ran short.
        return fallback;
    }
}

bool RasterizerBase::RastBegin(IPDFElementReader& reader, const Page& page, const UInt8* buffer, Int32 width,
                               Int32 height, Int32 components, bool layered, const Rect* region,
                               const CancelFlag* cancel, RastBeginResult& out) {
    // Post-processing narrows the accepted formats to four components; without it five are
    // accepted too.
    if (m_post_process_mode != e_postprocess_none) {
        if (components != 4) {
            Common::ReportText({"m_post_process_mode == PDFRasterizer::e_postprocess_none || num_comps == 4", 448,
                                kRasterizerSource, "RastBegin"},
                               "Rasterizer post process modes only supported for BGRA format");
        }
    } else if (components != 4 && components != 5) {
        Common::ReportText({"num_comps == 4 || num_comps == 5", 450, kRasterizerSource, "RastBegin"},
                           "The rasterizer supports only BGRA and CMYKA format.");
    }
    // The size is checked only when there is a buffer to draw into.
    if (buffer && !(width > 0 && height > 0)) {
        Common::ReportText({"!in_out_image_buffer || width > 0 && height > 0", 452, kRasterizerSource, "RastBegin"},
                           "Both the width and the height of the rasterizer's output image have to be greater "
                           "than zero.");
    }

    SDF::Obj* page_obj = page.GetSDFObj();
    SDF::SDFDoc* doc = page_obj ? page_obj->GetDoc() : nullptr;

    if (m_auto_ocg) {
        // Cleared before the new context is built, so if Init throws, no pointer to the last
        // page's context stays in use.
        mp_ocg = nullptr;
        if (doc && HasOptionalContent(*doc)) {
            auto ocg = std::make_unique<OCGContext>();
            ocg->Init(*doc, OCGConfig(PDFDoc::GetRootEntryChain(*doc)));
            // The rasterizer owns this context because the reader is given the bare pointer below
            // and goes on using it after this method returns.
            mp_own_ocg = std::move(ocg);
            mp_ocg = mp_own_ocg.get();
        }
    }

    if (doc) {
        const SDF::DocIdentity identity = SDF::GetDocIdentity(*doc);
        if (identity != m_doc_identity) {
            // Recorded also while caching is off, so the comparison always refers to the last
            // document drawn.
            m_doc_identity = identity;
            if (m_caching) {
                // Glyphs of the last document must not serve this one.
                SetCaching(false);
                SetCaching(true);
            }
        }
    }

    out.m_page_box = page.GetBox(m_page_box);
    if (region) {
        // A region that misses the page box ends the page here. The reader has not begun yet, so
        // there are no levels to end, and RasterizePage returns false without reporting a message.
        if (!Rect::IntersectRect(out.m_clip, out.m_page_box, *region)) return false;
    } else {
        out.m_clip = out.m_page_box;
    }
    out.m_clip.Normalize();

    // Mode 1 forces overprint, mode 2 leaves it to the document information, and mode 0 keeps it
    // off.
    bool overprint = false;
    if (m_overprint_mode == 1) {
        overprint = true;
    } else if (m_overprint_mode == 2) {
        overprint = IsOverprintDocument(doc);
    }
    m_overprint_active = overprint;
    SetOverprintActive(overprint);

    out.m_requested_components = components;
    // Blending takes five components directly only for overprinted five-component output;
    // otherwise the page group decides. For example, five-component output without overprint, on a
    // page with no group, blends in 4, and the 4 against 5 then selects render kind 2 below.
    out.m_blending_components =
        (overprint && components == 5) ? 5 : GetPageGroupComponentCount(page_obj, overprint);

    // The interrupt flag goes in first so that it is already set while Begin runs. Begin also
    // needs mp_ocg, which was settled above.
    reader.SetInterruptFlag(cancel);
    reader.Begin(page, mp_ocg);

    // Any one of these conditions already calls for kind 2, which spares the walk through the
    // page's resources.
    if (overprint || layered || m_checkerboard || out.m_requested_components != out.m_blending_components) {
        out.m_render_kind = 2;
    } else {
        GraphicsStateVisitor visitor;
        visitor.Walk(page_obj ? Page::FindInheritedResources(page_obj) : nullptr);
        // Kind 0 needs both answers to be no: a walk that reports too many is treated like a find,
        // since it has not shown that the simpler kind will do.
        out.m_render_kind = (visitor.IsFound() || visitor.IsTooMany()) ? 2 : 0;
    }
    return true;
}

bool RasterizerBase::RasterizePage(IPDFElementReader& reader, const Page& page, SDF::Obj* annot, Int32 annot_value,
                                   UInt8* buffer, Int32 width, Int32 height, Int32 stride, Int32 components,
                                   bool layered, const Common::Matrix2D& device_mtx, const Rect* region,
                                   SDF::Obj* annot_source, const CancelFlag* cancel, const OutputSubRect* sub_rect,
                                   bool final_flag) {
    // In 64 bits: a stride near the top of the 32-bit range still rounds up.
    Int64 row_bytes = stride != 0 ? Int64{stride} : Int64{width} * Int64{components};
    // Rows are rounded up to a multiple of 4. With stride 0, width 101 and 5 components, 505
    // becomes 508; a stride of 2147483647 becomes 2147483648, which 32 signed bits could not hold.
    row_bytes = (row_bytes + 3) & ~Int64{3};

    PageFinishRequest finish;
    finish.m_bitmap.m_height = static_cast<UInt32>(height);
    finish.m_bitmap.m_width = static_cast<UInt32>(width);
    finish.m_bitmap.m_components = static_cast<UInt32>(components);
    finish.m_bitmap.m_bits_per_component = 8;
    finish.m_bitmap.m_stride = row_bytes;
    // The request borrows the caller's buffer, and further down the reader, page and region too;
    // it lives no longer than this call.
    finish.m_bitmap.mp_data = buffer;

    try {
        RastBeginResult begun;
        if (!RastBegin(reader, page, buffer, width, height, components, layered, region, cancel, begun)) {
            return false;
        }
        SDF::Obj* page_obj = page.GetSDFObj();
        SDF::SDFDoc* doc = page_obj ? page_obj->GetDoc() : nullptr;
        const bool needs_rendering = doc && IsNeedsRenderingDocument(*doc);
        // With an annotation given, the page content is not drawn again; only the finishing step
        // runs, over what the buffer already holds.
        if (!needs_rendering && !annot) {
            RenderPage(buffer, width, height, row_bytes, begun.m_requested_components, begun.m_blending_components,
                       begun.m_render_kind, layered, reader, device_mtx, begun.m_clip, nullptr, cancel, sub_rect,
                       final_flag);
        }
        finish.mp_reader = &reader;
        finish.mp_page = &page;
        finish.mp_annot = annot;
        finish.m_annot_value = annot_value;
        finish.m_layered = layered;
        finish.m_device_mtx = device_mtx;
        finish.mp_region = region;
        finish.mp_annot_source = annot_source;
        finish.mp_cancel = cancel;
        finish.mp_sub_rect = sub_rect;
        // Finishing gets the clip and component counts that RastBegin worked out, so it agrees
        // with the content drawn before it.
        finish.m_clip = begun.m_clip;
        finish.m_page_box = begun.m_page_box;
        finish.m_requested_components = begun.m_requested_components;
        finish.m_blending_components = begun.m_blending_components;
        FinishPage(*this, finish);
        return true;
    } catch (const Common::Exception& e) {
        // Only Common::Exception and types derived from it become a message and false; others pass
        // through to the caller. The message goes out before the clean-up, whose own failure is
        // swallowed and so cannot replace the first cause.
        ReportMessage(e.GetMessage());
        // The page's levels go with the page, also when it failed.
        try {
            EndReaderLevels(reader);
        } catch (const Common::Exception&) {
        }
        return false;
    }
}

}  // namespace kzr::PDF
