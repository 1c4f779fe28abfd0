#include "PDF/Text/TextExtractorImpl.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Page.h"
#include "PDF/Text/ActualText.h"
#include "PDF/Text/TextExtractorFilters.h"
#include "PDF/Text/TextLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Up to n numbers of a COS array; false when it is not an array of at
// least n numbers.
bool ReadPageNumbers(SDF::Obj* array, UInt32 n, double* out) {
    if (!array || !array->IsArray() || array->Size() < n) return false;
    for (UInt32 i = 0; i < n; ++i) {
        SDF::Obj* item = array->GetAt(i);
        if (!item || !item->IsNumber()) return false;
        out[i] = item->GetNumber();
    }
    return true;
}

}  // namespace

TextExtractorImpl::TextExtractorImpl() = default;

TextExtractorImpl::~TextExtractorImpl() = default;

bool TextExtractorImpl::BeginConverterPage(const Page& page, const UInt8* content_order) {
    const UInt32 flags = content_order && *content_order ? kConverterContentOrderFlags : kConverterPageFlags;
    return PreparePage(page, nullptr, flags);
}

bool TextExtractorImpl::PreparePage(const Page& page, const Rect* clip, UInt32 flags) {
    if (m_right_to_left) {
        Rect crop = page.GetCropBox();
        crop.Normalize();
        const double w = crop.x2 - crop.x1;
        m_page_width = w;
        m_mirror.Set(-1.0, 0.0, 0.0, 1.0, w, 0.0);
        m_mirror_inverse = m_mirror.Inverse();
    }
    m_glyph_index = 0;
    m_element_count = 0;
    m_next_run_id = 0;
    m_flags = flags;
    m_page = page;
    ResetBuilder(m_page, flags);
    m_glyph_context.m_figures.clear();
    m_glyph_context.m_page = &m_page;

    m_clip_rects.clear();
    m_clip_overflow = 0;
    Rect box = page.GetCropBox();
    box.Normalize();
    if (clip) {
        Rect meet;
        if (!Rect::IntersectRect(meet, box, *clip)) return false;
        box = meet;
    }
    box.Normalize();
    box.mp_rect = nullptr;
    m_clip_rects.push_back(ClipBox{box, 0.0});
    m_save_counts.clear();
    m_save_counts.push_back(0);

    mp_glyph_boxes = FindGlyphBoxes(page);
    m_selection_boxes.mp_cache = mp_glyph_boxes;
    m_glyph_context.m_selection_boxes = &m_selection_boxes;
    m_codes_seen.clear();
    if (mp_char_collector) mp_char_collector->clear();
    m_tables.clear();
    m_zones_in.clear();
    m_language_code = UString();

    // An extractor kept from page to page (the converter's) starts clean:
    // an ActualText span or a space left open by the last page would
    // otherwise reach this page's first run.
    m_pending_space = false;
    EndActualTextState();
    m_actual_text_position = 0;

    m_form_depth = 0;
    m_page_glyphs = 0;
    m_dropped_glyphs = 0;
    m_unplaceable_glyphs = 0;
    m_figure_count = 0;
    m_skip_depth = 0;
    m_content_failure.clear();
    return true;
}

// The page pass ------------------------------------------------------------

void TextExtractorImpl::ProcessElements(std::set<SDF::Obj*>& visited_forms, const UInt8* cancel) {
    m_pending_space = false;
    if (!m_reader) return;
    for (;;) {
        if (cancel && *cancel) break;
        Element* element = m_reader->Next();
        if (!element) break;
        ++m_element_count;
        const int kind = element->GetType();
        if (m_skip_depth > 0) {
            if (kind == Element::e_marked_content_begin) ++m_skip_depth;
            if (kind == Element::e_marked_content_end) --m_skip_depth;
            continue;
        }
        switch (kind) {
            case Element::e_text_begin: {
                bool failed = false;
                try {
                    for (;;) {
                        if (cancel && *cancel) break;
                        Element* inner = m_reader->Next();
                        if (!inner || !ProcessTextElement(*inner, *m_reader)) break;
                    }
                } catch (const Common::Exception& e) {
                    if (Common::IsResourceFailure(e)) throw;
                    // A broken text object ends there; the page goes on.
                    failed = true;
                    NoteContentFailure("a text object stops", e.GetMessage());
                }
                if (!failed) m_skip_depth = 0;
                break;
            }
            case Element::e_text:
            case Element::e_text_end: break;
            case Element::e_form: ProcessForm(*element, visited_forms, cancel); break;
            case Element::e_marked_content_begin: MarkedContentBegin(*element); break;
            case Element::e_marked_content_end: MarkedContentEnd(); break;
            default:
                if (!(m_flags & e_text_no_clip_tracking) ||
                    (m_zone_options[e_zone_image_zones] && m_zones_in.empty())) {
                    TrackClipAndImages(*element);
                }
                break;
        }
        if (cancel && *cancel) break;
    }
    m_skip_depth = 0;
}

void TextExtractorImpl::NoteContentFailure(const char* what, const char* message) {
    // The first failure tells; later ones mostly follow from it.
    if (!m_content_failure.empty()) return;
    m_content_failure = what;
    if (message && *message) m_content_failure += std::string(": ") + message;
}

void TextExtractorImpl::MarkedContentBegin(Element& element) {
    NoteWatermarkMarkedContent(*this, element);
    CaptureActualText(*this, element);
}

