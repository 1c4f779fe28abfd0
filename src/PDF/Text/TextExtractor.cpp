/*
 * Runs the extraction of one page: Begin empties the old result, hands the options to a temporary
 * extractor, gets the flows from GetFlows and writes them into the ExtractedText with EmitFlows.
 * What must outlive that extractor, such as the mirror matrices, the language code and the failure
 * text, is copied into members at the end.
 */
#include "PDF/Text/TextExtractor.h"

#include "Common/Exception.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/GlyphContext.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

TextExtractor::TextExtractor() : m_text(std::make_unique<ExtractedText>()) {}

TextExtractor::~TextExtractor() = default;

void TextExtractor::Begin(const Page& page, const Rect* clip, UInt32 flags, const UInt8* cancel) {
    // A caller's 0 becomes 0xFFFFFFFF, so every stored behaviour bit is on.
    m_flags = ~flags;
    m_text->Reset(m_flags, 20000);
    m_content_failure.clear();
    if (!page.IsValid()) {
        m_has_page = false;
        return;
    }
    m_page = page;
    m_has_page = true;

    TextExtractorImpl extractor;
    // The six options fill slots 1 to 6; slot 0 keeps the extractor's own value.
    for (int i = 0; i < 6; ++i) extractor.m_zone_options[i + 1] = m_zone_options[i];
    if (mp_char_collector) extractor.mp_char_collector = mp_char_collector;

    if (m_use_optional_content) {
        // Cleared first, so that a document without optional content, or one whose set-up throws,
        // is not read with the context of an earlier page. With m_use_optional_content off, a
        // context set by the caller stays in use.
        mp_ocg = nullptr;
        try {
            SDF::SDFDoc* doc = page.GetSDFObj()->GetDoc();
            if (doc && HasOptionalContent(*doc)) {
                auto ocg = std::make_unique<OCGContext>();
                ocg->Init(*doc, OCGConfig(PDFDoc::GetRootEntryChain(*doc)));
                m_own_ocg = std::move(ocg);
                mp_ocg = m_own_ocg.get();
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, __FILE__, "Begin"}, "%s", e.GetMessage());
        }
    }
    extractor.m_right_to_left = m_right_to_left;
    extractor.m_use_actual_text = m_use_actual_text;

    std::unique_ptr<TextFlow> flows =
        GetFlows(extractor, page, clip, m_flags, mp_ocg, mp_zones_value, m_zones_json, cancel);
    if (m_right_to_left) {
        m_mirror = extractor.m_mirror;
        m_mirror_inverse = extractor.m_mirror_inverse;
    }
    if (flows) EmitFlows(flows.get(), *m_text, extractor.m_glyph_context, m_right_to_left, cancel);
    m_language_code = extractor.m_language_code;
    m_content_failure = extractor.m_content_failure;
}

}  // namespace kzr::PDF
