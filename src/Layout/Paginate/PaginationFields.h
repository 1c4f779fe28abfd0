#pragma once
// Field texts during pagination: what the pagination core knows (page and
// note numbers, page counts, headings, reference targets) handed to
// FieldText, and the marks its answers leave in the core (the heading-field
// mark, a total page count shown before it was known).
#include <string>

#include "Common/Types.h"
#include "Layout/Style/FieldTexts.h"

namespace kzr::Layout {

class PaginationContext;
class PaginationContextCore;
class iFlowDocument;
class iPaginationDescription;
class iParagraphStyle;

// Longer field texts are cut at a character boundary.
constexpr UInt32 kMaxFieldTextBytes = 4096;

// The state FieldText reads, kept by the core for the whole pagination (a
// reference's own text is remembered across pages).
class PaginationFieldTexts : public FieldTextState {
public:
    // The description's expected page count; remembers that a page count
    // was shown before the real one was known.
    Int32 EstimatePageCount(const FieldElement&) override;

    const iPaginationDescription* m_description = nullptr;
    bool m_estimated = false;
    // Set while a field is evaluated: a resolver asking for a field text
    // gets the own text instead of a nested evaluation.
    bool m_evaluating = false;
};

// The core's field state, made on first use.
PaginationFieldTexts& FieldTextsOf(PaginationContextCore& core);

// The field's text for the page being placed: FieldText over the core's
// state, no control characters, valid UTF-8 (else the own text), at most
// kMaxFieldTextBytes. Sets the core's heading-field mark when the field
// refers to headings; never clears it.
std::string EvaluateFieldText(const FieldElement& field, PaginationContext& context);

// After a paragraph's lines: a heading (outline level 0-9) placed outside
// headers and footers after a heading field on this page asks for the page
// to be placed again, once.
void RequestHeadingReplacement(PaginationContext& context, const iParagraphStyle* style);

// True when some paragraph of the document holds a total-pages field, whose
// text needs the page count of a finished pagination.
bool HasTotalPagesField(iFlowDocument& document);

struct PaginationSettings;
// The page count a total-pages field shows: 0 when the document has no
// such field, else the pages of a pagination written nowhere.
Int32 CountPagesForFields(iFlowDocument& document, iPaginationDescription& description,
                          const PaginationSettings& settings);

}  // namespace kzr::Layout