void TextExtractorImpl::MarkedContentEnd() {
    if (m_in_actual_text) ApplyActualText();
}

void TextExtractorImpl::ProcessForm(Element& element, std::set<SDF::Obj*>& visited_forms, const UInt8* cancel) {
    SDF::Obj* form = element.GetXObject();
    if (!form) NoteContentFailure("a form it draws is missing or damaged", nullptr);
    if (!form || visited_forms.count(form)) return;
    if (IsWatermarkForm(*this, form)) return;
    if (m_form_depth >= kMaxFormDepth) {
        KZR_WARN("false", "Form nesting deeper than %d is not read", static_cast<int>(kMaxFormDepth));
        return;
    }
    if (!m_clip_rects.empty()) m_clip_rects.push_back(m_clip_rects.back());
    m_save_counts.push_back(0);
    visited_forms.insert(form);
    ++m_form_depth;
    const Int64 overflow_before = m_clip_overflow;
    m_clip_overflow = 0;
    // The element is the reader's view: read it before the reader moves on.
    Common::Matrix2D m = element.GetCTM();
    try {
        ElementReaderGuard guard = m_reader->ScopedFormBegin();
        if (double v[6]; ReadPageNumbers(form->FindObj(SDF::Name("Matrix")), 6, v))
            m *= Common::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
        if (double v[4]; ReadPageNumbers(form->FindObj(SDF::Name("BBox")), 4, v) && !m_clip_rects.empty()) {
            Rect bbox(v[0], v[1], v[2], v[3]);
            bbox.Normalize();
            Rect& current = m_clip_rects.back().m_rect;
            Rect::IntersectRect(current, current, MapRectBounds(m, bbox));
        }
        ProcessElements(visited_forms, cancel);
    } catch (const Common::Exception& e) {
        // A broken form ends there; its level is unwound below.
        if (Common::IsResourceFailure(e)) {
            --m_form_depth;
            visited_forms.erase(form);
            throw;
        }
        NoteContentFailure("a form it draws stops", e.GetMessage());
    }
    --m_form_depth;
    visited_forms.erase(form);
    while (!m_save_counts.empty() && m_save_counts.back() > 0) PopSave();
    m_save_counts.pop_back();
    if (m_save_counts.empty()) m_save_counts.push_back(0);
    if (m_clip_rects.size() > 1) m_clip_rects.pop_back();
    m_clip_overflow = overflow_before;
}

void TextExtractorImpl::PushSave() {
    if (!m_save_counts.empty()) ++m_save_counts.back();
    if (m_clip_rects.empty()) return;
    if (static_cast<Int64>(m_clip_rects.size()) >= kMaxClipDepth) {
        ++m_clip_overflow;
        return;
    }
    m_clip_rects.push_back(m_clip_rects.back());
}

void TextExtractorImpl::PopSave() {
    if (m_save_counts.empty() || m_save_counts.back() == 0) return;
    --m_save_counts.back();
    if (m_clip_overflow > 0) {
        --m_clip_overflow;
        return;
    }
    if (m_clip_rects.size() > 1) m_clip_rects.pop_back();
}

void TextExtractorImpl::TrackClipAndImages(Element& element) {
    switch (element.GetType()) {
        case Element::e_path: NarrowClipToPathBox(*this, element); break;
        case Element::e_image:
        case Element::e_inline_image: {
            if (m_figure_count >= kMaxPageFigures) break;
            if (AddFigure(element)) ++m_figure_count;
            break;
        }
        case Element::e_group_begin: PushSave(); break;
        case Element::e_group_end: PopSave(); break;
        default: break;
    }
}

bool TextExtractorImpl::AddFigure(Element& element) {
    if (m_clip_rects.empty()) return false;
    Rect bounds;
    if (!element.GetBBox(bounds)) return false;
    bounds.Normalize();
    Rect seen;
    if (!Rect::IntersectRect(seen, bounds, m_clip_rects.back().m_rect)) return false;
    // An image drawn with transparency hides nothing.
    const GState& gs = element.GetGState();
    const int blend = gs.GetBlendMode();
    const bool transparent = gs.GetFillAlpha() < 1.0 || (blend != GState::e_bl_normal && blend != GState::e_bl_compatible) ||
                             gs.GetSoftMask() != nullptr || element.GetSoftMask() != nullptr ||
                             element.GetMask() != nullptr || element.IsImageMask();
    RecordFigure(seen, m_element_count, transparent);
    return true;
}

// Element records ----------------------------------------------------------

void TextExtractorImpl::AddElementRecord(const double bbox[4], const double quad[8], bool no_quad) {
    ElementRecords& r = m_records;
    r.m_no_quad = no_quad;
    r.m_record_start = r.m_result.size();
    r.m_result.push_back(static_cast<double>(r.m_element_ordinal));
    r.m_result.push_back(static_cast<double>(r.m_record_start));
    r.m_result.push_back(static_cast<double>(r.m_second_counter));
    r.m_result.push_back(r.m_style_flag ? static_cast<double>(r.m_style_value) : 0.0);
    r.m_result.push_back(0.0);
    if (!r.m_open_groups.empty() && !r.m_style_flag)
        r.m_group_links.push_back(ElementRecords::GroupLink{r.m_record_start, r.m_open_groups.back()});
    r.m_result.insert(r.m_result.end(), bbox, bbox + 4);
    if (!no_quad) r.m_result.insert(r.m_result.end(), quad, quad + 8);
}

}  // namespace kzr::PDF
