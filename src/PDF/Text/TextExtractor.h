#pragma once
// kzr::PDF::TextExtractor: extracts the text of one page at a time into an
// ExtractedText, which text search and other readers query. Begin reads the
// page with a TextExtractorImpl that lives for that call only; the facade
// keeps its optional-content context across calls and the page text until
// the next Begin.
//
// The caller's option word is stored complemented: a bit the caller sets
// turns off the behaviour that the stored bit (TextFlag) turns on.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Page.h"
#include "PDF/Rect.h"

namespace kzr {
class JsonDom;
}

namespace kzr::PDF {

class ExtractedText;
class OCGContext;

class TextExtractor {
public:
    TextExtractor();
    TextExtractor(const TextExtractor&) = delete;
    TextExtractor& operator=(const TextExtractor&) = delete;
    ~TextExtractor();

    // Extracts page into the ExtractedText. clip (page space) may be null;
    // cancel, when given, stops the pass once it becomes non-zero. An
    // invalid page leaves GetPage() null and the text empty.
    void Begin(const Page& page, const Rect* clip, UInt32 flags, const UInt8* cancel);

    // The page of the last Begin, null when it failed.
    const Page* GetPage() const noexcept { return m_has_page ? &m_page : nullptr; }
    ExtractedText& GetText() noexcept { return *m_text; }

    OCGContext* mp_ocg = nullptr;  // in use, not owned; may be null
    std::unique_ptr<OCGContext> m_own_ocg;
    bool m_use_optional_content = true;
    std::unique_ptr<ExtractedText> m_text;
    Page m_page;
    bool m_has_page = false;
    UInt32 m_flags = 0xFFFFFFFF;
    bool m_right_to_left = false;
    bool m_use_actual_text = true;
    Common::Matrix2D m_mirror;
    Common::Matrix2D m_mirror_inverse;
    // Recognised zones of the next page, read by the page analysis: a parsed
    // JSON value (not owned; it must live through Begin) when set, else the
    // JSON text when not empty. An error in them leaves Begin.
    const JsonDom* mp_zones_value = nullptr;
    std::string m_zones_json;
    // The zone options: discard zone text, image zones, skip page-sized
    // images, skip images with text, the loose text test, remove the text
    // under images.
    UInt8 m_zone_options[6] = {1, 0, 0, 0, 1, 0};
    std::map<UInt32, std::vector<UInt16>>* mp_char_collector = nullptr;  // not owned
    UString m_language_code;
    // Why the last page's content was not read whole, empty when it was: its
    // content is missing, or damage ended the pass (the page keeps what was
    // read before).
    std::string m_content_failure;
};

}  // namespace kzr::PDF
