#pragma once
// The /ActualText of a marked-content sequence: read when the sequence
// begins, cleaned, and left pending in the extractor (m_in_actual_text,
// m_actual_text) until the sequence ends and the glyphs drawn inside get its
// characters.
namespace kzr::PDF {

class Element;
class TextExtractorImpl;

// Reads the /ActualText of the marked-content begin element into the
// extractor when it honours ActualText. Control characters up to U+0080
// become spaces; a unit above U+FFFC drops the capture (and one pending from
// an outer sequence). A sequence without a usable /ActualText leaves an
// outer pending text in place, unless that text is empty.
void CaptureActualText(TextExtractorImpl& extractor, const Element& element);

}  // namespace kzr::PDF
