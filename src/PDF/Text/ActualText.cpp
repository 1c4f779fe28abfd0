/*
 * Finds the /ActualText string in an element's property dictionary, cleans it in a local buffer
 * and writes it to the extractor only once every kept unit has passed. The pending flag, text and
 * read position are set or cleared together.
 */
#include "PDF/Text/ActualText.h"

#include <cctype>
#include <vector>

#include "Common/UString.h"
#include "PDF/Content/Element.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/TextLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

void DropCapture(TextExtractorImpl& extractor) {
    extractor.m_in_actual_text = false;
    extractor.m_actual_text = UString();
    extractor.m_actual_text_position = 0;
}

// The usable /ActualText string of a property list, or null.
SDF::Obj* FindActualText(const Element& element) {
    SDF::Obj* props = element.GetMCPropertyDict();
    if (!props || !props->IsDict()) return nullptr;
    SDF::Obj* entry = props->FindObj(SDF::Name("ActualText"));
    // An empty string counts as no entry, so it leaves an outer sequence's pending text alone.
    if (!entry || entry->IsFree() || !entry->IsString() || entry->Size() == 0) return nullptr;
    return entry;
}

}  // namespace

void CaptureActualText(TextExtractorImpl& extractor, const Element& element) {
    if (!extractor.m_use_actual_text) return;
    if (SDF::Obj* entry = FindActualText(element)) {
        UString text;
        entry->GetAsPDFText(text);
        // Units past the limit are cut before the check below, so one above U+FFFC there does not
        // drop the capture.
        const int n = text.GetLength() < kMaxActualTextUnits ? text.GetLength() : kMaxActualTextUnits;
        std::vector<Unicode> units;
        units.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            Unicode unit = text.GetAt(i);
            if (unit > 0xFFFC) {
                DropCapture(extractor);
                return;
            }
            // isprint of the C locale: 0x80 and the control characters fail.
            if (unit <= 0x80 && !(unit >= 0x20 && unit < 0x7F)) unit = 0x20;
            units.push_back(unit);
        }
        extractor.m_in_actual_text = true;
        extractor.m_actual_text = UString(units.data(), static_cast<int>(units.size()));
        extractor.m_actual_text_position = 0;
    }
    // Also reached when no entry was found or decoding gave no units; clearing here keeps the flag
    // from staying set over an empty text.
    if (extractor.m_in_actual_text && extractor.m_actual_text.Empty()) DropCapture(extractor);
}

}  // namespace kzr::PDF
